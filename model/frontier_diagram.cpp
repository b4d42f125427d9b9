#include "frontier_diagram.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include <unistd.h>

#include "model_error.h"
#include "number_format.h"

namespace netrel {

namespace {

constexpr std::uint8_t kLabel = 0x7f;
constexpr std::uint8_t kHoldsTerminal = 0x80;
constexpr std::uint8_t kFreshLabel = 0x7f;  // above any label a state of kMaxFrontierWidth slots numbers

static_assert(kMaxFrontierWidth < kFreshLabel, "labels 1..width must stay below the fresh label");

[[noreturn]] void refuse_width(int width) {
    throw ModelError("Метод фронта не применим: ширина фронта " + std::to_string(width) + " больше допустимой (" +
                     std::to_string(kMaxFrontierWidth) + ")");
}

// "1,5 ГБ", "300 МБ": to two significant digits, as a person weighs memory.
std::string memory_text(double bytes) {
    const char* unit = "КБ";
    double value = bytes / 1024;
    if (value >= 1024) {
        value /= 1024;
        unit = "МБ";
    }
    if (value >= 1024) {
        value /= 1024;
        unit = "ГБ";
    }
    const double scale = value >= 10 ? 1 : 10;
    return format_general(std::ceil(value * scale) / scale, ',') + " " + unit;
}

}  // namespace

std::size_t frontier_memory_budget() {
    static const std::size_t budget = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long page = sysconf(_SC_PAGE_SIZE);
        // Without a figure from the system, what a small desktop has.
        if (pages <= 0 || page <= 0) return std::size_t{2} << 30;
        const double half = 0.5 * static_cast<double>(pages) * static_cast<double>(page);
        return static_cast<std::size_t>(std::min(half, 0.5 * static_cast<double>(std::numeric_limits<std::size_t>::max())));
    }();
    return budget;
}

