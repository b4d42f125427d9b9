#include "pathes.h"

#include <bit>

namespace netrel {

namespace {

constexpr TPathRow kEmptyRow = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// The state of one search, shared by its levels. `path` holds the current
// partial path followed by -1, so a complete path becomes its row in one
// store and no row is written twice.
struct PathSearch {
    TPathRow* rows;
    TNeighbourSets neighbours;
    int end;
    int row = 0;
    TPathRow path = kEmptyRow;

    void visit(int node, int length, unsigned visited) {
        path[length] = node;
        visited |= 1u << node;
        // Neighbours in ascending order keep the rows in lexical order. The
        // end node is never entered: a path stops there.
        for (unsigned next = neighbours[node] & ~visited; next != 0; next &= next - 1) {
            const int c = std::countr_zero(next);
            if (c == end) {
                TPathRow& out = rows[row++];
                out = path;
                out[length + 1] = end;
            } else {
                visit(c, length + 1, visited);
            }
        }
        path[length] = -1;
    }
};

}  // namespace

int find_pathes(TPathTable& pathes, int start, int end, const TConnMatrix& matrix) {
    PathSearch search{pathes.data(), neighbour_sets(matrix), end};
    search.visit(start, 0, 0);
    // Rows beyond the new paths up to the first empty one held a longer
    // earlier result (or nothing a search wrote); past that row the table is
    // empty already.
    for (auto row = pathes.begin() + search.row; row != pathes.end() && *row != kEmptyRow; ++row) *row = kEmptyRow;
    return search.row;
}

TNeighbourSets neighbour_sets(const TConnMatrix& matrix) {
    TNeighbourSets sets{};
    for (int r = 0; r < kNodes; ++r) {
        for (int c = 0; c < kNodes; ++c) {
            if (matrix[cell(r, c)] == 1) sets[r] |= static_cast<std::uint16_t>(1u << c);
        }
    }
    return sets;
}

}  // namespace netrel
