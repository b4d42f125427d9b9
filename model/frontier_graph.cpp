#include "frontier_graph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "block_tree.h"
#include "model_error.h"
#include "number_format.h"
#include "thread_pool.h"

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

namespace {

// The width and cost of orders of one graph (see TFrontierOrder), from the
// distinct neighbours of each node: a placed node stays on the frontier while
// some neighbour is unplaced. Nothing is allocated per order.
class TOrderMeter {
public:
    TOrderMeter(const TReliabilityGraph& graph, const std::vector<int>& terminals)
        : n_(graph.n), first_(graph.n + 1, 0), terminal_(graph.n, 0) {
        for (int t : terminals) terminal_[t] = 1;
        const TAdjacency adj(graph);
        std::vector<int> seen(n_, -1);
        for (int v = 0; v < n_; ++v) {
            for (int i = adj.first[v]; i < adj.first[v + 1]; ++i) {
                const int w = adj.other[i];
                if (seen[w] == v) continue;
                seen[w] = v;
                neighbour_.push_back(w);
            }
            first_[v + 1] = static_cast<int>(neighbour_.size());
        }
        position_.assign(n_, -1);
        exits_.assign(n_, 0);
        for (int k = 0; k <= n_; ++k) {
            power2_.push_back(std::ldexp(1.0, k));
            power3_.push_back(std::pow(3.0, k));
        }
    }

    int work() const { return n_ + static_cast<int>(neighbour_.size()); }
    bool all_terminals() const { return std::find(terminal_.begin(), terminal_.end(), 0) == terminal_.end(); }

    struct TMeasure {
        int width = 0;
        double cost = 0;
        double plain_cost = 0;  // the sum over steps of 3^(frontier + 1)
    };

    // Width and costs of `nodes`, a permutation of the graph's nodes (or of
    // some of them, the others placed after them all).
    TMeasure measure(const std::vector<int>& nodes) {
        const int placed = static_cast<int>(nodes.size());
        std::fill(position_.begin(), position_.end(), n_);
        for (int i = 0; i < placed; ++i) position_[nodes[i]] = i;
        int frontier = 0, one_exit = 0, more_exits = 0;
        TMeasure m;
        auto count = [&](int v, int delta) {
            if (exits_[v] == 1 && !terminal_[v]) one_exit += delta;
            else if (exits_[v] > 0) more_exits += delta;
        };
        for (int i = 0; i < placed; ++i) {
            const int v = nodes[i];
            m.width = std::max(m.width, frontier + 1);
            m.plain_cost += power3_[frontier + 1];
            int exits = 0;
            for (int k = first_[v]; k < first_[v + 1]; ++k) {
                const int w = neighbour_[k];
                if (position_[w] > i) {
                    ++exits;
                    continue;
                }
                count(w, -1);
                if (--exits_[w] == 0) --frontier;
                count(w, +1);
            }
            exits_[v] = exits;
            count(v, +1);
            if (exits > 0) ++frontier;
            // A frontier node other than a terminal whose open ties lead to
            // one unplaced node can still join others, or be left out: fewer
            // states than one that leads further.
            m.cost += power2_[one_exit] * power3_[more_exits];
        }
        return m;
    }

