#include "pathes.h"

#include <algorithm>

namespace netrel {

namespace {
// The search's state, shared by every level of one search.
int path_row = 0;
int path_len = 0;
std::array<int, kNodes> node_visited{};

constexpr TPathRow kEmptyRow = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
}  // namespace

int next_tie(const std::int32_t* matrix, int row, int from, int n) {
    for (int c = std::max(from, 0); c < n; ++c) {
        if (matrix[row * n + c] == 1) return c;
    }
    return -1;
}

int find_pathes(TNetModel& model, int node, int end, const TConnMatrix& matrix, bool reset) {
    TPathTable& pathes = model.pathes;
    if (reset) {
        path_row = 0;
        path_len = 0;
        std::fill(pathes.begin(), pathes.end(), kEmptyRow);
        node_visited.fill(0);
    }

    pathes[path_row][path_len] = node;
    ++path_len;
    node_visited[node] = 1;

    int from = 0;
    for (;;) {
        const int c = next_tie(matrix.data(), node, from, kNodes);
        if (c == -1) {
            node_visited[node] = 0;
            --path_len;
            pathes[path_row][path_len] = -1;
            return node + 1;
        }
        if (node_visited[c] == 1) {
            from = c + 1;
        } else if (c == end) {
            // The row is complete; the next row starts from the same partial path.
            pathes[path_row][path_len] = end;
            ++path_row;
            std::copy_n(pathes[path_row - 1].begin(), path_len, pathes[path_row].begin());
            from = c + 1;
        } else {
            from = find_pathes(model, c, end, matrix, false);
        }
    }
}

int found_path_count() { return path_row; }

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
