/*
 * Checks the path search against connection matrices whose listings are known, and the neighbour
 * sets built from such matrices. A table of small cases runs through both the matrix overload and
 * the network overload, and each result is compared with rows written out by hand. For the fully
 * tied matrix the rows are tested by their properties: count, strict order, end nodes and no
 * repeated node. The remaining searches reuse one path table from the fixture, so that rows or
 * node sets left from an earlier search would show up as a difference.
 */
#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "pathes.h"

namespace netrel::testing {
namespace {

using Paths = std::vector<std::vector<int>>;

TConnMatrix chain() {
    TConnMatrix m{};
    // Stops at v + 1 == kNodes - 1 so that the second index stays inside the matrix. Both
    // directions are set, since one cell ties only row to column.
    for (int v = 0; v + 1 < kNodes; ++v) m[cell(v, v + 1)] = m[cell(v + 1, v)] = 1;
    return m;
}

struct SearchCase {
    std::string name;
    TConnMatrix matrix;
    int start;
    int end;
    Paths expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

// Works on its own copy, so default_conn_matrix() or chain() results can be altered per case;
// passing {} starts from all zeros.
TConnMatrix with_cells(TConnMatrix m, std::initializer_list<std::pair<int, int>> cells, int value) {
    for (auto [r, c] : cells) m[cell(r, c)] = value;
    return m;
}

// Expected rows are in lexical order, not by length: from 0 to 3 in k4, 0-1-2-3 precedes 0-1-3
// because 2 < 3 at the third place, and the direct 0-3 comes last.
std::vector<SearchCase> search_cases() {
    const TConnMatrix k4 = tied({{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}});
    TConnMatrix diagonal = default_conn_matrix();
    for (int v = 0; v < kNodes; ++v) diagonal[cell(v, v)] = 1;
    return {
        {"DefaultZeroToNine", default_conn_matrix(), 0, 9, {{0, 1, 4, 9}}},
        {"DefaultThreeToEight", default_conn_matrix(), 3, 8, {{3, 1, 4, 7, 8}}},
        {"CompleteFourInLexicalOrder", k4, 0, 3, {{0, 1, 2, 3}, {0, 1, 3}, {0, 2, 1, 3}, {0, 2, 3}, {0, 3}}},
        {"ChainFillsTheRow", chain(), 0, 9, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}},
        {"ChainWithShortcut", with_cells(chain(), {{0, 9}, {9, 0}}, 1), 0, 9,
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 9}}},
        {"CellTwoIsNoTie", with_cells({}, {{0, 1}, {1, 0}}, 2), 0, 1, {}},
        {"CellMinusOneIsNoTie", with_cells({}, {{0, 1}, {1, 0}}, -1), 0, 1, {}},
        {"DirectedTieForward", with_cells({}, {{0, 1}}, 1), 0, 1, {{0, 1}}},
        {"DirectedTieBackward", with_cells({}, {{0, 1}}, 1), 1, 0, {}},
        {"DiagonalChangesNothing", diagonal, 0, 9, {{0, 1, 4, 9}}},
        {"StartEqualsEnd", fully_tied(), 4, 4, {}},
        {"StartWithoutTies", with_cells(default_conn_matrix(), {{0, 1}, {1, 0}}, 0), 0, 9, {}},
        {"EndUnreachable", default_conn_matrix(), 0, 0, {}},
        {"EndReachedOnlyBackwards", with_cells(tied({{0, 1}}), {{2, 1}}, 1), 0, 2, {}},
    };
}

class SearchTable : public NetworkTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchTable, WritesEveryPathInOrderAndEndsTheList) {
    const SearchCase& c = GetParam();
    EXPECT_EQ(find_pathes(model.pathes, c.start, c.end, c.matrix), static_cast<int>(c.expected.size()));
    EXPECT_EQ(listed_paths(model.pathes), c.expected);
    // Holds for the empty listings too: finding no path still counts as a complete search.
    EXPECT_TRUE(model.pathes.complete);
    EXPECT_EQ(model.pathes.found, static_cast<std::int64_t>(c.expected.size()));
    // The same paths as a network of any size lists them.
    TPathList general;
    find_pathes(general, c.start, c.end, TNetwork(TMatrixNetwork{c.matrix, default_jfr(), kDefaultFrtie}));
    EXPECT_EQ(listed_paths(general), c.expected);
}

// The case name becomes part of the test name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Matrices, SearchTable, ::testing::ValuesIn(search_cases()),
                         [](const auto& info) { return info.param.name; });

class PathSearch : public NetworkTest {};