    // Orders that differ from a kept one only in a window of steps lo..hi
    // leave the same nodes placed before and after it, so only the window's
    // steps are measured again. The cost's terms are integers, and so is
    // every partial sum while they stay below 2^53: summed in any order they
    // give measure's cost to the last bit. Beyond that, measure() decides.
    void keep(const std::vector<int>& nodes) {
        const int placed = static_cast<int>(nodes.size());
        kept_position_.assign(n_, n_);
        before_.assign(placed + 1, {});
        width_term_.assign(placed, 0);
        cost_term_.assign(placed, 0.0);
        window_.resize(placed + 1);
        window_width_.resize(placed);
        window_cost_.resize(placed);
        window_position_.resize(n_);
        window_exits_.resize(n_);
        window_stamp_.resize(n_, 0);
        exits_stamp_.resize(n_, 0);
        run_window(nodes, 0, placed - 1);
        width_count_.assign(n_ + 2, 0);
        kept_width_ = 0;
        total_ = 0;
        exact_ = true;
        for (int i = 0; i < placed; ++i) {
            kept_position_[nodes[i]] = i;
            before_[i + 1] = window_[i + 1];
            width_term_[i] = window_width_[i];
            cost_term_[i] = window_cost_[i];
            ++width_count_[width_term_[i]];
            total_ += cost_term_[i];
            kept_width_ = std::max(kept_width_, width_term_[i]);
            exact_ = exact_ && std::floor(cost_term_[i]) == cost_term_[i];
        }
        exact_ = exact_ && total_ < kExactCost;
    }
    // Whether measure_window may stand for measure near the kept order.
    bool exact() const { return exact_; }

    // The width and cost of `nodes`, the kept order with its steps lo..hi
    // placed otherwise; empty when the window cannot tell them exactly. An
    // order wider than `widest` is told only by a width above it.
    std::optional<TMeasure> measure_window(const std::vector<int>& nodes, int lo, int hi, int widest) {
        if (const int width = run_window(nodes, lo, hi, widest); width > widest) {
            TMeasure m;
            m.width = width;
            return m;
        }
        double old_sum = 0, new_sum = 0;
        for (int i = lo; i <= hi; ++i) {
            old_sum += cost_term_[i];
            new_sum += window_cost_[i - lo];
            --width_count_[width_term_[i]];
        }
        TMeasure m;
        m.width = kept_width_;
        while (m.width > 0 && width_count_[m.width] == 0) --m.width;
        for (int i = lo; i <= hi; ++i) {
            ++width_count_[width_term_[i]];
            m.width = std::max(m.width, window_width_[i - lo]);
        }
        m.cost = total_ - old_sum + new_sum;
        bool exact = m.cost < kExactCost;
        for (int i = lo; i <= hi && exact; ++i) exact = std::floor(window_cost_[i - lo]) == window_cost_[i - lo];
        if (!exact) return std::nullopt;
        return m;
    }
    // The order of the last measure_window, of that width and cost, becomes
    // the kept one.
    void keep_window(const std::vector<int>& nodes, int lo, int hi, int width, double cost) {
        for (int i = lo; i <= hi; ++i) {
            kept_position_[nodes[i]] = i;
            --width_count_[width_term_[i]];
            width_term_[i] = window_width_[i - lo];
            cost_term_[i] = window_cost_[i - lo];
            ++width_count_[width_term_[i]];
            before_[i + 1] = window_[i + 1 - lo];
        }
        total_ = cost;
        kept_width_ = width;
    }

private:
    struct TState {
        int frontier = 0, one_exit = 0, more_exits = 0;
    };
    static constexpr double kExactCost = 0x1p53;

