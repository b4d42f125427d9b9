/*
 * Searches depth-first for the simple paths between two nodes and appends each to one flat node
 * array, closed by its end offset. A ten-node network is searched recursively over its matrix,
 * with node sets held as bit masks. Any other network is first turned into arc arrays, cut down to
 * the nodes that can lie on a path, then searched with an explicit stack under bounds on paths,
 * listed nodes and steps. Both searches try neighbours in ascending order, so the lists come out
 * in the same order.
 */
#include "pathes.h"

#include <algorithm>
#include <bit>

namespace netrel {

namespace {

// The state of one ten-node search, shared by its levels. `path` holds the
// current partial path, so a complete path is appended in one copy. With
// `sets`, each path's node set is counted as it is written.
struct PathSearch {
    TPathList* list;
    TPathNodeSets* sets;
    TNeighbourSets neighbours;
    int end;
    std::array<std::int32_t, kNodes> path{};

    // `visited` is passed by value, so returning from a level undoes its mark, and path[length] is
    // simply overwritten by the next sibling. When start equals end, the end is already in
    // `visited` and no path is found.
    void visit(int node, int length, unsigned visited) {
        path[length] = node;
        visited |= 1u << node;
        // Neighbours in ascending order keep the paths in lexical order. The
        // end node is never entered: a path stops there.
        for (unsigned next = neighbours[node] & ~visited; next != 0; next &= next - 1) {
            // The lowest set bit is the smallest neighbour left, and the loop then clears it:
            // 0b100100 yields node 2, then node 5.
            const int c = std::countr_zero(next);
            if (c == end) {
                // Read before the path is appended, so it is the index of this path.
                const int row = list->count();
                list->nodes.insert(list->nodes.end(), path.begin(), path.begin() + length + 1);
                list->nodes.push_back(end);
                list->ends.push_back(static_cast<std::int64_t>(list->nodes.size()));
                if (sets != nullptr) {
                    const unsigned nodes = visited | 1u << end;
                    // The count must still be the old one here: zero means this is the set's first
                    // path, and later paths leave the row alone. Nodes 0, 3 and 9 give index 1 + 8
                    // + 512 = 521.
                    sets->first_row[nodes] = sets->paths[nodes] == 0 ? row : sets->first_row[nodes];
                    ++sets->paths[nodes];
                }
            } else {
                visit(c, length + 1, visited);
            }
        }
    }
};

int run_search(TPathList& pathes, int start, int end, const TConnMatrix& matrix, TPathNodeSets* sets) {
    pathes.clear();
    PathSearch search{&pathes, sets, neighbour_sets(matrix), end};
    search.visit(start, 0, 0);
    pathes.found = pathes.count();
    return pathes.count();
}

// The nodes from which `from` is reached along `arcs` (the start included).
std::vector<char> reached_from(const TArcs& arcs, int from) {
    std::vector<char> reached(arcs.first.size() - 1, 0);
    std::vector<std::int32_t> queue{from};
    reached[from] = 1;
    // The queue grows inside the loop, so it is walked by index. A node is marked when queued and
    // thus enters only once.
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const int v = queue[q];
        for (int a = arcs.first[v]; a < arcs.first[v + 1]; ++a) {
            if (!reached[arcs.to[a]]) {
                reached[arcs.to[a]] = 1;
                queue.push_back(arcs.to[a]);
            }
        }
    }
    return reached;
}

}  // namespace

int find_pathes(TPathList& pathes, int start, int end, const TConnMatrix& matrix) {
    return run_search(pathes, start, end, matrix, nullptr);
}

int find_pathes(TPathList& pathes, int start, int end, const TConnMatrix& matrix, TPathNodeSets& sets) {
    sets = TPathNodeSets{};
    const int n_paths = run_search(pathes, start, end, matrix, &sets);
    // Runs after the search because the total is known only then.
    for (int nodes = 0; nodes < TPathNodeSets::kSets; ++nodes)
        if (sets.paths[nodes] == 0) sets.first_row[nodes] = n_paths;
    return n_paths;
}

TArcs arcs_of(const TNetwork& network) {
    const int n = network.n();
    TArcs arcs;
    arcs.first.assign(static_cast<std::size_t>(n) + 1, 0);
    for (const TTie& tie : network.ties) {
        // Node v's arcs are counted one slot up, so that the running sum below turns counts into
        // starts: 2, 0 and 1 arcs give first = 0, 2, 2, 3.
        ++arcs.first[tie.a + 1];
        if (!tie.one_way) ++arcs.first[tie.b + 1];
    }
    for (int v = 0; v < n; ++v) arcs.first[v + 1] += arcs.first[v];
    arcs.to.resize(static_cast<std::size_t>(arcs.first[n]));
    arcs.tie.resize(arcs.to.size());
    // A moving write position per node; `first` itself must stay unchanged.
    std::vector<std::int32_t> next(arcs.first.begin(), arcs.first.end() - 1);
    for (int t = 0; t < static_cast<int>(network.ties.size()); ++t) {
        const TTie& tie = network.ties[t];
        arcs.to[next[tie.a]] = tie.b;
        arcs.tie[next[tie.a]++] = t;
        if (!tie.one_way) {
            arcs.to[next[tie.b]] = tie.a;
            arcs.tie[next[tie.b]++] = t;
        }
    }
    // The arcs were filled in the order of the ties, while the path order depends on ascending
    // neighbours.
    for (int v = 0; v < n; ++v) {
        // Sorted by the node each arc leads to, carrying its tie along.
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (int a = arcs.first[v]; a < arcs.first[v + 1]; ++a) out.emplace_back(arcs.to[a], arcs.tie[a]);
        std::sort(out.begin(), out.end());
        for (std::size_t i = 0; i < out.size(); ++i) {
            arcs.to[arcs.first[v] + i] = out[i].first;
            arcs.tie[arcs.first[v] + i] = out[i].second;
        }
    }
    return arcs;
}

