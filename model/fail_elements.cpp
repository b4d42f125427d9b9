#include "fail_elements.h"

#include <algorithm>

#include "model_error.h"

namespace netrel {

std::string element_name(const TFailElement& element) {
    if (element.kind == kNodeElement) return "node " + std::to_string(element.j);
    return "tie " + std::to_string(element.j) + "-" + std::to_string(element.k);
}

int tie_count(const TElementList& elements) {
    return static_cast<int>(std::count_if(elements.begin(), elements.end(),
                                          [](const TFailElement& e) { return e.kind == kTieElement; }));
}

namespace {

TFailElement tie_element(const TNetwork& network, int t) {
    const TTie& tie = network.ties[t];
    return {kTieElement, std::max(tie.a, tie.b), std::min(tie.a, tie.b), network.tie_rate(tie), t};
}

TElementList ten_node_elements(const TNetwork& network, const TPathList& pathes) {
    TElementList elements;
    std::array<bool, kNodes> used{};
    int n_used = 0;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(pathes.nodes.size()) && n_used < kNodes; ++i) {
        const int v = pathes.nodes[i];
        if (!used[v]) {
            used[v] = true;
            ++n_used;
            elements.push_back({kNodeElement, v, 0, network.nodes[v].rate});
        }
    }
    // The tie whose arc leads from row j to column k.
    std::array<std::array<int, kNodes>, kNodes> arc_tie;
    for (auto& row : arc_tie) row.fill(-1);
    for (int t = 0; t < static_cast<int>(network.ties.size()); ++t) {
        const TTie& tie = network.ties[t];
        arc_tie[tie.a][tie.b] = t;
        if (!tie.one_way) arc_tie[tie.b][tie.a] = t;
    }
    for (int j = 1; j < kNodes; ++j) {
        for (int k = 0; k < j; ++k) {
            if (arc_tie[j][k] >= 0 && used[j] && used[k]) elements.push_back(tie_element(network, arc_tie[j][k]));
        }
    }
    return elements;
}

TElementList ordered_elements(const TNetwork& network, const std::vector<char>& node_on, const std::vector<char>& tie_on) {
    TElementList elements;
    for (int v = 0; v < network.n(); ++v)
        if (node_on[v]) elements.push_back({kNodeElement, v, 0, network.nodes[v].rate});
    const std::size_t first_tie = elements.size();
    for (int t = 0; t < static_cast<int>(network.ties.size()); ++t)
        if (tie_on[t]) elements.push_back(tie_element(network, t));
    std::sort(elements.begin() + static_cast<std::ptrdiff_t>(first_tie), elements.end(),
              [](const TFailElement& x, const TFailElement& y) { return x.j != y.j ? x.j < y.j : x.k < y.k; });
    return elements;
}

// Ties both ways: the blocks of the start's component (Hopcroft and
// Tarjan's depth-first search), then the path from the start to the end in
// the tree in which every node is joined to the blocks it belongs to.
void mark_blocks_between(const TNetwork& network, int start, int end, std::vector<char>& node_on,
                         std::vector<char>& tie_on) {
    const int n = network.n();
    const TArcs arcs = arcs_of(network);
    std::vector<int> disc(static_cast<std::size_t>(n), -1), low(static_cast<std::size_t>(n), 0);
    std::vector<int> block_of_tie(network.ties.size(), -1);
    std::vector<int> tie_stack;
    struct Frame {
        int v, parent_tie, next;
    };
    std::vector<Frame> frames;
    int time = 0, blocks = 0;
    disc[start] = low[start] = time++;
    frames.push_back({start, -1, arcs.first[start]});
    while (!frames.empty()) {
        Frame& f = frames.back();
        const int v = f.v;
        if (f.next < arcs.first[v + 1]) {
            const int a = f.next++;
            const int w = arcs.to[a];
            const int t = arcs.tie[a];
            if (t == f.parent_tie) continue;
            if (disc[w] < 0) {
                tie_stack.push_back(t);
                disc[w] = low[w] = time++;
                frames.push_back({w, t, arcs.first[w]});
            } else if (disc[w] < disc[v]) {
                tie_stack.push_back(t);
                low[v] = std::min(low[v], disc[w]);
            }
            continue;
        }
        const int parent_tie = f.parent_tie;
        frames.pop_back();
        if (frames.empty()) break;
        const int u = frames.back().v;
        low[u] = std::min(low[u], low[v]);
        if (low[v] >= disc[u]) {
            // u separates v's part: the ties above it on the stack are a block.
            for (;;) {
                const int t = tie_stack.back();
                tie_stack.pop_back();
                block_of_tie[t] = blocks;
                if (t == parent_tie) break;
            }
            ++blocks;
        }
    }
    if (disc[end] < 0) return;

    // Tree nodes: network nodes 0..n-1, blocks n..n+blocks-1.
    std::vector<std::vector<int>> block_nodes(static_cast<std::size_t>(blocks));
    std::vector<std::vector<int>> node_blocks(static_cast<std::size_t>(n));
    for (int t = 0; t < static_cast<int>(network.ties.size()); ++t) {
        const int b = block_of_tie[t];
        if (b < 0) continue;
        for (const int v : {network.ties[t].a, network.ties[t].b}) {
            if (node_blocks[v].empty() || node_blocks[v].back() != b) {
                if (std::find(node_blocks[v].begin(), node_blocks[v].end(), b) == node_blocks[v].end()) {
                    node_blocks[v].push_back(b);
                    block_nodes[b].push_back(v);
                }
            }
        }
    }
    std::vector<int> parent(static_cast<std::size_t>(n + blocks), -2);
    std::vector<int> queue{start};
    parent[start] = -1;
    for (std::size_t q = 0; q < queue.size() && parent[end] == -2; ++q) {
        const int x = queue[q];
        const auto visit = [&](int y) {
            if (parent[y] == -2) {
                parent[y] = x;
                queue.push_back(y);
            }
        };
        if (x < n) {
            for (const int b : node_blocks[x]) visit(n + b);
        } else {
            for (const int v : block_nodes[x - n]) visit(v);
        }
    }
    std::vector<char> block_on(static_cast<std::size_t>(blocks), 0);
    for (int x = end; x != -1; x = parent[x]) {
        if (x >= n) {
            block_on[x - n] = 1;
            for (const int v : block_nodes[x - n]) node_on[v] = 1;
        }
    }
    for (int t = 0; t < static_cast<int>(network.ties.size()); ++t)
        if (block_of_tie[t] >= 0 && block_on[block_of_tie[t]]) tie_on[t] = 1;
}

// One-way ties: whether a node lies on a simple path is as hard as listing
// paths, so the paths are followed, without being kept, up to a bound.
void mark_paths_between(const TNetwork& network, int start, int end, std::vector<char>& node_on,
                        std::vector<char>& tie_on) {
    const TArcs arcs = arcs_of(network);
    const TArcs back = reversed(arcs);
    const int n = network.n();
    // The nodes reached from the start and reaching the end.
    auto reach = [n](const TArcs& g, int from) {
        std::vector<char> seen(static_cast<std::size_t>(n), 0);
        std::vector<int> queue{from};
        seen[from] = 1;
        for (std::size_t q = 0; q < queue.size(); ++q)
            for (int a = g.first[queue[q]]; a < g.first[queue[q] + 1]; ++a)
                if (!seen[g.to[a]]) seen[g.to[a]] = 1, queue.push_back(g.to[a]);
        return seen;
    };
    std::vector<char> useful = reach(arcs, start);
    const std::vector<char> to_end = reach(back, end);
    if (!useful[end]) return;
    for (int v = 0; v < n; ++v) useful[v] = useful[v] && to_end[v];

    std::vector<char> on_stack(static_cast<std::size_t>(n), 0);
    std::vector<int> path{start}, via{-1}, next{arcs.first[start]};
    on_stack[start] = 1;
    // The stack below this depth is marked already: marking costs a step a node.
    std::size_t marked = 0;
    std::int64_t steps = 0;
    while (!path.empty()) {
        const int v = path.back();
        if (next.back() == arcs.first[v + 1]) {
            on_stack[v] = 0;
            path.pop_back();
            via.pop_back();
            next.pop_back();
            marked = std::min(marked, path.size());
            continue;
        }
        const int a = next.back()++;
        const int w = arcs.to[a];
        if (++steps > kMaxSearchSteps)
            throw ModelError("Элементы отказа не найдены: в сети с односторонними связями слишком много путей "
                             "между начальной и конечной вершинами (поиск остановлен после " +
                             std::to_string(kMaxSearchSteps) + " шагов)");
        if (on_stack[w] || !useful[w]) continue;
        if (w == end) {
            for (std::size_t i = marked; i < path.size(); ++i) {
                node_on[path[i]] = 1;
                if (via[i] >= 0) tie_on[via[i]] = 1;
            }
            marked = path.size();
            node_on[end] = 1;
            tie_on[arcs.tie[a]] = 1;
            continue;
        }
        on_stack[w] = 1;
        path.push_back(w);
        via.push_back(arcs.tie[a]);
        next.push_back(arcs.first[w]);
    }
}

}  // namespace

