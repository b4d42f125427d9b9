/*
 * Decides which nodes and ties of a network matter between a start and an end, and arranges them
 * for the trials. Marks per node and per tie are set first, from the terminal blocks when ties go
 * both ways or from a search over the paths otherwise, and then turned into one list with the
 * nodes ahead of the ties. That order is relied on later, when a ten-node network has its nodes
 * rearranged. The remaining functions act on such a list: they cut an element out of a connection
 * matrix and build the running sums from which failures are drawn.
 */
#include "fail_elements.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "block_tree.h"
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

// The larger end goes first whichever way the tie was given, so a tie from 1 to 4 is listed as
// 4-1. The index t is kept because element_id numbers ties by it.
TFailElement tie_element(const TNetwork& network, int t) {
    const TTie& tie = network.ties[t];
    return {kTieElement, std::max(tie.a, tie.b), std::min(tie.a, tie.b), network.tie_rate(tie), t};
}

TElementList ordered_elements(const TNetwork& network, const std::vector<char>& node_on, const std::vector<char>& tie_on) {
    TElementList elements;
    for (int v = 0; v < network.n(); ++v)
        if (node_on[v]) elements.push_back({kNodeElement, v, 0, network.nodes[v].rate});
    // The nodes were added in rising order already, so only the part from here on needs sorting.
    const std::size_t first_tie = elements.size();
    for (int t = 0; t < static_cast<int>(network.ties.size()); ++t)
        if (tie_on[t]) elements.push_back(tie_element(network, t));
    std::sort(elements.begin() + static_cast<std::ptrdiff_t>(first_tie), elements.end(),
              [](const TFailElement& x, const TFailElement& y) { return x.j != y.j ? x.j < y.j : x.k < y.k; });
    return elements;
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
    // This only prunes the search. With one-way ties 0 to 1 and 1 to 3 and a two-way tie 1-2, node
    // 2 is reached from 0 and reaches 3, yet only by passing 1 twice, so it is on no simple path.
    for (int v = 0; v < n; ++v) useful[v] = useful[v] && to_end[v];

    std::vector<char> on_stack(static_cast<std::size_t>(n), 0);
    // Three stacks of equal depth: the node, the tie it was entered by (-1 for the start), and the
    // next of its arcs to try.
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
            // The freed depth may next hold another node that is not marked yet, so the marked
            // part may not reach beyond the shortened stack.
            marked = std::min(marked, path.size());
            continue;
        }
        const int a = next.back()++;
        const int w = arcs.to[a];
        // Every arc tried counts, also those skipped below, so the bound limits the work and not
        // just the number of paths.
        if (++steps > kMaxSearchSteps)
            throw ModelError("Элементы отказа не найдены: в сети с односторонними связями слишком много путей "
                             "между начальной и конечной вершинами (поиск остановлен после " +
                             std::to_string(kMaxSearchSteps) + " шагов)");
        if (on_stack[w] || !useful[w]) continue;
        // The end is never pushed, so no path runs through it. If 0, 1, 2, end was marked and the
        // search goes back to 1 and on by 3, marking resumes at depth 2, with node 3 alone.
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

TElementList elements_between(const TNetwork& network, int start, int end) {
    std::vector<char> node_on(network.nodes.size(), 0);
    std::vector<char> tie_on(network.ties.size(), 0);
    if (start != end) {
        if (ties_are_two_way(network)) {
            std::vector<std::pair<int, int>> ends;
            ends.reserve(network.ties.size());
            // Pairs are in the order of network.ties, so the returned tie marks can be used by tie
            // index.
            for (const TTie& tie : network.ties) ends.emplace_back(tie.a, tie.b);
            TTerminalBlocks blocks = terminal_blocks(network.n(), ends, {start, end});
            node_on = std::move(blocks.node_on);
            tie_on = std::move(blocks.tie_on);
        } else {
            mark_paths_between(network, start, end, node_on, tie_on);
        }
    }
    if (is_ten_node(network)) {
        // Every tie between two nodes of the paths that can fail, as the
        // connection matrix lists them.
        for (int t = 0; t < static_cast<int>(network.ties.size()); ++t) {
            const TTie& tie = network.ties[t];
            // The mark is replaced, not added to: a tie on a path that cannot fail is dropped
            // here.
            tie_on[t] = node_on[tie.a] && node_on[tie.b] && tie_can_fail(network, tie);
        }
    }
    return ordered_elements(network, node_on, tie_on);
}

TElementList fail_elements(const TNetwork& network, int start, int end, const TPathList& pathes) {
    TElementList elements = elements_between(network, start, end);
    if (!is_ten_node(network)) return elements;
    // The nodes in order of their first appearance on the paths.
    std::array<int, kNodes> first_seen;
    // The maximum stands for a node not seen on the paths; such nodes sort behind the seen ones.
    first_seen.fill(std::numeric_limits<int>::max());
    int seen = 0;
    for (std::size_t i = 0; i < pathes.nodes.size() && seen < kNodes; ++i) {
        int& at = first_seen[pathes.nodes[i]];
        if (at == std::numeric_limits<int>::max()) at = seen++;
    }
    // The nodes already stand first, so this moves nothing and yields the boundary behind them.
    const auto ties = std::stable_partition(elements.begin(), elements.end(),
                                            [](const TFailElement& e) { return e.kind == kNodeElement; });
    std::stable_sort(elements.begin(), ties, [&](const TFailElement& x, const TFailElement& y) {
        return first_seen[x.j] < first_seen[y.j];
    });
    return elements;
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

// Nodes of rates 2, 0, 3 followed by a tie of rate 1 give slots for indices 0 and 2 with sums 2
// and 5, and the tie list holds index 3. The list may have at most kNodes nodes with a rate above
// 0.
TWorkingElements working_elements(const TFailElement* elements, int n_elements) {
    TWorkingElements working;
    // choose_working compares all kNodes sums with its target, so unused slots must hold a value
    // that no target reaches.
    working.node_sums.fill(std::numeric_limits<double>::infinity());
    bool tie_seen = false;
    double sum = 0;
    for (int i = 0; i < n_elements; ++i) {
        const TFailElement& e = elements[i];
        if (e.kind == kTieElement) {
            // Ties of rate 0 are compared too, although they are left out of the working ones.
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

// Serves choose_working when rounding puts the target at the end of the sum. Failed nodes keep
// their slots with rate 0, so they are stepped over: rates 2, 3, 0 give slot 1.
int last_working_node(const TWorkingElements& working) {
    int p = working.n_slots - 1;
    while (p >= 0 && !(working.node_rates[p] > 0)) --p;
    return p;
}

void throw_nothing_can_fail() { throw ModelError("Не осталось исправных элементов, которые могли бы отказать"); }

}  // namespace netrel