TEST_F(PathSearch, FullyTiedNetworkHasEveryPathOnce) {
    EXPECT_EQ(find_pathes(model.pathes, 0, 9, fully_tied()), kMaxPaths);
    const Paths paths = listed_paths(model.pathes);
    ASSERT_EQ(paths.size(), static_cast<std::size_t>(kMaxPaths));
    // Strictly ascending rows: lexical order, and no path twice.
    EXPECT_TRUE(std::adjacent_find(paths.begin(), paths.end(), std::greater_equal<>()) == paths.end());
    for (const auto& path : paths) {
        ASSERT_EQ(path.front(), 0);
        ASSERT_EQ(path.back(), 9);
        // Sorts a copy, which brings a repeated node next to its twin.
        std::vector<int> nodes = path;
        std::sort(nodes.begin(), nodes.end());
        ASSERT_TRUE(std::adjacent_find(nodes.begin(), nodes.end()) == nodes.end());
    }
}

TEST_F(PathSearch, SmallerSearchLeavesNothingOfALargerOne) {
    find_pathes(model.pathes, 0, 9, fully_tied());
    find_pathes(model.pathes, 0, 9, default_conn_matrix());
    EXPECT_EQ(listed_paths(model.pathes), (Paths{{0, 1, 4, 9}}));
    // Node storage must shrink as well: 4 is the length of the single path 0-1-4-9.
    EXPECT_EQ(model.pathes.nodes.size(), 4u);
}

// Every pair among the nodes 0..last tied, and nothing beyond them.
TConnMatrix complete_up_to(int last) {
    TConnMatrix m{};
    for (int r = 0; r <= last; ++r)
        for (int c = 0; c <= last; ++c) m[cell(r, c)] = r == c ? 0 : 1;
    return m;
}

// The node sets of the first n_paths rows, read from the rows.
TPathNodeSets node_sets_of(const TPathList& pathes, int n_paths) {
    TPathNodeSets sets;
    // n_paths, one past the last row, marks a node set that no path has.
    sets.first_row.fill(n_paths);
    // Runs from the last row to the first so that the lowest row is written last and stays. In k4,
    // rows 0-1-2-3 (row 0) and 0-2-1-3 (row 2) share mask 15, giving a count of 2 and first row 0.
    for (int r = n_paths - 1; r >= 0; --r) {
        unsigned nodes = 0;
        for (int i = 0; i < pathes.length(r); ++i) nodes |= 1u << pathes.path(r)[i];
        ++sets.paths[nodes];
        sets.first_row[nodes] = r;
    }
    return sets;
}

TEST_F(PathSearch, ReusedTableMatchesAFreshOneAfterEverySearch) {
    // Counts that rise and fall, so that each search follows a longer or a
    // shorter one; a fresh table starts with rows of zeros.
    struct Step {
        TConnMatrix matrix;
        int end;
        // Every ordered choice of inner nodes is one path: complete_up_to(5) with end 3 leaves 1,
        // 2, 4 and 5 inside, so 1 + 4 + 12 + 24 + 24 = 65.
        int paths;
    } steps[] = {
        {fully_tied(), 9, kMaxPaths},     {default_conn_matrix(), 9, 1}, {complete_up_to(6), 6, 326},
        {complete_up_to(7), 7, 1957},     {complete_up_to(6), 6, 326},  {complete_up_to(5), 3, 65},
        {fully_tied(), 9, kMaxPaths},     {TConnMatrix{}, 9, 0},         {complete_up_to(8), 8, 13700},
    };
    // The node sets come with every second search.
    auto sets = std::make_unique<TPathNodeSets>();
    bool with_sets = false;
    for (const Step& step : steps) {
        // Flipped before use, so the first, third and later odd steps fill the same sets object,
        // which is thereby reused across rising and falling counts too.
        with_sets = !with_sets;
        ASSERT_EQ(with_sets ? find_pathes(model.pathes, 0, step.end, step.matrix, *sets)
                            : find_pathes(model.pathes, 0, step.end, step.matrix),
                  step.paths);
        TPathList fresh;
        find_pathes(fresh, 0, step.end, step.matrix);
        ASSERT_TRUE(model.pathes == fresh) << "after the search of " << step.paths << " paths";
        if (with_sets) {
            EXPECT_TRUE(*sets == node_sets_of(fresh, step.paths)) << "after the search of " << step.paths << " paths";
        }
    }
}

// Row 3 keeps bits 6 and 9 only, as its 2 and -1 are no ties. The tie from 9 to 0 appears in row 9
// and leaves row 0 empty, so direction is kept.
TEST(NeighbourSets, HoldTheCellsHoldingExactlyOne) {
    TConnMatrix m{};
    m[cell(3, 2)] = 2;
    m[cell(3, 4)] = -1;
    m[cell(3, 6)] = 1;
    m[cell(3, 9)] = 1;
    m[cell(9, 0)] = 1;
    const TNeighbourSets sets = neighbour_sets(m);
    EXPECT_EQ(sets[3], (1u << 6) | (1u << 9));
    EXPECT_EQ(sets[9], 1u << 0);
    for (int r : {0, 1, 2, 4, 5, 6, 7, 8}) EXPECT_EQ(sets[r], 0u) << "row " << r;
}

}  // namespace
}  // namespace netrel::testing
