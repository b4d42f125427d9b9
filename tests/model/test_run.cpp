// A whole run through the model's one entry point, the exact model of one
// question, and the elements every method lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "exact_model.h"
#include "fail_elements.h"
#include "fixtures.h"
#include "frontier_reliability.h"
#include "model_error.h"
#include "pathes.h"
#include "run.h"

namespace netrel::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A ring of n nodes with a chord from 0 to n / 2, every tie with a rate of
// its own, listed in an order other than sorted.
TNetwork ring_with_chord(int n, int isolated = 0) {
    TNetwork network;
    network.nodes.resize(static_cast<std::size_t>(n + isolated));
    for (int v = 0; v < n + isolated; ++v) network.nodes[v].rate = 1e-5 * (1 + v % 4);
    for (int v = n - 1; v >= 0; --v) network.ties.push_back({(v + 1) % n, v, false, 1e-4 * (1 + v)});
    network.ties.push_back({n / 2, 0, false, 3e-3});
    return network;
}

// The one rule for the times of the exact curve.
TEST(ExactCurveTimes, TheChartsLineElseItsAxisElseThreeMeans) {
    const std::vector<double> times = exact_curve_times(std::nullopt, 10);
    ASSERT_EQ(times.size(), static_cast<std::size_t>(kExactCurveSteps + 1));
    EXPECT_EQ(times.front(), 0.0);
    EXPECT_EQ(times[1], 0.3);
    EXPECT_EQ(times[50], 15.0);
    EXPECT_EQ(times.back(), 30.0);
    for (const double mttf : {kInf, 0.0}) EXPECT_TRUE(exact_curve_times(std::nullopt, mttf).empty()) << mttf;

    TChartData chart;
    chart.axis_max = 7;
    chart.line_points = {{0, 1, ""}, {2.5, 0.5, ""}, {7, 0.25, ""}};
    EXPECT_EQ(exact_curve_times(chart, 10), (std::vector<double>{0, 2.5, 7}));
    // A network without the curve of independent paths: the run's axis.
    chart.line_points.clear();
    const std::vector<double> over_axis = exact_curve_times(chart, kInf);
    ASSERT_EQ(over_axis.size(), static_cast<std::size_t>(kExactCurveSteps + 1));
    EXPECT_EQ(over_axis.back(), 7.0);
}

// One run with the exact analysis builds one method, and every figure of
// its outcome is that method's.
TEST(RunNetwork, BuildsTheExactModelOnceAndAnswersEveryFigureFromIt) {
    for (const TNetwork& network : {TNetwork(default_network()), ring_with_chord(10), ring_with_chord(16, 3)}) {
        TNetModel model;
        model.settings.jstart = 0;
        model.settings.jend = 5;
        model.settings.ntests = 300;
        TRunRequest request;
        request.exact = TExactRequest{two_terminal(0, 5), 500.0, 0.01};
        const std::int64_t before = TExactModel::builds();
        const TRunOutcome outcome = run_network(model, network, request, 4);
        EXPECT_EQ(TExactModel::builds() - before, 1);
        ASSERT_TRUE(outcome.exact);
        ASSERT_TRUE(outcome.chart);
        const TExactOutcome& exact = *outcome.exact;
        ASSERT_TRUE(exact.analysis.availability);
        EXPECT_EQ(exact.analysis.at, 500.0);
        const std::vector<double> times = exact_curve_times(outcome.chart, exact.analysis.mttf);
        ASSERT_EQ(exact.curve.size(), times.size());
        const TExactModel again(network, two_terminal(0, 5));
        const std::vector<double> R = again.reliability(times);
        for (std::size_t i = 0; i < times.size(); ++i) {
            EXPECT_EQ(exact.curve[i].t, times[i]);
            EXPECT_EQ(exact.curve[i].R, R[i]);
        }
        EXPECT_EQ(exact.lives.median, again.lives().median);
        EXPECT_EQ(exact.analysis.mttf, again.mttf());
    }
}