    // Steps lo..hi of `nodes` from the kept state before step lo, as
    // measure() takes them: their width and cost terms into window_width_
    // and window_cost_, and the state before step lo + k into window_[k].
    // Stops at the first step wider than `widest`, and returns its width (0
    // when there is none).
    int run_window(const std::vector<int>& nodes, int lo, int hi, int widest = std::numeric_limits<int>::max()) {
        const std::uint64_t in_window = ++stamp_;
        for (int i = lo; i <= hi; ++i) {
            window_position_[nodes[i]] = i;
            window_stamp_[nodes[i]] = in_window;
        }
        auto position = [&](int w) { return window_stamp_[w] == in_window ? window_position_[w] : kept_position_[w]; };
        // A node placed before the window has as many exits there as it has
        // neighbours placed from lo on; one placed in it, as counted below.
        const std::uint64_t counted = ++stamp_;
        auto exits_of = [&](int w) -> int& {
            if (window_stamp_[w] != in_window && exits_stamp_[w] != counted) {
                exits_stamp_[w] = counted;
                int exits = 0;
                for (int k = first_[w]; k < first_[w + 1]; ++k) exits += kept_position_[neighbour_[k]] >= lo;
                window_exits_[w] = exits;
            }
            return window_exits_[w];
        };
        TState state = before_[lo];
        auto count = [&](int v, int delta) {
            const int exits = window_exits_[v];
            if (exits == 1 && !terminal_[v]) state.one_exit += delta;
            else if (exits > 0) state.more_exits += delta;
        };
        window_[0] = state;
        for (int i = lo; i <= hi; ++i) {
            const int v = nodes[i];
            window_width_[i - lo] = state.frontier + 1;
            if (state.frontier + 1 > widest) return state.frontier + 1;
            int exits = 0;
            for (int k = first_[v]; k < first_[v + 1]; ++k) {
                const int w = neighbour_[k];
                if (position(w) > i) {
                    ++exits;
                    continue;
                }
                int& left = exits_of(w);
                count(w, -1);
                if (--left == 0) --state.frontier;
                count(w, +1);
            }
            window_exits_[v] = exits;
            count(v, +1);
            if (exits > 0) ++state.frontier;
            window_cost_[i - lo] = power2_[state.one_exit] * power3_[state.more_exits];
            window_[i + 1 - lo] = state;
        }
        return 0;
    }

    int n_;
    std::vector<int> first_, neighbour_;
    std::vector<char> terminal_;
    std::vector<int> position_, exits_;
    std::vector<double> power2_, power3_;
    // The kept order: each node's step, per step the state before it and
    // its width and cost terms, how many steps have each width, the cost.
    std::vector<int> kept_position_;
    std::vector<TState> before_;
    std::vector<int> width_term_;
    std::vector<double> cost_term_;
    std::vector<int> width_count_;
    int kept_width_ = 0;
    double total_ = 0;
    bool exact_ = false;
    // The window measured last, and per node its step and exits there
    // (valid where its stamp is the window's).
    std::vector<TState> window_;
    std::vector<int> window_width_;
    std::vector<double> window_cost_;
    std::vector<int> window_position_, window_exits_;
    std::vector<std::uint64_t> window_stamp_, exits_stamp_;
    std::uint64_t stamp_ = 0;
};

}  // namespace

