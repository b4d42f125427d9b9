#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frontier_graph.h"

namespace netrel {

// Bounds on one frontier run. Beyond them a run is refused with a message
// that names the width: a frontier state keeps one byte per frontier node,
// and the number of states grows about exponentially with the width.
inline constexpr int kMaxFrontierWidth = 40;
// Diagram nodes over all levels (8 bytes each, and the weights of the
// evaluation per node and time on top).
inline constexpr std::size_t kMaxDiagramNodes = std::size_t{1} << 23;

// What a frontier state means, apart from the sweep that merges states. The
// elements are decided one per level: a node when it is first placed, a tie
// once both its ends are placed. A state holds one byte per frontier slot:
// 0 for an empty slot or a failed node, else the node's component label
// (1..127, numbered by first appearance) with bit 7 set when the component
// holds a terminal. A state that cannot end joined goes to the 0 sink; one in
// which every terminal is placed and all of them lie in one component, to
// the 1 sink.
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
    // failed node cannot).
    bool matters(int level, const std::uint8_t* state) const;
    // The state after the level's element is up or down: a sink, or kGoOn
    // with the state of the next level written to `out` (state_size(level + 1)
    // bytes).
    int child(int level, const std::uint8_t* state, bool up, std::uint8_t* out) const;

private:
    struct TLevel {
        int element = 0;
        bool is_node = false;
        bool terminal = false;      // a node level of a terminal
        bool all_placed = false;    // every terminal is placed after this level
        int slot = 0, other = 0;    // node: its slot; tie: the slots of its ends
        int size_in = 0;
        int forget_begin = 0, forget_end = 0;  // slots freed after this level
    };
    std::vector<TLevel> levels_;
    std::vector<int> forget_;
    int width_ = 0;
};

// The decision diagram of a sweep: the nodes of level l are
// [first[l], first[l + 1]); a child is 0 or 1 for a sink, else 2 + the
// index of a node of the next level. A child equal for up and down means
// that the element did not matter there.
struct TFrontierDiagram {
    std::vector<int> element;         // per level
    std::vector<std::uint32_t> first;  // levels + 1 entries
    std::vector<std::uint32_t> lo, hi;  // per node: element down, up
    std::uint32_t root = 0;            // like a child: 0, 1 or 2 + node 0
    int width = 0;
    std::size_t widest_level = 0;     // most nodes on one level

    int levels() const { return static_cast<int>(element.size()); }
    std::size_t nodes() const { return lo.size(); }
};

// The sweep: level by level, each state's two children, equal states merged
// through a hash table over their bytes. Refuses a width above
// kMaxFrontierWidth before it starts, and more than max_nodes as soon as
// they are reached; stops with a ModelError when *cancel turns true (checked
// once per level).
TFrontierDiagram build_frontier_diagram(const TFrontierSpec& spec, const std::atomic<bool>* cancel = nullptr,
                                        std::size_t max_nodes = kMaxDiagramNodes);

}  // namespace netrel