// What cannot be computed is said beside what could; only a run with
// nothing to show fails.
// On more than one thread the exact model is built beside the trials.
TEST(RunNetwork, KeepsEachPartsErrorBesideTheOther) {
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        // The ends in two components: no trials, an exact R of 0.
        TNetwork parted = ring_with_chord(6);
        parted.nodes.resize(8);
        parted.ties.push_back({6, 7, false, {}});
        TNetModel model;
        model.settings.threads = threads;
        model.settings.jstart = 0;
        model.settings.jend = 7;
        model.settings.ntests = 100;
        TRunRequest request;
        request.exact = TExactRequest{two_terminal(0, 7), {}, {}};
        const TRunOutcome apart = run_network(model, parted, request, 1);
        EXPECT_FALSE(apart.trials_error.empty());
        EXPECT_FALSE(apart.chart);
        ASSERT_TRUE(apart.exact);
        EXPECT_EQ(apart.exact->analysis.R_at, 0.0);
        EXPECT_EQ(apart.exact->analysis.mttf, 0.0);
        EXPECT_TRUE(apart.exact->analysis.elements.empty());
        request.exact.reset();
        EXPECT_THROW(run_network(model, parted, request, 1), ModelError);

        // A question of three terminals over a one-way tie: the trials stand.
        TNetwork one_way = ring_with_chord(6);
        one_way.ties[2].one_way = true;
        model.settings.jend = 3;
        request.exact = TExactRequest{k_terminal({0, 2, 3}), {}, {}};
        const TRunOutcome trials_only = run_network(model, one_way, request, 1);
        EXPECT_TRUE(trials_only.chart);
        EXPECT_FALSE(trials_only.exact);
        EXPECT_NE(trials_only.exact_error.find("односторонняя"), std::string::npos) << trials_only.exact_error;
    }
}

// The exact figures are the same, bit for bit, on any number of threads.
TEST(ExactModel, FiguresDoNotDependOnTheThreads) {
    TNetwork network = ring_with_chord(40);
    for (int v = 0; v + 7 < 40; v += 7) network.ties.push_back({v, v + 7, false, 2e-4});
    std::vector<double> times;
    for (int i = 0; i < 57; ++i) times.push_back(25.0 * i);
    const TExactModel one(network, two_terminal(0, 20), nullptr, 1);
    ASSERT_EQ(one.method(), TExactMethod::frontier);
    const TExactAnalysis reference = one.analysis();
    for (const int threads : {2, 5, 16}) {
        SCOPED_TRACE(threads);
        const TExactModel model(network, two_terminal(0, 20), nullptr, threads);
        const TExactAnalysis analysis = model.analysis();
        EXPECT_EQ(analysis.mttf, reference.mttf);
        EXPECT_EQ(analysis.R_at, reference.R_at);
        ASSERT_EQ(analysis.elements.size(), reference.elements.size());
        for (std::size_t i = 0; i < analysis.elements.size(); ++i) {
            EXPECT_EQ(analysis.elements[i].birnbaum, reference.elements[i].birnbaum);
            EXPECT_EQ(analysis.elements[i].mttf_if_perfect, reference.elements[i].mttf_if_perfect);
            EXPECT_EQ(analysis.elements[i].rrw, reference.elements[i].rrw);
        }
        ASSERT_EQ(analysis.cut_sets.size(), reference.cut_sets.size());
        for (std::size_t i = 0; i < analysis.cut_sets.size(); ++i) {
            EXPECT_EQ(analysis.cut_sets[i].elements, reference.cut_sets[i].elements);
            EXPECT_EQ(analysis.cut_sets[i].probability, reference.cut_sets[i].probability);
        }
        EXPECT_EQ(model.reliability(times), one.reliability(times));
        EXPECT_EQ(model.lives().median, one.lives().median);
    }
}

// A cancel flag stops the run in its trials and in its exact analysis.
TEST(RunNetwork, CancellationReachesTheTrialsAndTheExactAnalysis) {
    const TNetwork network = ring_with_chord(40);
    for (const int threads : {1, 4}) {
        for (const bool during_exact : {false, true}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, during the exact analysis: " << during_exact);
            std::atomic<bool> cancel{!during_exact};
            TRunControl control;
            control.cancel = &cancel;
            control.exact_started = [&] { cancel = true; };
            TNetModel model;
            model.settings.threads = threads;
            model.settings.jstart = 0;
            model.settings.jend = 20;
            model.settings.ntests = 2000;
            TRunRequest request;
            request.exact = TExactRequest{two_terminal(0, 20), {}, {}};
            EXPECT_THROW(run_network(model, network, request, 1, control), TRunCancelled);
        }
    }
    // The recursion, stopped between the points of its mean.
    std::atomic<bool> cancel{true};
    const TExactModel recursion(ring_with_chord(6), two_terminal(0, 3), &cancel);
    EXPECT_EQ(recursion.method(), TExactMethod::recursion);
    EXPECT_THROW(recursion.mttf(), TRunCancelled);
}

