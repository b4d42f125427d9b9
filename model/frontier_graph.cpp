#include "frontier_graph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "block_tree.h"
#include "model_error.h"
#include "number_format.h"

namespace netrel {

TTerminals two_terminal(int start, int end) { return {TTerminals::TKind::two, {start, end}}; }
TTerminals k_terminal(std::vector<int> nodes) { return {TTerminals::TKind::k, std::move(nodes)}; }
TTerminals all_terminal() { return {TTerminals::TKind::all, {}}; }

namespace {

void check_rate(double rate, const std::string& what) {
    if (!std::isfinite(rate) || rate < 0)
        throw ModelError("Интенсивность отказов " + what + " должна быть неотрицательным конечным числом (задано " +
                         format_general(rate) + ")");
}

// Adjacency as flat lists: the ties at node v are incident[first[v] .. first[v + 1]).
struct TAdjacency {
    std::vector<int> first;
    std::vector<int> edge;   // tie index
    std::vector<int> other;  // the node at its other end

    explicit TAdjacency(const TReliabilityGraph& g) : first(g.n + 1, 0) {
        for (const auto& e : g.edges) {
            if (e.u == e.v) continue;
            ++first[e.u + 1];
            ++first[e.v + 1];
        }
        std::partial_sum(first.begin(), first.end(), first.begin());
        edge.resize(first[g.n]);
        other.resize(first[g.n]);
        std::vector<int> next(first.begin(), first.end() - 1);
        for (int i = 0; i < static_cast<int>(g.edges.size()); ++i) {
            const auto& e = g.edges[i];
            if (e.u == e.v) continue;
            edge[next[e.u]] = i;
            other[next[e.u]++] = e.v;
            edge[next[e.v]] = i;
            other[next[e.v]++] = e.u;
        }
    }
    int degree(int v) const { return first[v + 1] - first[v]; }
};

std::vector<int> terminal_nodes(const TReliabilityGraph& graph, const TTerminals& terminals) {
    std::vector<int> nodes = terminals.nodes;
    if (terminals.kind == TTerminals::TKind::all) {
        nodes.resize(graph.n);
        std::iota(nodes.begin(), nodes.end(), 0);
    }
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    return nodes;
}

}  // namespace

void check_graph(const TReliabilityGraph& graph) {
    if (graph.n < 0 || static_cast<int>(graph.node_rate.size()) != graph.n)
        throw ModelError("Число вершин сети (" + std::to_string(graph.n) + ") не совпадает с числом их интенсивностей (" +
                         std::to_string(graph.node_rate.size()) + ")");
    for (int v = 0; v < graph.n; ++v) check_rate(graph.node_rate[v], "вершины " + std::to_string(v));
    for (std::size_t i = 0; i < graph.edges.size(); ++i) {
        const auto& e = graph.edges[i];
        if (e.u < 0 || e.u >= graph.n || e.v < 0 || e.v >= graph.n)
            throw ModelError("Связь " + std::to_string(e.u) + "–" + std::to_string(e.v) + " ведёт к вершине вне 0.." +
                             std::to_string(graph.n - 1));
        check_rate(e.rate, "связи " + std::to_string(e.u) + "–" + std::to_string(e.v));
    }
}

void check_terminals(const TReliabilityGraph& graph, const TTerminals& terminals) {
    if (terminals.kind == TTerminals::TKind::two && terminals.nodes.size() != 2)
        throw ModelError("Для связности двух вершин нужны ровно две вершины");
    if (terminals.kind == TTerminals::TKind::k && terminals.nodes.empty())
        throw ModelError("Не задано ни одной вершины, которые должны быть связаны");
    if (terminals.kind == TTerminals::TKind::all && graph.n == 0) throw ModelError("В сети нет ни одной вершины");
    for (int v : terminals.nodes) {
        if (v < 0 || v >= graph.n)
            throw ModelError("Вершина " + std::to_string(v) + " вне 0.." + std::to_string(graph.n - 1));
    }
}

TReliabilityGraph reliability_graph_of(const TNetwork& network) {
    TReliabilityGraph graph;
    graph.n = network.n();
    for (const TNode& node : network.nodes) graph.node_rate.push_back(node.rate);
    // A ten-node network's ties come in the order of their cells below the
    // diagonal, from the larger node.
    for (const TTie& tie : network.ties) {
        if (tie.one_way)
            throw ModelError("Связь " + std::to_string(tie.a) + "→" + std::to_string(tie.b) +
                             " односторонняя: метод фронта считает только связи в обе стороны");
        graph.edges.push_back({tie.a, tie.b, network.tie_rate(tie)});
    }
    return graph;
}

TReducedGraph reduce_to_terminal_blocks(const TReliabilityGraph& graph, const TTerminals& terminals) {
    check_graph(graph);
    check_terminals(graph, terminals);
    TReducedGraph reduced;
    const std::vector<int> K = terminal_nodes(graph, terminals);
    if (terminals.kind == TTerminals::TKind::two && K.size() == 1) {
        reduced.never_joined = true;
        return reduced;
    }
    if (K.size() == 1) {
        // One terminal: joined whenever it works.
        reduced.graph.n = 1;
        reduced.graph.node_rate = {graph.node_rate[K[0]]};
        reduced.original = {K[0]};
        reduced.terminals = {0};
        return reduced;
    }
    std::vector<std::pair<int, int>> ends;
    ends.reserve(graph.edges.size());
    for (const auto& e : graph.edges) ends.emplace_back(e.u, e.v);
    const TTerminalBlocks blocks = terminal_blocks(graph.n, ends, K);
    if (!blocks.joined) {
        reduced.never_joined = true;
        return reduced;
    }
    const int n = graph.n;
    std::vector<int> local(n, -1);
    TReliabilityGraph& g = reduced.graph;
    for (int v = 0; v < n; ++v) {
        if (!blocks.node_on[v]) continue;
        local[v] = g.n++;
        g.node_rate.push_back(graph.node_rate[v]);
        reduced.original.push_back(v);
    }
    for (std::size_t e = 0; e < graph.edges.size(); ++e) {
        if (!blocks.tie_on[e]) continue;
        g.edges.push_back({local[graph.edges[e].u], local[graph.edges[e].v], graph.edges[e].rate});
        reduced.original.push_back(n + static_cast<int>(e));
    }
    for (int v : K) reduced.terminals.push_back(local[v]);
    return reduced;
}

TFrontierOrder measure_order(const TReliabilityGraph& graph, std::vector<int> nodes) {
    const TAdjacency adj(graph);
    std::vector<int> position(graph.n, -1);
    for (int i = 0; i < static_cast<int>(nodes.size()); ++i) position[nodes[i]] = i;
    std::vector<int> remaining(graph.n);
    for (int v = 0; v < graph.n; ++v) remaining[v] = adj.degree(v);
    TFrontierOrder order;
    int frontier = 0;
    for (int v : nodes) {
        const int size = frontier + 1;
        order.width = std::max(order.width, size);
        order.cost += std::pow(3.0, size);
        ++frontier;
        for (int i = adj.first[v]; i < adj.first[v + 1]; ++i) {
            const int w = adj.other[i];
            if (position[w] > position[v]) continue;
            if (--remaining[w] == 0) --frontier;
            if (--remaining[v] == 0) --frontier;
        }
        if (adj.degree(v) == 0) --frontier;
    }
    order.nodes = std::move(nodes);
    return order;
}

namespace {

std::vector<int> breadth_first(const TAdjacency& adj, int n, int start, std::vector<int>* distance = nullptr) {
    std::vector<int> order, dist(n, -1);
    order.reserve(n);
    dist[start] = 0;
    order.push_back(start);
    for (std::size_t head = 0; head < order.size(); ++head) {
        const int v = order[head];
        for (int i = adj.first[v]; i < adj.first[v + 1]; ++i) {
            const int w = adj.other[i];
            if (dist[w] >= 0) continue;
            dist[w] = dist[v] + 1;
            order.push_back(w);
        }
    }
    for (int v = 0; v < n; ++v)
        if (dist[v] < 0) order.push_back(v);
    if (distance) *distance = std::move(dist);
    return order;
}

// Greedy: always place the node that leaves the fewest nodes on the
// frontier; among those, the one with the most placed neighbours, then the
// nearest to the start.
std::vector<int> greedy(const TAdjacency& adj, int n, int start) {
    std::vector<int> dist;
    breadth_first(adj, n, start, &dist);
    std::vector<int> remaining(n), placed_neighbours(n, 0);
    for (int v = 0; v < n; ++v) remaining[v] = adj.degree(v);
    std::vector<char> placed(n, 0), candidate(n, 0);
    std::vector<int> candidates{start}, order;
    candidate[start] = 1;
    order.reserve(n);
    while (static_cast<int>(order.size()) < n) {
        if (candidates.empty()) {
            for (int v = 0; v < n; ++v)
                if (!placed[v]) {
                    candidates.push_back(v);
                    candidate[v] = 1;
                    break;
                }
        }
        int best = -1;
        int best_index = -1;
        long best_key = std::numeric_limits<long>::max();
        for (int c = 0; c < static_cast<int>(candidates.size()); ++c) {
            const int v = candidates[c];
            // Change of the frontier: v joins unless all its ties lead to
            // placed nodes; each placed neighbour whose last open tie is to
            // v leaves.
            int change = remaining[v] > placed_neighbours[v] ? 1 : 0;
            for (int i = adj.first[v]; i < adj.first[v + 1]; ++i) {
                const int w = adj.other[i];
                if (placed[w] && remaining[w] == 1) --change;
            }
            const long key = (static_cast<long>(change) * (n + 1) - placed_neighbours[v]) * (n + 1) + dist[v];
            if (key < best_key) {
                best_key = key;
                best = v;
                best_index = c;
            }
        }
        candidates[best_index] = candidates.back();
        candidates.pop_back();
        placed[best] = 1;
        order.push_back(best);
        for (int i = adj.first[best]; i < adj.first[best + 1]; ++i) {
            const int w = adj.other[i];
            if (placed[w]) {
                --remaining[w];
                --remaining[best];
            } else {
                ++placed_neighbours[w];
                if (!candidate[w]) {
                    candidate[w] = 1;
                    candidates.push_back(w);
                }
            }
        }
    }
    return order;
}

}  // namespace

// Starts tried besides the terminals and the ends of a longest shortest path,
// at most, and the work they may take together (in steps of about n^2 each).
constexpr int kOrderStarts = 256;
constexpr double kOrderWork = 4e7;

TFrontierOrder frontier_order(const TReliabilityGraph& graph, const std::vector<int>& terminals) {
    const TAdjacency adj(graph);
    const int n = graph.n;
    std::vector<int> starts(terminals.begin(), terminals.begin() + std::min<std::size_t>(terminals.size(), 4));
    if (n > 0) {
        // Both ends of a longest shortest path, by two sweeps.
        std::vector<int> far = breadth_first(adj, n, starts.empty() ? 0 : starts[0]);
        const int a = far.back();
        const int b = breadth_first(adj, n, a).back();
        starts.push_back(a);
        starts.push_back(b);
        int least = 0;
        for (int v = 1; v < n; ++v)
            if (adj.degree(v) < adj.degree(least)) least = v;
        starts.push_back(least);
        // Small graphs: every node as a start; larger ones, a spread of them,
        // fewer as the graph grows (each greedy order costs about n^2).
        const double affordable = kOrderWork / (static_cast<double>(n) * n);
        const int count = static_cast<int>(std::clamp(affordable, 8.0, static_cast<double>(kOrderStarts)));
        const int step = std::max(1, n / count);
        for (int v = 0; v < n; v += step) starts.push_back(v);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

    TFrontierOrder best = measure_order(graph, {});
    bool have = false;
    auto consider = [&](std::vector<int> nodes) {
        TFrontierOrder o = measure_order(graph, std::move(nodes));
        if (!have || o.width < best.width || (o.width == best.width && o.cost < best.cost)) {
            best = std::move(o);
            have = true;
        }
    };
    for (int s : starts) {
        consider(breadth_first(adj, n, s));
        consider(greedy(adj, n, s));
    }
    return best;
}

}  // namespace netrel
