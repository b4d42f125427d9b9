/*
 * Checks the exact reliability analysis of small matrix networks against answers reached another
 * way: sums over up/down states, closed forms, finite differences and the random trials. The
 * brute-force helpers take a list of failure elements and a bit mask of the failed ones, cut those
 * out of a copy of the matrix and ask whether a path is left. The first test compares the
 * analysis's element list with the trials' own; later ones enumerate over the analysis's list, so
 * that indices agree. Random networks come from fixed seeds, and lists too long to enumerate are
 * skipped.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "error_message.h"
#include "exact_model.h"
#include "fail_elements.h"
#include "fixtures.h"
#include "model_error.h"
#include "pathes.h"
#include "trials.h"

namespace netrel::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// The mean of the trials' interval draw -ln((r + 0.00001) / 32767).
constexpr double kDrawMean = 1.0004514;

using TElements = std::vector<TFailElement>;

// The tuple gives both an order and an equality, so two lists of the same elements in different
// orders can be sorted and compared. The rates in it are compared exactly, with no tolerance.
auto key(const TFailElement& e) { return std::make_tuple(e.kind, e.j, e.k, e.rate); }

// The elements as the trials list them, from the full path search.
TElements trial_elements(TNetModel& model, const TMatrixNetwork& network, int start, int end) {
    // The search must run first: it fills model.pathes, which the next line reads. The paths stay
    // in the caller's model afterwards.
    find_pathes(model.pathes, start, end, network.conn_matrix);
    return fail_elements(network, start, end, model.pathes);
}

// Keeps the analysis's order, so index i in the result, in analysis.elements and in the cut sets
// means the same element.
TElements analysed_elements(const TExactAnalysis& analysis) {
    TElements elements;
    for (const TElementImportance& importance : analysis.elements) elements.push_back(importance.element);
    return elements;
}

// Whether a path is left with the elements of `failed` cut out of the
// matrix, as a trial asks it.
bool joined_without(const TMatrixNetwork& network, int start, int end, const TElements& elements, unsigned failed) {
    // A copy, because each mask has to start from the whole network.
    TConnMatrix matrix = network.conn_matrix;
    // Bit i of the mask stands for elements[i]: failed = 5 cuts elements 0 and 2. The shift is
    // defined only below the width of unsigned, so callers skip long lists before they come here.
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (failed & (1u << i)) cut_element(matrix, elements[i]);
    return path_exists(matrix, start, end);
}

// expm1 keeps the digits that 1 - exp(-x) loses for small x: at rate * t = 1e-20 the plain form
// gives 0, this one 1e-20. A rate of 0 gives probability 0.
double failure_probability(const TFailElement& e, double t) { return -std::expm1(-e.rate * t); }

// R(t) as the sum of the probabilities of every up/down state in which a
// path is left.
double brute_force_R(const TMatrixNetwork& network, int start, int end, const TElements& elements, double t) {
    double R = 0;
    // Runs over 2^n masks, each with its own path search. Mask 0 is the network with nothing
    // failed; with an empty element list it is the only state, and R comes out as 0 or 1.
    for (unsigned failed = 0; failed < (1u << elements.size()); ++failed) {
        if (!joined_without(network, start, end, elements, failed)) continue;
        double probability = 1;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const double q = failure_probability(elements[i], t);
            // Elements fail independently, so a state's probability is the plain product: q for a
            // failed element, 1 - q for a working one.
            probability *= failed & (1u << i) ? q : 1 - q;
        }
        R += probability;
    }
    return R;
}

// How cells are drawn: each one alone, the lower half copied from the upper, or each alone with
// values other than 0 and 1 mixed in and the diagonal set to 1.
enum class MatrixKind { directed, undirected, odd_cells };

// A random matrix on the nodes 0..5 and rates of a few orders of magnitude,
// some of them 0.
TMatrixNetwork random_network(std::mt19937& engine, MatrixKind kind) {
    std::uniform_real_distribution<double> unit(0, 1);
    // One rate in ten is 0; the others lie between 0.01 and 1, spread evenly over the exponent.
    // The second draw is made only for a nonzero rate, so a change here shifts every later number
    // taken from the engine.
    auto rate = [&] { return unit(engine) < 0.1 ? 0.0 : std::pow(10.0, -2 + 2 * unit(engine)); };
    TMatrixNetwork network;
    for (int v = 0; v < kNodes; ++v) network.jfr[v] = rate();
    network.frtie = rate();
    const int odd_values[] = {2, -1, 7};
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            // Cell (c, r) lies in an earlier row and is already set, so copying it makes the
            // matrix symmetric without spending a draw.
            if (kind == MatrixKind::undirected && c < r) {
                network.conn_matrix[cell(r, c)] = network.conn_matrix[cell(c, r)];
                continue;
            }
            int value = unit(engine) < 0.45 ? 1 : 0;
            // About 0.55 * 0.3 = 16.5% of the drawn cells get an odd value. On the diagonal the
            // draws are still made and then overwritten below.
            if (kind == MatrixKind::odd_cells && value == 0 && unit(engine) < 0.3)
                value = odd_values[engine() % 3];
            // The diagonal holds anything; it is never an arc.
            if (r == c) value = kind == MatrixKind::odd_cells ? 1 : 0;
            network.conn_matrix[cell(r, c)] = value;
        }
    }
    return network;
}

// GoogleTest builds a new fixture object for each test, so tests may change network and model
// freely without affecting one another.
class ExactAnalysis : public NetworkTest {};

TEST_F(ExactAnalysis, ReliabilityIsTheSumOverAllStatesOfTheTrialsElements) {
    std::mt19937 engine(2024);
    int compared = 0;
    for (MatrixKind kind : {MatrixKind::directed, MatrixKind::undirected, MatrixKind::odd_cells}) {
        for (int round = 0; round < 40; ++round) {
            const TMatrixNetwork net = random_network(engine, kind);
            const int start = static_cast<int>(engine() % 6);
            const int end = static_cast<int>(engine() % 6);
            const TElements elements = trial_elements(model, net, start, end);
            // Sixteen elements already mean 65536 path searches for each of the four times. The
            // network and its ends are drawn before this point, so a skipped round still moves the
            // engine on.
            if (elements.size() > 16) continue;
            SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind) << " round " << round << " from "
                                            << start << " to " << end);

            // The time 0.7 has to stay equal to times[2] below, since R_at is compared with R[2].
            const TExactAnalysis analysis = analyse_exact(net, start, end, 0.7);
            TElements listed = analysed_elements(analysis);
            TElements expected = elements;
            auto by_key = [](const TFailElement& a, const TFailElement& b) { return key(a) < key(b); };
            std::sort(listed.begin(), listed.end(), by_key);
            std::sort(expected.begin(), expected.end(), by_key);
            EXPECT_TRUE(std::equal(listed.begin(), listed.end(), expected.begin(), expected.end(),
                                   [](const TFailElement& a, const TFailElement& b) { return key(a) == key(b); }));
            // A node is never joined to itself by a path here, so equal ends expect 0 without
            // asking the search.
            const int paths = start == end ? 0 : find_pathes(model.pathes, start, end, net.conn_matrix);
            EXPECT_EQ(analysis.n_paths, paths);

            // At 0 nothing has failed and R is 0 or 1; at 3 the fastest elements, with rates near
            // 1, have failed with probability 1 - exp(-3) = 0.95. The times cover both ends of the
            // curve.
            const std::vector<double> times = {0, 0.05, 0.7, 3};
            const std::vector<double> R = exact_reliability(net, start, end, times);
            for (std::size_t i = 0; i < times.size(); ++i)
                EXPECT_NEAR(R[i], brute_force_R(net, start, end, elements, times[i]), 1e-13)
                    << "t " << times[i];
            EXPECT_NEAR(analysis.R_at, R[2], 1e-15);
            ++compared;
        }
    }
    // Guards against a test that passes because nearly every round was skipped: at least 90 of the
    // 120 networks must have been compared. The standard library's distributions may differ
    // between platforms, so the exact number is not fixed.
    EXPECT_GE(compared, 90);
}

// R(t | up) and R(t | down) of every element as sums over the states of the
// others: the states in which it works, and those in which it has failed.
struct TUpDown {
    // Entry i leaves out element i's own probability, which makes it conditional on that element's
    // state. No division by p or 1 - p is needed, so it also holds for an element with rate 0.
    std::vector<double> up, down;
};
// For each state that leaves a path, element i receives the product of the other elements'
// factors, found as the product before it times the product after it. With factors 0.9, 0.5 and
// 0.8, element 1 gets 0.9 * 0.8 = 0.72, added to up or down by its bit in the mask.
TUpDown brute_force_up_down(const TMatrixNetwork& network, int start, int end, const TElements& elements, double t) {
    const std::size_t n = elements.size();
    TUpDown sums{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
    std::vector<double> factor(n), prefix(n + 1);
    for (unsigned failed = 0; failed < (1u << n); ++failed) {
        if (!joined_without(network, start, end, elements, failed)) continue;
        prefix[0] = 1;
        for (std::size_t i = 0; i < n; ++i) {
            const double q = failure_probability(elements[i], t);
            factor[i] = failed & (1u << i) ? q : 1 - q;
            prefix[i + 1] = prefix[i] * factor[i];
        }
        double suffix = 1;
        // The test comes before the decrement, so the body sees n - 1 down to 0; a condition i >=
        // 0 would always hold for an unsigned index.
        for (std::size_t i = n; i-- > 0;) {
            (failed & (1u << i) ? sums.down : sums.up)[i] += prefix[i] * suffix;
            // Multiplied in only after the sum above, or element i's own factor would end up in
            // its own entry.
            suffix *= factor[i];
        }
    }
    return sums;
}

TEST_F(ExactAnalysis, ImportanceIsTheSumOverAllStatesOfTheOthers) {
    std::mt19937 engine(99);
    int compared = 0;
    for (MatrixKind kind : {MatrixKind::directed, MatrixKind::undirected, MatrixKind::odd_cells}) {
        for (int round = 0; round < 30; ++round) {
            const TMatrixNetwork net = random_network(engine, kind);
            const int start = static_cast<int>(engine() % 6);
            const int end = static_cast<int>(engine() % 6);
            const double t = 0.4;
            const TExactAnalysis analysis = analyse_exact(net, start, end, t);
            const TElements elements = analysed_elements(analysis);
            // With no elements there are no figures to compare. The enumeration follows the
            // analysis's own list, so sums.up[i] and analysis.elements[i] describe the same
            // element.
            if (elements.empty() || elements.size() > 13) continue;
            SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind) << " round " << round);
            const TUpDown sums = brute_force_up_down(net, start, end, elements, t);
            const double Q = 1 - analysis.R_at;
            for (std::size_t i = 0; i < elements.size(); ++i) {
                SCOPED_TRACE(::testing::Message() << "element " << i);
                const TElementImportance& e = analysis.elements[i];
                const double q = failure_probability(e.element, t);
                EXPECT_NEAR(e.birnbaum, sums.up[i] - sums.down[i], 1e-13);
                // The ratios divide by Q and are empty when the network cannot fail. The threshold
                // 1e-15 rather than 0 leaves room for a few rounding errors in 1 - R_at, as
                // doubles near 1 are about 1e-16 apart.
                ASSERT_EQ(e.criticality.has_value(), Q > 1e-15);
                if (!e.criticality) continue;
                // An absolute error in R is divided by Q in the ratio, so the tolerance grows as Q
                // shrinks: Q = 1e-3 allows 1e-9.
                EXPECT_NEAR(*e.criticality, (sums.up[i] - sums.down[i]) * q / Q, 1e-12 / Q);
                EXPECT_NEAR(*e.raw, (1 - sums.down[i]) / Q, 1e-12 / Q);
                // RRW divides by the failure probability left with the element up. Where that is
                // within rounding of 0 the quotient says nothing, so it is not compared.
                if (1 - sums.up[i] > 1e-12) {
                    ASSERT_TRUE(e.rrw);
                    EXPECT_NEAR(*e.rrw, Q / (1 - sums.up[i]), 1e-9 * *e.rrw);
                }
            }
            ++compared;
        }
    }
    EXPECT_GE(compared, 50);
}

TEST_F(ExactAnalysis, NothingToReachGivesZeroEverywhere) {
    struct {
        int start;
        int end;
    } cases[] = {{3, 3}, {0, 0}, {9, 2}};
    // Two separate pieces, 0-1-2 and 3-4-9, so nothing leads from 9 to 2. The other two cases
    // start where they end.
    network.conn_matrix = tied({{0, 1}, {1, 2}, {3, 4}, {4, 9}});
    for (auto c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " to " << c.end);
        EXPECT_EQ(exact_reliability(network, c.start, c.end, {0, 10}), (std::vector<double>{0, 0}));
        EXPECT_EQ(exact_mttf(network, c.start, c.end), 0.0);
        // With no time given the analysis works at its own mean, which is 0 here; hence at is 0 as
        // well.
        const TExactAnalysis analysis = analyse_exact(network, c.start, c.end);
        EXPECT_EQ(analysis.n_paths, 0);
        EXPECT_EQ(analysis.at, 0.0);
        EXPECT_EQ(analysis.R_at, 0.0);
        EXPECT_TRUE(analysis.elements.empty());
        EXPECT_TRUE(analysis.cut_sets.empty());
    }
}

// A network, the two ends and the mean time worked out for them by formula.
struct MeanCase {
    const char* name;
    TMatrixNetwork network;
    int start;
    int end;
    double mttf;
};

TMatrixNetwork with_rates(const TConnMatrix& matrix, std::array<double, kNodes> jfr, double frtie) {
    return {matrix, jfr, frtie};
}

// 1 / (a + x) + 1 / (a + y) - 1 / (a + x + y): two branches x and y in
// parallel behind a common part a, by inclusion and exclusion.
double parallel_mean(double a, double x, double y) { return 1 / (a + x) + 1 / (a + y) - 1 / (a + x + y); }

TEST_F(ExactAnalysis, MeanMatchesClosedForms) {
    const std::array<double, kNodes> jfr = default_jfr();
    std::array<double, kNodes> spread = jfr;
    // The branch over node 2 fails at a rate near 40 and the one over node 1 near 4e-5, so one
    // curve holds two time scales about a million times apart.
    spread[1] = 3e-9;
    spread[2] = 40;
    std::array<double, kNodes> ends_perfect = jfr;
    ends_perfect[0] = ends_perfect[3] = 0;

    // Node 0 to node 3 over 0-1-3 and 0-2-3.
    const TConnMatrix branches = tied({{0, 1}, {1, 3}, {0, 2}, {2, 3}});
    // The same, with 1 -> 3 an arc that never fails: only the cell above the
    // diagonal holds 1, so no tie is listed.
    TConnMatrix one_way = branches;
    // This leaves the branch over node 1 a single tie that can fail, which is why its case adds
    // 1e-4 and the other branch 2e-4.
    one_way[cell(3, 1)] = 0;
    // A branch works while its node and its ties all work, so the rates add. The last argument is
    // the ties' total rate, not their number: two ties at 2e-7 give 4e-7.
    auto branch = [](const std::array<double, kNodes>& r, int v, double ties) { return r[v] + ties; };

    // In a chain the first failure ends it, so the lifetime is exponential with the sum of the
    // rates and its mean is 1 over that sum. The branched cases use parallel_mean, with the end
    // nodes as the common part.
    const MeanCase cases[] = {
        {"chain", with_rates(tied({{0, 1}, {1, 2}, {2, 3}}), jfr, 2e-7), 0, 3,
         1 / (jfr[0] + jfr[1] + jfr[2] + jfr[3] + 3 * 2e-7)},
        {"chain of fast ties", with_rates(tied({{4, 7}, {7, 2}}), jfr, 0.25), 4, 2,
         1 / (jfr[4] + jfr[7] + jfr[2] + 2 * 0.25)},
        {"built-in network", default_matrix_network(), 0, 9,
         1 / (jfr[0] + jfr[1] + jfr[4] + jfr[9] + 3 * kDefaultFrtie)},
        {"two branches", with_rates(branches, jfr, 2e-7), 0, 3,
         parallel_mean(jfr[0] + jfr[3], branch(jfr, 1, 4e-7), branch(jfr, 2, 4e-7))},
        {"two branches, rates 1e-9 to 40", with_rates(branches, spread, 2e-5), 0, 3,
         parallel_mean(spread[0] + spread[3], branch(spread, 1, 4e-5), branch(spread, 2, 4e-5))},
        {"two branches, perfect ends", with_rates(branches, ends_perfect, 3e-4), 0, 3,
         parallel_mean(0, branch(ends_perfect, 1, 6e-4), branch(ends_perfect, 2, 6e-4))},
        {"two branches, one arc never fails", with_rates(one_way, jfr, 1e-4), 0, 3,
         parallel_mean(jfr[0] + jfr[3], branch(jfr, 1, 1e-4), branch(jfr, 2, 2e-4))},
    };
    for (const MeanCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(exact_mttf(c.network, c.start, c.end), c.mttf, 1e-10 * c.mttf);
        EXPECT_NEAR(analyse_exact(c.network, c.start, c.end).mttf, c.mttf, 1e-10 * c.mttf);
    }
}

TEST_F(ExactAnalysis, SevenParallelNodesMatchInclusionExclusion) {
    network.conn_matrix = seven_parallel();
    // What each path shares: both ends, node 8 and one tie. The seven middle nodes each bring
    // their own rate and two ties.
    const double chain = network.jfr[0] + network.jfr[8] + network.jfr[9] + network.frtie;
    double mean = 0;
    for (unsigned set = 1; set < (1u << 7); ++set) {
        double rate = chain;
        for (int i = 0; i < 7; ++i)
            if (set & (1u << i)) rate += network.jfr[i + 1] + 2 * network.frtie;
        // All branches of a set survive to t with probability exp(-rate * t), whose integral is 1
        // / rate. Sets of odd size are added and sets of even size subtracted, 127 sets in all.
        mean += (std::popcount(set) % 2 == 1 ? 1 : -1) / rate;
    }
    EXPECT_NEAR(exact_mttf(network, 0, 9), mean, 1e-10 * mean);
}

// A path on which nothing can fail keeps R at 1, and a perfect element that
// completes such a path makes its own mean infinite.
TEST_F(ExactAnalysis, MeanIsInfiniteWhenAPathCannotFail) {
    // Two branches, over node 1 and over node 3. At first only node 3 has a rate, so the way over
    // node 1 lasts for ever.
    network.conn_matrix = tied({{0, 1}, {1, 2}, {0, 3}, {3, 2}});
    network.jfr.fill(0);
    network.frtie = 0;
    network.jfr[3] = 1e-3;
    EXPECT_EQ(exact_mttf(network, 0, 2), kInf);
    EXPECT_EQ(exact_reliability(network, 0, 2, {1e6}), (std::vector<double>{1}));
    const TExactAnalysis whole = analyse_exact(network, 0, 2);
    EXPECT_EQ(whole.mttf, kInf);
    // An infinite mean is no time to evaluate at, so the analysis falls back to 0.
    EXPECT_EQ(whole.at, 0.0);
    EXPECT_EQ(whole.R_at, 1.0);

    // Now both branches can fail: 1/0.002 + 1/0.001 - 1/0.003 = 500 + 1000 - 333.3 = 1166.7.
    network.jfr[1] = 2e-3;
    const TExactAnalysis analysis = analyse_exact(network, 0, 2);
    EXPECT_NEAR(analysis.mttf, parallel_mean(0, 2e-3, 1e-3), 1e-10 * analysis.mttf);
    for (const TElementImportance& e : analysis.elements) {
        SCOPED_TRACE(::testing::Message() << "element " << int(e.element.kind) << " " << e.element.j << "-"
                                        << e.element.k);
        // Making node 1 or node 3 perfect leaves a branch that cannot fail. The other elements
        // have rate 0 already, so making them perfect changes nothing.
        const bool completes = e.element.kind == kNodeElement && (e.element.j == 1 || e.element.j == 3);
        if (completes)
            EXPECT_EQ(e.mttf_if_perfect, kInf);
        else
            EXPECT_NEAR(e.mttf_if_perfect, analysis.mttf, 1e-10 * analysis.mttf);
    }
}

TEST_F(ExactAnalysis, RefusesBadNodesRatesAndTimes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Refusals are compared by their whole text, including the offending value, so rewording a
    // message means changing it here too.
    EXPECT_EQ(error_message([&] { exact_mttf(network, 10, 9); }), "Начальная вершина должна быть от 0 до 9 (задано 10)");
    EXPECT_EQ(error_message([&] { analyse_exact(network, 0, -1); }), "Конечная вершина должна быть от 0 до 9 (задано -1)");
    TMatrixNetwork negative = network;
    negative.jfr[4] = -1e-5;
    EXPECT_EQ(error_message([&] { exact_reliability(negative, 0, 9, {1}); }),
              "Интенсивность отказов вершины 4 должна быть неотрицательным конечным числом");
    EXPECT_EQ(error_message([&] { exact_reliability(network, 0, 9, {1, -2}); }),
              "Время должно быть неотрицательным конечным числом (задано -2)");
    EXPECT_EQ(error_message([&] { analyse_exact(network, 0, 9, nan); }),
              "Время должно быть неотрицательным конечным числом (задано NAN)");
    EXPECT_EQ(error_message([&] { analyse_exact(network, 0, 9, kInf); }),
              "Время должно быть неотрицательным конечным числом (задано INF)");

    // Finite rates whose sum overflows leave no time scale: refused as the
    // trials refuse them, rather than halving a panel width of 0 for ever.
    const std::string overflow = "Суммарная интенсивность отказов элементов не является конечным числом";
    TMatrixNetwork largest_ties = network;
    largest_ties.frtie = std::numeric_limits<double>::max();
    TMatrixNetwork large_ties = network;
    // The path 0-1-4-9 has three ties, and 3 * 6e307 = 1.8e308 is just past the largest double,
    // about 1.797e308, though any two of them still add up to a finite rate.
    large_ties.frtie = 6e307;
    TMatrixNetwork large_nodes = network;
    large_nodes.frtie = 0;
    // Here the nodes overflow by themselves: 1e308 + 1e308 on nodes 0 and 1, with the ties at 0.
    large_nodes.jfr = {1e308, 1e308, 0, 0, 0, 0, 0, 0, 0, 0};
    for (const TMatrixNetwork& n : {largest_ties, large_ties, large_nodes}) {
        EXPECT_EQ(error_message([&] { analyse_exact(n, 0, 9); }), overflow);
        EXPECT_EQ(error_message([&] { exact_mttf(n, 0, 9); }), overflow);
        // Refused even for t = 0, where no rate would matter to the answer.
        EXPECT_EQ(error_message([&] { exact_reliability(n, 0, 9, {0, 1}); }), overflow);
    }
}

// A mesh of 13 ties with 15 paths from 0 to 9.
TConnMatrix mesh() {
    return tied({{0, 1}, {0, 2}, {1, 3}, {2, 3}, {1, 4}, {2, 5}, {3, 6}, {4, 6}, {5, 6}, {4, 7}, {6, 8}, {7, 9},
                 {8, 9}});
}

// Ties that matter: faster than the nodes.
TMatrixNetwork fully_tied_fast_ties() { return {fully_tied(), default_jfr(), 4e-5}; }

// A directed network: arcs up from 0 to 9 that never fail, and a few lower
// cells that list ties, one of them cutting an arc up as well.
TMatrixNetwork directed_mixture() {
    TMatrixNetwork n = default_matrix_network();
    n.conn_matrix = {};
    // The last four pairs are cells below the diagonal, mirroring 2-5, 3-9, 2-4 and 0-3 above it,
    // so those arcs go down with their ties. The arcs 0-2, 3-5, 5-9 and 4-9 have no mirror and are
    // lost only with a node.
    const std::pair<int, int> arcs[] = {{0, 2}, {0, 3}, {2, 5}, {3, 5}, {5, 9}, {3, 9}, {2, 4}, {4, 9},
                                        {5, 2}, {9, 3}, {4, 2}, {3, 0}};
    for (auto [a, b] : arcs) n.conn_matrix[cell(a, b)] = 1;
    n.frtie = 6e-5;
    return n;
}

struct NamedNetwork {
    const char* name;
    TMatrixNetwork network;
};

std::vector<NamedNetwork> importance_networks() {
    TMatrixNetwork meshed = default_matrix_network();
    meshed.conn_matrix = mesh();
    meshed.frtie = 3e-5;
    return {{"mesh", meshed}, {"fully tied", fully_tied_fast_ties()}, {"directed", directed_mixture()}};
}

// Probabilities lie in [0, 1] and RAW and RRW at 1 or above, at every
// magnitude of the rates; the recursion's rounding must not take them past
// their bounds (with ties at 1e300 and a direct tie 0-9, that tie once had a
// criticality just above 1).
TEST_F(ExactAnalysis, ProbabilityLikeFiguresStayInTheirRanges) {
    TConnMatrix six_and_end{};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) six_and_end[cell(r, c)] = r == c ? 0 : 1;
    // Node 9 is tied to nodes 0 and 5 only, so the direct tie 0-9 stands beside the many ways
    // through the other five nodes.
    for (const int v : {0, 5}) six_and_end[cell(v, 9)] = six_and_end[cell(9, v)] = 1;
    // The fully tied network at the analysis' own time only: its means take long.
    std::vector<NamedNetwork> cases = {
        {"six fully tied and the end, ties at 1e300", {six_and_end, default_jfr(), 1e300}},
        {"fully tied, all at 1e-300", {fully_tied(), {}, 1e-300}},
        {"mesh, mixed magnitudes", {mesh(), {1e-17, 1e-14, 1, 5e-324, 0, 1e-17, 0.3, 5e-324, 1e-17, 1e-20}, 1e-3}},
        {"mesh, huge nodes", {mesh(), {}, 1e-5}},
    };
    // Counts entries from the front of the list, so a further case that takes long has to go among
    // the first ones, with this number raised.
    const std::size_t fully_tied_cases = 2;
    // The empty rate lists above are filled here by position; moving an entry in the list means
    // changing these indices.
    cases[1].network.jfr.fill(1e-300);
    cases[3].network.jfr.fill(1e250);
    std::mt19937 engine(77);
    for (int i = 0; i < 20; ++i) {
        TMatrixNetwork random = random_network(engine, MatrixKind::undirected);
        const double scale = std::pow(10.0, std::uniform_real_distribution<double>(-300, 300)(engine));
        for (double& rate : random.jfr) rate *= scale;
        random.frtie *= scale;
        cases.push_back({"random", random});
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const NamedNetwork& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::vector<double> factors =
            i < fully_tied_cases ? std::vector<double>{1.0} : std::vector<double>{1.0, 0.01, 30.0};
        // Carries the mean from the first factor to the others, so 1.0 must come first. If that
        // mean is 0 or infinite, no multiple of it is a usable time, and the later rounds work at
        // the analysis's own time again.
        double mttf = 0;
        for (const double factor : factors) {
            // At the mean first, which the analysis finds itself.
            const std::optional<double> at =
                factor != 1.0 && std::isfinite(mttf) && mttf > 0 ? std::optional<double>(factor * mttf) : std::nullopt;
            const TExactAnalysis analysis = analyse_exact(c.network, 0, 9, at);
            if (!at) mttf = analysis.mttf;
            // Both comparisons are false for NaN, so a NaN fails here as well.
            EXPECT_TRUE(analysis.R_at >= 0 && analysis.R_at <= 1) << analysis.R_at;
            for (const TElementImportance& e : analysis.elements) {
                SCOPED_TRACE(element_name(e.element));
                EXPECT_TRUE(e.birnbaum >= 0 && e.birnbaum <= 1) << e.birnbaum;
                EXPECT_TRUE(!e.criticality || (*e.criticality >= 0 && *e.criticality <= 1)) << *e.criticality;
                // An empty ratio counts as 1 and passes; only a value that is present is held to
                // the bound.
                EXPECT_GE(e.raw.value_or(1.0), 1.0);
                EXPECT_GE(e.rrw.value_or(1.0), 1.0);
            }
            for (const TCutSet& cut : analysis.cut_sets) EXPECT_TRUE(cut.probability >= 0 && cut.probability <= 1);
            for (const double R : exact_reliability(c.network, 0, 9, {0, analysis.at, 2 * analysis.at}))
                EXPECT_TRUE(R >= 0 && R <= 1) << R;
        }
    }
}

// dR/dlambda = dR/dp * dp/dlambda = -t p I_B; all ties share frtie, so
// its derivative is the sum over the ties. Perfect and failed elements
// (rates 0 and 1e300) give R(t | up) and R(t | down), and from them RAW,
// RRW and the means if perfect.
TEST_F(ExactAnalysis, ImportanceMatchesDerivativesAndChangedRates) {
    for (const NamedNetwork& named : importance_networks()) {
        SCOPED_TRACE(named.name);
        const TMatrixNetwork& net = named.network;
        const TExactAnalysis analysis = analyse_exact(net, 0, 9);
        const double t = analysis.at;
        EXPECT_EQ(t, analysis.mttf);
        const double R = analysis.R_at;
        // Takes the network by value and evaluates it at the unperturbed mean, so changing a rate
        // does not also move the time.
        auto R_with = [&](TMatrixNetwork changed) { return exact_reliability(changed, 0, 9, {t})[0]; };

        double tie_sum = 0;
        for (const TElementImportance& e : analysis.elements) {
            const double p = std::exp(-e.element.rate * t);
            // A tie has no rate of its own to change, so its share of the derivative is only added
            // up here and compared after the loop.
            if (e.element.kind == kTieElement) {
                tie_sum += -t * p * e.birnbaum;
                continue;
            }
            const int v = e.element.j;
            SCOPED_TRACE(::testing::Message() << "node " << v);
            // A step of 0.1% on both sides makes the error of the difference quotient go with the
            // square of the step, about 1e-6 relative. The node's rate must not be 0, or the step
            // is 0 and the quotient has no value.
            const double delta = 1e-3 * net.jfr[v];
            TMatrixNetwork faster = net, slower = net, perfect = net, failed = net;
            faster.jfr[v] += delta;
            slower.jfr[v] -= delta;
            perfect.jfr[v] = 0;
            // Large enough that exp(-rate * t) is 0 at this t, which makes the node as good as
            // failed, yet finite, as an infinite rate would be refused.
            failed.jfr[v] = 1e300;
            const double derivative = (R_with(faster) - R_with(slower)) / (2 * delta);
            EXPECT_NEAR(-t * p * e.birnbaum, derivative, 1e-6 * std::abs(derivative) + 1e-12);

            const double R_up = R_with(perfect);
            const double R_down = R_with(failed);
            EXPECT_NEAR(e.birnbaum, R_up - R_down, 1e-12);
            ASSERT_TRUE(e.criticality && e.raw && e.rrw);
            EXPECT_NEAR(*e.criticality, e.birnbaum * (1 - p) / (1 - R), 1e-12);
            EXPECT_NEAR(*e.raw, (1 - R_down) / (1 - R), 1e-11 * *e.raw);
            EXPECT_NEAR(*e.rrw, (1 - R) / (1 - R_up), 1e-11 * *e.rrw);
            const double mttf_up = exact_mttf(perfect, 0, 9);
            EXPECT_NEAR(e.mttf_if_perfect, mttf_up, 1e-9 * mttf_up);
        }
        // Changing frtie moves all ties together, so this one difference has to match the sum
        // gathered above.
        const double delta = 1e-3 * net.frtie;
        TMatrixNetwork faster = net, slower = net;
        faster.frtie += delta;
        slower.frtie -= delta;
        const double derivative = (R_with(faster) - R_with(slower)) / (2 * delta);
        EXPECT_NEAR(tie_sum, derivative, 1e-6 * std::abs(derivative) + 1e-12);
    }
}

// The tie 2-1 cuts the arc 1 -> 2 of the chain 0 -> 1 -> 2 -> 3, whose
// other arcs never fail; without the tie's lower cell the arc never fails
// either, which is that tie made perfect.
TEST_F(ExactAnalysis, TieMadePerfectIsTheChainWithoutIt) {
    network.conn_matrix = {};
    network.conn_matrix[cell(0, 1)] = network.conn_matrix[cell(1, 2)] = network.conn_matrix[cell(2, 3)] = 1;
    network.conn_matrix[cell(2, 1)] = 1;
    network.frtie = 1e-4;
    const TExactAnalysis analysis = analyse_exact(network, 0, 3, 2500);
    // The four nodes and the one tie whose lower cell is set; the arcs 0 -> 1 and 2 -> 3 list no
    // element.
    ASSERT_EQ(analysis.elements.size(), 5u);
    // Ties follow the nodes in the list, so the only tie is the last element.
    const TElementImportance& tie = analysis.elements.back();
    EXPECT_EQ(key(tie.element), key(TFailElement{kTieElement, 2, 1, 1e-4}));
    TMatrixNetwork without = network;
    without.conn_matrix[cell(2, 1)] = 0;
    const double nodes = network.jfr[0] + network.jfr[1] + network.jfr[2] + network.jfr[3];
    EXPECT_NEAR(analysis.mttf, 1 / (nodes + 1e-4), 1e-10 * analysis.mttf);
    EXPECT_NEAR(tie.mttf_if_perfect, exact_mttf(without, 0, 3), 1e-10 * tie.mttf_if_perfect);
    EXPECT_NEAR(tie.mttf_if_perfect, 1 / nodes, 1e-10 * tie.mttf_if_perfect);
    // In a chain every element is critical: I_B = R / p.
    EXPECT_NEAR(tie.birnbaum, analysis.R_at / std::exp(-1e-4 * 2500), 1e-14);
    EXPECT_NEAR(*tie.rrw, (1 - analysis.R_at) / (1 - exact_reliability(without, 0, 3, {2500})[0]), 1e-12);
}

// Where the network cannot fail at t (at 0), or cannot with the element up,
// the ratios have no value.
TEST_F(ExactAnalysis, RatiosWithAZeroDenominatorAreEmpty) {
    // A time of 0 given outright, which is not the same as giving none. In a chain at time 0 the
    // path is certain with an element up and gone with it down, so each I_B is 1 - 0 = 1, while Q
    // = 0 leaves the ratios empty.
    const TExactAnalysis at_zero = analyse_exact(network, 0, 9, 0.0);
    EXPECT_EQ(at_zero.R_at, 1.0);
    for (const TElementImportance& e : at_zero.elements) {
        EXPECT_EQ(e.birnbaum, 1.0);
        EXPECT_FALSE(e.criticality || e.raw || e.rrw);
    }
    // Only node 9 can fail: with it up nothing can.
    network.jfr.fill(0);
    network.frtie = 0;
    network.jfr[9] = 1e-4;
    const TExactAnalysis one = analyse_exact(network, 0, 9);
    EXPECT_NEAR(one.mttf, 1e4, 1e-6);
    for (const TElementImportance& e : one.elements) {
        const bool node9 = e.element.kind == kNodeElement && e.element.j == 9;
        SCOPED_TRACE(::testing::Message() << "element " << e.element.j << "-" << e.element.k);
        ASSERT_TRUE(e.criticality && e.raw);
        // With node 9 up R is 1, so RRW would divide by 0. With any other element up nothing
        // changes, and RRW is Q / Q = 1.
        EXPECT_EQ(e.rrw.has_value(), !node9);
        EXPECT_EQ(e.mttf_if_perfect, node9 ? kInf : one.mttf);
        // In a chain any failed element leaves no path, so R(t | down) is 0 and RAW is 1 / Q for
        // each of them. Criticality is I_B * q / Q: q / q = 1 for node 9, and 0 for the others,
        // whose q is 0.
        EXPECT_NEAR(*e.raw, 1 / (1 - one.R_at), 1e-12);
        EXPECT_NEAR(*e.criticality, node9 ? 1.0 : 0.0, 1e-12);
    }
}

// The minimal cut sets of up to three elements by brute force over the
// subsets, each checked with the full path search.
std::vector<TCutSet> brute_force_cut_sets(const TMatrixNetwork& network, int start, int end, const TElements& elements,
                                          double t) {
    std::vector<TCutSet> cuts;
    const unsigned n = static_cast<unsigned>(elements.size());
    auto cuts_off = [&](unsigned set) { return !joined_without(network, start, end, elements, set); };
    for (int size = 1; size <= kMaxCutSetSize; ++size) {
        std::vector<TCutSet> of_size;
        for (unsigned set = 1; set < (1u << n); ++set) {
            // The cheap count of bits comes first, so the path search runs only for sets of the
            // wanted size.
            if (std::popcount(set) != size || !cuts_off(set)) continue;
            bool minimal = true;
            // Steps through the nonempty proper subsets by clearing and refilling bits: 1011 gives
            // 1010, 1001, 1000, 0011, 0010, 0001. If one of them already cuts, the set is not
            // minimal. A single element has no such subset and stands at once.
            for (unsigned part = (set - 1) & set; part != 0; part = (part - 1) & set) minimal = minimal && !cuts_off(part);
            if (!minimal) continue;
            TCutSet cut;
            cut.probability = 1;
            for (unsigned i = 0; i < n; ++i) {
                if (set & (1u << i)) {
                    // Bits are read from the lowest up, so the indices in a set ascend, as the
                    // comparison of index lists needs.
                    cut.elements.push_back(static_cast<int>(i));
                    cut.probability *= failure_probability(elements[i], t);
                }
            }
            of_size.push_back(cut);
        }
        // Within one size, likelier sets come first and equal ones go by their indices. Sizes are
        // appended in turn, so a likely pair still stands after an unlikely single element.
        std::sort(of_size.begin(), of_size.end(), [](const TCutSet& a, const TCutSet& b) {
            if (a.probability != b.probability) return a.probability > b.probability;
            return a.elements < b.elements;
        });
        cuts.insert(cuts.end(), of_size.begin(), of_size.end());
    }
    return cuts;
}

TEST_F(ExactAnalysis, CutSetsMatchBruteForce) {
    std::mt19937 engine(77);
    int compared = 0;
    for (MatrixKind kind : {MatrixKind::directed, MatrixKind::undirected, MatrixKind::odd_cells}) {
        for (int round = 0; round < 25; ++round) {
            const TMatrixNetwork net = random_network(engine, kind);
            const int start = static_cast<int>(engine() % 6);
            const int end = static_cast<int>(engine() % 6);
            const TExactAnalysis analysis = analyse_exact(net, start, end, 0.9);
            // The analysis's own element order, so that indices compare.
            const TElements elements = analysed_elements(analysis);
            if (elements.size() > 14) continue;
            SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind) << " round " << round);
            const std::vector<TCutSet> expected = brute_force_cut_sets(net, start, end, elements, 0.9);
            // Stops the test on a difference in length, because the loop below indexes both lists.
            ASSERT_EQ(analysis.cut_sets.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(analysis.cut_sets[i].elements, expected[i].elements) << "cut set " << i;
                EXPECT_NEAR(analysis.cut_sets[i].probability, expected[i].probability, 1e-15);
            }
            ++compared;
        }
    }
    EXPECT_GE(compared, 50);
}

TEST_F(ExactAnalysis, CutSetsOfTheBuiltInAndTheFullyTiedNetwork) {
    // A single path: every element alone, by rate, equal rates in element order.
    const TExactAnalysis single = analyse_exact(network, 0, 9, 1000);
    // Pairs are (j, k), with k = 0 for a node, so {1, 0} appears twice: the third entry is node 1
    // and the fifth the tie 1-0. The kind check below tells them apart.
    const std::vector<std::pair<int, int>> order = {{4, 0}, {0, 0}, {1, 0}, {9, 0}, {1, 0}, {4, 1}, {9, 4}};
    ASSERT_EQ(single.cut_sets.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const TCutSet& cut = single.cut_sets[i];
        ASSERT_EQ(cut.elements.size(), 1u);
        const TFailElement& e = single.elements[cut.elements[0]].element;
        EXPECT_EQ(std::pair(e.j, e.k), order[i]) << "cut set " << i;
        EXPECT_EQ(e.kind, i < 4 ? kNodeElement : kTieElement);
        EXPECT_DOUBLE_EQ(cut.probability, failure_probability(e, 1000));
    }
    // Every pair tied: only the two ends cut alone, and no two or three
    // other elements cut all nine ways.
    const TExactAnalysis tied_all = analyse_exact(fully_tied_fast_ties(), 0, 9);
    // Ten nodes and 10 * 9 / 2 = 45 ties are far too many elements for the enumeration over
    // states, so this network is checked by counts and by reasoning.
    EXPECT_EQ(tied_all.n_paths, kMaxPaths);
    EXPECT_EQ(tied_all.elements.size(), static_cast<std::size_t>(kMaxElements));
    ASSERT_EQ(tied_all.cut_sets.size(), 2u);
    EXPECT_EQ(tied_all.elements[tied_all.cut_sets[0].elements[0]].element.j, 0);
    EXPECT_EQ(tied_all.elements[tied_all.cut_sets[1].elements[0]].element.j, 9);
}

// The trials' intervals are the draws over the total rate, so their mean
// time is the exact mean times the draws' mean.
TEST_F(ExactAnalysis, TrialsMeanIsWithinFourStandardErrorsOfTheExactMean) {
    TMatrixNetwork meshed = default_matrix_network();
    meshed.conn_matrix = mesh();
    meshed.frtie = 3e-5;
    TMatrixNetwork parallel = default_matrix_network();
    parallel.conn_matrix = seven_parallel();
    const NamedNetwork networks[] = {{"built-in", default_matrix_network()},
                                     {"seven in parallel", parallel},
                                     {"mesh", meshed},
                                     {"fully tied", {fully_tied(), default_jfr(), kDefaultFrtie}},
                                     {"fully tied, fast ties", fully_tied_fast_ties()},
                                     {"directed", directed_mixture()}};
    for (const NamedNetwork& named : networks) {
        SCOPED_TRACE(named.name);
        // The paths of this network must be in the model before the trials run; otherwise they
        // would work with those left from the previous one.
        find_pathes(model.pathes, 0, 9, named.network.conn_matrix);
        run_trials(model, named.network, 0, 9, 20000, 26, random);
        const double expected = exact_mttf(named.network, 0, 9) * kDrawMean;
        ASSERT_TRUE(model.Tc_se);
        EXPECT_NEAR(model.Tc, expected, 4 * *model.Tc_se);
        // A large standard error would let almost any mean pass the check above, so it is itself
        // held under 2% of the expected mean.
        EXPECT_LT(*model.Tc_se, 0.02 * expected);
    }
}

TEST_F(ExactAnalysis, SurvivalBandCoversTheExactCurve) {
    TMatrixNetwork meshed = default_matrix_network();
    meshed.conn_matrix = mesh();
    meshed.frtie = 3e-5;
    for (const NamedNetwork& named :
         {NamedNetwork{"mesh", meshed}, NamedNetwork{"fully tied, fast ties", fully_tied_fast_ties()}}) {
        SCOPED_TRACE(named.name);
        find_pathes(model.pathes, 0, 9, named.network.conn_matrix);
        run_trials(model, named.network, 0, 9, 5000, 26, random);
        std::vector<double> times;
        // The draw formula gives a value just below 0 at r = 32767, and exact_reliability refuses
        // negative times, so such a point is moved to 0.
        for (const TSurvivalPoint& point : model.survival) times.push_back(std::max(0.0, point.t));
        const std::vector<double> R = exact_reliability(named.network, 0, 9, times);
        // An empty or very short curve would pass the loop below with little or nothing compared.
        ASSERT_GT(model.survival.size(), 100u);
        for (std::size_t i = 0; i < R.size(); ++i) {
            EXPECT_LE(model.survival[i].low, R[i]) << "t " << model.survival[i].t;
            EXPECT_GE(model.survival[i].high, R[i]) << "t " << model.survival[i].t;
        }
    }
}

}  // namespace
}  // namespace netrel::testing