// The trials' failure elements and the frontier's reduced graph come from
// one block tree: on random networks of two-way ties, with parallel paths,
// trees hanging off them and parts not joined, both list the elements that
// lie on some simple path, which a full listing of the paths confirms.
TEST(ElementsBetween, TheTrialsAndTheFrontierSeeTheSameElements) {
    std::mt19937 engine(17);
    for (int round = 0; round < 200; ++round) {
        const int n = 11 + static_cast<int>(engine() % 8);
        TNetwork network;
        network.nodes.resize(static_cast<std::size_t>(n));
        std::set<std::pair<int, int>> pairs;
        const int ties = n + static_cast<int>(engine() % (n + 4));
        for (int i = 0; i < ties; ++i) {
            const int a = static_cast<int>(engine() % n), b = static_cast<int>(engine() % n);
            if (a == b || !pairs.insert(std::minmax(a, b)).second) continue;
            network.ties.push_back({a, b, false, {}});
        }
        const int start = static_cast<int>(engine() % n), end = static_cast<int>(engine() % n);
        SCOPED_TRACE(::testing::Message() << "round " << round << " from " << start << " to " << end);

        std::set<int> listed;
        for (const TFailElement& e : elements_between(network, start, end)) listed.insert(element_id(e, n));
        TPathList paths;
        find_pathes(paths, start, end, network);
        ASSERT_TRUE(paths.complete);
        std::set<int> on_paths;
        for (int p = 0; p < paths.count(); ++p) {
            const std::int32_t* nodes = paths.path(p);
            for (int i = 0; i < paths.length(p); ++i) on_paths.insert(nodes[i]);
            for (int i = 0; i + 1 < paths.length(p); ++i)
                for (int t = 0; t < static_cast<int>(network.ties.size()); ++t)
                    if (std::minmax(network.ties[t].a, network.ties[t].b) == std::minmax(nodes[i], nodes[i + 1]))
                        on_paths.insert(n + t);
        }
        EXPECT_EQ(listed, on_paths);
        if (start == end) continue;
        const TFrontierReliability frontier(reliability_graph_of(network), two_terminal(start, end));
        EXPECT_EQ(std::set<int>(frontier.elements().begin(), frontier.elements().end()), listed);
    }
}

// Each row carries its own element's figures, whatever the order the ties
// were given in and whichever method answers: the mean if perfect is the
// mean with that element's rate set to 0. A ten-node network of ties, the
// same with an isolated node, and the question as two terminals of a
// k-terminal one give one set of figures.
TEST(ExactModel, EveryRowCarriesItsOwnElementsFigures) {
    for (const int n : {10, 6}) {
        const TNetwork ten = ring_with_chord(n);
        const TNetwork eleven = ring_with_chord(n, 1);
        const TExactAnalysis reference = analyse_exact(ten, two_terminal(0, n / 2), 2000.0);
        for (const auto& [network, terminals] : {std::pair{ten, two_terminal(0, n / 2)},
                                                 {eleven, two_terminal(0, n / 2)}, {ten, k_terminal({0, n / 2})}}) {
            SCOPED_TRACE(::testing::Message() << network.n() << " nodes, " << terminals.nodes.size() << " ends");
            const TExactAnalysis analysis = analyse_exact(network, terminals, 2000.0);
            ASSERT_EQ(analysis.elements.size(), reference.elements.size());
            EXPECT_NEAR(analysis.R_at, reference.R_at, 1e-13);
            for (std::size_t i = 0; i < analysis.elements.size(); ++i) {
                const TElementImportance& row = analysis.elements[i];
                EXPECT_EQ(row.element, reference.elements[i].element);
                EXPECT_NEAR(row.birnbaum, reference.elements[i].birnbaum, 1e-13);
                TNetwork perfect = network;
                if (row.element.kind == kNodeElement) perfect.nodes[row.element.j].rate = 0;
                else perfect.ties[row.element.tie].rate = 0;
                const double mean = TExactModel(perfect, terminals).mttf();
                EXPECT_NEAR(row.mttf_if_perfect, mean, 1e-9 * mean) << element_name(row.element);
            }
        }
        // Listed nodes by number, then ties by their larger and smaller node.
        for (std::size_t i = 1; i < reference.elements.size(); ++i) {
            const TFailElement& a = reference.elements[i - 1].element;
            const TFailElement& b = reference.elements[i].element;
            EXPECT_TRUE(std::tuple(a.kind, a.j, a.k) < std::tuple(b.kind, b.j, b.k));
        }
    }
}

