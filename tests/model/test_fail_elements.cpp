/*
 * Checks how the elements that can fail are listed from the paths between two nodes, and how one
 * is drawn in proportion to its rate. The listing tests write a tie matrix, search it for paths
 * and build the list from those paths. The choice tests turn a list into a working set, pick from
 * it and shrink it, comparing picks with a plain running sum over the same list. The last two
 * tests draw real failures, where the working set and the neighbour sets must change together.
 */
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fail_elements.h"
#include "fixtures.h"
#include "model_error.h"
#include "pathes.h"

namespace netrel::testing {
namespace {

class FailElements : public NetworkTest {
protected:
    struct Counts {
        int n_elements = 0;
        int n_ties = 0;
    };
    // The order matters: the path search reads the matrix just stored, and the element list is
    // built from the paths just found. The n_elements returned counts nodes and ties together.
    Counts list_for(const TConnMatrix& matrix, int start, int end) {
        network.conn_matrix = matrix;
        find_pathes(model.pathes, start, end, network.conn_matrix);
        elements = fail_elements(network, start, end, model.pathes);
        return {static_cast<int>(elements.size()), tie_count(elements)};
    }
    TElementList elements;
};

// The list index of the element choose_working picks; -1 when none works.
int choose_element(double u, const TWorkingElements& working) {
    // The position counts within the nodes or within the ties of the working set, as c.tie says,
    // so it has to be mapped back to a list index before tests can compare it.
    const TChoice c = choose_working(u, working);
    if (c.position < 0) return -1;
    return c.tie ? working.ties[c.position] : working.nodes[c.position];
}

// Takes a working element out of the set by its list index; an element that
// does not work is left as it is.
void remove_element(TWorkingElements& working, int index) {
    // The rate test passes over node slots that cannot fail. Each loop returns straight after a
    // removal, so it never walks on over a set that has just changed.
    for (int p = 0; p < working.n_slots; ++p)
        if (working.nodes[p] == index && working.node_rates[p] > 0) return remove_working(working, {false, p});
    for (int p = 0; p < working.n_ties; ++p)
        if (working.ties[p] == index) return remove_working(working, {true, p});
}

void expect_element(const TFailElement& e, std::uint8_t kind, int j, int k, double rate, int index) {
    SCOPED_TRACE("element " + std::to_string(index));
    EXPECT_EQ(e.kind, kind);
    EXPECT_EQ(e.j, j);
    EXPECT_EQ(e.k, k);
    EXPECT_EQ(e.rate, rate);
}

// The path is 0-1-4-9, so four nodes take indices 0 to 3 and the ties 1-0, 4-1 and 9-4 take 4 to
// 6, each tie with its larger node in j.
TEST_F(FailElements, DefaultNetworkListsNodesInPathOrderThenTies) {
    const Counts counts = list_for(default_conn_matrix(), 0, 9);
    ASSERT_EQ(counts.n_elements, 7);
    EXPECT_EQ(counts.n_ties, 3);
    const int nodes[] = {0, 1, 4, 9};
    for (int i = 0; i < 4; ++i) expect_element(elements[i], kNodeElement, nodes[i], 0, network.jfr[nodes[i]], i);
    expect_element(elements[4], kTieElement, 1, 0, network.frtie, 4);
    expect_element(elements[5], kTieElement, 4, 1, network.frtie, 5);
    expect_element(elements[6], kTieElement, 9, 4, network.frtie, 6);
}

TEST_F(FailElements, TieIsReadBelowTheDiagonalOnly) {
    TConnMatrix m{};
    m[cell(0, 1)] = 1;  // a path 0 -> 1, but the cell [1][0] holds no tie
    const Counts counts = list_for(m, 0, 1);
    // The two elements are the end nodes, listed because the path exists even though no tie is
    // read.
    EXPECT_EQ(counts.n_elements, 2);
    EXPECT_EQ(counts.n_ties, 0);
}

TEST_F(FailElements, FullyTiedNetworkListsAllFiftyFiveElements) {
    const Counts counts = list_for(fully_tied(), 0, 9);
    EXPECT_EQ(counts.n_elements, kMaxElements);
    // Ten nodes give 10 * 9 / 2 = 45 pairs, which with the nodes themselves makes 55.
    EXPECT_EQ(counts.n_ties, 45);
    // Nodes by first appearance: 0 1 2 ... 8 9 along the first path.
    for (int i = 0; i < kNodes; ++i) EXPECT_EQ(elements[i].j, i);
    expect_element(elements[kMaxElements - 1], kTieElement, 9, 8, network.frtie, kMaxElements - 1);
}

// The choice as the running sum over the list in order defines it.
int choose_by_running_sum(double u, const TFailElement* list, int n) {
    // Both sums add the rates in the same order, so the last partial sum equals the total. A u of
    // 1 is therefore exceeded by no partial sum and falls back to the last element with a positive
    // rate; with no such element the result is -1.
    double total = 0;
    for (int i = 0; i < n; ++i) total += list[i].rate;
    double sum = 0;
    int last_working = -1;
    for (int i = 0; i < n; ++i) {
        if (list[i].rate > 0) {
            sum += list[i].rate;
            if (sum > u * total) return i;
            last_working = i;
        }
    }
    return last_working;
}

// Rates 1, 2, (cannot fail), then two ties of 1.5: the running sum ends at
// 1, 3, 4.5 and 6.
TEST(ChooseElement, PicksByRunningSumAndNeverAnElementThatCannotFail) {
    const TFailElement list[] = {{kNodeElement, 0, 0, 1.0}, {kNodeElement, 1, 0, 2.0}, {kNodeElement, 2, 0, 0.0},
                                 {kTieElement, 1, 0, 1.5},  {kTieElement, 2, 1, 1.5}};
    TWorkingElements working = working_elements(list, 5);
    EXPECT_EQ(working.total_rate(), 6.0);
    // For example, u = 0.75 gives the target 4.5; the sum at index 3 is exactly 4.5, which does
    // not exceed it, so index 4 is chosen.
    struct {
        double u;
        int expected;
    } cases[] = {
        {0.0, 0},
        {1.0 / 6.0 - 1e-12, 0},
        {1.0 / 6.0, 1},    // the sum must exceed the target
        {0.5 - 1e-12, 1},  // just below the element that cannot fail
        {0.5, 3},          // skips it
        {0.75 - 1e-12, 3},
        {0.75, 4},
        {1 - 1e-9, 4},
    };
    for (auto c : cases) {
        EXPECT_EQ(choose_element(c.u, working), c.expected) << "u " << c.u;
        // Checking the running sum on hand-worked cases too lets the random test below rely on it
        // as the reference.
        EXPECT_EQ(choose_element(c.u, working), choose_by_running_sum(c.u, list, 5)) << "u " << c.u;
    }

    // Without node 1 and the first tie the running sum ends at 1 and 2.5.
    EXPECT_EQ(last_working_node(working), 1);
    remove_element(working, 1);
    remove_element(working, 3);
    EXPECT_EQ(working.total_rate(), 2.5);
    EXPECT_EQ(last_working_node(working), 0);
    // The step between the two lies at u = 1 / 2.5 = 0.4: a target of 0.975 stays within element
    // 0, while 1.025 passes it.
    EXPECT_EQ(choose_element(0.39, working), 0);
    EXPECT_EQ(choose_element(0.41, working), 4);
    remove_element(working, 0);
    remove_element(working, 4);
    EXPECT_EQ(working.total_rate(), 0.0);
    EXPECT_EQ(last_working_node(working), -1);
    EXPECT_EQ(choose_element(0.5, working), -1);
    EXPECT_EQ(choose_element(0.5, working_elements(list, 0)), -1);
}

// Random lists of mixed magnitudes, some elements already failed: the
// choice and the total agree with the plain running sum over the list.
TEST(ChooseElement, AgreesWithTheRunningSumOnRandomLists) {
    std::mt19937_64 rng(20261222);
    std::uniform_real_distribution<double> exponent(-20, 2);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int round = 0; round < 2000; ++round) {
        TFailElement list[kMaxElements];
        const int n_nodes = 1 + static_cast<int>(rng() % kNodes);
        const int n_ties = static_cast<int>(rng() % 46);
        // All ties share one rate because a list with differing tie rates is refused; about a
        // quarter of the rounds have ties that cannot fail.
        const double tie_rate = rng() % 4 == 0 ? 0.0 : std::pow(10.0, exponent(rng));
        for (int i = 0; i < n_nodes; ++i)
            list[i] = {kNodeElement, i, 0, rng() % 5 == 0 ? 0.0 : std::pow(10.0, exponent(rng))};
        for (int i = n_nodes; i < n_nodes + n_ties; ++i) list[i] = {kTieElement, 1, 0, tie_rate};
        const int n = n_nodes + n_ties;
        TWorkingElements working = working_elements(list, n);
        // Any number failed, up to all of them; an element drawn twice fails once.
        const int failures = static_cast<int>(rng() % (n + 1));
        for (int failed = 0; failed < failures; ++failed) {
            const int index = static_cast<int>(rng() % n);
            remove_element(working, index);
            // A zero rate is how the plain sum knows of a failure, so the list must follow the
            // working set at each step.
            list[index].rate = 0;
        }
        double total = 0;
        for (int i = 0; i < n; ++i) total += list[i].rate;
        // The tolerance is relative, so when everything has failed it is zero and the total must
        // be exactly 0, with no rounding left over.
        ASSERT_NEAR(working.total_rate(), total, 1e-14 * total) << round;
        ASSERT_GE(working.total_rate(), 0.0);
        ASSERT_EQ(working.total_rate() > 0, total > 0) << round;
        const double u = unit(rng);
        ASSERT_EQ(choose_element(u, working), choose_by_running_sum(u, list, n)) << round << " u " << u;
    }
}

TEST(ChooseElement, TiesOfDifferentRatesAreRefused) {
    const TFailElement list[] = {{kTieElement, 1, 0, 1.0}, {kTieElement, 2, 0, 2.0}};
    EXPECT_THROW(working_elements(list, 2), ModelError);
}

TEST(UniformFromDraws, StaysInsideTheOpenUnitInterval) {
    // The expected values follow (32768 * first + second + 0.5) / 2^30: the half keeps the result
    // off 0 and 1, and a first draw of 16384 alone gives just over 0.5.
    EXPECT_DOUBLE_EQ(uniform_from_draws(0, 0), 0.5 / 1073741824.0);
    EXPECT_DOUBLE_EQ(uniform_from_draws(32767, 32767), (1073741823.5) / 1073741824.0);
    EXPECT_LT(uniform_from_draws(32767, 32767), 1.0);
    EXPECT_DOUBLE_EQ(uniform_from_draws(16384, 0), 0.5 + 0.5 / 1073741824.0);
}

TEST_F(FailElements, DrawFollowsTheRatesAndCutsTheChosenElement) {
    const TFailElement list[] = {{kNodeElement, 2, 0, 1.0}, {kNodeElement, 5, 0, 2.0}, {kNodeElement, 3, 0, 0.0},
                                 {kTieElement, 6, 4, 3.0},  {kNodeElement, 9, 0, 4.0}, {kTieElement, 8, 1, 3.0}};
    const int n = 6;
    const double total = 13.0;
    const int draws = 100000;
    std::vector<int> counts(n, 0);
    for (int d = 0; d < draws; ++d) {
        // Both sets are rebuilt for each draw, so every count is of a first failure from the full
        // list.
        TWorkingElements working = working_elements(list, n);
        TNeighbourSets neighbours = neighbour_sets(fully_tied());
        const int index = draw_failure(random, neighbours, working, list);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, n);
        ++counts[index];
        // Exact equality holds because these rates are small whole numbers, which doubles add and
        // subtract without rounding.
        ASSERT_EQ(working.total_rate(), total - list[index].rate);
        TConnMatrix cut = fully_tied();
        cut_element(cut, list[index]);
        ASSERT_EQ(neighbours, neighbour_sets(cut));
    }
    EXPECT_EQ(counts[2], 0);
    for (int i = 0; i < n; ++i) {
        const double p = list[i].rate / total;
        const double standard_error = std::sqrt(p * (1 - p) / draws);
        // Four standard errors leave room for chance: for element 0, p = 1/13 and the margin is
        // about 0.0034.
        EXPECT_NEAR(static_cast<double>(counts[i]) / draws, p, 4 * standard_error + 1e-12) << "element " << i;
    }
}