TFrontierSpec::TFrontierSpec(const TReliabilityGraph& graph, const std::vector<int>& terminals,
                             const std::vector<int>& order) {
    const int n = graph.n;
    std::vector<int> position(n, -1);
    for (int i = 0; i < static_cast<int>(order.size()); ++i) position[order[i]] = i;
    std::vector<char> is_terminal(n, 0);
    for (int v : terminals) is_terminal[v] = 1;
    std::vector<std::vector<int>> earlier(n);  // ties to nodes placed before, by their position
    std::vector<int> remaining(n, 0);
    // Per node, its neighbours and how many undecided ties lead to each.
    std::vector<std::vector<std::pair<int, int>>> open(n);
    for (int i = 0; i < static_cast<int>(graph.edges.size()); ++i) {
        const auto& e = graph.edges[i];
        if (e.u == e.v) continue;
        ++remaining[e.u];
        ++remaining[e.v];
        earlier[position[e.u] > position[e.v] ? e.u : e.v].push_back(i);
        open[e.u].push_back({e.v, 1});
        open[e.v].push_back({e.u, 1});
    }
    std::vector<int> distinct(n, 0);
    for (int v = 0; v < n; ++v) {
        const int self = v;
        std::sort(earlier[v].begin(), earlier[v].end(), [&](int a, int b) {
            const auto& ea = graph.edges[a];
            const auto& eb = graph.edges[b];
            const int oa = ea.u == self ? ea.v : ea.u;
            const int ob = eb.u == self ? eb.v : eb.u;
            return position[oa] != position[ob] ? position[oa] < position[ob] : a < b;
        });
        auto& list = open[v];
        std::sort(list.begin(), list.end());
        std::size_t kept = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (kept > 0 && list[kept - 1].first == list[i].first) ++list[kept - 1].second;
            else list[kept++] = list[i];
        }
        list.resize(kept);
        distinct[v] = static_cast<int>(kept);
    }
    auto decide = [&](int v, int w) {
        auto& list = open[v];
        auto it = std::lower_bound(list.begin(), list.end(), std::pair{w, 0});
        if (--it->second == 0) --distinct[v];
    };
    auto exit_of = [&](int v) -> std::int32_t {
        if (distinct[v] == 0) return kNoExit;
        if (distinct[v] > 1) return kManyExits;
        for (const auto& [w, count] : open[v])
            if (count > 0) return w;
        return kNoExit;
    };

    // Slots: the lowest free one is taken; the state's size is one past the
    // highest taken. Both kept as they change, so that a frontier of
    // thousands of nodes (refused, but measured first) costs little.
    std::vector<int> slot_of(n, -1);
    std::vector<int> node_in(0);
    std::vector<int> free_slots;  // a min-heap
    int high = 0;                 // one past the highest taken slot
    auto take_slot = [&](int v) {
        int slot;
        if (!free_slots.empty()) {
            std::pop_heap(free_slots.begin(), free_slots.end(), std::greater<>());
            slot = free_slots.back();
            free_slots.pop_back();
        } else {
            slot = static_cast<int>(node_in.size());
            node_in.push_back(-1);
        }
        node_in[slot] = v;
        slot_of[v] = slot;
        high = std::max(high, slot + 1);
        return slot;
    };
    auto free_slot = [&](int v, std::vector<int>& freed) {
        const int slot = slot_of[v];
        node_in[slot] = -1;
        freed.push_back(slot);
        free_slots.push_back(slot);
        std::push_heap(free_slots.begin(), free_slots.end(), std::greater<>());
        while (high > 0 && node_in[high - 1] < 0) --high;
    };
    // The exits of each slot are kept only while the frontier stays narrow
    // enough to be swept.
    bool keep_exits = true;
    auto record_exits = [&](TLevel& level) {
        level.exits = static_cast<int>(exits_.size());
        if (!keep_exits) return;
        if (high > kMaxFrontierWidth) {
            keep_exits = false;
            exits_.clear();
            exits_.shrink_to_fit();
            return;
        }
        for (int slot = 0; slot < high; ++slot) exits_.push_back(node_in[slot] < 0 ? kNoExit : exit_of(node_in[slot]));
    };

    int placed_terminals = 0;
    const int n_terminals = static_cast<int>(terminals.size());
    std::vector<int> freed;
    for (int v : order) {
        TLevel node;
        node.element = v;
        node.is_node = true;
        node.terminal = is_terminal[v];
        node.size_in = high;
        node.slot = take_slot(v);
        width_ = std::max(width_, static_cast<int>(node_in.size()));
        placed_terminals += node.terminal;
        node.all_placed = placed_terminals == n_terminals;
        freed.clear();
        if (remaining[v] == 0) free_slot(v, freed);
        node.forget_begin = static_cast<int>(forget_.size());
        forget_.insert(forget_.end(), freed.begin(), freed.end());
        node.forget_end = static_cast<int>(forget_.size());
        record_exits(node);
        levels_.push_back(node);

        for (int i : earlier[v]) {
            const auto& e = graph.edges[i];
            const int w = e.u == v ? e.v : e.u;
            TLevel tie;
            tie.element = n + i;
            tie.slot = slot_of[w];
            tie.other = slot_of[v];
            tie.size_in = high;
            tie.all_placed = placed_terminals == n_terminals;
            decide(v, w);
            decide(w, v);
            freed.clear();
            if (--remaining[w] == 0) free_slot(w, freed);
            if (--remaining[v] == 0) free_slot(v, freed);
            tie.forget_begin = static_cast<int>(forget_.size());
            forget_.insert(forget_.end(), freed.begin(), freed.end());
            tie.forget_end = static_cast<int>(forget_.size());
            record_exits(tie);
            levels_.push_back(tie);
        }
    }
}

bool TFrontierSpec::matters(int level, const std::uint8_t* state) const {
    const TLevel& l = levels_[level];
    return l.is_node || (state[l.slot] != 0 && state[l.other] != 0);
}