// R and 1 - R by brute force over every state of the listed elements: each
// failing state adds to 1 - R, each working one to R, so that both keep
// their digits however small.
std::pair<double, double> brute_force(const TNetwork& network, const TExactAnalysis& analysis, double t) {
    const std::vector<TElementImportance>& elements = analysis.elements;
    const int n = static_cast<int>(elements.size());
    const int start = analysis.terminals.nodes.front(), end = analysis.terminals.nodes.back();
    double R = 0, Q = 0;
    for (unsigned long up = 0; up < (1ul << n); ++up) {
        std::vector<char> node_up(network.nodes.size(), 1), tie_up(network.ties.size(), 1);
        double probability = 1;
        for (int i = 0; i < n; ++i) {
            const TFailElement& e = elements[i].element;
            const bool works = up >> i & 1;
            probability *= works ? std::exp(-e.rate * t) : -std::expm1(-e.rate * t);
            if (e.kind == kNodeElement) node_up[e.j] = works;
            else tie_up[e.tie] = works;
        }
        std::vector<int> reached{start};
        std::vector<char> seen(network.nodes.size(), 0);
        seen[start] = node_up[start];
        for (std::size_t q = 0; q < reached.size() && seen[start]; ++q)
            for (int k = 0; k < static_cast<int>(network.ties.size()); ++k) {
                const TTie& tie = network.ties[k];
                if (!tie_up[k]) continue;
                for (const auto& [from, to] : {std::pair{tie.a, tie.b}, {tie.b, tie.a}})
                    if (from == reached[q] && node_up[to] && !seen[to]) seen[to] = 1, reached.push_back(to);
            }
        (seen[start] && seen[end] ? R : Q) += probability;
    }
    return {R, Q};
}

// Both methods give R and 1 - R to 1e-13 of their size, unreliabilities of
// 1e-12 and below included.
TEST(ExactModel, ReliabilityAndUnreliabilityKeepTheirDigits) {
    TNetwork bridge;
    bridge.nodes.resize(4);
    for (auto [a, b] : {std::pair{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}}) bridge.ties.push_back({a, b, false, {}});
    TNetwork k5;
    k5.nodes.resize(5);
    for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b) k5.ties.push_back({a, b, false, {}});
    for (TNetwork* network : {&bridge, &k5}) {
        const int end = network->n() - 1;
        for (int v = 0; v < network->n(); ++v) network->nodes[v].rate = v == 0 || v == end ? 0 : 3e-6 * (1 + v);
        for (std::size_t i = 0; i < network->ties.size(); ++i) network->ties[i].rate = 1e-6 * (1 + i % 3);
        for (const double t : {1e-3, 1.0, 1e3, 1e5, 1e6}) {
            for (const TTerminals& question : {two_terminal(0, end), k_terminal({0, end})}) {
                const TExactAnalysis analysis = analyse_exact(*network, question, t);
                SCOPED_TRACE(::testing::Message() << network->n() << " nodes, t " << t << ", "
                                                  << (analysis.method == TExactMethod::frontier ? "frontier" : "recursion"));
                const auto [R, Q] = brute_force(*network, analysis, t);
                EXPECT_NEAR(analysis.R_at, R, 1e-13 * R);
                EXPECT_NEAR(analysis.Q_at, Q, 1e-13 * Q);
            }
        }
    }
}