TFrontierOrder measure_order(const TReliabilityGraph& graph, std::vector<int> nodes, const std::vector<int>& terminals) {
    TFrontierOrder order;
    const auto m = TOrderMeter(graph, terminals).measure(nodes);
    order.width = m.width;
    order.cost = m.cost;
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
// nearest to the start. Each candidate's key is kept and changed only where
// a placement changes it. Its width (see TFrontierOrder) into `width`.
std::vector<int> greedy(const TAdjacency& adj, int n, int start, int& width) {
    std::vector<int> dist;
    breadth_first(adj, n, start, &dist);
    std::vector<int> remaining(n), placed_neighbours(n, 0);
    for (int v = 0; v < n; ++v) remaining[v] = adj.degree(v);
    // leaving[v]: the placed nodes whose one undecided tie leads to v, which
    // leave the frontier when v is placed.
    std::vector<int> leaving(n, 0);
    std::vector<char> placed(n, 0), candidate(n, 0);
    std::vector<long> key(n, 0);
    auto set_key = [&](int v) {
        // v joins the frontier unless all its ties lead to placed nodes.
        const int change = (remaining[v] > placed_neighbours[v] ? 1 : 0) - leaving[v];
        key[v] = (static_cast<long>(change) * (n + 1) - placed_neighbours[v]) * (n + 1) + dist[v];
    };
    // A placed node left with one undecided tie: its unplaced end gains.
    auto last_tie = [&](int w) {
        for (int i = adj.first[w]; i < adj.first[w + 1]; ++i) {
            const int x = adj.other[i];
            if (placed[x]) continue;
            ++leaving[x];
            if (candidate[x]) set_key(x);
            return;
        }
    };
    std::vector<int> candidates{start}, order;
    candidate[start] = 1;
    set_key(start);
    order.reserve(n);
    int frontier = 0;
    width = 0;
    while (static_cast<int>(order.size()) < n) {
        if (candidates.empty()) {
            for (int v = 0; v < n; ++v)
                if (!placed[v]) {
                    candidates.push_back(v);
                    candidate[v] = 1;
                    set_key(v);
                    break;
                }
        }
        int best_index = 0;
        for (int c = 1; c < static_cast<int>(candidates.size()); ++c)
            if (key[candidates[c]] < key[candidates[best_index]]) best_index = c;
        const int best = candidates[best_index];
        candidates[best_index] = candidates.back();
        candidates.pop_back();
        width = std::max(width, frontier + 1);
        placed[best] = 1;
        order.push_back(best);
        ++frontier;
        for (int i = adj.first[best]; i < adj.first[best + 1]; ++i) {
            const int w = adj.other[i];
            if (placed[w]) {
                if (--remaining[w] == 0) --frontier;
                else if (remaining[w] == 1 && w != best) last_tie(w);
                --remaining[best];
            } else {
                ++placed_neighbours[w];
                if (!candidate[w]) {
                    candidate[w] = 1;
                    candidates.push_back(w);
                }
                set_key(w);
            }
        }
        if (remaining[best] == 0) --frontier;
        else if (remaining[best] == 1) last_tie(best);
    }
    return order;
}

// The nodes with two ties to two different nodes lie on chains between the
// other nodes (kept): orders of the kept nodes, each followed by the chains
// to the kept nodes placed before it, walked from its side, keep a chain on
// the frontier one node at a time.
struct TChains {
    TReliabilityGraph kept;                  // a tie per chain between two kept nodes
    std::vector<int> node;                   // kept node -> node of the graph
    std::vector<int> kept_of;                // node -> kept node, or -1
    std::vector<std::vector<int>> inner;     // per chain, its inner nodes from its first end
    std::vector<std::pair<int, int>> ends;   // per chain, its kept ends
    std::vector<std::vector<int>> at;        // per kept node, its chains
};

TChains chains_of(const TReliabilityGraph& g, const TAdjacency& adj) {
    TChains c;
    const int n = g.n;
    auto inner = [&](int v) { return adj.degree(v) == 2 && adj.other[adj.first[v]] != adj.other[adj.first[v] + 1]; };
    c.kept_of.assign(n, -1);
    auto keep = [&](int v) {
        c.kept_of[v] = static_cast<int>(c.node.size());
        c.node.push_back(v);
        c.at.emplace_back();
    };
    for (int v = 0; v < n; ++v)
        if (!inner(v)) keep(v);
    std::vector<char> walked(g.edges.size(), 0);
    for (std::size_t k = 0;; ++k) {
        if (k == c.node.size()) {
            // A ring of inner nodes alone: one of them is kept.
            int ring = -1;
            for (int v = 0; v < n && ring < 0; ++v)
                if (c.kept_of[v] < 0 && !walked[adj.edge[adj.first[v]]]) ring = v;
            if (ring < 0) break;
            keep(ring);
        }
        const int start = c.node[k];
        for (int i = adj.first[start]; i < adj.first[start + 1]; ++i) {
            if (walked[adj.edge[i]]) continue;
            walked[adj.edge[i]] = 1;
            std::vector<int> nodes;
            int v = adj.other[i];
            int tie = adj.edge[i];
            while (c.kept_of[v] < 0) {
                nodes.push_back(v);
                const int j = adj.edge[adj.first[v]] == tie ? adj.first[v] + 1 : adj.first[v];
                tie = adj.edge[j];
                walked[tie] = 1;
                v = adj.other[j];
            }
            const int chain = static_cast<int>(c.inner.size());
            c.inner.push_back(std::move(nodes));
            c.ends.push_back({static_cast<int>(k), c.kept_of[v]});
            c.at[k].push_back(chain);
            if (c.kept_of[v] != static_cast<int>(k)) c.at[c.kept_of[v]].push_back(chain);
        }
    }
    c.kept.n = static_cast<int>(c.node.size());
    c.kept.node_rate.assign(c.kept.n, 0.0);
    for (const auto& [a, b] : c.ends)
        if (a != b) c.kept.edges.push_back({a, b, 0.0});
    return c;
}

std::vector<int> expand(const TChains& c, const std::vector<int>& kept_order) {
    std::vector<char> placed(c.node.size(), 0);
    std::vector<int> order;
    for (int k : kept_order) {
        placed[k] = 1;
        order.push_back(c.node[k]);
        for (int chain : c.at[k]) {
            const auto [a, b] = c.ends[chain];
            if (!placed[a] || !placed[b]) continue;
            const std::vector<int>& nodes = c.inner[chain];
            if (a == k) order.insert(order.end(), nodes.begin(), nodes.end());
            else order.insert(order.end(), nodes.rbegin(), nodes.rend());
        }
    }
    return order;
}

// Starts tried besides the terminals and the ends of a longest shortest path,
// at most, and the work they may take together (in steps of about n^2 each).
constexpr int kOrderStarts = 256;
constexpr double kOrderWork = 4e7;
// The work (about n^2 per start) below which the starts' orders are formed
// on one thread: waking the others costs more on small graphs.
constexpr double kLeastParallelOrderWork = 1e6;

// Breadth-first and greedy orders from the starts that frontier_order
// describes, each handed to `consider`, which returns the widest frontier
// still worth finishing.
template <class Consider>
void try_orders(const TReliabilityGraph& graph, const std::vector<int>& terminals, Consider consider) {
    const TAdjacency adj(graph);
    const int n = graph.n;
    if (n == 0) return;
    std::vector<int> starts(terminals.begin(), terminals.begin() + std::min<std::size_t>(terminals.size(), 4));
    // Both ends of a longest shortest path, by two sweeps.
    const std::vector<int> far = breadth_first(adj, n, starts.empty() ? 0 : starts[0]);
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
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

    // The orders of every start are formed at once, on the builds' threads
    // when there are many; then they are weighed in turn. A greedy order
    // wider than the narrowest before it is not weighed: it could never be
    // chosen.
    const int tries = static_cast<int>(starts.size());
    std::vector<std::vector<int>> wide(tries), greedy_orders(tries);
    std::vector<int> greedy_width(tries, 0);
    const double work = static_cast<double>(tries) * n * n;
    const int threads = work < kLeastParallelOrderWork ? 1 : hardware_threads();
    build_thread_pool().run(threads, tries, [&](int k) {
        wide[k] = breadth_first(adj, n, starts[k]);
        greedy_orders[k] = greedy(adj, n, starts[k], greedy_width[k]);
    });
    for (int k = 0; k < tries; ++k) {
        int widest = consider(std::move(wide[k]));
        if (greedy_width[k] <= widest) widest = consider(std::move(greedy_orders[k]));
        // Far beyond what a sweep takes: the width is told well enough.
        if (widest > 2 * kMaxFrontierWidth) return;
    }
}

// Orders whose plain cost stays below this are taken as the plain cost
// chooses them: about the states of a sweep kept as swept (see
// kPlainSweepStates in frontier_diagram.h), whose figures stay as they were.
constexpr double kPlainOrderCost = 65536;

// Moves of one node to another place in the order, each kept when the order
// gets no wider and no costlier. Each move costs about the graph's nodes and
// ties; the moves together may cost kOrderWorkPerCost times the order's cost
// (about the states the sweep will meet, each of which costs far more in the
// evaluations), at most kMostOrderWork. Pseudo-random but fixed, so that an
// order depends on the graph alone. Not when every node is a terminal: the
// cost then weighs only the frontier's size, whose states grow faster than
// 3 a node there, and the moves it favours have made sweeps larger.
constexpr double kOrderWorkPerCost = 128;
constexpr double kMostOrderWork = 6e7;

void improve(TOrderMeter& meter, TFrontierOrder& best) {
    const int n = static_cast<int>(best.nodes.size());
    if (n < 3 || best.width > kMaxFrontierWidth || !std::isfinite(best.cost) || meter.all_terminals()) return;
    const double moves = std::min(kMostOrderWork, kOrderWorkPerCost * best.cost) / meter.work();
    std::uint64_t seed = 0x9e3779b97f4a7c15ull;
    auto next = [&](int bound) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return static_cast<int>(seed % static_cast<std::uint64_t>(bound));
    };
    std::vector<int>& order = best.nodes;
    meter.keep(order);
    for (double move = 0; move < moves; ++move) {
        const int from = next(n);
        // Mostly a short way, where an order is mended; now and then anywhere.
        int to = next(4) != 0 ? from + next(17) - 8 : next(n);
        to = std::clamp(to, 0, n - 1);
        if (to == from) continue;
        auto shift = [&](int a, int b) {
            if (a < b) std::rotate(order.begin() + a, order.begin() + a + 1, order.begin() + b + 1);
            else std::rotate(order.begin() + b, order.begin() + a, order.begin() + a + 1);
        };
        shift(from, to);
        // Only the steps between the two places change.
        const int lo = std::min(from, to), hi = std::max(from, to);
        const std::optional<TOrderMeter::TMeasure> window =
            meter.exact() ? meter.measure_window(order, lo, hi, best.width) : std::nullopt;
        const TOrderMeter::TMeasure m = window ? *window : meter.measure(order);
        if (m.width < best.width || (m.width == best.width && m.cost <= best.cost)) {
            best.width = m.width;
            best.cost = m.cost;
            if (window) meter.keep_window(order, lo, hi, m.width, m.cost);
            else meter.keep(order);
        } else {
            shift(to, from);
        }
    }
}

}  // namespace