// A component without a terminal helps only as a way between two other
// nodes: through two undecided ties to different nodes. One whose undecided
// ties all lead to the same node is dropped, its nodes as if failed.
void TFrontierSpec::drop_dead_components(int level, std::uint8_t* b) const {
    const int size_out = state_size(level + 1);
    const std::int32_t* exits = exits_.data() + levels_[level].exits;
    std::int32_t exit_of[kLabel + 1];
    std::uint8_t seen[kLabel + 1] = {};
    for (int i = 0; i < size_out; ++i) {
        if (b[i] == 0 || (b[i] & kHoldsTerminal)) continue;
        const int label = b[i];
        if (!seen[label]) {
            seen[label] = 1;
            exit_of[label] = exits[i];
        } else if (exit_of[label] != exits[i]) {
            exit_of[label] = kManyExits;
        }
    }
    for (int i = 0; i < size_out; ++i) {
        if (b[i] != 0 && !(b[i] & kHoldsTerminal) && exit_of[b[i]] != kManyExits) b[i] = 0;
    }
}

int TFrontierSpec::child(int level, const std::uint8_t* state, bool up, std::uint8_t* out, bool drop) const {
    const TLevel& l = levels_[level];
    std::uint8_t b[kMaxFrontierWidth];
    // A level with an empty frontier may be handed no state at all: no copy
    // then, since even an empty one needs a valid pointer.
    if (l.size_in > 0) std::memcpy(b, state, l.size_in);
    std::memset(b + l.size_in, 0, width_ - l.size_in);

    if (l.is_node) {
        if (up) {
            b[l.slot] = kFreshLabel | (l.terminal ? kHoldsTerminal : 0);
        } else {
            if (l.terminal) return kSink0;
            b[l.slot] = 0;
        }
    } else if (up && b[l.slot] != 0 && b[l.other] != 0) {
        const int a = b[l.slot] & kLabel;
        const int c = b[l.other] & kLabel;
        if (a != c) {
            const std::uint8_t joined = static_cast<std::uint8_t>(a | ((b[l.slot] | b[l.other]) & kHoldsTerminal));
            for (int i = 0; i < width_; ++i) {
                const int label = b[i] & kLabel;
                if (b[i] != 0 && (label == a || label == c)) b[i] = joined;
            }
        }
    }

    for (int f = l.forget_begin; f < l.forget_end; ++f) {
        const int slot = forget_[f];
        const std::uint8_t x = b[slot];
        b[slot] = 0;
        if (!(x & kHoldsTerminal)) continue;
        bool stays = false;
        bool other_terminal = false;
        for (int i = 0; i < width_; ++i) {
            stays |= b[i] == x;
            other_terminal |= (b[i] & kHoldsTerminal) != 0;
        }
        if (stays) continue;
        // The last node of a component with a terminal leaves: it must have
        // held them all.
        return l.all_placed && !other_terminal ? kSink1 : kSink0;
    }

    const int size_out = state_size(level + 1);
    if (l.all_placed) {
        std::uint8_t terminal = 0;
        bool one = true;
        for (int i = 0; i < size_out; ++i) {
            if (!(b[i] & kHoldsTerminal)) continue;
            if (terminal == 0) terminal = b[i];
            one &= b[i] == terminal;
        }
        if (terminal == 0) return kSink0;
        if (one) return kSink1;
    }

    if (drop) drop_dead_components(level, b);

    std::uint8_t renumber[kLabel + 1] = {};
    std::uint8_t next = 1;
    for (int i = 0; i < size_out; ++i) {
        if (b[i] == 0) {
            out[i] = 0;
            continue;
        }
        const int label = b[i] & kLabel;
        if (renumber[label] == 0) renumber[label] = next++;
        out[i] = static_cast<std::uint8_t>(renumber[label] | (b[i] & kHoldsTerminal));
    }
    return kGoOn;
}

namespace {

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 29;
    return h;
}

