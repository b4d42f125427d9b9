#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frontier_graph.h"
#include "thread_pool.h"

namespace netrel {

// A frontier state keeps one byte per frontier node, with its component's
// label in seven bits: a frontier wider than kMaxFrontierWidth
// (frontier_graph.h) is refused before the sweep, with a message that names
// the width.

// What a diagram node costs: its two children, and what the evaluation keeps
// per node and time point, a double, for at least one point at a time (the
// forward weights that the backward pass of the importance reads). A forward
// pass alone keeps two levels of weights, for up to kEvaluationPointsAtOnce
// points at once.
inline constexpr std::size_t kDiagramNodeBytes = 2 * sizeof(std::uint32_t);
inline constexpr std::size_t kEvaluationNodeBytes = sizeof(double);
inline constexpr std::size_t kEvaluationPointsAtOnce = 64;

// The memory a sweep and the evaluations of its diagram may take by default:
// half of the machine's physical memory.
std::size_t frontier_memory_budget();

// What a frontier state means, apart from the sweep that merges states. The
// elements are decided one per level: a node when it is first placed, a tie
// once both its ends are placed. A state holds one byte per frontier slot:
// 0 for an empty slot, a failed node or a node that can no longer matter,
// else the node's component label (1..width, numbered by first appearance)
// with bit 7 set when the component holds a terminal. A component without a
// terminal whose undecided ties all lead to one node (or none) can no longer
// join anything, and is dropped. A state that cannot end joined goes to the
// 0 sink; one in which every terminal is placed and all of them lie in one
// component, to the 1 sink.
class TFrontierSpec {
public:
    TFrontierSpec(const TReliabilityGraph& graph, const std::vector<int>& terminals, const std::vector<int>& order);

    int levels() const { return static_cast<int>(levels_.size()); }
    int width() const { return width_; }
    int element(int level) const { return levels_[level].element; }
    // Bytes of a state on entry to a level (and after the last level, 0).
    int state_size(int level) const { return level < levels() ? levels_[level].size_in : 0; }

    static constexpr int kSink0 = 0;
    static constexpr int kSink1 = 1;
    static constexpr int kGoOn = 2;
    // Whether the level's element can change anything in `state` (a tie at a
    // failed or dropped node cannot).
    bool matters(int level, const std::uint8_t* state) const;
    // The state after the level's element is up or down: a sink, or kGoOn
    // with the state of the next level written to `out` (state_size(level + 1)
    // bytes); with `drop`, the components that can no longer matter left out.
    // Only for a spec no wider than kMaxFrontierWidth.
    int child(int level, const std::uint8_t* state, bool up, std::uint8_t* out, bool drop = true) const;

private:
    struct TLevel {
        int element = 0;
        bool is_node = false;
        bool terminal = false;      // a node level of a terminal
        bool all_placed = false;    // every terminal is placed after this level
        int slot = 0, other = 0;    // node: its slot; tie: the slots of its ends
        int size_in = 0;
        int forget_begin = 0, forget_end = 0;  // slots freed after this level
        int exits = 0;              // where this level's entries of exits_ begin
    };
    // After each level, per slot of the next state: the one node that the
    // slot's undecided ties lead to, kManyExits for two or more, kNoExit for
    // none (or an empty slot).
    static constexpr std::int32_t kManyExits = -1;
    static constexpr std::int32_t kNoExit = -2;
    std::vector<TLevel> levels_;
    std::vector<int> forget_;
    std::vector<std::int32_t> exits_;
    int width_ = 0;
};

// The decision diagram of a sweep: the nodes of level l are
// [first[l], first[l + 1]); a child is 0 or 1 for a sink, else 2 + the
// index of a node of the next level. A child equal for up and down means
// that the element did not matter there. In a diagram of a sweep beyond
// plain_up_to (see below), no two nodes of a level have the same children
// and none has both children in the same sink: every node of a level stands
// for a different function of the elements still to decide.
struct TFrontierDiagram {
    std::vector<int> element;         // per level
    std::vector<std::uint32_t> first;  // levels + 1 entries
    std::vector<std::uint32_t> lo, hi;  // per node: element down, up
    std::uint32_t root = 0;            // like a child: 0, 1 or 2 + node 0
    int width = 0;
    std::size_t widest_level = 0;     // most nodes on one level
    std::size_t swept = 0;            // states the sweep met, before nodes were merged

    int levels() const { return static_cast<int>(element.size()); }
    std::size_t nodes() const { return lo.size(); }
};

// A sweep that meets at most this many states keeps them all as they are.
inline constexpr std::size_t kPlainSweepStates = std::size_t{1} << 16;

// The sweep: level by level, each state's two children, equal states merged
// through a hash table over their bytes. Up to plain_up_to states that is
// the diagram; beyond, the sweep starts again, leaving out the components
// that can no longer matter, and then, from the last level up, merges nodes
// with equal children. Refuses a width above kMaxFrontierWidth before it
// starts; refuses as soon as the diagram so far, the evaluation's share of it
// and the states of the levels at hand would take more than memory_budget
// bytes, with a message naming the width, the budget and the level reached;
// stops with a ModelError when *cancel turns true (checked once per level).
// The states of a level are formed on up to `threads` threads; the diagram
// is the same for any number of them.
TFrontierDiagram build_frontier_diagram(const TFrontierSpec& spec, const std::atomic<bool>* cancel = nullptr,
                                        std::size_t memory_budget = frontier_memory_budget(),
                                        std::size_t plain_up_to = kPlainSweepStates, int threads = hardware_threads());

}  // namespace netrel