TEST_F(FailElements, NodeFailureCutsItsTiesButLeavesThemListed) {
    const Counts counts = list_for(default_conn_matrix(), 0, 9);
    // Only node 4 can be chosen: the ties' rates vanish beside its rate.
    for (int i = 0; i < counts.n_elements; ++i) elements[i].rate = elements[i].kind == kTieElement ? 1e-300 : 0.0;
    elements[2].rate = 1.0;
    ASSERT_EQ(elements[2].j, 4);
    TWorkingElements working = working_elements(elements.data(), counts.n_elements);
    TNeighbourSets neighbours = neighbour_sets(network.conn_matrix);
    EXPECT_EQ(draw_failure(random, neighbours, working, elements.data()), 2);
    EXPECT_EQ(neighbours[4], 0);
    for (int v = 0; v < kNodes; ++v) EXPECT_EQ(neighbours[v] & (1u << 4), 0u) << v;
    EXPECT_EQ(neighbours[0], 1u << 1);
    EXPECT_FALSE(path_exists(neighbours, 0, 9));
    // The ties 4-1 and 9-4 can still fail, though cutting them changes nothing.
    EXPECT_EQ(working.n_ties, 3);
    // Subtracting the failed rate from a stored total would give 0 here, since 1 + 3e-300 rounds
    // to 1; the total has to come from the rates that remain.
    EXPECT_EQ(working.total_rate(), 3e-300);
}

}  // namespace
}  // namespace netrel::testing
