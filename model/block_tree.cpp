#include "block_tree.h"

#include <algorithm>
#include <numeric>

namespace netrel {

TTerminalBlocks terminal_blocks(int n_nodes, const std::vector<std::pair<int, int>>& ties,
                                const std::vector<int>& terminals) {
    const int n = n_nodes;
    const int m = static_cast<int>(ties.size());
    TTerminalBlocks result;
    result.node_on.assign(static_cast<std::size_t>(n), 0);
    result.tie_on.assign(static_cast<std::size_t>(m), 0);
    if (terminals.size() < 2) return result;

    // Adjacency as flat lists: the ties at node v are [first[v], first[v + 1]).
    std::vector<int> first(static_cast<std::size_t>(n) + 1, 0), tie_at, other_end;
    for (const auto& [u, v] : ties) {
        if (u == v) continue;
        ++first[u + 1];
        ++first[v + 1];
    }
    std::partial_sum(first.begin(), first.end(), first.begin());
    tie_at.resize(static_cast<std::size_t>(first[n]));
    other_end.resize(tie_at.size());
    {
        std::vector<int> next(first.begin(), first.end() - 1);
        for (int t = 0; t < m; ++t) {
            const auto [u, v] = ties[t];
            if (u == v) continue;
            tie_at[next[u]] = t;
            other_end[next[u]++] = v;
            tie_at[next[v]] = t;
            other_end[next[v]++] = u;
        }
    }

    // Blocks by the tie stack of a depth-first search from the first
    // terminal (Hopcroft and Tarjan), without recursion.
    std::vector<int> disc(static_cast<std::size_t>(n), -1), low(static_cast<std::size_t>(n), 0);
    std::vector<int> block_of_tie(static_cast<std::size_t>(m), -1), tie_stack;
    struct TFrame {
        int v, parent_tie, next;
    };
    std::vector<TFrame> stack{{terminals[0], -1, first[terminals[0]]}};
    int clock = 0;
    int blocks = 0;
    disc[terminals[0]] = low[terminals[0]] = clock++;
    while (!stack.empty()) {
        TFrame& f = stack.back();
        if (f.next < first[f.v + 1]) {
            const int i = f.next++;
            const int t = tie_at[i];
            const int w = other_end[i];
            if (t == f.parent_tie) continue;
            if (disc[w] < 0) {
                tie_stack.push_back(t);
                disc[w] = low[w] = clock++;
                stack.push_back({w, t, first[w]});
            } else if (disc[w] < disc[f.v]) {
                tie_stack.push_back(t);
                low[f.v] = std::min(low[f.v], disc[w]);
            }
            continue;
        }
        const TFrame done = f;
        stack.pop_back();
        if (stack.empty()) break;
        const int parent = stack.back().v;
        low[parent] = std::min(low[parent], low[done.v]);
        if (low[done.v] >= disc[parent]) {
            // Everything stacked since the tie from parent to done is one block.
            for (;;) {
                const int t = tie_stack.back();
                tie_stack.pop_back();
                block_of_tie[t] = blocks;
                if (t == done.parent_tie) break;
            }
            ++blocks;
        }
    }
    for (const int v : terminals)
        if (disc[v] < 0) return result;
    result.joined = true;

    // The block tree: blocks 0..blocks-1, then one tree node per node that
    // lies in two blocks or more (a cut node). A terminal stands for itself
    // when it is a cut node, else for its one block.
    std::vector<std::vector<int>> node_blocks(static_cast<std::size_t>(n));
    for (int t = 0; t < m; ++t) {
        const int b = block_of_tie[t];
        if (b < 0) continue;
        for (const int v : {ties[t].first, ties[t].second})
            if (node_blocks[v].empty() || node_blocks[v].back() != b) node_blocks[v].push_back(b);
    }
    for (auto& list : node_blocks) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    std::vector<int> tree_id(static_cast<std::size_t>(n), -1);
    int tree_nodes = blocks;
    for (int v = 0; v < n; ++v)
        if (node_blocks[v].size() >= 2) tree_id[v] = tree_nodes++;
    std::vector<std::vector<int>> tree(static_cast<std::size_t>(tree_nodes));
    for (int v = 0; v < n; ++v) {
        if (tree_id[v] < 0) continue;
        for (const int b : node_blocks[v]) {
            tree[tree_id[v]].push_back(b);
            tree[b].push_back(tree_id[v]);
        }
    }
    std::vector<char> holds(static_cast<std::size_t>(tree_nodes), 0);
    int root = -1;
    for (const int v : terminals) {
        // Joined to the first terminal, every terminal has a tie.
        const int t = tree_id[v] >= 0 ? tree_id[v] : node_blocks[v][0];
        holds[t] = 1;
        if (root < 0) root = t;
    }

    // Keep the tree nodes whose subtree, hanging from the first terminal's
    // tree node, holds a terminal: together they are the smallest subtree
    // that joins the terminals.
    std::vector<int> parent(static_cast<std::size_t>(tree_nodes), -2), order;
    std::vector<int> todo{root};
    parent[root] = -1;
    while (!todo.empty()) {
        const int x = todo.back();
        todo.pop_back();
        order.push_back(x);
        for (const int y : tree[x]) {
            if (parent[y] != -2) continue;
            parent[y] = x;
            todo.push_back(y);
        }
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (holds[*it] && parent[*it] >= 0) holds[parent[*it]] = 1;

    for (const int v : terminals) result.node_on[v] = 1;
    for (int t = 0; t < m; ++t) {
        const int b = block_of_tie[t];
        if (b < 0 || !holds[b]) continue;
        result.tie_on[t] = 1;
        result.node_on[ties[t].first] = result.node_on[ties[t].second] = 1;
    }
    return result;
}

}  // namespace netrel
