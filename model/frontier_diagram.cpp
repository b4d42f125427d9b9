#include "frontier_diagram.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "model_error.h"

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

}  // namespace

TFrontierSpec::TFrontierSpec(const TReliabilityGraph& graph, const std::vector<int>& terminals,
                             const std::vector<int>& order) {
    const int n = graph.n;
    std::vector<int> position(n, -1);
    for (int i = 0; i < static_cast<int>(order.size()); ++i) position[order[i]] = i;
    std::vector<char> is_terminal(n, 0);
    for (int v : terminals) is_terminal[v] = 1;
    std::vector<std::vector<int>> earlier(n);  // ties to nodes placed before, by their position
    std::vector<int> remaining(n, 0);
    for (int i = 0; i < static_cast<int>(graph.edges.size()); ++i) {
        const auto& e = graph.edges[i];
        if (e.u == e.v) continue;
        ++remaining[e.u];
        ++remaining[e.v];
        earlier[position[e.u] > position[e.v] ? e.u : e.v].push_back(i);
    }
    for (int v = 0; v < n; ++v) {
        const int self = v;
        std::sort(earlier[v].begin(), earlier[v].end(), [&](int a, int b) {
            const auto& ea = graph.edges[a];
            const auto& eb = graph.edges[b];
            const int oa = ea.u == self ? ea.v : ea.u;
            const int ob = eb.u == self ? eb.v : eb.u;
            return position[oa] != position[ob] ? position[oa] < position[ob] : a < b;
        });
    }

    std::vector<int> slot_of(n, -1);
    std::vector<char> occupied;
    auto size_now = [&] {
        int size = static_cast<int>(occupied.size());
        while (size > 0 && !occupied[size - 1]) --size;
        return size;
    };
    auto free_slot = [&](int v, std::vector<int>& freed) {
        occupied[slot_of[v]] = 0;
        freed.push_back(slot_of[v]);
    };
    int placed_terminals = 0;
    const int n_terminals = static_cast<int>(terminals.size());
    for (int v : order) {
        TLevel node;
        node.element = v;
        node.is_node = true;
        node.terminal = is_terminal[v];
        node.size_in = size_now();
        const auto free_it = std::find(occupied.begin(), occupied.end(), 0);
        node.slot = static_cast<int>(free_it - occupied.begin());
        if (free_it == occupied.end()) occupied.push_back(1);
        else *free_it = 1;
        slot_of[v] = node.slot;
        width_ = std::max(width_, static_cast<int>(occupied.size()));
        placed_terminals += node.terminal;
        node.all_placed = placed_terminals == n_terminals;
        std::vector<int> freed;
        if (remaining[v] == 0) free_slot(v, freed);
        node.forget_begin = static_cast<int>(forget_.size());
        forget_.insert(forget_.end(), freed.begin(), freed.end());
        node.forget_end = static_cast<int>(forget_.size());
        levels_.push_back(node);

        for (int i : earlier[v]) {
            const auto& e = graph.edges[i];
            const int w = e.u == v ? e.v : e.u;
            TLevel tie;
            tie.element = n + i;
            tie.slot = slot_of[w];
            tie.other = slot_of[v];
            tie.size_in = size_now();
            tie.all_placed = placed_terminals == n_terminals;
            freed.clear();
            if (--remaining[w] == 0) free_slot(w, freed);
            if (--remaining[v] == 0) free_slot(v, freed);
            tie.forget_begin = static_cast<int>(forget_.size());
            forget_.insert(forget_.end(), freed.begin(), freed.end());
            tie.forget_end = static_cast<int>(forget_.size());
            levels_.push_back(tie);
        }
    }
}

bool TFrontierSpec::matters(int level, const std::uint8_t* state) const {
    const TLevel& l = levels_[level];
    return l.is_node || (state[l.slot] != 0 && state[l.other] != 0);
}

int TFrontierSpec::child(int level, const std::uint8_t* state, bool up, std::uint8_t* out) const {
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
        if (x == 0) continue;
        bool stays = false;
        bool other_terminal = false;
        for (int i = 0; i < width_; ++i) {
            stays |= b[i] != 0 && (b[i] & kLabel) == (x & kLabel);
            other_terminal |= (b[i] & kHoldsTerminal) != 0;
        }
        if (stays || !(x & kHoldsTerminal)) continue;
        // The last node of a component with a terminal leaves: it must have
        // held them all.
        return l.all_placed && !other_terminal ? kSink1 : kSink0;
    }

    if (l.all_placed) {
        int label = 0;
        bool one = true;
        for (int i = 0; i < width_; ++i) {
            if (!(b[i] & kHoldsTerminal)) continue;
            if (label == 0) label = b[i] & kLabel;
            one &= (b[i] & kLabel) == label;
        }
        if (label == 0) return kSink0;
        if (one) return kSink1;
    }

    const int size_out = state_size(level + 1);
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

