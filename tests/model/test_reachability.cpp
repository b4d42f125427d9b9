#include <random>

#include "fail_elements.h"
#include "fixtures.h"
#include "pathes.h"

namespace netrel::testing {
namespace {

class Reachability : public NetworkTest {};

// The trials ask the neighbour sets, cut alongside the working matrix, what
// the path search would answer with its first row. Both must agree on any
// matrix: asymmetric, with cells that are no ties, and with nodes and ties cut.
TEST_F(Reachability, AgreesWithThePathSearchOnRandomMatrices) {
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<int> node(0, kNodes - 1);
    std::uniform_real_distribution<double> unit(0, 1);
    const int values[] = {-1, 0, 1, 2};
    int connected = 0;
    const int cases = 4000;

    for (int n = 0; n < cases; ++n) {
        // Densities from sparse to nearly full, so that both answers occur often.
        const double tie_share = unit(rng);
        TConnMatrix matrix{};
        for (auto& c : matrix) c = unit(rng) < tie_share ? 1 : values[rng() % 4];

        TNeighbourSets neighbours = neighbour_sets(matrix);
        const int cuts = static_cast<int>(rng() % 6);
        for (int i = 0; i < cuts; ++i) {
            TFailElement element;
            if (rng() % 2 == 0) {
                element = {kNodeElement, node(rng), 0, 1.0};
            } else {
                int j = node(rng);
                int k = node(rng);
                if (j == k) continue;
                if (j < k) std::swap(j, k);
                element = {kTieElement, j, k, 1.0};
            }
            cut_element(matrix, element);
            cut_element(neighbours, element);
        }
        ASSERT_EQ(neighbours, neighbour_sets(matrix)) << "case " << n;

        const int start = node(rng);
        const int end = rng() % 8 == 0 ? start : node(rng);
        find_pathes(model.pathes, start, end, matrix);
        const bool listed = model.pathes.count() > 0;
        ASSERT_EQ(path_exists(neighbours, start, end), listed) << "case " << n << ", " << start << " to " << end;
        connected += listed;
    }
    // Both answers were exercised in earnest.
    EXPECT_GT(connected, cases / 5);
    EXPECT_LT(connected, cases * 4 / 5);
}

}  // namespace
}  // namespace netrel::testing
