#pragma once

#include <vector>

#include "network.h"

namespace netrel {

// A network of any size whose ties work both ways, each node and each tie
// failing at its own constant rate. Elements are numbered nodes first (node
// v is element v), then ties (tie i is element n + i).
struct TReliabilityGraph {
    struct TEdge {
        int u = 0;
        int v = 0;
        double rate = 0;
    };
    int n = 0;
    std::vector<double> node_rate;  // n entries
    std::vector<TEdge> edges;

    int n_elements() const { return n + static_cast<int>(edges.size()); }
    double element_rate(int element) const {
        return element < n ? node_rate[element] : edges[element - n].rate;
    }
};

// Which nodes must work and be joined. Two-terminal: the start and the end
// (start = end never counts as joined, as in the ten-node model); k-terminal:
// the given nodes; all-terminal: every node.
struct TTerminals {
    enum class TKind { two, k, all };
    TKind kind = TKind::two;
    std::vector<int> nodes;

    bool operator==(const TTerminals&) const = default;
};

TTerminals two_terminal(int start, int end);
TTerminals k_terminal(std::vector<int> nodes);
TTerminals all_terminal();

// Refuses a graph with a node count that does not match its rates, a tie
// with an end outside 0..n-1, or a rate that is negative or not finite, and
// terminals outside 0..n-1, each with a ModelError.
void check_graph(const TReliabilityGraph& graph);
void check_terminals(const TReliabilityGraph& graph, const TTerminals& terminals);

// The ten-node network as a graph: node v with rate jfr[v], a tie for every
// pair j > k whose cells both hold 1, with rate frtie. Refuses a network
// with a one-sided cell with a ModelError naming it.
TReliabilityGraph reliability_graph_of(const TNetwork& network);

// The part of a graph that decides whether the terminals work and are
// joined: the blocks (biconnected components) of the block tree that lie
// between terminals, with self-loops dropped. Elements outside it never
// change the answer.
struct TReducedGraph {
    TReliabilityGraph graph;           // local numbering, nodes in their original order
    std::vector<int> terminals;        // local node numbers, ascending
    std::vector<int> original;         // local element -> element of the input graph
    bool never_joined = false;         // start = end, or terminals in different components
};

TReducedGraph reduce_to_terminal_blocks(const TReliabilityGraph& graph, const TTerminals& terminals);

// The widest frontier a sweep takes (see frontier_diagram.h).
inline constexpr int kMaxFrontierWidth = 40;

// A processing order of the nodes and the widest frontier it gives: the most
// nodes that are placed and still have an unplaced neighbour, plus the one
// being placed.
struct TFrontierOrder {
    std::vector<int> nodes;
    int width = 0;
    // To choose between equal widths: the sum over steps of 2^a 3^b, for a
    // frontier nodes other than terminals whose open ties lead to one
    // unplaced node, and b others.
    double cost = 0;
};

// The narrowest of several orders: from each terminal, from both ends of a
// longest shortest path, from a node of least degree and from a spread of
// further nodes (every node of a small graph), both breadth-first and
// greedily taking the node that leaves the smallest frontier; the same over
// the graph with its chains of nodes of two ties taken as ties, each chain
// placed as it closes.
TFrontierOrder frontier_order(const TReliabilityGraph& graph, const std::vector<int>& terminals);

// The width and cost of a given order.
TFrontierOrder measure_order(const TReliabilityGraph& graph, std::vector<int> nodes,
                             const std::vector<int>& terminals = {});

}  // namespace netrel
