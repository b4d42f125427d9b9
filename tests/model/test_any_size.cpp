#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "error_message.h"
#include "exact_model.h"
#include "fail_elements.h"
#include "fixtures.h"
#include "model_error.h"
#include "modeling.h"
#include "pathes.h"
#include "trials.h"

namespace netrel::testing {
namespace {

// A network of n nodes with the given ties, both ways unless marked.
TNetwork network_of(int n, const std::vector<TTie>& ties, double node_rate = 1e-4, double tie_rate = 2e-5) {
    TNetwork network;
    network.nodes.resize(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) network.nodes[v].rate = node_rate * (1 + 0.1 * (v % 7));
    network.ties = ties;
    network.frtie = tie_rate;
    return network;
}

// Random ties over n nodes, about `degree` per node, some one-way.
TNetwork random_network(std::mt19937_64& rng, int n, double degree, bool one_way) {
    std::vector<TTie> ties;
    std::set<std::pair<int, int>> pairs;
    const int wanted = std::min(static_cast<int>(n * degree / 2), n * (n - 1) / 2);
    while (static_cast<int>(ties.size()) < wanted) {
        const int a = static_cast<int>(rng() % n);
        const int b = static_cast<int>(rng() % n);
        if (a == b || !pairs.insert(std::minmax(a, b)).second) continue;
        ties.push_back({a, b, one_way && rng() % 3 == 0, {}});
    }
    return network_of(n, ties);
}

// Every simple path by plain recursion over the ties, each node's ties in
// ascending order of the node they lead to.
struct Enumeration {
    const TNetwork& network;
    int end;
    std::vector<std::vector<int>> paths;
    std::vector<int> path;
    std::vector<char> on;
    std::size_t limit;

