#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "network.h"

namespace netrel {

// A search lists at most this many paths, and at most kMaxListedPathNodes
// nodes over all of them: a complete network of twelve nodes already has
// 9.9 million paths. Past either bound the list stops and is incomplete.
inline constexpr std::int64_t kMaxListedPaths = 1'000'000;
inline constexpr std::int64_t kMaxListedPathNodes = 16'000'000;
// Nor does the listing of a network other than a ten-node one take more
// than kMaxPathListSteps steps (a step enters or leaves a node): enough for
// a million paths of a dense network (twelve nodes all tied take about 11
// steps a path), about a tenth of a second. The list only draws a curve,
// while the search for failure elements, which a run cannot do without,
// gets kMaxSearchSteps.
inline constexpr std::int64_t kMaxPathListSteps = 12'000'000;
// A run's own listing of such a network, which nobody asked for: it only
// draws the chart's curve of independent paths, and gives up after this
// many steps (about a millisecond) rather than spend a tenth of a second
// on a list that would stop anyway.
inline constexpr std::int64_t kCheapPathListSteps = 100'000;
inline constexpr std::int64_t kMaxSearchSteps = 200'000'000;

// Depth-first search for every simple path from `start` to `end` over a
// connection matrix, in ascending order of node numbers, into `pathes`
// (cleared first). Returns the number of paths found.
int find_pathes(TPathList& pathes, int start, int end, const TConnMatrix& matrix);

// The sets of nodes that the paths of a ten-node search pass through,
// indexed by the set (bit v for node v): how many paths pass through
// exactly that set, and the first path of such a set (the number of paths
// where there is none).
struct TPathNodeSets {
    static constexpr int kSets = 1 << kNodes;
    std::array<int, kSets> paths{};
    std::array<int, kSets> first_row{};

    bool operator==(const TPathNodeSets&) const = default;
};

// The same search, which also counts the paths' node sets into `sets`.
int find_pathes(TPathList& pathes, int start, int end, const TConnMatrix& matrix, TPathNodeSets& sets);

// The search over any network, in the same order, following every tie in
// its direction: a ten-node network as its matrix; any other up to the
// bounds above, so that pathes.complete tells whether every path is listed.
void find_pathes(TPathList& pathes, int start, int end, const TNetwork& network,
                 std::int64_t max_paths = kMaxListedPaths, std::int64_t max_steps = kMaxPathListSteps);

// The arcs of a network, each node's in ascending order of the node they
// lead to: arcs of node v are [first[v], first[v + 1]). `tie` is the index
// of the tie in the network.
struct TArcs {
    std::vector<std::int32_t> first;
    std::vector<std::int32_t> to;
    std::vector<std::int32_t> tie;

    int out_degree(int v) const { return first[v + 1] - first[v]; }
};
TArcs arcs_of(const TNetwork& network);
// The arcs reversed: from every node the arcs that lead into it.
TArcs reversed(const TArcs& arcs);

// Bit c of entry r is set when the cell [r][c] holds exactly 1.
using TNeighbourSets = std::array<std::uint16_t, kNodes>;

TNeighbourSets neighbour_sets(const TConnMatrix& matrix);

// Whether some simple path leads from `start` to a different node `end`:
// the question the path search answers with its first row, without listing.
inline bool path_exists(const TNeighbourSets& neighbours, int start, int end) {
    if (start == end) return false;
    const unsigned target = 1u << end;
    unsigned reached = 1u << start;
    unsigned frontier = reached;
    // Each step adds at least one node, so at most nine steps.
    while (frontier != 0) {
        unsigned next = 0;
        for (unsigned f = frontier; f != 0; f &= f - 1) next |= neighbours[std::countr_zero(f)];
        if (next & target) return true;
        frontier = next & ~reached;
        reached |= next;
    }
    return false;
}

inline bool path_exists(const TConnMatrix& matrix, int start, int end) {
    return path_exists(neighbour_sets(matrix), start, end);
}

// Whether a network has a path from start to a different end.
bool path_exists(const TNetwork& network, int start, int end);

}  // namespace netrel