std::uint64_t hash_bytes(const std::uint8_t* bytes, int size) {
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ static_cast<std::uint64_t>(size);
    int i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, bytes + i, 8);
        h = mix(h ^ chunk) * 0x94d049bb133111ebull;
    }
    std::uint64_t tail = 0;
    if (size > i) std::memcpy(&tail, bytes + i, static_cast<std::size_t>(size - i));
    return mix(h ^ tail);
}

// An open-addressing table of 32-bit values (+1, 0 for a free place) with
// the upper half of each key's hash beside them, so that most places that
// hold another key are passed over without reading it.
class TIndexTable {
public:
    void reset(std::size_t expected) {
        std::size_t capacity = 64;
        while (capacity < 2 * expected) capacity *= 2;
        if (entries_.size() == capacity) std::fill(entries_.begin(), entries_.end(), 0);
        else entries_.assign(capacity, 0);
        count_ = 0;
    }
    std::size_t capacity() const { return entries_.size(); }
    std::size_t bytes() const { return entries_.size() * sizeof(std::uint64_t); }
    std::size_t bytes_after_growth() const { return 2 * bytes(); }
    bool full() const { return 2 * (count_ + 1) > entries_.size(); }

    // The value under the key whose hash is `hash` and for which same(value)
    // holds, or, when there is none, `fresh`, stored under it.
    template <class Same>
    std::uint32_t find_or_add(std::uint64_t hash, std::uint32_t fresh, Same same) {
        const std::size_t mask = entries_.size() - 1;
        const std::uint64_t tag = hash & 0xffffffff00000000ull;
        for (std::size_t place = hash & mask;; place = (place + 1) & mask) {
            const std::uint64_t entry = entries_[place];
            if (entry == 0) {
                entries_[place] = tag | (static_cast<std::uint64_t>(fresh) + 1);
                ++count_;
                return fresh;
            }
            if ((entry & 0xffffffff00000000ull) == tag) {
                const std::uint32_t value = static_cast<std::uint32_t>(entry) - 1;
                if (same(value)) return value;
            }
        }
    }

    // Twice the places, with the entries put back by their hashes.
    template <class HashOf>
    void grow(HashOf hash_of) {
        std::vector<std::uint64_t> old(entries_.size() * 2, 0);
        old.swap(entries_);
        const std::size_t mask = entries_.size() - 1;
        for (std::uint64_t entry : old) {
            if (entry == 0) continue;
            const std::uint64_t hash = hash_of(static_cast<std::uint32_t>(entry) - 1);
            std::size_t place = hash & mask;
            while (entries_[place] != 0) place = (place + 1) & mask;
            entries_[place] = (hash & 0xffffffff00000000ull) | (entry & 0xffffffffull);
        }
    }

private:
    std::vector<std::uint64_t> entries_;
    std::size_t count_ = 0;
};

// The states of one level: their bytes side by side, found by their hash.
class TStateTable {
public:
    void reset(int size, std::size_t expected) {
        size_ = size;
        count_ = 0;
        bytes_.clear();
        table_.reset(expected);
        reserve();
    }
    std::uint32_t count() const { return count_; }
    const std::uint8_t* state(std::uint32_t i) const { return bytes_.data() + static_cast<std::size_t>(i) * size_; }
    std::size_t bytes() const { return bytes_.capacity() + table_.bytes(); }
    bool full() const { return table_.full(); }
    std::size_t bytes_after_growth() const { return bytes_.capacity() + table_.bytes_after_growth(); }
    void grow() {
        table_.grow([&](std::uint32_t i) { return hash_bytes(state(i), size_); });
        reserve();
    }

    // Call grow() first when full().
    std::uint32_t insert(const std::uint8_t* s) {
        const std::uint32_t i = table_.find_or_add(hash_bytes(s, size_), count_, [&](std::uint32_t value) {
            return std::memcmp(state(value), s, static_cast<std::size_t>(size_)) == 0;
        });
        if (i == count_) {
            bytes_.insert(bytes_.end(), s, s + size_);
            ++count_;
        }
        return i;
    }