    void visit(int v) {
        path.push_back(v);
        on[v] = 1;
        std::vector<int> next;
        for (const TTie& t : network.ties) {
            if (t.a == v) next.push_back(t.b);
            if (t.b == v && !t.one_way) next.push_back(t.a);
        }
        std::sort(next.begin(), next.end());
        for (int w : next) {
            if (on[w] || paths.size() == limit) continue;
            if (w == end) {
                paths.push_back(path);
                paths.back().push_back(end);
            } else {
                visit(w);
            }
        }
        on[v] = 0;
        path.pop_back();
    }
};

std::vector<std::vector<int>> enumerated_paths(const TNetwork& network, int start, int end,
                                               std::size_t limit = SIZE_MAX) {
    Enumeration e{network, end, {}, {}, std::vector<char>(network.nodes.size(), 0), limit};
    if (start != end) e.visit(start);
    return e.paths;
}

// The elements as the paths define them: nodes by number, then ties by
// their larger and smaller node.
std::vector<std::tuple<int, int, int>> elements_of_paths(const TNetwork& network,
                                                         const std::vector<std::vector<int>>& paths) {
    std::set<std::tuple<int, int, int>> nodes, ties;
    for (const auto& path : paths) {
        for (std::size_t i = 0; i < path.size(); ++i) {
            nodes.insert({kNodeElement, path[i], 0});
            if (i + 1 < path.size()) ties.insert({kTieElement, std::max(path[i], path[i + 1]), std::min(path[i], path[i + 1])});
        }
    }
    std::vector<std::tuple<int, int, int>> all(nodes.begin(), nodes.end());
    all.insert(all.end(), ties.begin(), ties.end());
    (void)network;
    return all;
}

std::vector<std::tuple<int, int, int>> keys_of(const TElementList& elements) {
    std::vector<std::tuple<int, int, int>> keys;
    for (const TFailElement& e : elements) keys.emplace_back(e.kind, e.j, e.k);
    return keys;
}

// Networks of other sizes than ten, with ties both ways and with one-way
// ties: the search lists what plain recursion lists, in the same order, and
// the failure elements are exactly the nodes and ties of those paths.
TEST(AnySize, PathsAndElementsMatchAPlainEnumeration) {
    std::mt19937_64 rng(20261224);
    int with_paths = 0;
    for (int round = 0; round < 300; ++round) {
        const int n = std::vector<int>{4, 7, 9, 11, 12, 13, 15, 24}[round % 8];
        const bool one_way = round % 2 == 1;
        const TNetwork network = random_network(rng, n, round % 3 == 0 ? 2.2 : 3.5, one_way);
        const int start = static_cast<int>(rng() % n);
        const int end = static_cast<int>(rng() % n);
        SCOPED_TRACE("round " + std::to_string(round));
        const auto expected = enumerated_paths(network, start, end, 20000);
        if (expected.size() == 20000) continue;  // too many to compare in a test
        TPathList listed;
        find_pathes(listed, start, end, network);
        ASSERT_TRUE(listed.complete);
        ASSERT_EQ(listed_paths(listed), expected);
        ASSERT_EQ(keys_of(fail_elements(network, start, end, listed)), elements_of_paths(network, expected));
        with_paths += !expected.empty();
    }
    EXPECT_GT(with_paths, 150);
}

TEST(AnySize, ElementsCarryTheirOwnRates) {
    TNetwork network = network_of(12, {{0, 1, false, {}}, {1, 2, false, 0.5}, {2, 11, false, {}}, {1, 11, true, {}}});
    network.nodes[2].rate = 0.25;
    TPathList none;
    const TElementList elements = fail_elements(network, 0, 11, none);
    ASSERT_EQ(elements.size(), 8u);
    EXPECT_EQ(elements[2].j, 2);
    EXPECT_EQ(elements[2].rate, 0.25);
    EXPECT_EQ((std::tuple{elements[4].j, elements[4].k, elements[4].rate}), (std::tuple{1, 0, network.frtie}));
    EXPECT_EQ((std::tuple{elements[5].j, elements[5].k, elements[5].rate}), (std::tuple{2, 1, 0.5}));
    EXPECT_EQ(elements[5].tie, 1);
}

// A complete network of twelve nodes has 9.9 million paths: the list stops
// at its bound, and the run's own listing, which nobody asked for, stops
// within a few steps' worth of time; the run goes on without the curve of
// independent paths.
TEST(AnySize, ListStopsAtItsBoundAndTheRunGoesOnWithoutTheCurve) {
    std::vector<TTie> ties;
    for (int a = 0; a < 12; ++a)
        for (int b = a + 1; b < 12; ++b) ties.push_back({a, b, false, {}});
    const TNetwork complete = network_of(12, ties);
    TPathList listed;
    find_pathes(listed, 0, 11, complete, 5000);
    EXPECT_FALSE(listed.complete);
    EXPECT_EQ(listed.count(), 5000);
    EXPECT_EQ(listed.found, 5000);
    EXPECT_EQ(listed_paths(listed), enumerated_paths(complete, 0, 11, 5000));

    TNetModel model;
    model.jend = 11;
    model.ntests = 500;
    TRandom random(3);
    const TChartData chart = run_modeling(model, complete, {}, random);
    EXPECT_FALSE(model.pathes.complete);
    EXPECT_GT(model.pathes.count(), 0);
    EXPECT_LT(model.pathes.count(), kCheapPathListSteps);
    EXPECT_FALSE(chart.paths_complete);
    EXPECT_TRUE(chart.line_points.empty());
    EXPECT_TRUE(chart.bar_points.empty());
    EXPECT_GT(model.Tc, 0);
    EXPECT_EQ(chart.axis_max, model.Tmax);
}

// A ladder of rungs between two rails, with trees hanging off it that no
// path enters: up to 16 nodes on the paths, more in the network.
TNetwork ladder(int rungs, int hanging, bool one_way) {
    std::vector<TTie> ties;
    const int n = 2 * rungs + hanging;
    for (int r = 0; r < rungs; ++r) {
        ties.push_back({2 * r, 2 * r + 1, false, {}});
        if (r + 1 < rungs) {
            ties.push_back({2 * r, 2 * r + 2, one_way, {}});
            ties.push_back({2 * r + 1, 2 * r + 3, one_way, {}});
        }
    }
    for (int h = 0; h < hanging; ++h) ties.push_back({2 * rungs + h, h == 0 ? 3 : 2 * rungs + h - 1, false, {}});
    TNetwork network = network_of(n, ties, 2e-4, 3e-4);
    network.ties[1].rate = 1e-3;
    return network;
}

// Nodes with two ties each, which the trials search as chains, numbered out
// of order. theta: the start 0 and the end 6 joined by the chain 0-5-3-6,
// and by 0-1-6, whose node 1 looks like the inside of a chain but has a
// one-way tie into it from node 7, so that 0-7-1-6 is a path too; nodes 2
// and 4 have no ties.
// necklace: two pairs of chains in a row from 0 to 11 through node 10, from
// which node 8 hangs off.
TNetwork chained(bool necklace) {
    std::vector<TTie> ties;
    const auto tie = [&ties](int a, int b, bool one_way = false) { ties.push_back({a, b, one_way, {}}); };
    if (!necklace) {
        for (auto [a, b] : {std::pair{0, 5}, {5, 3}, {3, 6}, {0, 1}, {1, 6}, {0, 7}}) tie(a, b);
        tie(7, 1, true);
        return network_of(8, ties, 1e-4, 1e-4);
    }
    for (auto [a, b] : {std::pair{0, 4}, {4, 10}, {0, 7}, {7, 2}, {2, 10}, {10, 3}, {3, 9}, {9, 11}, {10, 6}, {6, 1},
                        {1, 5}, {5, 11}, {10, 8}})
        tie(a, b);
    return network_of(12, ties, 1e-4, 1e-4);
}

// The trials' mean against the exact mean on networks of 8 to 20 nodes:
// the mean of the trials' interval draw is 1.0004514 times the exact
// interval, and the tolerance is four standard errors.
TEST(AnySize, TrialsMeanMatchesTheExactMean) {
    struct Case {
        TNetwork network;
        int start, end;
    };
    std::mt19937_64 rng(11);
    std::vector<Case> cases = {
        {ladder(6, 0, false), 0, 11},  {ladder(7, 2, false), 0, 13}, {ladder(8, 4, false), 1, 14},
        {ladder(8, 0, true), 0, 15},   {random_network(rng, 11, 3, false), 0, 10},
        {random_network(rng, 13, 2.6, true), 2, 12}, {chained(false), 0, 6}, {chained(true), 0, 11},
        {chained(true), 4, 9},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ", " + std::to_string(c.network.n()) + " nodes");
        const double exact = exact_mttf(c.network, c.start, c.end);
        if (!(exact > 0)) continue;  // a random network without a path
        for (const bool threads : {false, true}) {
            TNetModel model;
            model.jstart = c.start;
            model.jend = c.end;
            model.ntests = 20000;
            model.threads = threads ? 3 : 1;
            TRandom random(77);
            run_modeling(model, c.network, {}, random);
            ASSERT_TRUE(model.Tc_se);
            EXPECT_NEAR(model.Tc, exact * 1.0004514, 4 * *model.Tc_se);
            EXPECT_EQ(model.pathes.count() > 0, true);
        }
    }
}

// The same figures on any number of threads, on the engine of any network.
TEST(AnySize, FiguresDoNotDependOnTheThreads) {
    const TNetwork network = ladder(9, 5, false);
    for (const bool with_repair : {false, true}) {
        SCOPED_TRACE(with_repair);
        std::vector<std::vector<double>> figures;
        for (const int threads : {1, 2, 5}) {
            TNetModel model;
            model.jend = 17;
            model.ntests = 5000;
            model.threads = threads;
            model.with_repair = with_repair;
            TRandom random(5);
            run_modeling(model, network, {}, random);
            figures.push_back({model.Tc, model.Tmin, model.Tmax, model.Trep, model.Kr, *model.Tc_sd});
        }
        EXPECT_EQ(figures[1], figures[0]);
        EXPECT_EQ(figures[2], figures[0]);
    }
}

// A ten-node network whose ties have rates of their own runs on the engine
// of any network, with the ten-node elements.
TEST(AnySize, TenNodeNetworkWithOwnTieRatesMatchesTheExactMean) {
    TNetwork network = TMatrixNetwork{seven_parallel(), default_jfr(), 1e-5};
    for (std::size_t t = 0; t < network.ties.size(); ++t) network.ties[t].rate = 1e-5 * static_cast<double>(t + 1);
    TNetModel model;
    model.ntests = 20000;
    TRandom random(8);
    run_modeling(model, network, {}, random);
    EXPECT_NEAR(model.Tc, exact_mttf(network, 0, 9) * 1.0004514, 4 * *model.Tc_se);
}

// More than sixteen nodes on the paths: the recursion would take too long,
// so a network of two-way ties goes to the frontier, whose figures the
// trials confirm, and one with a one-way tie is refused.
TEST(AnySize, ExactAnalysisOfLargeNetworksTakesTheFrontierOrRefuses) {
    EXPECT_EQ(error_message([] { exact_mttf(ladder(9, 0, true), 0, 17); }),
              "Точный расчёт возможен, когда пути между начальной и конечной вершинами проходят не больше чем через 16 "
              "вершин (здесь 18)");
    EXPECT_GT(exact_mttf(ladder(8, 12, false), 0, 15), 0);  // 28 nodes, 16 on the paths: the recursion

    const TNetwork large = ladder(12, 5, false);  // 29 nodes, 24 on the paths
    const TExactAnalysis analysis = analyse_exact(large, 0, 23);
    EXPECT_EQ(analysis.method, TExactMethod::frontier);
    EXPECT_EQ(keys_of([&] {
                  TElementList listed;
                  for (const TElementImportance& e : analysis.elements) listed.push_back(e.element);
                  return listed;
              }()),
              keys_of(fail_elements(large, 0, 23, TPathList{})));
    for (const TCutSet& cut : analysis.cut_sets)
        for (int i : cut.elements) ASSERT_TRUE(i >= 0 && i < static_cast<int>(analysis.elements.size()));
    EXPECT_EQ(exact_reliability(large, 0, 23, {analysis.at})[0], analysis.R_at);

    TNetModel model;
    model.jend = 23;
    model.ntests = 20000;
    TRandom random(9);
    run_modeling(model, large, {}, random);
    EXPECT_NEAR(model.Tc, analysis.mttf * 1.0004514, 4 * *model.Tc_se);
}

TEST(AnySize, NetworksTheModelCannotTakeAreRefused) {
    struct Case {
        TNetwork network;
        std::string message;
    } cases[] = {
        {network_of(1, {}), "В сети должно быть от 2 до 4096 вершин (задано 1)"},
        {network_of(12, {{0, 12, false, {}}}), "Связь 0–12 соединяет вершины, которых нет в сети"},
        {network_of(12, {{3, 3, false, {}}}), "Связь 3–3 соединяет вершину саму с собой"},
        {network_of(12, {{3, 4, false, {}}, {4, 3, true, {}}}), "Между вершинами 3 и 4 больше одной связи"},
        {network_of(12, {{3, 4, false, -1.0}}), "Интенсивность отказов связи 3–4 должна быть неотрицательным конечным числом"},
    };
    for (const Case& c : cases) {
        TNetModel model;
        TRandom random(1);
        EXPECT_EQ(error_message([&] { run_modeling(model, c.network, {}, random); }), c.message);
    }
}

// The two-terminal analysis of a network beyond the recursion stops once
// asked to, by either entry; an unset flag changes nothing.
TEST(AnySize, TheTwoTerminalAnalysisStopsWhenCancelled) {
    const TNetwork network = ladder(20, 0, false);
    std::atomic<bool> cancel{true};
    for (const auto& analyse : std::initializer_list<std::function<void()>>{
             [&] { analyse_exact(network, 0, 39, 1000.0, &cancel); },
             [&] { analyse_exact(network, two_terminal(0, 39), 1000.0, std::nullopt, &cancel); }}) {
        EXPECT_THROW(analyse(), TRunCancelled);
    }
    cancel = false;
    const TExactAnalysis asked = analyse_exact(network, 0, 39, 1000.0, &cancel);
    const TExactAnalysis plain = analyse_exact(network, 0, 39, 1000.0);
    EXPECT_EQ(asked.R_at, plain.R_at);
    EXPECT_EQ(asked.mttf, plain.mttf);
}

}  // namespace
}  // namespace netrel::testing
