#include <cmath>
#include <string>
#include <vector>

#include "fail_elements.h"
#include "fixtures.h"
#include "pathes.h"

namespace netrel::testing {
namespace {

class FailElements : public NetworkTest {
protected:
    TElementCounts list_for(const TConnMatrix& matrix, int start, int end) {
        network.conn_matrix = matrix;
        find_pathes(model.pathes, start, end, network.conn_matrix);
        return prepare_fail_elements(model, network, elements);
    }
    TElementList elements;
};

void expect_element(const TFailElement& e, std::uint8_t kind, int j, int k, double rate, int index) {
    SCOPED_TRACE("element " + std::to_string(index));
    EXPECT_EQ(e.kind, kind);
    EXPECT_EQ(e.j, j);
    EXPECT_EQ(e.k, k);
    EXPECT_EQ(e.rate, rate);
}

TEST_F(FailElements, DefaultNetworkListsNodesInPathOrderThenTies) {
    const TElementCounts counts = list_for(default_conn_matrix(), 0, 9);
    ASSERT_EQ(counts.n_elements, 7);
    EXPECT_EQ(counts.n_ties, 3);
    const int nodes[] = {0, 1, 4, 9};
    for (int i = 0; i < 4; ++i) expect_element(elements[i], kNodeElement, nodes[i], 0, network.jfr[nodes[i]], i);
    expect_element(elements[4], kTieElement, 1, 0, network.frtie, 4);
    expect_element(elements[5], kTieElement, 4, 1, network.frtie, 5);
    expect_element(elements[6], kTieElement, 9, 4, network.frtie, 6);
    EXPECT_EQ(model.node_used, (std::array<std::int32_t, kNodes>{1, 1, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(model.tie_used[4][1], 1);
    EXPECT_EQ(model.tie_used[1][4], 0);
}

TEST_F(FailElements, TieIsReadBelowTheDiagonalOnly) {
    TConnMatrix m{};
    m[cell(0, 1)] = 1;  // a path 0 -> 1, but the cell [1][0] holds no tie
    const TElementCounts counts = list_for(m, 0, 1);
    EXPECT_EQ(counts.n_elements, 2);
    EXPECT_EQ(counts.n_ties, 0);
}

TEST_F(FailElements, FullyTiedNetworkListsAllFiftyFiveElements) {
    const TElementCounts counts = list_for(fully_tied(), 0, 9);
    EXPECT_EQ(counts.n_elements, kMaxElements);
    EXPECT_EQ(counts.n_ties, 45);
    // Nodes by first appearance: 0 1 2 ... 8 9 along the first path.
    for (int i = 0; i < kNodes; ++i) EXPECT_EQ(elements[i].j, i);
    expect_element(elements[kMaxElements - 1], kTieElement, 9, 8, network.frtie, kMaxElements - 1);
}

// A chosen index for a uniform value, against rates 1, 2, (failed), 3.
TEST(ChooseElement, PicksByRunningSumAndNeverAFailedElement) {
    const TFailElement list[] = {{kNodeElement, 0, 0, 1.0}, {kNodeElement, 1, 0, 2.0},
                                 {kNodeElement, 2, 0, 0.0}, {kTieElement, 3, 1, 3.0}};
    struct {
        double u;
        double total_rate;
        int expected;
    } cases[] = {
        {1e-9, 6.0, 0},
        {1.0 / 6.0 - 1e-12, 6.0, 0},
        {1.0 / 6.0, 6.0, 1},    // the sum must exceed the target
        {0.5 - 1e-12, 6.0, 1},  // just below the failed element's place
        {0.5, 6.0, 3},          // skips the failed element
        {1 - 1e-9, 6.0, 3},
        {1 - 1e-9, 6.5, 3},  // a total left too large by rounding: the last working one
    };
    for (auto c : cases) EXPECT_EQ(choose_element(c.u, list, 4, c.total_rate), c.expected) << "u " << c.u;

    const TFailElement failed[] = {{kNodeElement, 0, 0, 0.0}, {kTieElement, 1, 0, 0.0}};
    EXPECT_EQ(choose_element(0.5, failed, 2, 1.0), -1);
    EXPECT_EQ(choose_element(0.5, list, 0, 1.0), -1);
}

TEST(UniformFromDraws, StaysInsideTheOpenUnitInterval) {
    EXPECT_DOUBLE_EQ(uniform_from_draws(0, 0), 0.5 / 1073741824.0);
    EXPECT_DOUBLE_EQ(uniform_from_draws(32767, 32767), (1073741823.5) / 1073741824.0);
    EXPECT_LT(uniform_from_draws(32767, 32767), 1.0);
    EXPECT_DOUBLE_EQ(uniform_from_draws(16384, 0), 0.5 + 0.5 / 1073741824.0);
}

TEST_F(FailElements, DrawFollowsTheRatesAndCutsTheChosenElement) {
    const TFailElement list[] = {{kNodeElement, 2, 0, 1.0},  {kNodeElement, 5, 0, 2.0}, {kTieElement, 7, 3, 0.0},
                                 {kTieElement, 6, 4, 3.0},   {kNodeElement, 9, 0, 4.0}, {kTieElement, 8, 1, 10.0}};
    const int n = 6;
    const double total = 20.0;
    const int draws = 100000;
    std::vector<int> counts(n, 0);
    TFailElement work[n];
    for (int d = 0; d < draws; ++d) {
        std::copy(std::begin(list), std::end(list), work);
        TNeighbourSets neighbours = neighbour_sets(fully_tied());
        double total_rate = total;
        const TFailElement chosen = draw_failure(random, neighbours, total_rate, work, n);

        int index = -1;
        for (int i = 0; i < n; ++i)
            if (list[i].j == chosen.j && list[i].k == chosen.k && list[i].kind == chosen.kind) index = i;
        ASSERT_NE(index, -1);
        ++counts[index];
        ASSERT_EQ(chosen.rate, 0.0);
        ASSERT_EQ(work[index].rate, 0.0);
        ASSERT_EQ(total_rate, total - list[index].rate);
        TConnMatrix cut = fully_tied();
        cut_element(cut, chosen);
        ASSERT_EQ(neighbours, neighbour_sets(cut));
    }
    EXPECT_EQ(counts[2], 0);
    for (int i = 0; i < n; ++i) {
        const double p = list[i].rate / total;
        const double standard_error = std::sqrt(p * (1 - p) / draws);
        EXPECT_NEAR(static_cast<double>(counts[i]) / draws, p, 4 * standard_error + 1e-12) << "element " << i;
    }
}

TEST_F(FailElements, NodeFailureCutsItsTiesButLeavesThemListed) {
    list_for(default_conn_matrix(), 0, 9);
    TFailElement work[7];
    std::copy_n(elements.begin(), 7, work);
    TNeighbourSets neighbours = neighbour_sets(network.conn_matrix);
    // Only node 4 can fail.
    for (auto& e : work) e.rate = e.kind == kNodeElement && e.j == 4 ? 1.0 : 0.0;
    double total_rate = 1.0;
    draw_failure(random, neighbours, total_rate, work, 7);
    EXPECT_EQ(neighbours[4], 0);
    for (int v = 0; v < kNodes; ++v) EXPECT_EQ(neighbours[v] & (1u << 4), 0u) << v;
    EXPECT_EQ(neighbours[0], 1u << 1);
    EXPECT_FALSE(path_exists(neighbours, 0, 9));
    EXPECT_EQ(work[5].kind, kTieElement);
    EXPECT_EQ(work[5].j, 4);
}

}  // namespace
}  // namespace netrel::testing
