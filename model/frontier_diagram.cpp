#include "frontier_diagram.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "model_error.h"
#include "number_format.h"
#include "thread_pool.h"

namespace netrel {

namespace {

constexpr std::uint8_t kLabel = 0x7f;
constexpr std::uint8_t kHoldsTerminal = 0x80;
// Labels of a state run from 1 to at most the width; a node just placed
// takes one above them all until the state is numbered anew.
constexpr std::uint8_t kFreshLabel = kMaxFrontierWidth + 1;
constexpr int kLabels = 64;

static_assert(kFreshLabel < kLabels && kLabels <= 64, "a label must be a bit of a 64-bit mask");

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
        // The machine's memory as Linux reports it; without that figure,
        // what a small desktop has.
        double total = 4.0 * (1u << 30);
        std::ifstream meminfo("/proc/meminfo");
        std::string key;
        double kib = 0;
        while (meminfo >> key >> kib) {
            if (key == "MemTotal:") {
                if (kib > 0) total = kib * 1024.0;
                break;
            }
            meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
        return static_cast<std::size_t>(std::min(0.5 * total, 0.5 * static_cast<double>(std::numeric_limits<std::size_t>::max())));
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

int TFrontierSpec::child(int level, const std::uint8_t* state, bool up, std::uint8_t* out, bool drop) const {
    const TLevel& l = levels_[level];
    // The slots in use: the state's, and a node's own (never beyond them).
    const int size = l.is_node ? std::max(l.size_in, l.slot + 1) : l.size_in;
    std::uint8_t b[kMaxFrontierWidth];
    // A level with an empty frontier may be handed no state at all: no copy
    // then, since even an empty one needs a valid pointer.
    if (l.size_in > 0) std::memcpy(b, state, l.size_in);
    if (size > l.size_in) b[l.size_in] = 0;

    if (l.is_node) {
        if (up) {
            b[l.slot] = kFreshLabel | (l.terminal ? kHoldsTerminal : 0);
        } else {
            if (l.terminal) return kSink0;
            b[l.slot] = 0;
        }
    } else if (up && b[l.slot] != 0 && b[l.other] != 0) {
        const std::uint8_t x = b[l.slot];
        const std::uint8_t y = b[l.other];
        if (x != y) {
            const std::uint8_t joined = static_cast<std::uint8_t>((x & kLabel) | ((x | y) & kHoldsTerminal));
            for (int i = 0; i < size; ++i)
                if (b[i] == x || b[i] == y) b[i] = joined;
        }
    }

    for (int f = l.forget_begin; f < l.forget_end; ++f) {
        const int slot = forget_[f];
        const std::uint8_t x = b[slot];
        b[slot] = 0;
        if (!(x & kHoldsTerminal)) continue;
        bool stays = false;
        bool other_terminal = false;
        for (int i = 0; i < size; ++i) {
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

    // A component without a terminal helps only as a way between two other
    // nodes: through two undecided ties to different nodes. One whose
    // undecided ties all lead to the same node is dropped, its nodes as if
    // failed.
    std::uint64_t dead = 0;
    if (drop) {
        const std::int32_t* exits = exits_.data() + l.exits;
        std::int32_t exit_of[kLabels];
        std::uint64_t seen = 0, alive = 0;
        for (int i = 0; i < size_out; ++i) {
            const std::uint8_t x = b[i];
            if (x == 0 || (x & kHoldsTerminal)) continue;
            const std::uint64_t bit = std::uint64_t{1} << x;
            if (!(seen & bit)) {
                seen |= bit;
                exit_of[x] = exits[i];
                if (exits[i] == kManyExits) alive |= bit;
            } else if (exit_of[x] != exits[i]) {
                alive |= bit;
            }
        }
        dead = seen & ~alive;
    }

    std::uint8_t renumber[kLabels] = {};
    std::uint8_t next = 1;
    for (int i = 0; i < size_out; ++i) {
        const std::uint8_t x = b[i];
        const int label = x & kLabel;
        if (x == 0 || (dead >> label & 1)) {
            out[i] = 0;
            continue;
        }
        if (renumber[label] == 0) renumber[label] = next++;
        out[i] = static_cast<std::uint8_t>(renumber[label] | (x & kHoldsTerminal));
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
// hold another key are passed over without reading it. Sized once for the
// most keys it will hold, at most half full.
class TIndexTable {
public:
    void reset(std::size_t most) {
        std::size_t capacity = 64;
        while (capacity < 2 * most) capacity *= 2;
        if (entries_.size() == capacity) std::fill(entries_.begin(), entries_.end(), 0);
        else entries_.assign(capacity, 0);
    }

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
                return fresh;
            }
            if ((entry & 0xffffffff00000000ull) == tag) {
                const std::uint32_t value = static_cast<std::uint32_t>(entry) - 1;
                if (same(value)) return value;
            }
        }
    }

private:
    std::vector<std::uint64_t> entries_;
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
        // Two children of every state of a level are numbered in 32 bits.
        if (need <= static_cast<double>(budget_) && nodes <= kMostNodes && widest <= kMostNodes / 2) return;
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

// The states of a level are numbered by first appearance: the down child of
// state 0, its up child, the down child of state 1, and so on (position
// 2 i and 2 i + 1). Tasks of kParentsPerTask states form the children; the
// children are spread over kShards by their hash, and each shard finds the
// first position of every state in it; the numbers then follow from one
// pass over the positions. So the numbering, and the diagram, are those of
// one thread taking the children in turn, whatever the number of threads.
constexpr std::uint32_t kParentsPerTask = 2048;
constexpr int kShardBits = 6;
constexpr int kShards = 1 << kShardBits;
// Codes of a position before it is numbered: a state to number, and the down
// child of a state whose element does not matter (its up child stands for both).
constexpr std::uint32_t kToNumber = 0xffffffffu;
constexpr std::uint32_t kAsUp = 0xfffffffeu;

class TLevelSweep {
public:
    TLevelSweep(const TFrontierSpec& spec, bool drop, int threads) : spec_(spec), drop_(drop), threads_(threads) {
        tables_.resize(kShards);
    }

    // Bytes a level of `count` states takes while its children are formed.
    static std::size_t bytes_for(std::size_t count, int size_out) {
        const std::size_t positions = 2 * count;
        return positions * (2 * static_cast<std::size_t>(size_out) + sizeof(std::uint64_t) + 3 * sizeof(std::uint32_t) +
                            4 * sizeof(std::uint64_t));
    }

    // The children of the `count` states of `level` (state_size(level) bytes
    // each, side by side in `states`): their codes in `children`, the states
    // of the next level in `next`.
    void run(int level, const std::vector<std::uint8_t>& states, std::uint32_t count, TLevelChildren& children,
             std::vector<std::uint8_t>& next) {
        const int size_in = spec_.state_size(level);
        const int size_out = spec_.state_size(level + 1);
        const std::size_t positions = 2 * static_cast<std::size_t>(count);
        const int tasks = static_cast<int>((count + kParentsPerTask - 1) / kParentsPerTask);
        const int threads = std::min(threads_, tasks);
        bytes_.resize(std::max<std::size_t>(1, positions * size_out));
        hash_.resize(positions);
        code_.resize(positions);
        first_.resize(positions);
        counts_.assign(static_cast<std::size_t>(tasks) * kShards, 0);
        static const std::uint8_t empty[kMaxFrontierWidth] = {};
        auto parents = [&](int task) {
            const std::uint32_t begin = static_cast<std::uint32_t>(task) * kParentsPerTask;
            return std::pair{begin, std::min(count, begin + kParentsPerTask)};
        };
        auto place = [&](std::size_t position) { return bytes_.data() + position * size_out; };

        // The children, their hashes, and how many of each task go to each shard.
        build_thread_pool().run(threads, tasks, [&](int task) {
            std::uint32_t* counts = &counts_[static_cast<std::size_t>(task) * kShards];
            const auto [begin, end] = parents(task);
            for (std::uint32_t i = begin; i < end; ++i) {
                const std::uint8_t* s = size_in > 0 ? states.data() + static_cast<std::size_t>(i) * size_in : empty;
                auto form = [&](std::size_t position, bool up) {
                    const int result = spec_.child(level, s, up, place(position), drop_);
                    if (result != TFrontierSpec::kGoOn) {
                        code_[position] = static_cast<std::uint32_t>(result);
                        return;
                    }
                    code_[position] = kToNumber;
                    hash_[position] = hash_bytes(place(position), size_out);
                    ++counts[hash_[position] >> (64 - kShardBits)];
                };
                if (spec_.matters(level, s)) form(2 * std::size_t{i}, false);
                else code_[2 * std::size_t{i}] = kAsUp;
                form(2 * std::size_t{i} + 1, true);
            }
        });

        // Each shard's positions in increasing order: shard by shard, task by task.
        std::array<std::size_t, kShards + 1> shard_begin{};
        std::size_t total = 0;
        for (int shard = 0; shard < kShards; ++shard) {
            shard_begin[shard] = total;
            for (int task = 0; task < tasks; ++task) {
                std::uint32_t& c = counts_[static_cast<std::size_t>(task) * kShards + shard];
                const std::uint32_t here = c;
                c = static_cast<std::uint32_t>(total);
                total += here;
            }
        }
        shard_begin[kShards] = total;
        by_shard_.resize(std::max<std::size_t>(1, total));
        for (int shard = 0; shard < kShards; ++shard) tables_[shard].reset(shard_begin[shard + 1] - shard_begin[shard]);
        build_thread_pool().run(threads, tasks, [&](int task) {
            std::uint32_t* offsets = &counts_[static_cast<std::size_t>(task) * kShards];
            const auto [begin, end] = parents(task);
            for (std::size_t position = 2 * std::size_t{begin}; position < 2 * std::size_t{end}; ++position)
                if (code_[position] == kToNumber)
                    by_shard_[offsets[hash_[position] >> (64 - kShardBits)]++] = static_cast<std::uint32_t>(position);
        });

        // The first position of every state.
        build_thread_pool().run(threads, kShards, [&](int shard) {
            TIndexTable& table = tables_[shard];
            for (std::size_t k = shard_begin[shard]; k < shard_begin[shard + 1]; ++k) {
                const std::uint32_t position = by_shard_[k];
                first_[position] = table.find_or_add(hash_[position], position, [&](std::uint32_t other) {
                    return size_out == 0 || std::memcmp(place(other), place(position), size_out) == 0;
                });
            }
        });

        // Numbers in the order of first positions.
        std::uint32_t numbered = 0;
        for (std::size_t position = 0; position < positions; ++position)
            if (code_[position] == kToNumber && first_[position] == position) code_[position] = 2 + numbered++;
        next.resize(std::max<std::size_t>(1, static_cast<std::size_t>(numbered) * size_out));
        children.lo.resize(count);
        children.hi.resize(count);
        build_thread_pool().run(threads, tasks, [&](int task) {
            const auto [begin, end] = parents(task);
            for (std::size_t position = 2 * std::size_t{begin}; position < 2 * std::size_t{end}; ++position) {
                if (code_[position] == kToNumber) {
                    code_[position] = code_[first_[position]];
                } else if (code_[position] >= 2 && code_[position] < kAsUp && size_out > 0) {
                    std::memcpy(next.data() + static_cast<std::size_t>(code_[position] - 2) * size_out, place(position),
                                size_out);
                }
            }
            for (std::uint32_t i = begin; i < end; ++i) {
                const std::uint32_t up = code_[2 * std::size_t{i} + 1];
                const std::uint32_t down = code_[2 * std::size_t{i}];
                children.hi[i] = up;
                children.lo[i] = down == kAsUp ? up : down;
            }
        });
        count_ = numbered;
    }

    std::uint32_t count() const { return count_; }

private:
    const TFrontierSpec& spec_;
    bool drop_;
    int threads_;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint64_t> hash_;
    std::vector<std::uint32_t> code_, first_, counts_, by_shard_;
    std::vector<TIndexTable> tables_;
    std::uint32_t count_ = 0;
};

// The sweep: the children of every level's states; with `drop`, leaving out
// the components that can no longer matter. Gives up (returns false) once
// the states pass `most_states`.
bool sweep(const TFrontierSpec& spec, const std::atomic<bool>* cancel, const TMemoryBudget& budget, bool drop,
           std::size_t most_states, int threads, std::vector<TLevelChildren>& levels, std::size_t& swept) {
    const int L = spec.levels();
    levels.assign(L, {});
    TLevelSweep level_sweep(spec, drop, threads);
    std::vector<std::uint8_t> current(1, 0), next;
    std::uint32_t count = 1;
    std::size_t nodes = 0;
    std::size_t widest = 0;
    for (int level = 0; level < L; ++level) {
        if (cancel && cancel->load(std::memory_order_relaxed)) throw TRunCancelled();
        nodes += count;
        if (nodes > most_states) return false;
        widest = std::max<std::size_t>(widest, count);
        // The buffers of a level are kept for the next: the widest decides.
        budget.check(nodes, widest, current.capacity() + TLevelSweep::bytes_for(widest, spec.width()), level);
        level_sweep.run(level, current, count, levels[level], next);
        current.swap(next);
        count = level_sweep.count();
    }
    swept = nodes;
    return true;
}

}  // namespace

TFrontierDiagram build_frontier_diagram(const TFrontierSpec& spec, const std::atomic<bool>* cancel,
                                        std::size_t memory_budget, std::size_t plain_up_to, int threads) {
    check_thread_count(threads);
    if (spec.width() > kMaxFrontierWidth) refuse_width(spec.width());
    const TMemoryBudget budget(memory_budget, spec);
    TFrontierDiagram d;
    d.width = spec.width();
    for (int level = 0; level < spec.levels(); ++level) d.element.push_back(spec.element(level));
    std::vector<TLevelChildren> levels;
    // A small diagram is kept as swept: its evaluation is quick anyway, and
    // its figures stay those the program has always given, to the last digit
    // (merging nodes changes the order of the sums).
    if (plain_up_to > 0 && sweep(spec, cancel, budget, false, plain_up_to, threads, levels, d.swept)) {
        d.root = spec.levels() == 0 ? TFrontierSpec::kSink0 : 2;
    } else {
        sweep(spec, cancel, budget, true, std::numeric_limits<std::size_t>::max(), threads, levels, d.swept);
        d.root = merge_equal_nodes(levels);
    }
    assemble(levels, d);
    return d;
}

}  // namespace netrel