    void swap(TStateTable& other) {
        std::swap(size_, other.size_);
        std::swap(count_, other.count_);
        bytes_.swap(other.bytes_);
        std::swap(table_, other.table_);
    }

private:
    // Room for as many states as the table takes before it grows, so that
    // the bytes grow only when the table does (and its growth is weighed).
    void reserve() { bytes_.reserve(table_.capacity() / 2 * static_cast<std::size_t>(size_)); }

    int size_ = 0;
    std::uint32_t count_ = 0;
    std::vector<std::uint8_t> bytes_;
    TIndexTable table_;
};

// Children of one level, before and after merging: 0 or 1 for a sink, else
// 2 + the index of a node of the next level.
struct TLevelChildren {
    std::vector<std::uint32_t> lo, hi;
};

// Diagram nodes may number at most this many, so that 2 + an index fits in
// a child.
constexpr std::size_t kMostNodes = std::numeric_limits<std::uint32_t>::max() - 2;

// The memory the sweep has taken and will leave to the evaluation, against
// its budget.
class TMemoryBudget {
public:
    TMemoryBudget(std::size_t budget, const TFrontierSpec& spec) : budget_(budget), spec_(spec) {}

    // Refuses when the nodes so far and `transient` bytes besides would not
    // fit, at `level`.
    void check(std::size_t nodes, std::size_t widest, std::size_t transient, int level) const {
        const double need = static_cast<double>(nodes) * (kDiagramNodeBytes + kEvaluationNodeBytes) +
                            static_cast<double>(widest) * 2 * sizeof(double) * kEvaluationPointsAtOnce +
                            static_cast<double>(transient);
        if (need <= static_cast<double>(budget_) && nodes <= kMostNodes) return;
        throw ModelError("Метод фронта не применим: при ширине фронта " + std::to_string(spec_.width()) +
                         " диаграмме не хватает отведённой ей памяти (" + memory_text(static_cast<double>(budget_)) +
                         "): расчёт остановлен на уровне " + std::to_string(level + 1) + " из " +
                         std::to_string(spec_.levels()));
    }

private:
    std::size_t budget_;
    const TFrontierSpec& spec_;
};

// From the last level up: the nodes of a level whose children (already
// merged below) are equal become one, and a node whose two children are the
// same sink becomes that sink. The nodes of a level keep the order of their
// first members. Returns the root.
std::uint32_t merge_equal_nodes(std::vector<TLevelChildren>& levels) {
    const int L = static_cast<int>(levels.size());
    std::vector<std::uint32_t> below, here;  // old index -> child code, for the level below and this one
    TIndexTable table;
    std::vector<std::uint64_t> keys;
    for (int l = L - 1; l >= 0; --l) {
        TLevelChildren& level = levels[l];
        const std::size_t count = level.lo.size();
        auto merged = [&](std::uint32_t child) { return child < 2 ? child : below[child - 2]; };
        here.resize(count);
        table.reset(count);
        keys.clear();
        TLevelChildren kept;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t lo = merged(level.lo[i]);
            const std::uint32_t hi = merged(level.hi[i]);
            if (lo == hi && lo < 2) {
                here[i] = lo;
                continue;
            }
            const std::uint64_t key = static_cast<std::uint64_t>(lo) << 32 | hi;
            const std::uint32_t fresh = static_cast<std::uint32_t>(keys.size());
            const std::uint32_t node =
                table.find_or_add(mix(key * 0x9e3779b97f4a7c15ull), fresh, [&](std::uint32_t v) { return keys[v] == key; });
            if (node == fresh) {
                keys.push_back(key);
                kept.lo.push_back(lo);
                kept.hi.push_back(hi);
            }
            here[i] = 2 + node;
        }
        level = std::move(kept);
        below.swap(here);
    }
    return L == 0 ? TFrontierSpec::kSink0 : below[0];
}

