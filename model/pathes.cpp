#include "pathes.h"

#include <algorithm>

namespace netrel {

namespace {

constexpr TPathRow kEmptyRow = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// The state of one search, shared by its levels. Row `row` always holds the
// current partial path in its first `length` entries, followed by -1.
struct PathSearch {
    TPathTable& pathes;
    const TConnMatrix& matrix;
    int end;
    int row = 0;
    int length = 0;
    std::array<bool, kNodes> visited{};

    void visit(int node) {
        pathes[row][length] = node;
        ++length;
        visited[node] = true;
        for (int c = next_tie(matrix.data(), node, 0, kNodes); c != -1;
             c = next_tie(matrix.data(), node, c + 1, kNodes)) {
            if (visited[c]) continue;
            if (c == end) {
                // The row is complete; the next row starts from the same partial path.
                pathes[row][length] = end;
                ++row;
                std::copy_n(pathes[row - 1].begin(), length, pathes[row].begin());
            } else {
                visit(c);
            }
        }
        visited[node] = false;
        --length;
        pathes[row][length] = -1;
    }
};

}  // namespace

int next_tie(const std::int32_t* matrix, int row, int from, int n) {
    for (int c = std::max(from, 0); c < n; ++c) {
        if (matrix[row * n + c] == 1) return c;
    }
    return -1;
}

int find_pathes(TPathTable& pathes, int start, int end, const TConnMatrix& matrix) {
    std::fill(pathes.begin(), pathes.end(), kEmptyRow);
    PathSearch search{pathes, matrix, end};
    search.visit(start);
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