TFrontierOrder frontier_order(const TReliabilityGraph& graph, const std::vector<int>& terminals) {
    TOrderMeter meter(graph, terminals);
    // The best by width and cost, and by width and the plain cost (the
    // order small sweeps have always taken).
    TFrontierOrder best, plain;
    double plain_cost = 0;
    auto consider = [&](std::vector<int> nodes, bool plain_too) {
        const auto m = meter.measure(nodes);
        if (plain_too && (plain.nodes.empty() || m.width < plain.width ||
                          (m.width == plain.width && m.plain_cost < plain_cost))) {
            plain = {nodes, m.width, m.cost};
            plain_cost = m.plain_cost;
        }
        if (best.nodes.empty() || m.width < best.width || (m.width == best.width && m.cost < best.cost))
            best = {std::move(nodes), m.width, m.cost};
        return best.width;
    };
    try_orders(graph, terminals, [&](std::vector<int> nodes) { return consider(std::move(nodes), true); });
    // An order of few states keeps the choice it has always had, and the
    // sweep its figures to the last digit.
    if (plain_cost <= kPlainOrderCost) return plain;
    // The same orders over the kept nodes, with the chains between them
    // placed as they close.
    const TAdjacency adj(graph);
    const TChains chains = chains_of(graph, adj);
    if (best.width <= 2 * kMaxFrontierWidth && chains.kept.n < graph.n) {
        std::vector<int> kept_terminals;
        for (int t : terminals)
            if (chains.kept_of[t] >= 0) kept_terminals.push_back(chains.kept_of[t]);
        try_orders(chains.kept, kept_terminals,
                   [&](std::vector<int> nodes) { return consider(expand(chains, nodes), false); });
    }
    improve(meter, best);
    return best;
}

}  // namespace netrel
