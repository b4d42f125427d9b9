/*
 * Converts networks to and from ten-node connection matrices, classifies them and checks them. The
 * constructor splits a matrix into ties and leftover cells, and matrix() joins the two again, so
 * unusual cell values survive the round trip. form_of() tells whether a network still fits the
 * compact form of a matrix, its node rates and a single tie rate, and matrix_network() hands that
 * form out only then. Since matrix() writes cells without testing their indices, a network built
 * by other means should pass check_network() first.
 */
#include "network.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "model_error.h"

namespace netrel {

TConnMatrix default_conn_matrix() {
    // A tree: 0-1, 1-2, 1-3, 1-4, 4-5, 4-7, 4-9, 5-6, 7-8.
    return {
        0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
        1, 0, 1, 1, 1, 0, 0, 0, 0, 0,
        0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 1, 0, 0, 0, 1, 0, 1, 0, 1,
        0, 0, 0, 0, 1, 0, 1, 0, 0, 0,
        0, 0, 0, 0, 0, 1, 0, 0, 0, 0,
        0, 0, 0, 0, 1, 0, 0, 0, 1, 0,
        0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
        0, 0, 0, 0, 1, 0, 0, 0, 0, 0,
    };
}

std::array<double, kNodes> default_jfr() {
    return {6.77718e-05, 6.64203e-05, 7.14221e-05, 7.27992e-05, 8.6483e-05,
            6.0123e-05,  8.45783e-05, 5.78592e-05, 6.51966e-05, 3.72877e-05};
}

TMatrixNetwork default_matrix_network() { return {default_conn_matrix(), default_jfr(), kDefaultFrtie}; }

// The return converts through the TNetwork constructor. As the default matrix is symmetric with an
// empty diagonal, the result has only two-way ties and no kept cells.
TNetwork default_network() { return default_matrix_network(); }

// Each pair of nodes is visited once, with j > k, and gives at most one tie. Ones in both cells
// give a two-way tie stored from the higher node to the lower; a single one gives a one-way tie
// from its row to its column. So a lone 1 in row 2, column 5 becomes 2→5 and also sets
// matrix_rules, which tie_can_fail() reads.
TNetwork::TNetwork(const TMatrixNetwork& matrix) : frtie(matrix.frtie) {
    const TConnMatrix& m = matrix.conn_matrix;
    nodes.resize(kNodes);
    for (int v = 0; v < kNodes; ++v) nodes[v].rate = matrix.jfr[v];
    for (int j = 0; j < kNodes; ++j) {
        for (int k = 0; k < j; ++k) {
            const bool lower = m[cell(j, k)] == 1;
            const bool upper = m[cell(k, j)] == 1;
            if (lower) ties.push_back({j, k, !upper, {}});
            else if (upper) ties.push_back({k, j, true, {}});
            matrix_rules = matrix_rules || (upper && !lower);
        }
    }
    // Keeps what ties cannot express: values other than 0 and 1, and a 1 on the diagonal. A 7 in
    // row 3, column 4 is kept, as is a 1 in row 3, column 3, while zeros need no record because
    // matrix() starts from them.
    for (int r = 0; r < kNodes; ++r) {
        for (int c = 0; c < kNodes; ++c) {
            const std::int32_t value = m[cell(r, c)];
            if (value != 0 && (value != 1 || r == c)) kept_cells.push_back({r, c, value});
        }
    }
}

// A ten-node network drops to the plain ten_node form as soon as two tie rates differ, a group
// exists or a life is not exponential, because the compact form has no room for any of these.
TNetworkForm form_of(const TNetwork& network) {
    if (network.n() != kNodes) return TNetworkForm::general;
    return network.one_tie_rate() && network.independent_and_exponential() ? TNetworkForm::ten_node_one_rate
                                                                            : TNetworkForm::ten_node;
}

bool TNetwork::independent_and_exponential() const { return groups.empty() && exponential_lives(); }

// A Weibull life of shape 1 is the exponential one. An element without its own shape passes here,
// leaving the network-wide life_shape to decide, and that must be 1 even if each element sets its
// own.
bool TNetwork::exponential_lives() const {
    return life_shape == 1 &&
           std::none_of(nodes.begin(), nodes.end(), [](const TNode& v) { return v.shape && *v.shape != 1; }) &&
           std::none_of(ties.begin(), ties.end(), [](const TTie& t) { return t.shape && *t.shape != 1; });
}

bool ties_are_two_way(const TNetwork& network) {
    return std::none_of(network.ties.begin(), network.ties.end(), [](const TTie& tie) { return tie.one_way; });
}

// Under matrix_rules a one-way tie from a lower node to a higher one, which the constructor makes
// from a 1 found only above the diagonal, never fails: 2→5 cannot, 5→2 can. Both the flag and the
// ten-node size are needed for the exception.
bool tie_can_fail(const TNetwork& network, const TTie& tie) {
    return !(network.matrix_rules && is_ten_node(network) && tie.one_way && tie.a < tie.b);
}

// Without ties the answer is true, and front() is not reached, as all_of then never calls the
// lambda. Rates are compared exactly, with no tolerance.
bool TNetwork::one_tie_rate() const {
    return std::all_of(ties.begin(), ties.end(),
                       [&](const TTie& tie) { return tie_rate(tie) == tie_rate(ties.front()); });
}

bool TNetwork::has_names() const {
    return std::any_of(nodes.begin(), nodes.end(), [](const TNode& node) { return !node.name.empty(); });
}

bool TNetwork::has_repair_rates() const {
    return std::any_of(nodes.begin(), nodes.end(), [](const TNode& node) { return node.repair_rate.has_value(); }) ||
           std::any_of(ties.begin(), ties.end(), [](const TTie& tie) { return tie.repair_rate.has_value(); });
}

std::optional<TConnMatrix> TNetwork::matrix() const {
    if (!is_ten_node(*this)) return std::nullopt;
    TConnMatrix m{};
    // Ties are written after the kept cells and would win a clash, but check_network() refuses a
    // cell claimed by both.
    for (const TKeptCell& c : kept_cells) m[cell(c.row, c.column)] = c.value;
    for (const TTie& tie : ties) {
        m[cell(tie.a, tie.b)] = 1;
        if (!tie.one_way) m[cell(tie.b, tie.a)] = 1;
    }
    return m;
}

std::optional<TMatrixNetwork> TNetwork::matrix_network() const {
    if (form_of(*this) != TNetworkForm::ten_node_one_rate) return std::nullopt;
    TMatrixNetwork m;
    m.conn_matrix = *matrix();
    for (int v = 0; v < kNodes; ++v) m.jfr[v] = nodes[v].rate;
    // The common rate is taken from a tie, not from frtie, because the ties may all carry the same
    // rate of their own; frtie serves only when there are none.
    m.frtie = ties.empty() ? frtie : tie_rate(ties.front());
    return m;
}

namespace {

// Zero is allowed and means an element that does not fail; NaN and infinity are stopped by
// isfinite.
bool is_valid_rate(double rate) { return std::isfinite(rate) && rate >= 0; }

std::string tie_text(const TTie& tie) {
    return std::to_string(tie.a) + (tie.one_way ? "→" : "–") + std::to_string(tie.b);
}

bool is_valid_shape(double shape) { return std::isfinite(shape) && shape > 0; }

// The Weibull shapes, and the groups: a name, a positive finite rate, at
// least one member, every member in the network and named once.
void check_groups_and_shapes(const TNetwork& network) {
    const auto shape_message = [](const std::string& owner) {
        return "Параметр формы распределения Вейбулла " + owner + " должен быть положительным конечным числом";
    };
    if (!is_valid_shape(network.life_shape)) throw ModelError(shape_message("для всех элементов"));
    for (int v = 0; v < network.n(); ++v)
        if (network.nodes[v].shape && !is_valid_shape(*network.nodes[v].shape))
            throw ModelError(shape_message("вершины " + std::to_string(v)));
    for (const TTie& tie : network.ties)
        if (tie.shape && !is_valid_shape(*tie.shape)) throw ModelError(shape_message("связи " + tie_text(tie)));
    if (network.groups.size() > static_cast<std::size_t>(kMaxGroups))
        throw ModelError("В сети должно быть не больше " + std::to_string(kMaxGroups) + " групп");
    // The limit applies to memberships, so an element named in three groups counts three times.
    std::size_t members = 0;
    for (const TGroup& group : network.groups) members += group.nodes.size() + group.ties.size();
    if (members > static_cast<std::size_t>(kMaxGroupMembers))
        throw ModelError("В группах сети должно быть не больше " + std::to_string(kMaxGroupMembers) +
                         " элементов (задано " + std::to_string(members) + ")");
    for (std::size_t g = 0; g < network.groups.size(); ++g) {
        const TGroup& group = network.groups[g];
        // An unnamed group is shown by its position counted from 1, so the group at index 0
        // appears as № 1.
        const std::string name = group.name.empty() ? "№ " + std::to_string(g + 1) : "«" + group.name + "»";
        if (!(std::isfinite(group.rate) && group.rate > 0))
            throw ModelError("Интенсивность группы " + name + " должна быть положительным конечным числом");
        if (group.nodes.empty() && group.ties.empty()) throw ModelError("В группе " + name + " нет ни одного элемента");
        for (std::size_t i = 0; i < group.nodes.size(); ++i) {
            const int v = group.nodes[i];
            if (v < 0 || v >= network.n())
                throw ModelError("В группе " + name + " вершина " + std::to_string(v) + ", которой нет в сети");
            // Comparing with the previous member alone is enough to find duplicates, because the
            // order must be strictly ascending: 2, 5, 5 stops at the second 5.
            if (i > 0 && group.nodes[i - 1] >= v)
                throw ModelError("Вершины группы " + name + " должны идти по возрастанию, каждая один раз");
        }
        // Members here are positions in network.ties, not node numbers, so removing or reordering
        // ties changes what a group refers to.
        for (std::size_t i = 0; i < group.ties.size(); ++i) {
            const int t = group.ties[i];
            if (t < 0 || t >= static_cast<int>(network.ties.size()))
                throw ModelError("В группе " + name + " связь, которой нет в сети");
            if (i > 0 && group.ties[i - 1] >= t)
                throw ModelError("Связи группы " + name + " должны быть названы каждая один раз");
        }
    }
}

}  // namespace

// Stops at the first broken rule. The node count is tested first, as the later range tests rely on
// it.
void check_network(const TNetwork& network) {
    const int n = network.n();
    if (n < kMinNodes || n > kMaxNodes)
        throw ModelError("В сети должно быть от " + std::to_string(kMinNodes) + " до " + std::to_string(kMaxNodes) +
                         " вершин (задано " + std::to_string(n) + ")");
    if (!is_valid_rate(network.frtie))
        throw ModelError("Интенсивность отказов связей должна быть неотрицательным конечным числом");
    for (int v = 0; v < n; ++v) {
        if (!is_valid_rate(network.nodes[v].rate))
            throw ModelError("Интенсивность отказов вершины " + std::to_string(v) +
                             " должна быть неотрицательным конечным числом");
        if (network.nodes[v].repair_rate && !is_valid_rate(*network.nodes[v].repair_rate))
            throw ModelError("Интенсивность восстановления вершины " + std::to_string(v) +
                             " должна быть неотрицательным конечным числом");
    }
    if (network.ties.size() > static_cast<std::size_t>(kMaxTies))
        throw ModelError("В сети должно быть не больше " + std::to_string(kMaxTies) + " связей");
    std::unordered_set<std::uint64_t> pairs;
    pairs.reserve(network.ties.size());
    for (const TTie& tie : network.ties) {
        if (tie.a < 0 || tie.a >= n || tie.b < 0 || tie.b >= n)
            throw ModelError("Связь " + tie_text(tie) + " соединяет вершины, которых нет в сети");
        if (tie.a == tie.b) throw ModelError("Связь " + tie_text(tie) + " соединяет вершину саму с собой");
        if (tie.rate && !is_valid_rate(*tie.rate))
            throw ModelError("Интенсивность отказов связи " + tie_text(tie) +
                             " должна быть неотрицательным конечным числом");
        if (tie.repair_rate && !is_valid_rate(*tie.repair_rate))
            throw ModelError("Интенсивность восстановления связи " + tie_text(tie) +
                             " должна быть неотрицательным конечным числом");
        // Both directions of a pair share one key, the lower node in the upper 32 bits: 3→7 and
        // 7→3 both give low 3 and high 7, so the second is refused. Links both ways must be a
        // single two-way tie. The range test above has already excluded negative numbers, which
        // would spoil the key.
        const auto low = static_cast<std::uint64_t>(std::min(tie.a, tie.b));
        const auto high = static_cast<std::uint64_t>(std::max(tie.a, tie.b));
        if (!pairs.insert(low << 32 | high).second)
            throw ModelError("Между вершинами " + std::to_string(low) + " и " + std::to_string(high) +
                             " больше одной связи");
    }
    check_groups_and_shapes(network);
    if (!network.kept_cells.empty() && n != kNodes)
        throw ModelError("Ячейки матрицы соединений бывают только у сети из десяти вершин");
    for (const TKeptCell& c : network.kept_cells) {
        // A two-way tie claims both of its cells, a one-way tie only the cell from a to b. With
        // 4→2 one-way, row 2, column 4 may still hold a kept value.
        const bool tie = std::any_of(network.ties.begin(), network.ties.end(), [&c](const TTie& t) {
            return (t.a == c.row && t.b == c.column) || (!t.one_way && t.b == c.row && t.a == c.column);
        });
        if (c.row < 0 || c.row >= kNodes || c.column < 0 || c.column >= kNodes || tie)
            throw ModelError("Ячейка матрицы в строке " + std::to_string(c.row) + ", столбце " +
                             std::to_string(c.column) + " не может быть и связью, и другим значением");
    }
}


}  // namespace netrel