// The levels' children side by side, each child an index over all levels.
void assemble(std::vector<TLevelChildren>& levels, TFrontierDiagram& d) {
    const int L = static_cast<int>(levels.size());
    d.first.assign(1, 0);
    std::size_t total = 0;
    for (const TLevelChildren& level : levels) {
        total += level.lo.size();
        d.first.push_back(static_cast<std::uint32_t>(total));
        d.widest_level = std::max(d.widest_level, level.lo.size());
    }
    d.lo.reserve(total);
    d.hi.reserve(total);
    for (int l = 0; l < L; ++l) {
        const std::uint32_t next = d.first[l + 1];
        for (std::uint32_t c : levels[l].lo) d.lo.push_back(c < 2 ? c : c + next);
        for (std::uint32_t c : levels[l].hi) d.hi.push_back(c < 2 ? c : c + next);
        levels[l] = {};
    }
}

// The sweep: the children of every level's states; with `drop`, leaving out
// the components that can no longer matter. Gives up (returns false) once
// the states pass `most_states`.
bool sweep(const TFrontierSpec& spec, const std::atomic<bool>* cancel, const TMemoryBudget& budget, bool drop,
           std::size_t most_states, std::vector<TLevelChildren>& levels, std::size_t& swept) {
    const int L = spec.levels();
    levels.assign(L, {});
    TStateTable current, next;
    current.reset(spec.state_size(0), 1);
    static const std::uint8_t empty[kMaxFrontierWidth] = {};
    current.insert(empty);
    std::uint8_t out[kMaxFrontierWidth];
    std::size_t nodes = 0;
    std::size_t widest = 0;
    for (int level = 0; level < L; ++level) {
        if (cancel && cancel->load(std::memory_order_relaxed)) throw ModelError("Расчёт прерван");
        const std::uint32_t count = current.count();
        nodes += count;
        if (nodes > most_states) return false;
        widest = std::max<std::size_t>(widest, count);
        budget.check(nodes, widest, current.bytes(), level);
        TLevelChildren& children = levels[level];
        children.lo.resize(count);
        children.hi.resize(count);
        next.reset(spec.state_size(level + 1), count);
        auto go = [&](int result) -> std::uint32_t {
            if (result != TFrontierSpec::kGoOn) return static_cast<std::uint32_t>(result);
            if (next.full()) {
                budget.check(nodes, std::max<std::size_t>(widest, next.count()),
                             current.bytes() + next.bytes_after_growth(), level);
                next.grow();
            }
            return 2 + next.insert(out);
        };
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* s = current.state(i);
            if (!spec.matters(level, s)) {
                children.lo[i] = children.hi[i] = go(spec.child(level, s, true, out, drop));
                continue;
            }
            children.lo[i] = go(spec.child(level, s, false, out, drop));
            children.hi[i] = go(spec.child(level, s, true, out, drop));
        }
        current.swap(next);
    }
    swept = nodes;
    return true;
}

}  // namespace

TFrontierDiagram build_frontier_diagram(const TFrontierSpec& spec, const std::atomic<bool>* cancel,
                                        std::size_t memory_budget, std::size_t plain_up_to) {
    if (spec.width() > kMaxFrontierWidth) refuse_width(spec.width());
    const TMemoryBudget budget(memory_budget, spec);
    TFrontierDiagram d;
    d.width = spec.width();
    for (int level = 0; level < spec.levels(); ++level) d.element.push_back(spec.element(level));
    std::vector<TLevelChildren> levels;
    // A small diagram is kept as swept: its evaluation is quick anyway, and
    // its figures stay those the program has always given, to the last digit
    // (merging nodes changes the order of the sums).
    if (plain_up_to > 0 && sweep(spec, cancel, budget, false, plain_up_to, levels, d.swept)) {
        d.root = spec.levels() == 0 ? TFrontierSpec::kSink0 : 2;
    } else {
        sweep(spec, cancel, budget, true, std::numeric_limits<std::size_t>::max(), levels, d.swept);
        d.root = merge_equal_nodes(levels);
    }
    assemble(levels, d);
    return d;
}

}  // namespace netrel