TArcs reversed(const TArcs& arcs) {
    const int n = static_cast<int>(arcs.first.size()) - 1;
    TArcs back;
    back.first.assign(arcs.first.size(), 0);
    for (const std::int32_t w : arcs.to) ++back.first[w + 1];
    for (int v = 0; v < n; ++v) back.first[v + 1] += back.first[v];
    back.to.resize(arcs.to.size());
    back.tie.resize(arcs.to.size());
    std::vector<std::int32_t> next(back.first.begin(), back.first.end() - 1);
    // Sources in ascending order keep every node's list sorted.
    for (int v = 0; v < n; ++v) {
        for (int a = arcs.first[v]; a < arcs.first[v + 1]; ++a) {
            const int w = arcs.to[a];
            back.to[next[w]] = v;
            back.tie[next[w]++] = arcs.tie[a];
        }
    }
    return back;
}

void find_pathes(TPathList& pathes, int start, int end, const TNetwork& network, std::int64_t max_paths,
                 std::int64_t max_steps) {
    // The bounds do not apply here: ten nodes give at most kMaxPaths paths.
    if (is_ten_node(network)) {
        find_pathes(pathes, start, end, *network.matrix());
        return;
    }
    pathes.clear();
    if (start == end) return;
    const TArcs arcs = arcs_of(network);
    // Only nodes reached from the start from which the end is reached can
    // lie on a path; the search never enters another.
    std::vector<char> useful = reached_from(arcs, start);
    // Walking the reversed arcs from the end finds the nodes that lead to it.
    const std::vector<char> to_end = reached_from(reversed(arcs), end);
    if (!useful[end]) return;
    for (std::size_t v = 0; v < useful.size(); ++v) useful[v] = useful[v] && to_end[v];

    const int n = network.n();
    std::vector<char> on_path(static_cast<std::size_t>(n), 0);
    std::vector<std::int32_t> path{start};
    // Runs parallel to `path`: for each node on it, the next arc to try.
    std::vector<std::int32_t> next_arc{arcs.first[start]};
    on_path[start] = 1;
    std::int64_t steps = 0;
    while (!path.empty()) {
        const int v = path.back();
        // A reference into next_arc, so it must not be used after the push or pop below.
        int& a = next_arc.back();
        // With its arcs used up, the node is freed for other paths; popping the start ends the
        // search.
        if (a == arcs.first[v + 1]) {
            on_path[v] = 0;
            path.pop_back();
            next_arc.pop_back();
            continue;
        }
        const int w = arcs.to[a++];
        // Every arc tried counts, even one skipped just below.
        if (++steps > max_steps) {
            pathes.complete = false;
            break;
        }
        if (on_path[w] || !useful[w]) continue;
        if (w == end) {
            // Tested before appending, so the list holds only whole paths, and one that reaches
            // max_paths exactly stays complete unless another path turns up. The 1 is the end
            // node.
            if (pathes.count() >= max_paths ||
                static_cast<std::int64_t>(pathes.nodes.size() + path.size() + 1) > kMaxListedPathNodes) {
                pathes.complete = false;
                break;
            }
            pathes.nodes.insert(pathes.nodes.end(), path.begin(), path.end());
            pathes.nodes.push_back(end);
            pathes.ends.push_back(static_cast<std::int64_t>(pathes.nodes.size()));
            continue;
        }
        on_path[w] = 1;
        path.push_back(w);
        next_arc.push_back(arcs.first[w]);
    }
    pathes.found = pathes.count();
}

TNeighbourSets neighbour_sets(const TConnMatrix& matrix) {
    TNeighbourSets sets{};
    for (int r = 0; r < kNodes; ++r) {
        for (int c = 0; c < kNodes; ++c) {
            // A 1 on the diagonal sets the node's own bit, which the path search masks out as
            // visited.
            if (matrix[cell(r, c)] == 1) sets[r] |= static_cast<std::uint16_t>(1u << c);
        }
    }
    return sets;
}

bool path_exists(const TNetwork& network, int start, int end) {
    // Needed because reached_from marks the start itself as reached.
    if (start == end) return false;
    return reached_from(arcs_of(network), start)[end] != 0;
}

}  // namespace netrel