std::uint64_t hash_bytes(const std::uint8_t* bytes, int size) {
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ static_cast<std::uint64_t>(size);
    int i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, bytes + i, 8);
        h = (h ^ chunk) * 0xbf58476d1ce4e5b9ull;
        h ^= h >> 31;
    }
    std::uint64_t tail = 0;
    if (size > i) std::memcpy(&tail, bytes + i, static_cast<std::size_t>(size - i));
    h = (h ^ tail) * 0x94d049bb133111ebull;
    h ^= h >> 29;
    return h;
}

// The states of one level: their bytes side by side, and an open-addressing
// table of their indices (+1, 0 for a free place) by the hash of the bytes.
class TStateTable {
public:
    void reset(int size) {
        size_ = size;
        count_ = 0;
        bytes_.clear();
        if (table_.empty()) table_.assign(1024, 0);
        else std::fill(table_.begin(), table_.end(), 0);
    }
    std::uint32_t count() const { return count_; }
    const std::uint8_t* state(std::uint32_t i) const { return bytes_.data() + static_cast<std::size_t>(i) * size_; }

    std::uint32_t insert(const std::uint8_t* s) {
        if (2 * (static_cast<std::size_t>(count_) + 1) > table_.size()) grow();
        const std::size_t mask = table_.size() - 1;
        for (std::size_t place = hash_bytes(s, size_) & mask;; place = (place + 1) & mask) {
            const std::uint32_t entry = table_[place];
            if (entry == 0) {
                table_[place] = count_ + 1;
                bytes_.insert(bytes_.end(), s, s + size_);
                return count_++;
            }
            if (size_ == 0 || std::memcmp(state(entry - 1), s, size_) == 0) return entry - 1;
        }
    }

    void swap(TStateTable& other) {
        std::swap(size_, other.size_);
        std::swap(count_, other.count_);
        bytes_.swap(other.bytes_);
        table_.swap(other.table_);
    }

private:
    void grow() {
        table_.assign(table_.size() * 2, 0);
        const std::size_t mask = table_.size() - 1;
        for (std::uint32_t i = 0; i < count_; ++i) {
            std::size_t place = hash_bytes(state(i), size_) & mask;
            while (table_[place] != 0) place = (place + 1) & mask;
            table_[place] = i + 1;
        }
    }

    int size_ = 0;
    std::uint32_t count_ = 0;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint32_t> table_;
};

}  // namespace

TFrontierDiagram build_frontier_diagram(const TFrontierSpec& spec, const std::atomic<bool>* cancel,
                                        std::size_t max_nodes) {
    if (spec.width() > kMaxFrontierWidth) refuse_width(spec.width());
    TFrontierDiagram d;
    d.width = spec.width();
    const int L = spec.levels();
    d.first.push_back(0);
    TStateTable current, next;
    current.reset(spec.state_size(0));
    static const std::uint8_t empty[1] = {0};
    current.insert(empty);
    d.root = 2;
    std::uint8_t out[kMaxFrontierWidth];
    for (int level = 0; level < L; ++level) {
        if (cancel && cancel->load(std::memory_order_relaxed)) throw TRunCancelled();
        d.element.push_back(spec.element(level));
        const std::uint32_t count = current.count();
        d.widest_level = std::max<std::size_t>(d.widest_level, count);
        const std::uint32_t base = d.first.back() + count;
        next.reset(spec.state_size(level + 1));
        auto go = [&](int result) -> std::uint32_t {
            if (result != TFrontierSpec::kGoOn) return static_cast<std::uint32_t>(result);
            return 2 + base + next.insert(out);
        };
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* s = current.state(i);
            if (!spec.matters(level, s)) {
                const std::uint32_t c = go(spec.child(level, s, true, out));
                d.lo.push_back(c);
                d.hi.push_back(c);
                continue;
            }
            d.lo.push_back(go(spec.child(level, s, false, out)));
            d.hi.push_back(go(spec.child(level, s, true, out)));
        }
        d.first.push_back(base);
        if (static_cast<std::size_t>(base) + next.count() > max_nodes)
            throw ModelError("Метод фронта не применим: при ширине фронта " + std::to_string(d.width) +
                             " число состояний больше допустимого (" + std::to_string(max_nodes) + ")");
        current.swap(next);
    }
    return d;
}

}  // namespace netrel