// A ring's cut sets are a pair from either side: all of them counted, the
// most probable listed, and every one listed parts the ends and is no less
// probable than any left out, in bounded time.
TEST(ExactModel, CutSetsAreCountedAndTheMostProbableListed) {
    const int n = 400;
    TNetwork ring;
    ring.nodes.resize(n);
    for (int v = 0; v < n; ++v) ring.nodes[v].rate = 1e-6 * (1 + v % 7);
    for (int v = 0; v < n; ++v) ring.ties.push_back({v, (v + 1) % n, false, 1e-5 * (1 + v % 5)});
    const int end = 150;
    const TExactAnalysis analysis = analyse_exact(ring, two_terminal(0, end), 1000.0);
    // One side holds the 149 nodes and 150 ties from 0 to 150, the other 249 and 250.
    const std::int64_t one = 149 + 150, other = 249 + 250;
    EXPECT_EQ(analysis.cut_set_count, 2 + one * other);
    ASSERT_EQ(analysis.cut_sets.size(), kMaxListedCutSets);
    // Every pair's probability by brute force: the listed ones are the most probable.
    std::vector<double> q_side[2];
    const auto q_of = [&](const TFailElement& e) { return -std::expm1(-e.rate * 1000.0); };
    for (const TElementImportance& e : analysis.elements) {
        const TFailElement& x = e.element;
        if (x.kind == kNodeElement && (x.j == 0 || x.j == end)) continue;
        const bool first_side = x.kind == kNodeElement ? x.j < end : x.j <= end && x.k < end;
        q_side[first_side ? 0 : 1].push_back(q_of(x));
    }
    ASSERT_EQ(static_cast<std::int64_t>(q_side[0].size()), one);
    ASSERT_EQ(static_cast<std::int64_t>(q_side[1].size()), other);
    std::vector<double> pairs;
    for (const double a : q_side[0])
        for (const double b : q_side[1]) pairs.push_back(a * b);
    std::sort(pairs.rbegin(), pairs.rend());
    double least_listed = 1;
    for (const TCutSet& cut : analysis.cut_sets)
        if (cut.elements.size() == 2) least_listed = std::min(least_listed, cut.probability);
    EXPECT_NEAR(least_listed, pairs[kMaxListedCutSets - 3], 1e-15 * least_listed);
    for (std::size_t i = 1; i < analysis.cut_sets.size(); ++i) {
        const TCutSet& x = analysis.cut_sets[i - 1];
        const TCutSet& y = analysis.cut_sets[i];
        EXPECT_TRUE(x.elements.size() < y.elements.size() ||
                    (x.elements.size() == y.elements.size() && x.probability >= y.probability));
    }
}

// Only a network given as a connection matrix keeps the matrix's rule that a
// tie held only above the diagonal never fails; the same tie given as a tie
// fails at its rate.
TEST(ExactModel, TheMatrixRuleHoldsOnlyForMatrices) {
    TMatrixNetwork matrix = default_matrix_network();
    matrix.conn_matrix = tied({{0, 1}, {1, 2}});
    matrix.conn_matrix[cell(2, 1)] = 0;  // 1 to 2 above the diagonal only
    const TNetwork matrix_rules = matrix;
    TNetwork as_ties = matrix_rules;
    as_ties.matrix_rules = false;
    const double never_fails = exact_mttf(matrix_rules, 0, 2);
    const double fails = exact_mttf(as_ties, 0, 2);
    EXPECT_LT(fails, never_fails);
    const double rates = matrix_rules.nodes[0].rate + matrix_rules.nodes[1].rate + matrix_rules.nodes[2].rate;
    EXPECT_NEAR(never_fails, 1 / (rates + matrix_rules.frtie), 1e-9 * never_fails);
    EXPECT_NEAR(fails, 1 / (rates + 2 * matrix_rules.frtie), 1e-9 * fails);
    TNetwork wider = as_ties;
    wider.nodes.push_back({});
    EXPECT_NEAR(exact_mttf(wider, 0, 2), fails, 1e-12 * fails);
    EXPECT_EQ(elements_between(matrix_rules, 0, 2).size(), 4u);
    EXPECT_EQ(elements_between(as_ties, 0, 2).size(), 5u);
}

}  // namespace
}  // namespace netrel::testing
