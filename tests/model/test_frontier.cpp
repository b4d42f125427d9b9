/*
 * Checks the frontier method of network reliability against independent answers: sums over up/down
 * states, closed forms, a simulation and the recursive exact method. Elements share one numbering:
 * nodes 0 to n - 1, then ties from n in the order they were added; state bits, probability vectors
 * and frontier cut sets rely on it. Most tests build a graph, ask TFrontierReliability or
 * analyse_frontier for figures and recompute them by another route. The diagram tests work one
 * layer lower, going from a node order to TFrontierSpec, then to a diagram that the helpers here
 * evaluate themselves. Refusals are compared with the literal error text, so rewording a message
 * breaks them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "error_message.h"
#include "exact_model.h"
#include "fixtures.h"
#include "frontier_reliability.h"
#include "model_error.h"

namespace netrel::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The frontier's figures as these tests read them: the method's own, by
// element of the graph, at t (the mean without it), with the importance
// ratios formed as the exact model forms them.
struct TFrontierImportance {
    // A number in the graph's own scheme: in a graph of 4 nodes, 2 is node 2 and 5 is the second
    // tie. It is not the position in TFrontierAnalysis::elements, since elements() may leave some
    // of the graph out.
    int element = 0;
    double birnbaum = 0;
    std::optional<double> criticality, raw, rrw;
    double mttf_if_perfect = 0;
};
using TFrontierCutSet = TElementCutSet;
// Owns copies of the results, so it outlives the TFrontierReliability it was read from. R_at, the
// importance ratios and the cut set probabilities belong to the time `at`; mttf, lives and
// mttf_if_perfect do not depend on it.
struct TFrontierAnalysis {
    int width = 0;
    double mttf = 0, at = 0, R_at = 0;
    std::vector<TFrontierImportance> elements;
    std::vector<TFrontierCutSet> cut_sets;  // by size, then probability, highest first
    // For the bridge network this is 3, the size of its largest minimal cut set.
    int cut_sets_up_to = 0;
    TLives lives;
};

// Gathers the figures in the order they depend on each other: the mean comes first because it is
// the default time for the point figures. The vectors in means and figures run parallel to
// f.elements(), so index i means the same element in all of them.
TFrontierAnalysis analyse_frontier(const TFrontierReliability& f, std::optional<double> at = {}) {
    TFrontierAnalysis a;
    a.width = f.width();
    const TMeans means = f.means(true);
    a.mttf = means.mttf;
    // Without a given time the figures are taken at the mean. A network that cannot fail has an
    // infinite mean, at which nothing could be evaluated, so time 0 is used instead.
    a.at = at ? *at : std::isfinite(a.mttf) ? a.mttf : 0.0;
    a.lives = f.lives();
    const TPointFigures figures = f.figures_at(a.at);
    a.R_at = figures.R;
    for (std::size_t i = 0; i < f.elements().size(); ++i) {
        // The figure is a difference of two probabilities, so it is held to 0..1 before the ratios
        // are formed from it; the stored value and the ratios then agree.
        const double birnbaum = std::clamp(figures.birnbaum[i], 0.0, 1.0);
        const TImportanceRatios r = importance_ratios(figures.q[i], birnbaum, figures.Q, figures.Q_up[i]);
        a.elements.push_back({f.elements()[i], birnbaum, r.criticality, r.raw, r.rrw, means.if_perfect[i]});
    }
    TCutSetList cuts = f.cut_sets_at(a.at, std::numeric_limits<std::size_t>::max());
    a.cut_sets = std::move(cuts.sets);
    a.cut_sets_up_to = cuts.up_to;
    // Two sorts make the final order fully determined. This one orders by element numbers; the
    // stable sort after it orders by size and probability and keeps this order among equals. Two
    // pairs of equal probability, {1, 2} and {4, 5}, therefore come out in that order however the
    // method listed them.
    std::sort(a.cut_sets.begin(), a.cut_sets.end(),
              [](const TFrontierCutSet& x, const TFrontierCutSet& y) { return x.elements < y.elements; });
    std::stable_sort(a.cut_sets.begin(), a.cut_sets.end(), [](const TFrontierCutSet& x, const TFrontierCutSet& y) {
        if (x.elements.size() != y.elements.size()) return x.elements.size() < y.elements.size();
        return x.probability > y.probability;
    });
    return a;
}

// The temporary lives until the call returns, and the result holds only copies, so nothing refers
// to it afterwards.
TFrontierAnalysis analyse_frontier(const TReliabilityGraph& g, const TTerminals& t, std::optional<double> at = {}) {
    return analyse_frontier(TFrontierReliability(g, t), at);
}

// Spreads the rates so that elements differ and a mix-up between two of them changes the figures.
// With the defaults nodes get 0.3, 0.33, 0.36 and so on, and ties 0.7, 0.735, 0.77 in the order
// listed. A base rate of 0 makes the whole group unfailing.
TReliabilityGraph graph_of(int n, std::initializer_list<std::pair<int, int>> ties, double node_rate = 0.3,
                           double tie_rate = 0.7) {
    TReliabilityGraph g;
    g.n = n;
    for (int v = 0; v < n; ++v) g.node_rate.push_back(node_rate * (1 + 0.1 * v));
    int i = 0;
    for (auto [u, v] : ties) g.edges.push_back({u, v, tie_rate * (1 + 0.05 * i++)});
    return g;
}

// Only the all-terminal question is expanded to 0..n-1; the others return their nodes as given,
// repeats and order included. Callers that need a sorted list without repeats must tidy it
// themselves.
std::vector<int> terminal_list(const TReliabilityGraph& g, const TTerminals& t) {
    if (t.kind != TTerminals::TKind::all) return t.nodes;
    std::vector<int> all(g.n);
    std::iota(all.begin(), all.end(), 0);
    return all;
}

// Whether the terminals all work and are joined in one state of the
// elements (bit e of `up` for element e).
bool joined(const TReliabilityGraph& g, const TTerminals& t, unsigned long up) {
    // A question from a node to itself counts as not joined in any state, so its R is 0, in line
    // with the mean of 0 that the method gives for it. A k-terminal question with a single node is
    // different: it holds whenever that node is up.
    if (t.kind == TTerminals::TKind::two && t.nodes[0] == t.nodes[1]) return false;
    const std::vector<int> K = terminal_list(g, t);
    // A plain union-find, rebuilt for each state. Roots are their own parents, and find walks up
    // without shortening the path, which is enough for graphs this small.
    std::vector<int> parent(g.n);
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](int v) {
        while (parent[v] != v) v = parent[v];
        return v;
    };
    for (int v : K)
        if (!(up >> v & 1)) return false;
    // Tie i is bit g.n + i. It joins its ends only if the tie and both end nodes are up, so a
    // failed node cuts all its ties. A tie from a node to itself links a root to itself and
    // changes nothing.
    for (int i = 0; i < static_cast<int>(g.edges.size()); ++i) {
        const auto& e = g.edges[i];
        if ((up >> (g.n + i) & 1) && (up >> e.u & 1) && (up >> e.v & 1)) parent[find(e.u)] = find(e.v);
    }
    for (int v : K)
        if (find(v) != find(K[0])) return false;
    return true;
}

// R as the sum over every up/down state, with element probabilities p.
double brute_force(const TReliabilityGraph& g, const TTerminals& t, const std::vector<double>& p) {
    const int n = g.n_elements();
    double R = 0;
    for (unsigned long up = 0; up < (1ul << n); ++up) {
        if (!joined(g, t, up)) continue;
        double probability = 1;
        for (int e = 0; e < n; ++e) probability *= up >> e & 1 ? p[e] : 1 - p[e];
        R += probability;
    }
    return R;
}

// Each element fails at a constant rate without repair, so it still works at t with probability
// exp(-rate * t). A rate of 0 gives exactly 1 at any time.
std::vector<double> probabilities_at(const TReliabilityGraph& g, double t) {
    std::vector<double> p;
    for (int e = 0; e < g.n_elements(); ++e) p.push_back(std::exp(-g.element_rate(e) * t));
    return p;
}

struct TSmallCase {
    const char* name;
    TReliabilityGraph graph;
    TTerminals terminals;
};

std::vector<TSmallCase> small_cases() {
    const auto path = graph_of(4, {{0, 1}, {1, 2}, {2, 3}});
    const auto cycle = graph_of(5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}});
    const auto tree = graph_of(7, {{0, 1}, {0, 2}, {1, 3}, {1, 4}, {2, 5}, {5, 6}});
    const auto k4 = graph_of(4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}});
    const auto bridge = graph_of(4, {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}});
    // Two triangles sharing node 2, a tail at 4 and a parallel pair 5-6.
    const auto bowtie = graph_of(7, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 2}, {4, 5}, {5, 6}, {6, 5}, {3, 3}});
    // No tie links {0, 1, 2} with {3, 4}, so both questions asked of this graph have R = 0 at all
    // times, including t = 0.
    const auto apart = graph_of(5, {{0, 1}, {1, 2}, {3, 4}});
    return {
        {"path end to end", path, two_terminal(0, 3)},
        {"path inner", path, two_terminal(1, 2)},
        {"path all", path, all_terminal()},
        {"cycle opposite", cycle, two_terminal(0, 2)},
        {"cycle three", cycle, k_terminal({0, 2, 3})},
        {"cycle all", cycle, all_terminal()},
        {"tree leaves", tree, two_terminal(3, 6)},
        {"tree three leaves", tree, k_terminal({3, 4, 6})},
        {"tree all", tree, all_terminal()},
        {"complete", k4, two_terminal(0, 3)},
        {"complete all", k4, all_terminal()},
        {"bridge network", bridge, two_terminal(0, 3)},
        {"bridge network across", bridge, two_terminal(1, 2)},
        {"terminal at the cut node", bowtie, two_terminal(0, 2)},
        {"across the cut node", bowtie, two_terminal(0, 4)},
        {"cut node and parallel ties", bowtie, k_terminal({1, 2, 6})},
        {"one terminal", bowtie, k_terminal({3})},
        {"disconnected terminals", apart, two_terminal(0, 4)},
        {"disconnected all", apart, all_terminal()},
        {"start is end", path, two_terminal(2, 2)},
    };
}

TEST(Frontier, ReliabilityIsTheSumOverAllStates) {
    for (const TSmallCase& c : small_cases()) {
        SCOPED_TRACE(c.name);
        const TFrontierReliability f(c.graph, c.terminals);
        // At t = 0 all elements are up, so R is exactly 1 or 0 depending on whether the terminals
        // are joined in the whole graph; the later times bring in real failures.
        const std::vector<double> times = {0, 0.05, 0.4, 2, 9};
        const std::vector<double> R = f.reliability(times);
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(R[i], brute_force(c.graph, c.terminals, probabilities_at(c.graph, times[i])), 1e-12)
                << "t " << times[i];
    }
}

TEST(Frontier, RandomGraphsMatchTheSumOverAllStates) {
    // The fixed seed makes a failing round repeatable, and the trace names the round. One engine
    // feeds all draws, so adding a draw anywhere changes the graphs of all later rounds.
    std::mt19937 engine(7);
    for (int round = 0; round < 200; ++round) {
        TReliabilityGraph g;
        g.n = 2 + static_cast<int>(engine() % 6);
        // Zero rates are drawn often on purpose of coverage: nodes that cannot fail have p = 1,
        // which exercises the ends of the probability range.
        for (int v = 0; v < g.n; ++v) g.node_rate.push_back(engine() % 5 == 0 ? 0.0 : 0.05 * (engine() % 20));
        // Adds ties until a draw stops it or nodes and ties together reach 15, which keeps the
        // check at 32768 states. The ends are drawn independently, so ties from a node to itself
        // and parallel ties occur, as do graphs that fall apart.
        while (g.n_elements() < 15 && engine() % 9 != 0)
            g.edges.push_back({static_cast<int>(engine() % g.n), static_cast<int>(engine() % g.n), 0.1 * (engine() % 10)});
        // The rounds cycle through two, k and all terminals. The terminals may coincide: in a
        // graph of 4 nodes the k-terminal list can be {0, 3, 3}, and the method has to accept it.
        const int kind = round % 3;
        const TTerminals t = kind == 0   ? two_terminal(static_cast<int>(engine() % g.n), static_cast<int>(engine() % g.n))
                             : kind == 1 ? k_terminal({0, static_cast<int>(engine() % g.n), g.n - 1})
                                         : all_terminal();
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const TFrontierReliability f(g, t);
        EXPECT_NEAR(f.reliability({0.8})[0], brute_force(g, t, probabilities_at(g, 0.8)), 1e-12);
    }
}


// Nodes are numbered row by row, so in a grid of 7 columns row 3, column 3 is node 24. Rates vary
// with the node number to tell elements apart. The factor of the downward ties stays positive only
// below v = 100; on the larger grids here just the order or the width is tested.
TReliabilityGraph grid_graph(int rows, int columns, double node_rate = 0.03, double tie_rate = 0.2) {
    TReliabilityGraph g = graph_of(rows * columns, {}, node_rate, tie_rate);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int v = r * columns + c;
            if (c + 1 < columns) g.edges.push_back({v, v + 1, tie_rate * (1 + 0.01 * v)});
            if (r + 1 < rows) g.edges.push_back({v, v + columns, tie_rate * (1 - 0.01 * v)});
        }
    return g;
}

// R from a diagram alone, element e working with probability p[e]: the
// probability of reaching the 1 sink, level by level.
double diagram_reliability(const TFrontierDiagram& d, const std::vector<double>& p) {
    // Numbers 0 and 1 are the two sinks and node i is written as i + 2, for the root as for the
    // children. A root that is itself a sink means the answer does not depend on the elements, and
    // its number is the reliability.
    if (d.root < 2) return d.root;
    std::vector<double> weight(d.nodes(), 0.0);
    // weight[i] collects the probability of arriving at node i. All of it comes from earlier
    // levels, so going down the levels in order means each weight is complete before it is passed
    // on.
    weight.at(d.root - 2) = 1;
    double R = 0;
    for (int l = 0; l < d.levels(); ++l) {
        const double up = p[d.element[l]];
        for (std::uint32_t i = d.first[l]; i < d.first[l + 1]; ++i) {
            auto send = [&](std::uint32_t child, double w) {
                // Weight sent to sink 1 is added to R; weight sent to sink 0 is dropped, being the
                // probability that the terminals are not joined.
                if (child == 1) R += w;
                if (child < 2) return;
                // A child lies on the next level.
                EXPECT_GE(child - 2, d.first[l + 1]);
                EXPECT_LT(child - 2, d.first[l + 2]);
                weight.at(child - 2) += w;
            };
            // With equal children the state of this level's element makes no difference here, so
            // the whole weight goes on at once. Splitting it would give the same sum with extra
            // rounding.
            if (d.lo[i] == d.hi[i]) {
                send(d.lo[i], weight[i]);
            } else {
                send(d.lo[i], weight[i] * (1 - up));
                send(d.hi[i], weight[i] * up);
            }
        }
    }
    return R;
}

// A merged diagram: no node with both children in one sink, no two nodes of
// a level with the same children, every node reached from the level above.
void expect_merged(const TFrontierDiagram& d) {
    // Marks are set by a node's parents, and the levels are read from the top, so a node still
    // unmarked when its own level is read cannot be reached from the root.
    std::vector<char> reached(d.nodes(), 0);
    if (d.root >= 2) reached.at(d.root - 2) = 1;
    for (int l = 0; l < d.levels(); ++l) {
        // A fresh set for each level: equal child pairs are forbidden within a level but may occur
        // on different levels, which test different elements.
        std::set<std::pair<std::uint32_t, std::uint32_t>> children;
        for (std::uint32_t i = d.first[l]; i < d.first[l + 1]; ++i) {
            EXPECT_TRUE(reached[i]) << "level " << l << " node " << i;
            // Only equal sinks are ruled out, since such a node is a constant and its parents
            // should point to the sink directly. Equal children on the next level are allowed,
            // because paths do not skip levels.
            EXPECT_FALSE(d.lo[i] == d.hi[i] && d.lo[i] < 2) << "level " << l << " node " << i;
            EXPECT_TRUE(children.insert({d.lo[i], d.hi[i]}).second) << "level " << l << " node " << i;
            for (std::uint32_t c : {d.lo[i], d.hi[i]})
                if (c >= 2) reached.at(c - 2) = 1;
        }
    }
}

// The sweep that leaves out components which can no longer matter and
// merges equal nodes gives the figures of the plain sweep and of the sum
// over all states, in the frontier order and in shuffled ones (which put
// many more such components on the frontier), on the small cases, random
// multigraphs and a 3 x 3 grid with every kind of question.
TEST(FrontierDiagram, MergedDiagramsGiveTheSumOverAllStates) {
    std::vector<TSmallCase> cases = small_cases();
    // The same engine draws the graphs and later shuffles the orders, so a change in the number of
    // cases also changes the shuffled orders.
    std::mt19937 engine(17);
    for (int round = 0; round < 60; ++round) {
        TReliabilityGraph g;
        g.n = 3 + static_cast<int>(engine() % 5);
        for (int v = 0; v < g.n; ++v) g.node_rate.push_back(0.05 * (engine() % 20));
        // The cap of 16 elements keeps the reference sum at 65536 states for each graph and time.
        while (g.n_elements() < 16 && engine() % 11 != 0)
            g.edges.push_back({static_cast<int>(engine() % g.n), static_cast<int>(engine() % g.n), 0.1 * (engine() % 10)});
        const int kind = round % 3;
        cases.push_back({"random", g,
                         kind == 0   ? two_terminal(0, g.n - 1)
                         : kind == 1 ? k_terminal({0, static_cast<int>(1 + engine() % (g.n - 1)), g.n - 1})
                                     : all_terminal()});
    }
    const TReliabilityGraph grid = grid_graph(3, 3);
    cases.push_back({"grid corners", grid, two_terminal(0, 8)});
    cases.push_back({"grid three", grid, k_terminal({2, 4, 6})});
    cases.push_back({"grid all", grid, all_terminal()});
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const TSmallCase& k = cases[c];
        // A node asked against itself is left out: without repeats its terminal list has one node,
        // so the diagram would answer whether that node is up, while joined() answers false.
        if (k.terminals.kind == TTerminals::TKind::two && k.terminals.nodes[0] == k.terminals.nodes[1]) continue;
        SCOPED_TRACE(::testing::Message() << k.name << " " << c);
        // The random k-terminal lists can repeat a node, for instance {0, 4, 4} in a graph of 5.
        // Sorting first is needed because std::unique removes only neighbouring equals.
        std::vector<int> terminals = terminal_list(k.graph, k.terminals);
        std::sort(terminals.begin(), terminals.end());
        terminals.erase(std::unique(terminals.begin(), terminals.end()), terminals.end());
        // The heuristic order comes first, followed by three shuffles of it. R may not depend on
        // the order; only the size of the diagram may.
        std::vector<std::vector<int>> orders = {frontier_order(k.graph, terminals).nodes};
        for (int shuffle = 0; shuffle < 3; ++shuffle) {
            orders.push_back(orders[0]);
            std::shuffle(orders.back().begin(), orders.back().end(), engine);
        }
        const std::vector<double> times = {0.1, 0.9, 4.0};
        std::vector<double> expected;
        // Summed once for each case, outside the loop over orders: the reference knows nothing of
        // orders, and it is the costly part of the test.
        for (double t : times) expected.push_back(brute_force(k.graph, k.terminals, probabilities_at(k.graph, t)));
        for (const std::vector<int>& order : orders) {
            const TFrontierSpec spec(k.graph, terminals, order);
            // The last argument sets how long the sweep stays plain: 0 merges from the start, the
            // largest size_t never does. Both diagrams come from the same spec, so they differ
            // only in the merging.
            const TFrontierDiagram merged = build_frontier_diagram(spec, nullptr, frontier_memory_budget(), 0);
            const TFrontierDiagram plain =
                build_frontier_diagram(spec, nullptr, frontier_memory_budget(), std::numeric_limits<std::size_t>::max());
            expect_merged(merged);
            EXPECT_LE(merged.nodes(), plain.nodes());
            // The plain sweep drops nothing it forms, so its node count equals the count of states
            // swept.
            EXPECT_EQ(plain.nodes(), plain.swept);
            for (std::size_t i = 0; i < times.size(); ++i) {
                const std::vector<double> p = probabilities_at(k.graph, times[i]);
                EXPECT_NEAR(diagram_reliability(merged, p), expected[i], 1e-13) << "t " << times[i];
                EXPECT_NEAR(diagram_reliability(plain, p), expected[i], 1e-13) << "t " << times[i];
            }
        }
    }
}

// A 7 x 7 grid: levels of thousands of states, formed by many tasks. The
// diagram is the same on one thread and on several, and the merged one gives
// the plain sweep's figures.
// The order search keeps the width and cost of the order it mends by
// measuring again only the steps a move changes: what it reports must be
// what a fresh measure of its order gives, to the last bit.
TEST(FrontierOrder, ReportsTheWidthAndCostOfTheOrderItGives) {
    // A ring with chords from a fixed seed: wide enough for the mending to
    // run long, with moves that cross the whole order.
    auto ring_with_chords = [](int n, int chords, unsigned seed) {
        TReliabilityGraph g = graph_of(n, {});
        for (int v = 0; v < n; ++v) g.edges.push_back({v, (v + 1) % n, 0.1});
        std::mt19937 engine(seed);
        for (int c = 0; c < chords; ++c)
            g.edges.push_back({static_cast<int>(engine() % n), static_cast<int>(engine() % n), 0.1});
        return g;
    };
    struct TCase {
        const char* name;
        TReliabilityGraph graph;
        std::vector<int> terminals;
    };
    // The terminals are numbers in the row-by-row scheme: 62 is the last node of the 7 x 9 grid,
    // and 138 is row 11, column 6 of the 12 x 12 one, opposite node 5 in the top row.
    const TCase cases[] = {
        {"grid 7 x 9 corners", grid_graph(7, 9), {0, 62}},
        {"grid 12 x 12 across", grid_graph(12, 12), {5, 138}},
        {"ring of 60, 30 chords", ring_with_chords(60, 30, 3), {0, 30}},
        {"ring of 300, 120 chords", ring_with_chords(300, 120, 5), {17, 250}},
        {"ring of 200, 60 chords, three terminals", ring_with_chords(200, 60, 9), {0, 70, 140}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TFrontierOrder order = frontier_order(c.graph, c.terminals);
        std::vector<int> sorted = order.nodes;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> all(c.graph.n);
        std::iota(all.begin(), all.end(), 0);
        // The order must hold each node exactly once. An assertion ends the test here, since
        // measuring an order with lost or repeated nodes would say nothing.
        ASSERT_EQ(sorted, all);
        const TFrontierOrder measured = measure_order(c.graph, order.nodes, c.terminals);
        // Exact equality is intended for the cost as well: a tolerance would hide a running total
        // that slowly drifts from a fresh measure.
        EXPECT_EQ(order.width, measured.width);
        EXPECT_EQ(order.cost, measured.cost);
    }
}

TEST(FrontierDiagram, WideLevelsGiveTheSameDiagramOnAnyNumberOfThreads) {
    const TReliabilityGraph grid = grid_graph(7, 7, 1e-3, 1e-2);
    constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();
    // The second question adds node 6, the end of the top row, and node 24, the centre, to the two
    // opposite corners, which gives the states more terminals to keep track of.
    for (const TTerminals& t : {two_terminal(0, 48), k_terminal({0, 6, 24, 48})}) {
        SCOPED_TRACE(t.nodes.size());
        const std::vector<int> terminals = terminal_list(grid, t);
        const TFrontierSpec spec(grid, terminals, frontier_order(grid, terminals).nodes);
        for (std::size_t plain_up_to : {std::size_t{0}, kAll}) {
            // One thread gives the reference; 2 and 7 threads divide the work in different ways,
            // both with merging from the start and without any.
            const TFrontierDiagram one = build_frontier_diagram(spec, nullptr, frontier_memory_budget(), plain_up_to, 1);
            for (int threads : {2, 7}) {
                const TFrontierDiagram many =
                    build_frontier_diagram(spec, nullptr, frontier_memory_budget(), plain_up_to, threads);
                // The arrays are compared entry by entry, so the numbering of the nodes must match
                // too, not just the shape of the diagram. It therefore may not depend on which
                // task finishes first.
                EXPECT_EQ(many.root, one.root);
                EXPECT_EQ(many.first, one.first);
                EXPECT_EQ(many.lo, one.lo);
                EXPECT_EQ(many.hi, one.hi);
                EXPECT_EQ(many.swept, one.swept);
            }
        }
        const TFrontierDiagram merged = build_frontier_diagram(spec, nullptr, frontier_memory_budget(), 0);
        const TFrontierDiagram plain = build_frontier_diagram(spec, nullptr, frontier_memory_budget(), kAll);
        // Guards the test itself: without a level of more than 8192 states the comparison of
        // threads would show little. The next check asks that merging cut the diagram to under a
        // third.
        EXPECT_GT(plain.widest_level, 4 * std::size_t{2048});
        EXPECT_LT(3 * merged.nodes(), plain.nodes());
        expect_merged(merged);
        for (double time : {3.0, 30.0, 300.0}) {
            const std::vector<double> p = probabilities_at(grid, time);
            const double R = diagram_reliability(plain, p);
            // The tolerance is relative because R becomes minute. At time 300 a tie works with a
            // probability near exp(-3), and the shortest route between the corners has 12 ties, so
            // R lies far below 1e-13 and an absolute bound of that size would accept even 0.
            EXPECT_NEAR(diagram_reliability(merged, p), R, 1e-13 * R) << "t " << time;
        }
    }
}

// The 10 x 10 grid corner to corner needs some 170 MB for its diagram and
// its evaluation: with 16 MB it is refused part of the way, naming the
// width, the budget and the level where it stopped; the same with one
// thread. A frontier of 45 nodes is refused before any state is formed.
TEST(FrontierDiagram, RefusesADiagramBeyondItsMemoryBudget) {
    const TReliabilityGraph grid = grid_graph(10, 10, 1e-5, 1e-4);
    const TFrontierSpec spec(grid, {0, 99}, frontier_order(grid, {0, 99}).nodes);
    // The width and level count appear in the expected message, so they are pinned first. There is
    // one level for each element: 100 nodes and 180 ties make 280.
    ASSERT_EQ(spec.width(), 11);
    ASSERT_EQ(spec.levels(), 280);
    for (int threads : {1, 4}) {
        const std::string error =
            error_message([&] { build_frontier_diagram(spec, nullptr, std::size_t{16} << 20, kPlainSweepStates, threads); });
        const std::string head =
            "Метод фронта не применим: при ширине фронта 11 диаграмме не хватает отведённой ей памяти (16 МБ): "
            "расчёт остановлен на уровне ";
        // rfind with position 0 looks for the text at the start only, so this is a prefix test.
        // The level that follows is not fixed in the text.
        ASSERT_EQ(error.rfind(head, 0), 0u) << error;
        const std::string tail = " из 280";
        // Something must stand between head and tail, or the substr and stoi below would have no
        // number to read.
        ASSERT_GT(error.size(), head.size() + tail.size());
        EXPECT_EQ(error.substr(error.size() - tail.size()), tail) << error;
        // stoi stops at the first character that is not a digit, the space before the tail, so
        // only the level is read.
        const int level = std::stoi(error.substr(head.size()));
        // The bounds are loose on purpose: the sweep must get well under way and still stop well
        // before the end, wherever exactly that falls.
        EXPECT_GT(level, 20) << error;
        EXPECT_LT(level, 200) << error;
    }
    const TReliabilityGraph wide = grid_graph(45, 45);
    const std::vector<int> all = terminal_list(wide, all_terminal());
    std::vector<int> rows(wide.n);
    std::iota(rows.begin(), rows.end(), 0);
    // The budget is a single byte, yet the error names the width: the width has to be checked
    // before memory is.
    EXPECT_EQ(error_message([&] { build_frontier_diagram(TFrontierSpec(wide, all, rows), nullptr, 1); }),
              "Метод фронта не применим: ширина фронта 46 больше допустимой (40)");
}
// Every importance figure from its definition: R with the element forced
// up and down, by the sum over all states.
TEST(Frontier, ImportanceMatchesForcingEachElement) {
    for (const TSmallCase& c : small_cases()) {
        SCOPED_TRACE(c.name);
        const double t = 0.3;
        const TFrontierAnalysis a = analyse_frontier(c.graph, c.terminals, t);
        const std::vector<double> p = probabilities_at(c.graph, t);
        const double R = brute_force(c.graph, c.terminals, p);
        EXPECT_NEAR(a.R_at, R, 1e-12);
        std::set<int> listed;
        for (const TFrontierImportance& e : a.elements) {
            SCOPED_TRACE(::testing::Message() << "element " << e.element);
            listed.insert(e.element);
            std::vector<double> forced = p;
            // Only this element's entry changes, first to 1 and then to 0; the others keep their
            // probabilities at t. The copy is made anew for each element, so forced values do not
            // pile up.
            forced[e.element] = 1;
            const double up = brute_force(c.graph, c.terminals, forced);
            forced[e.element] = 0;
            const double down = brute_force(c.graph, c.terminals, forced);
            EXPECT_NEAR(e.birnbaum, up - down, 1e-12);
            ASSERT_TRUE(e.criticality);
            // Criticality is the Birnbaum figure times the element's own unreliability over the
            // system's: the chance that it is down and decisive, given that the system is down.
            EXPECT_NEAR(*e.criticality, (up - down) * (1 - p[e.element]) / (1 - R), 1e-11);
            EXPECT_NEAR(*e.raw, (1 - down) / (1 - R), 1e-11);
            // The ratio divides by the unreliability left once the element is perfect. For the
            // single terminal 3 of "one terminal" nothing is left, up being 1, so the check is
            // skipped there.
            if (1 - up > 1e-9) {
                ASSERT_TRUE(e.rrw);
                EXPECT_NEAR(*e.rrw, (1 - R) / (1 - up), 1e-9 * *e.rrw);
            }
        }
        // An element left out changes nothing.
        for (int e = 0; e < c.graph.n_elements(); ++e) {
            if (listed.count(e)) continue;
            std::vector<double> forced = p;
            forced[e] = 1;
            // Raising p to 1 is enough. All rates are positive, so p is below 1 at t = 0.3, and R
            // = p * up + (1 - p) * down can equal up only if up equals down: the element then has
            // no influence at all.
            EXPECT_NEAR(brute_force(c.graph, c.terminals, forced), R, 1e-14) << "element " << e;
        }
    }
}

// The mean if perfect: the mean of the graph with the element's rate 0.
TEST(Frontier, MeanIfPerfectIsTheMeanWithoutThatRate) {
    const TReliabilityGraph g = graph_of(5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {1, 3}}, 0.02, 0.05);
    for (const TTerminals& t : {two_terminal(0, 2), k_terminal({0, 2, 3}), all_terminal()}) {
        const TFrontierAnalysis a = analyse_frontier(g, t);
        // The mean computed along with the if-perfect means has to agree with the one from mttf()
        // on a fresh object. The tolerance scales with the mean.
        EXPECT_NEAR(a.mttf, TFrontierReliability(g, t).mttf(), 1e-12 * a.mttf);
        for (const TFrontierImportance& e : a.elements) {
            TReliabilityGraph perfect = g;
            // Splits the number back into its kinds: below g.n it is a node, from g.n on it is tie
            // number element - g.n.
            if (e.element < g.n) perfect.node_rate[e.element] = 0;
            else perfect.edges[e.element - g.n].rate = 0;
            const double mean = TFrontierReliability(perfect, t).mttf();
            // Infinity needs an exact comparison, because the difference of two infinities is not
            // a number and fails any tolerance.
            if (std::isinf(mean)) {
                EXPECT_EQ(e.mttf_if_perfect, kInf);
            } else {
                EXPECT_NEAR(e.mttf_if_perfect, mean, 1e-10 * mean) << "element " << e.element;
            }
        }
    }
}

TEST(Frontier, MeanMatchesClosedForms) {
    // A chain: 1 / (sum of rates); two branches in parallel: inclusion and exclusion.
    const TReliabilityGraph chain = graph_of(3, {{0, 1}, {1, 2}}, 1e-3, 2e-3);
    // The first failure in a chain ends it, so the rates add up: nodes 1e-3, 1.1e-3 and 1.2e-3 and
    // ties 2e-3 and 2.1e-3 give 7.4e-3, a mean of about 135.
    double rates = 0;
    for (int e = 0; e < chain.n_elements(); ++e) rates += chain.element_rate(e);
    EXPECT_NEAR(TFrontierReliability(chain, two_terminal(0, 2)).mttf(), 1 / rates, 1e-10 / rates);

    // The base node rate of 0 leaves the ends 0 and 3 unfailing. The two inner rates, 1e-9 and 40,
    // lie more than ten orders of magnitude apart, so the mean has to come out right across very
    // different time scales.
    TReliabilityGraph branches = graph_of(4, {{0, 1}, {1, 3}, {0, 2}, {2, 3}}, 0, 1e-4);
    branches.node_rate[1] = 1e-9;
    branches.node_rate[2] = 40;
    const double x = branches.node_rate[1] + branches.edges[0].rate + branches.edges[1].rate;
    const double y = branches.node_rate[2] + branches.edges[2].rate + branches.edges[3].rate;
    // The system lives as long as the longer-lived branch, hence the sum of the two means less the
    // mean of their minimum. Here x is about 2.05e-4 and y about 40, so the mean is close to 1/x,
    // some 4878.
    const double mean = 1 / x + 1 / y - 1 / (x + y);
    EXPECT_NEAR(TFrontierReliability(branches, two_terminal(0, 3)).mttf(), mean, 1e-10 * mean);

    // A path that cannot fail.
    TReliabilityGraph perfect = branches;
    // With unfailing ends this makes the route 0-1-3 perfect. R then stays 1, so the mean is
    // infinite and no time exists at which R falls to one half, which leaves the median empty.
    perfect.node_rate[1] = 0;
    perfect.edges[0].rate = perfect.edges[1].rate = 0;
    const TFrontierReliability f(perfect, two_terminal(0, 3));
    EXPECT_EQ(f.mttf(), kInf);
    EXPECT_FALSE(f.lives().median);
    EXPECT_EQ(TFrontierReliability(branches, two_terminal(0, 0)).mttf(), 0.0);
}

// The ten-node networks of the other tests, with two-way ties: the frontier
// gives the recursion's numbers.
TEST(Frontier, MatchesTheRecursionOnTenNodeNetworks) {
    std::vector<TMatrixNetwork> networks = {default_matrix_network(), {fully_tied(), default_jfr(), 3e-5},
                                            {seven_parallel(), default_jfr(), 1e-4}};
    std::mt19937 engine(11);
    for (int round = 0; round < 12; ++round) {
        TMatrixNetwork n = default_matrix_network();
        // Clears the default ties, then ties each pair with a chance of 35 in 100. Both directions
        // are set together, since the frontier method refuses one-way ties.
        n.conn_matrix = {};
        for (int a = 0; a < kNodes; ++a)
            for (int b = a + 1; b < kNodes; ++b)
                if (engine() % 100 < 35) n.conn_matrix[cell(a, b)] = n.conn_matrix[cell(b, a)] = 1;
        n.frtie = 1e-5 * (1 + engine() % 50);
        networks.push_back(n);
    }
    for (std::size_t i = 0; i < networks.size(); ++i) {
        const TNetwork network = networks[i];
        for (auto [start, end] : {std::pair{0, 9}, {3, 8}, {2, 5}}) {
            SCOPED_TRACE(::testing::Message() << "network " << i << " from " << start << " to " << end);
            // The fully tied network, number 1, is the costly one, so a single pair of nodes is
            // asked of it.
            if (i == 1 && start != 0) continue;
            const TFrontierReliability f(reliability_graph_of(network), two_terminal(start, end));
            const std::vector<double> times = {0, 100, 5000, 20000, 1e5};
            const std::vector<double> R = f.reliability(times);
            const std::vector<double> expected = exact_reliability(network, start, end, times);
            for (std::size_t k = 0; k < times.size(); ++k) EXPECT_NEAR(R[k], expected[k], 1e-12);
            // The fully tied network's frontier holds every partition of nine
            // nodes: its whole analysis is the recursion's to do.
            if (i == 1) continue;

            const TExactAnalysis recursion = analyse_exact(network, start, end);
            const TFrontierAnalysis frontier = analyse_frontier(f);
            EXPECT_NEAR(frontier.mttf, recursion.mttf, 1e-12 * recursion.mttf);
            EXPECT_NEAR(frontier.R_at, recursion.R_at, 1e-12);
            // The loops below index both lists with one counter, so unequal sizes must end the
            // test here.
            ASSERT_EQ(frontier.elements.size(), recursion.elements.size());
            // The same elements: nodes by number, then ties by j and k.
            const TReliabilityGraph g = reliability_graph_of(network);
            // The two methods list the elements in different orders. Here order[k] becomes the
            // frontier position of the element that the recursion lists k-th, by sorting positions
            // on a key that mirrors the recursion's order.
            std::vector<int> order(frontier.elements.size());
            std::iota(order.begin(), order.end(), 0);
            // The leading 0 or 1 puts nodes before ties; after it nodes compare by number and ties
            // by their two ends. The sort and the kind and j checks below both use this key.
            auto key = [&](int e) {
                const auto& el = frontier.elements[e];
                return el.element < kNodes ? std::tuple{0, el.element, 0}
                                           : std::tuple{1, g.edges[el.element - kNodes].u, g.edges[el.element - kNodes].v};
            };
            std::sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
            std::vector<std::vector<int>> recursion_cuts, frontier_cuts;
            std::vector<int> recursion_index(frontier.elements.size());
            for (std::size_t k = 0; k < order.size(); ++k) {
                const TFrontierImportance& a = frontier.elements[order[k]];
                const TElementImportance& b = recursion.elements[k];
                // The inverse of order: from the frontier's position to the recursion's, needed to
                // translate the cut sets.
                recursion_index[order[k]] = static_cast<int>(k);
                const auto [kind, j, kk] = key(order[k]);
                EXPECT_EQ(kind == 0 ? kNodeElement : kTieElement, b.element.kind);
                EXPECT_EQ(j, b.element.j);
                EXPECT_NEAR(a.birnbaum, b.birnbaum, 1e-12);
                EXPECT_NEAR(a.mttf_if_perfect, b.mttf_if_perfect, 1e-11 * b.mttf_if_perfect);
                // A ratio that one method leaves empty must be empty in the other as well; only
                // then may the value be read.
                ASSERT_EQ(a.rrw.has_value(), b.rrw.has_value());
                if (a.rrw) {
                    EXPECT_NEAR(*a.rrw, *b.rrw, 1e-9 * *b.rrw);
                }
            }
            // Goes from the graph's element number straight to the recursion's index. Elements
            // that the analysis does not list keep -1, so a cut set that named one would fail the
            // comparison.
            std::vector<int> position(g.n_elements(), -1);
            for (std::size_t k = 0; k < frontier.elements.size(); ++k)
                position[frontier.elements[k].element] = recursion_index[k];
            for (const TFrontierCutSet& c : frontier.cut_sets) {
                std::vector<int> set;
                for (int e : c.elements) set.push_back(position[e]);
                // Translating the numbers can disturb their order inside a set, so each set is
                // sorted again; the two lists are sorted afterwards, because only their contents
                // have to match.
                std::sort(set.begin(), set.end());
                frontier_cuts.push_back(set);
            }
            for (const TCutSet& c : recursion.cut_sets) recursion_cuts.push_back(c.elements);
            std::sort(frontier_cuts.begin(), frontier_cuts.end());
            std::sort(recursion_cuts.begin(), recursion_cuts.end());
            EXPECT_EQ(frontier_cuts, recursion_cuts);
        }
    }
}

// Minimal cut sets of the bridge network, by hand: the two ends, the two
// pairs around each end, and the four triples across the middle.
TEST(Frontier, CutSetsOfTheBridgeNetwork) {
    const TReliabilityGraph g = graph_of(4, {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}});
    const TFrontierAnalysis a = analyse_frontier(g, two_terminal(0, 3), 0.5);
    std::set<std::vector<int>> cuts;
    for (const TFrontierCutSet& c : a.cut_sets) cuts.insert(c.elements);
    // The four nodes take 0 to 3, so the ties start at 4 in the order of the list above.
    const int t01 = 4, t02 = 5, t12 = 6, t13 = 7, t23 = 8;
    // An example of a triple: with ties 0-1, 1-2 and 2-3 down, only 0-2 and 1-3 remain, which
    // share no node, and restoring any one of the three reconnects 0 with 3.
    const std::set<std::vector<int>> expected = {
        {0}, {3}, {1, 2}, {t01, t02}, {t13, t23}, {1, t02}, {2, t01}, {1, t23}, {2, t13},
        {t01, t12, t23}, {t02, t12, t13}};
    EXPECT_EQ(cuts, expected);
    EXPECT_EQ(a.cut_sets_up_to, 3);
    // The expected set carries no order, so the order of the report is checked separately: smaller
    // sets first, and among equal sizes the more probable first.
    for (std::size_t i = 1; i < a.cut_sets.size(); ++i) {
        const auto& x = a.cut_sets[i - 1];
        const auto& y = a.cut_sets[i];
        EXPECT_TRUE(x.elements.size() < y.elements.size() ||
                    (x.elements.size() == y.elements.size() && x.probability >= y.probability));
    }
}

// Point availability from the formula of each element, against the sum over
// all states; the steady state against a simulation of the alternating
// up/down processes.
TEST(Frontier, AvailabilityMatchesStatesAndSimulation) {
    const TReliabilityGraph g = graph_of(4, {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}}, 0.2, 0.5);
    const TTerminals t = two_terminal(0, 3);
    std::vector<double> repair;
    for (int e = 0; e < g.n_elements(); ++e) repair.push_back(2.0 + 0.3 * e);
    const TFrontierReliability f(g, t);
    for (double time : {0.0, 0.3, 2.0}) {
        std::vector<double> p;
        for (int e = 0; e < g.n_elements(); ++e) {
            const double l = g.element_rate(e), m = repair[e];
            // An element that starts working, fails at rate l and is repaired at rate m is up with
            // this probability. It is 1 at time 0 and settles at m / (l + m): for l = 0.2 and m =
            // 2 that is about 0.909.
            p.push_back(m / (l + m) + l / (l + m) * std::exp(-(l + m) * time));
        }
        EXPECT_NEAR(f.point_availability(repair, {time})[0], brute_force(g, t, p), 1e-12);
    }

    const TFrontierReliability::TAvailability a = f.steady_availability(repair);
    std::mt19937_64 engine(2025);
    std::exponential_distribution<double> unit(1.0);
    const int n = g.n_elements();
    // All elements start up. The settling rate l + m is at least 2.2, so the effect of this start
    // fades within a few units of time out of the 100000 simulated.
    unsigned long up = (1ul << n) - 1;
    std::vector<double> next(n);
    // next[e] is the absolute time at which element e changes state, not a waiting time. A unit
    // exponential divided by a rate is an exponential with that rate.
    for (int e = 0; e < n; ++e) next[e] = unit(engine) / g.element_rate(e);
    double now = 0;
    bool system_up = true;
    // Batches of equal length give the standard errors.
    constexpr int kBatches = 50;
    constexpr double kBatchTime = 2000;
    std::vector<double> up_time(kBatches, 0), failures(kBatches, 0);
    while (now < kBatches * kBatchTime) {
        const int e = static_cast<int>(std::min_element(next.begin(), next.end()) - next.begin());
        // The last interval is cut at the end of the simulation, so no time is credited beyond the
        // final batch.
        const double until = std::min(next[e], kBatches * kBatchTime);
        // Split the interval over the batches it spans.
        for (double from = now; from < until;) {
            const int batch = static_cast<int>(from / kBatchTime);
            const double to = std::min(until, (batch + 1) * kBatchTime);
            if (system_up) up_time[batch] += to - from;
            from = to;
        }
        now = until;
        // Must come before the event is handled: at the end time the batch index below would be
        // 50, one past the last entry of failures.
        if (now >= kBatches * kBatchTime) break;
        up ^= 1ul << e;
        // The state bit has just been flipped, so the rate is chosen by the new state: failure if
        // the element is now up, repair if it is now down.
        next[e] = now + unit(engine) / (up >> e & 1 ? g.element_rate(e) : repair[e]);
        const bool was = system_up;
        system_up = joined(g, t, up);
        // Only a step from up to down counts as a system failure. Element events that leave the
        // system as it was are the majority of no interest here.
        if (was && !system_up) failures[static_cast<int>(now / kBatchTime)] += 1;
    }
    // The scale turns a batch total into a rate per unit of time. The error is the standard error
    // of the mean over batches: the sample variance with size - 1, divided by the number of
    // batches.
    auto mean_and_error = [](const std::vector<double>& x, double scale) {
        double mean = 0, square = 0;
        for (double v : x) mean += v / scale;
        mean /= x.size();
        for (double v : x) square += (v / scale - mean) * (v / scale - mean);
        return std::pair{mean, std::sqrt(square / (x.size() - 1) / x.size())};
    };
    const auto [A, A_error] = mean_and_error(up_time, kBatchTime);
    const auto [w, w_error] = mean_and_error(failures, kBatchTime);
    // Four standard errors leave room for chance while still catching a wrong formula; the fixed
    // seed keeps the outcome repeatable.
    EXPECT_NEAR(a.availability, A, 4 * A_error);
    EXPECT_NEAR(a.failure_frequency, w, 4 * w_error);
    ASSERT_TRUE(a.mean_up_time && a.mean_down_time);
    // Over a long run each failure begins one down period and each repair one up period, so the
    // mean up time is the availability divided by the failure frequency, and the mean down time is
    // the unavailability divided by it.
    EXPECT_NEAR(*a.mean_up_time, a.availability / a.failure_frequency, 1e-12 * *a.mean_up_time);
    EXPECT_NEAR(*a.mean_down_time, (1 - a.availability) / a.failure_frequency, 1e-9 * *a.mean_down_time);

    EXPECT_EQ(error_message([&] { f.steady_availability({1, 2}); }),
              "Интенсивности восстановления заданы для 2 элементов, а в сети их 9");
    repair[3] = 0;
    EXPECT_EQ(error_message([&] { f.steady_availability(repair); }),
              "Интенсивность восстановления должна быть положительным конечным числом (задано 0)");
}

// A grid 45 nodes wide has a frontier of 45 nodes in any order that the
// heuristics find: refused at once, naming the width; a cancelled run stops.
TEST(Frontier, RefusesAFrontierTooWideAndStopsWhenCancelled) {
    TReliabilityGraph grid;
    constexpr int kSide = 45;
    grid.n = kSide * kSide;
    grid.node_rate.assign(grid.n, 1e-5);
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            if (c + 1 < kSide) grid.edges.push_back({r * kSide + c, r * kSide + c + 1, 1e-4});
            if (r + 1 < kSide) grid.edges.push_back({r * kSide + c, (r + 1) * kSide + c, 1e-4});
        }
    const std::string error = error_message([&] { TFrontierReliability(grid, all_terminal()); });
    // Only the start and the end of the message are compared: the width in between depends on the
    // order that the heuristics find.
    EXPECT_EQ(error.rfind("Метод фронта не применим: ширина фронта ", 0), 0u) << error;
    EXPECT_NE(error.find("больше допустимой (40)"), std::string::npos) << error;

    // Twelve nodes all tied: the frontier holds them all, and its partitions overrun
    // a bound on the memory as soon as it is reached.
    TReliabilityGraph complete = graph_of(12, {});
    for (int a = 0; a < 12; ++a)
        for (int b = a + 1; b < 12; ++b) complete.edges.push_back({a, b, 0.1});
    std::vector<int> order(12);
    std::iota(order.begin(), order.end(), 0);
    // The order is given directly rather than searched for, which fixes the sweep. Its 12 nodes
    // and 66 ties make the 78 levels named in the message.
    const TFrontierSpec spec(complete, {0, 11}, order);
    // The level reached is compared exactly, so a change in how the memory of the states is
    // counted will move it and call for a new expected text.
    EXPECT_EQ(error_message([&] { build_frontier_diagram(spec, nullptr, 20000); }),
              "Метод фронта не применим: при ширине фронта 12 диаграмме не хватает отведённой ей памяти (20 КБ): "
              "расчёт остановлен на уровне 8 из 78");

    // A ladder of twenty rungs.
    TReliabilityGraph ladder = graph_of(40, {}, 1e-5, 1e-4);
    for (int r = 0; r < 20; ++r) {
        ladder.edges.push_back({2 * r, 2 * r + 1, 1e-4});
        if (r + 1 < 20) {
            ladder.edges.push_back({2 * r, 2 * r + 2, 1e-4});
            ladder.edges.push_back({2 * r + 1, 2 * r + 3, 1e-4});
        }
    }
    // The flag is raised before construction starts, so the refusal shows that the constructor,
    // which runs the sweep, already reads it.
    std::atomic<bool> cancel{true};
    EXPECT_EQ(error_message([&] { TFrontierReliability(ladder, two_terminal(0, 39), &cancel); }), "Расчёт отменён");
    // A flag raised after the sweep stops the evaluations too.
    cancel = false;
    // The object goes on reading the flag through the pointer after it is built, so cancel has to
    // outlive f.
    const TFrontierReliability f(ladder, two_terminal(0, 39), &cancel);
    cancel = true;
    EXPECT_EQ(error_message([&] { f.mttf(); }), "Расчёт отменён");
    EXPECT_EQ(error_message([&] { analyse_frontier(f); }), "Расчёт отменён");
}

// The faults build up on one graph, so the expected texts also fix which check comes first. By the
// last step on g both a tie to node 5 and a missing node rate are present, and the count of rates
// is what gets reported.
TEST(Frontier, RefusesBadGraphsAndTerminals) {
    TReliabilityGraph g = graph_of(3, {{0, 1}, {1, 2}});
    EXPECT_EQ(error_message([&] { TFrontierReliability(g, two_terminal(0, 3)); }), "Вершина 3 вне 0..2");
    EXPECT_EQ(error_message([&] { TFrontierReliability(g, k_terminal({})); }),
              "Не задано ни одной вершины, которые должны быть связаны");
    // Each rate is finite on its own, but their sum, 2e308, exceeds the largest double and becomes
    // infinite.
    g.edges[0].rate = g.edges[1].rate = 1e308;
    EXPECT_EQ(error_message([&] { TFrontierReliability(g, all_terminal()); }),
              "Суммарная интенсивность отказов элементов не является конечным числом");
    g.edges[1].rate = -1;
    EXPECT_EQ(error_message([&] { TFrontierReliability(g, all_terminal()); }),
              "Интенсивность отказов связи 1–2 должна быть неотрицательным конечным числом (задано -1)");
    g.edges[1] = {1, 5, 0.1};
    EXPECT_EQ(error_message([&] { TFrontierReliability(g, all_terminal()); }), "Связь 1–5 ведёт к вершине вне 0..2");
    g.node_rate.pop_back();
    EXPECT_EQ(error_message([&] { TFrontierReliability(g, all_terminal()); }),
              "Число вершин сети (3) не совпадает с числом их интенсивностей (2)");

    TMatrixNetwork one_way = default_matrix_network();
    // Removes the direction from 4 to 1 only. The tie from 1 to 4 remains, and the message names
    // the direction that is left.
    one_way.conn_matrix[cell(4, 1)] = 0;
    EXPECT_FALSE(ties_are_two_way(one_way));
    EXPECT_EQ(error_message([&] { reliability_graph_of(one_way); }),
              "Связь 1→4 односторонняя: метод фронта считает только связи в обе стороны");
}

TEST(Frontier, MethodChoiceKeepsTheRecursionForDenseNetworks) {
    EXPECT_EQ(TExactModel(TMatrixNetwork{fully_tied(), default_jfr(), 1e-4}, two_terminal(0, 9)).method(),
              TExactMethod::recursion);
    // The built-in tree: both are fast, and the recursion's figures stay.
    const TExactModel tree(default_network(), two_terminal(0, 9));
    EXPECT_EQ(tree.method(), TExactMethod::recursion);
    EXPECT_EQ(tree.width(), 2);
    // A ring of all ten nodes: 3^9 sets for the recursion, a frontier of three.
    TConnMatrix ring{};
    // Both cells are set for each neighbour pair, which makes the ties two-way. The modulo ties
    // node 9 back to node 0.
    for (int v = 0; v < kNodes; ++v) ring[cell(v, (v + 1) % kNodes)] = ring[cell((v + 1) % kNodes, v)] = 1;
    const TMatrixNetwork ring_network{ring, default_jfr(), 1e-4};
    const TExactModel choice(ring_network, two_terminal(0, 5));
    EXPECT_EQ(choice.method(), TExactMethod::frontier);
    EXPECT_EQ(choice.width(), 3);
    TMatrixNetwork one_way = ring_network;
    // A single missing direction is enough to rule out the frontier, which takes only two-way
    // ties, so the recursion is chosen although the ring is sparse.
    one_way.conn_matrix[cell(4, 3)] = 0;
    EXPECT_EQ(TExactModel(one_way, two_terminal(0, 5)).method(), TExactMethod::recursion);

    // analyse_exact takes the frontier there, with the elements and cut sets
    // of the trials' list; the ring's two arcs fail apart, so R is known.
    const TExactAnalysis analysis = analyse_exact(ring_network, 0, 5, 2000.0);
    EXPECT_EQ(analysis.method, TExactMethod::frontier);
    EXPECT_EQ(analysis.width, 3);
    EXPECT_FALSE(analysis.n_paths);  // the frontier counts no paths
    const auto& jfr = ring_network.jfr;
    // The probability that one arc between 0 and 5 works at time 2000: its four inner nodes and
    // five ties must all survive, so their rates add up in one exponent.
    auto arc = [&](std::initializer_list<int> nodes) {
        double rate = 5 * 1e-4;
        for (int v : nodes) rate += jfr[v];
        return std::exp(-rate * 2000.0);
    };
    const double ends = std::exp(-(jfr[0] + jfr[5]) * 2000.0);
    const double a = arc({1, 2, 3, 4}), b = arc({6, 7, 8, 9});
    // Both ends must work, and at least one of the two arcs, which share no element: with a = b =
    // 0.5 the bracket would be 0.75.
    EXPECT_NEAR(analysis.R_at, ends * (a + b - a * b), 1e-15);
    // Ten nodes and ten ties. The nodes come first, so index 10 is the first tie, listed with its
    // larger node first, as 1 and 0.
    ASSERT_EQ(analysis.elements.size(), 20u);
    EXPECT_EQ(analysis.elements[0].element.kind, kNodeElement);
    EXPECT_EQ(analysis.elements[10].element.kind, kTieElement);
    EXPECT_EQ(analysis.elements[10].element.j, 1);
    EXPECT_EQ(analysis.elements[10].element.k, 0);
    // Node 1 is decisive only when the ends and the rest of its arc work and the other arc is
    // down. Dividing a by the node's own probability leaves the rest of the arc.
    EXPECT_NEAR(analysis.elements[1].birnbaum, ends * a / std::exp(-jfr[1] * 2000.0) * (1 - b), 1e-15);
    // The two ends alone, then every pair across the two arcs.
    ASSERT_EQ(analysis.cut_sets.size(), 2u + 9 * 9);
    EXPECT_EQ(analysis.cut_sets[0].elements.size(), 1u);
    EXPECT_EQ(analysis.cut_sets[2].elements.size(), 2u);

    const TLives lives = exact_lives(ring_network, 0, 5);
    ASSERT_TRUE(lives.median);
    // The lives are checked by putting them back into R: the median must give 0.5, b10 a
    // reliability of 0.9 and b90 one of 0.1.
    EXPECT_NEAR(exact_reliability(ring_network, 0, 5, {*lives.median})[0], 0.5, 1e-12);
    const TLives tree_lives = exact_lives(default_network(), 0, 9);
    ASSERT_TRUE(tree_lives.b10 && tree_lives.b90);
    EXPECT_NEAR(exact_reliability(default_network(), 0, 9, {*tree_lives.b10})[0], 0.9, 1e-12);
    EXPECT_NEAR(exact_reliability(default_network(), 0, 9, {*tree_lives.b90})[0], 0.1, 1e-12);
    // A node asked against itself has R = 0 from the start, so its median is 0. An empty value
    // would fail this comparison, unlike the unfailing network, whose median is empty.
    EXPECT_EQ(exact_lives(default_network(), 4, 4).median, 0.0);
}

}  // namespace
}  // namespace netrel::testing

namespace netrel::testing {
namespace {

// A small dense network goes to the recursion, which gives the frontier's
// figures element by element, whatever the rates of its ties; a sparse or
// large one, and any question of k or all terminals, to the frontier.
TEST(Frontier, AnalysisByTheChosenMethodGivesTheSameFigures) {
    TNetwork k7;
    // Nodes 0 to 6 are all tied to each other, and node 7 hangs on node 6 alone. Node 6 and its
    // tie to 7 therefore lie on each route from 1 to 7.
    k7.nodes.resize(8);
    for (int v = 0; v < 8; ++v) k7.nodes[v].rate = 1e-5 * (1 + v);
    for (int a = 0; a < 7; ++a)
        for (int b = a + 1; b < 7; ++b) k7.ties.push_back({a, b, false, 1e-4});
    k7.ties.push_back({6, 7, false, 1e-4});
    const TTerminals ends = two_terminal(1, 7);
    for (const double third_rate : {1e-4, 2e-4}) {
        SCOPED_TRACE(third_rate);
        // ties[3] is the tie 0-4, the fourth one added. The first pass leaves all tie rates equal,
        // the second makes this one differ, and the choice of method and the agreement must hold
        // for both.
        k7.ties[3].rate = third_rate;
        const TExactModel model(k7, ends);
        EXPECT_EQ(model.method(), TExactMethod::recursion);
        const TExactAnalysis chosen = model.analysis();
        const TFrontierAnalysis frontier = analyse_frontier(reliability_graph_of(k7), ends);
        EXPECT_EQ(chosen.width, frontier.width);
        EXPECT_NEAR(chosen.mttf, frontier.mttf, 1e-12 * frontier.mttf);
        EXPECT_NEAR(chosen.R_at, frontier.R_at, 1e-12);
        // The same elements under the same names, listed in report order
        // (ties by their larger node) where the frontier lists them by number.
        ASSERT_EQ(chosen.elements.size(), frontier.elements.size());
        // The map points into frontier.elements, which stays unchanged while the map is in use.
        std::map<int, const TFrontierImportance*> by_number;
        for (const TFrontierImportance& e : frontier.elements) by_number[e.element] = &e;
        for (const TElementImportance& e : chosen.elements) {
            // element_id brings a reported element back to the graph's number. With at(), an
            // element that the frontier does not list throws instead of comparing against nothing.
            const TFrontierImportance& other = *by_number.at(element_id(e.element, k7.n()));
            EXPECT_NEAR(e.birnbaum, other.birnbaum, 1e-12);
            EXPECT_NEAR(e.mttf_if_perfect, other.mttf_if_perfect, 1e-11 * other.mttf_if_perfect);
        }
        std::set<std::pair<std::vector<int>, double>> chosen_cuts, frontier_cuts;
        for (const TCutSet& cut : chosen.cut_sets) {
            std::vector<int> ids;
            // The chosen analysis gives cut sets as positions in its own element list, while the
            // frontier's hold graph numbers, so positions are translated and then sorted before
            // comparison.
            for (const int e : cut.elements) ids.push_back(element_id(chosen.elements[e].element, k7.n()));
            std::sort(ids.begin(), ids.end());
            chosen_cuts.insert({ids, cut.probability});
        }
        for (const TFrontierCutSet& cut : frontier.cut_sets) frontier_cuts.insert({cut.elements, cut.probability});
        ASSERT_EQ(chosen_cuts.size(), frontier_cuts.size());
        // The sets order by element numbers first, so equal cut sets stand at the same place in
        // both even if their probabilities differ in the last bits. The size assertion above keeps
        // y from running past its end.
        for (auto x = chosen_cuts.begin(), y = frontier_cuts.begin(); x != chosen_cuts.end(); ++x, ++y) {
            EXPECT_EQ(x->first, y->first);
            EXPECT_NEAR(x->second, y->second, 1e-15);
        }
        const TLives lives = model.lives();
        for (auto [a, b] : {std::pair{lives.b10, frontier.lives.b10}, {lives.median, frontier.lives.median},
                            {lives.b90, frontier.lives.b90}}) {
            // All three lives must be present in both results before they are read.
            ASSERT_TRUE(a && b);
            EXPECT_NEAR(*a, *b, 1e-9 * *b);
        }
    }
    EXPECT_EQ(TExactModel(k7, k_terminal({1, 3, 7})).method(), TExactMethod::frontier);
    // Eleven nodes on a ring: the recursion's 3^10 sets against a frontier of three.
    TNetwork ring;
    ring.nodes.resize(11);
    // The rates are left empty, since only the choice of method is asked for and nothing is
    // evaluated.
    for (int v = 0; v < 11; ++v) ring.ties.push_back({v, (v + 1) % 11, false, {}});
    EXPECT_EQ(TExactModel(ring, two_terminal(0, 5)).method(), TExactMethod::frontier);
}

}  // namespace
}  // namespace netrel::testing