TElementList fail_elements(const TNetwork& network, int start, int end, const TPathList& pathes) {
    if (network.n() == kNodes) return ten_node_elements(network, pathes);
    std::vector<char> node_on(network.nodes.size(), 0);
    std::vector<char> tie_on(network.ties.size(), 0);
    if (start != end) {
        const bool one_way = std::any_of(network.ties.begin(), network.ties.end(), [](const TTie& t) { return t.one_way; });
        if (one_way) mark_paths_between(network, start, end, node_on, tie_on);
        else mark_blocks_between(network, start, end, node_on, tie_on);
    }
    return ordered_elements(network, node_on, tie_on);
}

void cut_element(TConnMatrix& matrix, const TFailElement& element) {
    if (element.kind == kNodeElement) {
        for (int n = 0; n < kNodes; ++n) {
            matrix[cell(element.j, n)] = 0;
            matrix[cell(n, element.j)] = 0;
        }
    } else {
        matrix[cell(element.j, element.k)] = 0;
        matrix[cell(element.k, element.j)] = 0;
    }
}

TWorkingElements working_elements(const TFailElement* elements, int n_elements) {
    TWorkingElements working;
    working.node_sums.fill(std::numeric_limits<double>::infinity());
    bool tie_seen = false;
    double sum = 0;
    for (int i = 0; i < n_elements; ++i) {
        const TFailElement& e = elements[i];
        if (e.kind == kTieElement) {
            if (tie_seen && e.rate != working.tie_rate)
                throw ModelError("Все связи должны иметь одну интенсивность отказов");
            tie_seen = true;
            working.tie_rate = e.rate;
            if (e.rate > 0) working.ties[working.n_ties++] = static_cast<std::uint8_t>(i);
        } else if (e.rate > 0) {
            sum += e.rate;
            working.node_rates[working.n_slots] = e.rate;
            working.node_sums[working.n_slots] = sum;
            working.nodes[working.n_slots++] = static_cast<std::uint8_t>(i);
        }
    }
    return working;
}

int last_working_node(const TWorkingElements& working) {
    int p = working.n_slots - 1;
    while (p >= 0 && !(working.node_rates[p] > 0)) --p;
    return p;
}

void throw_nothing_can_fail() { throw ModelError("Не осталось исправных элементов, которые могли бы отказать"); }

}  // namespace netrel
