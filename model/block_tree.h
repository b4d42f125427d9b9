#pragma once

#include <utility>
#include <vector>

namespace netrel {

// The part of a graph of two-way ties that can decide whether its terminals
// are joined: the blocks (biconnected components) on the smallest subtree of
// the block tree that holds every terminal. A node or tie lies on some simple
// path between two terminals exactly when it lies in one of those blocks, so
// the trials' failure elements and the exact methods both take their
// elements from here.
struct TTerminalBlocks {
    // Whether every terminal lies in one component; when not, nothing is on.
    bool joined = false;
    std::vector<char> node_on;  // per node: in a kept block, or a terminal
    std::vector<char> tie_on;   // per tie: in a kept block
};

// `ties` are the two ends of each tie; a tie from a node to itself lies in
// no block. `terminals` are distinct nodes, at least two: the blocks of a
// lone terminal would be none, which callers treat on their own.
TTerminalBlocks terminal_blocks(int n_nodes, const std::vector<std::pair<int, int>>& ties,
                                const std::vector<int>& terminals);

}  // namespace netrel
