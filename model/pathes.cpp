#include "pathes.h"

#include <algorithm>
#include <bit>

namespace netrel {

namespace {

constexpr TPathRow kEmptyRow = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// The state of one search, shared by its levels. `path` holds the current
// partial path followed by -1, so a complete path becomes its row in one
// store and no row is written twice. With `sets`, each path's node set is
// counted as its row is written.
struct PathSearch {
    TPathRow* rows;
    TPathNodeSets* sets;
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
                if (sets != nullptr) {
                    const unsigned nodes = visited | 1u << end;
                    sets->first_row[nodes] = sets->paths[nodes] == 0 ? row - 1 : sets->first_row[nodes];
                    ++sets->paths[nodes];
                }
            } else {
                visit(c, length + 1, visited);
            }
        }
        path[length] = -1;
    }
};

// Rows beyond the new paths up to the first empty one held a longer earlier
// result (or nothing a search wrote); past that row the table is empty
// already.
void clear_stale_rows(TPathTable& pathes, int n_paths) {
    for (auto row = pathes.begin() + n_paths; row != pathes.end() && *row != kEmptyRow; ++row) *row = kEmptyRow;
}

int run_search(TPathTable& pathes, int start, int end, const TConnMatrix& matrix, TPathNodeSets* sets) {
    PathSearch search{pathes.data(), sets, neighbour_sets(matrix), end};
    search.visit(start, 0, 0);
    clear_stale_rows(pathes, search.row);
    return search.row;
}

}  // namespace

int find_pathes(TPathTable& pathes, int start, int end, const TConnMatrix& matrix) {
    return run_search(pathes, start, end, matrix, nullptr);
}

int find_pathes(TPathTable& pathes, int start, int end, const TConnMatrix& matrix, TPathNodeSets& sets) {
    sets = TPathNodeSets{};
    const int n_paths = run_search(pathes, start, end, matrix, &sets);
    for (int nodes = 0; nodes < TPathNodeSets::kSets; ++nodes)
        if (sets.paths[nodes] == 0) sets.first_row[nodes] = n_paths;
    return n_paths;
}

void copy_pathes(const TPathTable& from, int n_paths, TPathTable& to) {
    std::copy_n(from.begin(), n_paths, to.begin());
    clear_stale_rows(to, n_paths);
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
