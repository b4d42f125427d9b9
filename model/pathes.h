#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "network.h"

namespace netrel {

// Depth-first search for every simple path from `start` to `end` over
// `matrix`, in ascending order of node numbers, written into `pathes`
// (kPathRows rows): one path a row, -1 after its last node, and rows of -1
// after the last path. Returns the number of paths found. Beyond the paths only
// the rows before the first row of -1 are cleared, so the table must hold
// an earlier search's result or rows none of which is all -1 (such as a new
// table of zeros).
int find_pathes(TPathTable& pathes, int start, int end, const TConnMatrix& matrix);

// Makes `to` equal to `from`, a table of n_paths paths that a search has
// written: only the paths and the rows of `to` that held a longer earlier
// table are written, under the same condition on `to` as a search's table.
void copy_pathes(const TPathTable& from, int n_paths, TPathTable& to);

// The sets of nodes that the paths of a table pass through, indexed by the
// set (bit v for node v): how many paths pass through exactly that set, and
// the first row of such a path (the number of paths where there is none).
struct TPathNodeSets {
    static constexpr int kSets = 1 << kNodes;
    std::array<int, kSets> paths{};
    std::array<int, kSets> first_row{};

    bool operator==(const TPathNodeSets&) const = default;
};

// The same search, which also counts the paths' node sets into `sets`: the
// set of each row is known there without reading the row again.
int find_pathes(TPathTable& pathes, int start, int end, const TConnMatrix& matrix, TPathNodeSets& sets);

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

}  // namespace netrel
