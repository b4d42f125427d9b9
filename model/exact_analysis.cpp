#include "exact_analysis.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

#include "frontier_analysis.h"
#include "model_error.h"
#include "number_format.h"
#include "fail_elements.h"
#include "frontier_graph.h"
#include "pathes.h"
#include "quadrature.h"
#include "trials.h"

namespace netrel {

namespace {

// The network reduced to what decides whether the end is reached from the
// start. Its path nodes get local numbers: the start is 0, the other nodes
// except the end follow by node number, and the end comes last, as m. Arcs
// into the start and out of the end are left out: they never change whether
// the end is reached.
constexpr int kNoArc = -2;
constexpr int kPerfectArc = -1;
constexpr int kMaxLocal = kMaxExactNodes;

struct TStructure {
    std::int64_t n_paths = 0;
    std::vector<TFailElement> elements;  // nodes by number, then ties by j and k
    double total_rate = 0;               // of the elements
    int m = 0;                           // the end's local number
    std::array<int, kMaxLocal> local_node{};     // local number -> node
    std::array<int, kMaxLocal> node_element{};   // local number -> element index
    // arc[a][b], a in 0..m-1, b in 1..m: kNoArc, kPerfectArc or the index
    // of the tie element whose failure cuts it.
    std::array<std::array<int, kMaxLocal>, kMaxLocal> arc{};

    bool connected() const { return !elements.empty(); }
};

void check_time(double t) {
    if (!std::isfinite(t) || t < 0)
        throw ModelError("Время должно быть неотрицательным конечным числом (задано " + format_general(t) + ")");
}

void check_exact(const TNetwork& network, int start, int end) {
    // The same refusals, with the same messages, as a run's for its nodes and rates.
    check_ends(start, end, network.n());
    check_network(network);
}

TStructure reduce(const TNetwork& network, int start, int end) {
    TStructure s;
    if (start == end) return s;
    // The nodes that may lie on a path: all ten of a ten-node network, else
    // the failure elements' nodes, which the recursion must be able to hold.
    std::vector<int> candidates;
    std::vector<char> listed_tie(network.ties.size(), 0);
    if (network.n() == kNodes) {
        for (int v = 0; v < kNodes; ++v) candidates.push_back(v);
    } else {
        for (const TFailElement& e : fail_elements(network, start, end, TPathList{})) {
            if (e.kind == kNodeElement) candidates.push_back(e.j);
            else listed_tie[e.tie] = 1;
        }
        if (static_cast<int>(candidates.size()) > kMaxExactNodes)
            throw ModelError("Точный расчёт возможен, когда пути между начальной и конечной вершинами проходят не "
                             "больше чем через " + std::to_string(kMaxExactNodes) + " вершин (здесь " +
                             std::to_string(candidates.size()) + ")");
        if (candidates.empty()) return s;
    }
    const int c = static_cast<int>(candidates.size());
    std::vector<int> local_of(static_cast<std::size_t>(network.n()), -1);
    for (int i = 0; i < c; ++i) local_of[candidates[i]] = i;
    const int cstart = local_of[start];
    const int cend = local_of[end];

    // arc_tie[i][j]: the tie of the arc from candidate i to candidate j, or -1.
    std::vector<std::vector<int>> arc_tie(static_cast<std::size_t>(c), std::vector<int>(static_cast<std::size_t>(c), -1));
    std::vector<std::uint32_t> neighbours(static_cast<std::size_t>(c), 0);
    for (int t = 0; t < static_cast<int>(network.ties.size()); ++t) {
        const TTie& tie = network.ties[t];
        const int a = local_of[tie.a];
        const int b = local_of[tie.b];
        if (a < 0 || b < 0) continue;
        arc_tie[a][b] = t;
        neighbours[a] |= 1u << b;
        if (!tie.one_way) {
            arc_tie[b][a] = t;
            neighbours[b] |= 1u << a;
        }
    }

    // Simple paths from the start by the set of their nodes and their last
    // node, which is never the end: a path stops at its first arrival there.
    std::vector<std::int64_t> paths((static_cast<std::size_t>(1) << c) * static_cast<std::size_t>(c), 0);
    const auto at = [c](unsigned set, int v) { return static_cast<std::size_t>(set) * static_cast<std::size_t>(c) + v; };
    paths[at(1u << cstart, cstart)] = 1;
    std::uint32_t on_path = 0;
    for (unsigned set = 0; set < (1u << c); ++set) {
        if (!(set & (1u << cstart))) continue;
        for (int v = 0; v < c; ++v) {
            const std::int64_t count = paths[at(set, v)];
            if (count == 0) continue;
            for (unsigned next = neighbours[v] & ~set; next != 0; next &= next - 1) {
                const int u = std::countr_zero(next);
                if (u == cend) {
                    s.n_paths += count;
                    on_path |= set | (1u << cend);
                } else {
                    paths[at(set | (1u << u), u)] += count;
                }
            }
        }
    }
    if (s.n_paths == 0) return s;

    std::vector<int> element_of_node(static_cast<std::size_t>(c), 0);
    for (int v = 0; v < c; ++v) {
        if (on_path & (1u << v)) {
            element_of_node[v] = static_cast<int>(s.elements.size());
            s.elements.push_back({kNodeElement, candidates[v], 0, network.nodes[candidates[v]].rate});
        }
    }
    // The tie elements by their larger and then smaller node; in a ten-node
    // network only a tie that leads from the larger node to the smaller
    // fails, as its cell below the diagonal says.
    std::vector<std::vector<int>> tie_element(static_cast<std::size_t>(c), std::vector<int>(static_cast<std::size_t>(c), kPerfectArc));
    for (int j = 1; j < c; ++j) {
        for (int k = 0; k < j; ++k) {
            if (!((on_path >> j) & 1u) || !((on_path >> k) & 1u)) continue;
            const int t = network.n() == kNodes ? arc_tie[j][k] : std::max(arc_tie[j][k], arc_tie[k][j]);
            if (t < 0 || (network.n() != kNodes && !listed_tie[t])) continue;
            tie_element[j][k] = tie_element[k][j] = static_cast<int>(s.elements.size());
            s.elements.push_back({kTieElement, candidates[j], candidates[k], network.tie_rate(network.ties[t]), t});
        }
    }

    for (const TFailElement& e : s.elements) s.total_rate += e.rate;
    check_total_rate(s.total_rate);

    std::array<int, kMaxLocal> candidate_of_local{};
    candidate_of_local[0] = cstart;
    for (int v = 0; v < c; ++v) {
        if ((on_path & (1u << v)) && v != cstart && v != cend) candidate_of_local[++s.m] = v;
    }
    candidate_of_local[++s.m] = cend;
    for (int a = 0; a <= s.m; ++a) {
        s.local_node[a] = candidates[candidate_of_local[a]];
        s.node_element[a] = element_of_node[candidate_of_local[a]];
    }
    for (int a = 0; a < s.m; ++a) {
        for (int b = 1; b <= s.m; ++b) {
            const int u = candidate_of_local[a];
            const int w = candidate_of_local[b];
            s.arc[a][b] = a != b && arc_tie[u][w] >= 0 ? tie_element[u][w] : kNoArc;
        }
    }
    return s;
}

// The reachability recursion over the set Z of nodes reached from the start
// in the network without the end, for one state of the elements, and its
// reverse (adjoint) pass, which gives dR/dp for every element at about the
// cost of two more evaluations. For the sets Z that hold the start:
//   inc[b][Z] = prod over a in Z of f(a, b), f the probability that arc a->b
//               does not work (1 for no arc, 0 for an arc that never fails);
//   h(Z)      = 1 - sum over Q strictly inside Z, holding the start, of
//               h(Q) * prod over b in Z\Q of inc[b][Q]: the probability that
//               all of Z is reached over the arcs inside Z;
//   term(Z)   = prod over v in Z of p_v * h(Z) * prod over w outside Z
//               (below the end) of (q_w + p_w * inc[w][Z]): the probability
//               that exactly Z is reached;
//   R = p_end * sum of term(Z) * (1 - inc[end][Z]),
//   Q = 1 - R = q_start + p_start * q_end + p_end * sum of term(Z) * inc[end][Z],
// the latter a sum of non-negative terms, so that small unreliabilities keep
// their digits. The work is O(3^m) for m path nodes besides the end.
class TEvaluator {
public:
    explicit TEvaluator(const TStructure& s)
        : s_(s), m_(s.m), full_((1u << s.m) - 1), p_(s.elements.size()), q_(s.elements.size()) {
        const std::size_t sets = std::size_t{1} << std::max(s.m, 1);
        for (auto& row : inc_) row.assign(sets, 0.0);
        for (auto& row : inc_bar_) row.assign(sets, 0.0);
        for (auto* v : {&node_product_, &acc_, &h_, &h_bar_, &term_, &cut_, &cut_bar_}) v->assign(sets, 0.0);
    }

    void set_time(double t) {
        for (std::size_t i = 0; i < s_.elements.size(); ++i) {
            const double x = -s_.elements[i].rate * t;
            p_[i] = std::exp(x);
            q_[i] = -std::expm1(x);
        }
    }

    void set_state(int element, double p, double q) {
        p_[element] = p;
        q_[element] = q;
    }
    double p(int element) const { return p_[element]; }
    double q(int element) const { return q_[element]; }

    double R() const { return R_; }
    double Q() const { return Q_; }

    void forward() {
        for (int a = 0; a < m_; ++a) {
            for (int b = 1; b <= m_; ++b) {
                const int arc = s_.arc[a][b];
                f_[a][b] = arc == kNoArc ? 1.0 : arc == kPerfectArc ? 0.0 : q_[arc];
            }
            node_p_[a] = p_[s_.node_element[a]];
            node_q_[a] = q_[s_.node_element[a]];
        }
        for (int b = 1; b <= m_; ++b) inc_[b][0] = 1;
        node_product_[0] = 1;
        for (unsigned z = 1; z <= full_; z += 2) {
            const int top = std::bit_width(z) - 1;
            const unsigned parent = z ^ (1u << top);
            for (int b = 1; b <= m_; ++b) inc_[b][z] = inc_[b][parent] * f_[top][b];
            node_product_[z] = node_product_[parent] * node_p_[top];
            acc_[z] = 0;
        }

        double reached = 0;
        double not_reached = 0;
        for (unsigned z = 1; z <= full_; z += 2) {
            const double h = 1 - acc_[z];
            h_[z] = h;
            const unsigned rest = full_ ^ z;
            cut_[0] = 1;
            for (unsigned t = (0u - rest) & rest; t != 0; t = (t - rest) & rest) {
                cut_[t] = cut_[t & (t - 1)] * inc_[std::countr_zero(t)][z];
                acc_[z | t] += h * cut_[t];
            }
            double outside = 1;
            for (unsigned w = rest; w != 0; w &= w - 1) {
                const int v = std::countr_zero(w);
                outside *= node_q_[v] + node_p_[v] * inc_[v][z];
            }
            const double term = node_product_[z] * h * outside;
            term_[z] = term;
            reached += term * (1 - inc_[m_][z]);
            not_reached += term * inc_[m_][z];
        }
        const double p_start = node_p_[0];
        const double p_end = p_[s_.node_element[m_]];
        const double q_end = q_[s_.node_element[m_]];
        reached_ = reached;
        // Each is a sum of non-negative terms; rounding alone can take it
        // past 1.
        R_ = std::min(1.0, p_end * reached);
        Q_ = std::min(1.0, node_q_[0] + p_start * q_end + p_end * not_reached);
    }

    // dR/dp of every element at the state of the last forward().
    void gradient(std::vector<double>& dR) {
        dR.assign(s_.elements.size(), 0.0);
        std::array<double, kMaxLocal> node_bar{};
        for (int b = 1; b <= m_; ++b) std::fill_n(inc_bar_[b].begin(), full_ + 1, 0.0);
        std::fill_n(h_bar_.begin(), full_ + 1, 0.0);
        for (auto& row : f_bar_) row.fill(0);

        const double p_end = p_[s_.node_element[m_]];
        node_bar[m_] += reached_;
        std::array<double, kMaxLocal + 1> prefix{};
        for (unsigned z = 1; z <= full_; z += 2) {
            const double term_bar = p_end * (1 - inc_[m_][z]);
            inc_bar_[m_][z] -= p_end * term_[z];
            // term(Z) is h(Z) times one factor per local node: p_v inside Z,
            // q_v + p_v * inc[v][Z] outside. Leave-one-out products by
            // prefix and suffix, since a factor may be exactly 0.
            std::array<double, kMaxLocal> factor{};
            for (int v = 0; v < m_; ++v)
                factor[v] = (z >> v) & 1u ? node_p_[v] : node_q_[v] + node_p_[v] * inc_[v][z];
            prefix[0] = 1;
            for (int v = 0; v < m_; ++v) prefix[v + 1] = prefix[v] * factor[v];
            h_bar_[z] += term_bar * prefix[m_];
            const double scale = term_bar * h_[z];
            double suffix = 1;
            for (int v = m_ - 1; v >= 0; --v) {
                const double others = scale * prefix[v] * suffix;
                if ((z >> v) & 1u) {
                    node_bar[v] += others;
                } else {
                    node_bar[v] += others * (inc_[v][z] - 1);
                    inc_bar_[v][z] += others * node_p_[v];
                }
                suffix *= factor[v];
            }
        }

        // h(Z u T) = 1 - ... - h(Z) * cut(Z, T) - ...: in descending order
        // every superset's h_bar is complete before Z is reached.
        for (unsigned z = full_; z >= 1; z -= 2) {
            const unsigned rest = full_ ^ z;
            cut_[0] = 1;
            for (unsigned t = (0u - rest) & rest; t != 0; t = (t - rest) & rest)
                cut_[t] = cut_[t & (t - 1)] * inc_[std::countr_zero(t)][z];
            double h_bar = h_bar_[z];
            for (unsigned t = rest; t != 0; t = (t - 1) & rest) {
                h_bar -= h_bar_[z | t] * cut_[t];
                cut_bar_[t] = -h_bar_[z | t] * h_[z];
            }
            h_bar_[z] = h_bar;
            // cut(Z, T) = cut(Z, T without its lowest node) * inc[lowest][Z]:
            // a parent is smaller than its children, so it is complete when
            // the descending loop reaches it.
            for (unsigned t = rest; t != 0; t = (t - 1) & rest) {
                const unsigned parent = t & (t - 1);
                const int b = std::countr_zero(t);
                inc_bar_[b][z] += cut_bar_[t] * cut_[parent];
                cut_bar_[parent] += cut_bar_[t] * inc_[b][z];
            }
            if (z == 1) break;
        }

        // inc[b][Z] = inc[b][Z without its highest node] * f(highest, b).
        for (unsigned z = full_; z >= 1; z -= 2) {
            const int top = std::bit_width(z) - 1;
            const unsigned parent = z ^ (1u << top);
            for (int b = 1; b <= m_; ++b) {
                const double bar = inc_bar_[b][z];
                f_bar_[top][b] += bar * inc_[b][parent];
                inc_bar_[b][parent] += bar * f_[top][b];
            }
            if (z == 1) break;
        }

        for (int v = 0; v <= m_; ++v) dR[s_.node_element[v]] += node_bar[v];
        for (int a = 0; a < m_; ++a) {
            for (int b = 1; b <= m_; ++b) {
                if (s_.arc[a][b] >= 0) dR[s_.arc[a][b]] -= f_bar_[a][b];  // f = q = 1 - p
            }
        }
    }

private:
    const TStructure& s_;
    int m_;
    unsigned full_;
    std::vector<double> p_, q_;
    double R_ = 0, Q_ = 0, reached_ = 0;
    std::array<std::array<double, kMaxLocal>, kMaxLocal> f_{};
    std::array<std::array<double, kMaxLocal>, kMaxLocal> f_bar_{};
    std::array<double, kMaxLocal> node_p_{}, node_q_{};
    std::array<std::vector<double>, kMaxLocal> inc_;
    std::array<std::vector<double>, kMaxLocal> inc_bar_;
    std::vector<double> node_product_, acc_, h_, h_bar_, term_, cut_, cut_bar_;
};

// The smallest summed rate of the elements of a path from the start to the
// end, with the element `perfect` (if any) counted as never failing: R(t)
// decays as exp(-that * t), and is bounded by n_paths times that. Shortest
// paths over non-negative weights (Bellman-Ford over at most ten nodes).
double smallest_path_rate(const TStructure& s, int perfect) {
    auto rate = [&](int element) { return element == perfect ? 0.0 : s.elements[element].rate; };
    constexpr double kUnreached = std::numeric_limits<double>::infinity();
    std::array<double, kMaxLocal> best;
    best.fill(kUnreached);
    best[0] = rate(s.node_element[0]);
    for (int round = 0; round < s.m; ++round) {
        for (int a = 0; a < s.m; ++a) {
            if (best[a] == kUnreached) continue;
            for (int b = 1; b <= s.m; ++b) {
                const int arc = s.arc[a][b];
                if (arc == kNoArc) continue;
                const double via = best[a] + (arc >= 0 ? rate(arc) : 0.0) + rate(s.node_element[b]);
                if (via < best[b]) best[b] = via;
            }
        }
    }
    return best[s.m];
}

struct TMeans {
    double mttf = 0;
    std::vector<double> if_perfect;  // one per element, when asked for
};

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The share of a mean that the tail left out of the integral may hold.
constexpr double kTailShare = 1e-13;

// The integral of R(t), and with `each_perfect` those of R(t | i up) =
// R + (1 - p_i) dR/dp_i, over panels [0, tau], [tau, 2 tau], [2 tau, 4 tau],
// ... with tau = 1 / (the sum of all rates), the shortest time scale, each
// by 20-point Gauss-Legendre. The panels stop once every tail is bounded
// below kTailShare of its mean: R(t) <= n_paths * exp(-lambda t), lambda the
// smallest path rate, so the tail past b is below n_paths exp(-lambda b) / lambda.
TMeans integrate_means(const TStructure& s, bool each_perfect) {
    TMeans means;
    const std::size_t n = s.elements.size();
    if (each_perfect) means.if_perfect.assign(n, 0.0);
    if (!s.connected()) return means;

    const double lambda = smallest_path_rate(s, -1);
    if (lambda == 0) {
        means.mttf = kInfinity;
        std::fill(means.if_perfect.begin(), means.if_perfect.end(), kInfinity);
        return means;
    }
    std::vector<double> lambdas;
    if (each_perfect) {
        for (std::size_t i = 0; i < n; ++i) lambdas.push_back(smallest_path_rate(s, static_cast<int>(i)));
    }
    TEvaluator evaluator(s);
    std::vector<double> dR;
    std::vector<double> extra(n, 0.0);  // the integrals of (1 - p_i) dR/dp_i
    const TGaussRule& rule = gauss_rule();
    const double paths = static_cast<double>(s.n_paths);
    auto tail_small = [&](double rate, double b, double mean) {
        return paths * std::exp(-rate * b) / rate <= kTailShare * mean;
    };

    double mttf = 0;
    double a = 0;
    double b = 1 / s.total_rate;
    for (;;) {
        if (!std::isfinite(b))
            throw ModelError("Среднее время до отказа не представимо числом: интенсивности отказов слишком малы");
        const double half = (b - a) / 2;
        for (int k = 0; k < kGaussPoints; ++k) {
            const double t = a + half * (rule.x[k] + 1);
            const double w = half * rule.w[k];
            evaluator.set_time(t);
            evaluator.forward();
            mttf += w * evaluator.R();
            if (each_perfect) {
                evaluator.gradient(dR);
                for (std::size_t i = 0; i < n; ++i) extra[i] += w * evaluator.q(static_cast<int>(i)) * dR[i];
            }
        }
        bool done = tail_small(lambda, b, mttf);
        for (std::size_t i = 0; done && i < lambdas.size(); ++i) {
            if (lambdas[i] > 0) done = tail_small(lambdas[i], b, mttf + extra[i]);
        }
        if (done) break;
        a = b;
        b *= 2;
    }

    means.mttf = mttf;
    for (std::size_t i = 0; i < lambdas.size(); ++i) means.if_perfect[i] = lambdas[i] > 0 ? mttf + extra[i] : kInfinity;
    return means;
}

// Every minimal cut set of up to kMaxCutSetSize elements, tested on the
// network itself with the trials' own cuts, so that it answers as a trial
// would.
std::vector<TCutSet> minimal_cut_sets(const TStructure& s, const TEvaluator& evaluator) {
    std::vector<TCutSet> cuts;
    const int n = static_cast<int>(s.elements.size());
    // Whether the end is reached with the elements of `set` failed: a failed
    // node takes its arcs with it, a failed tie its arcs in both directions.
    auto disconnects = [&](std::initializer_list<int> set) {
        std::uint32_t down = 0;
        for (int i : set)
            for (int a = 0; a <= s.m; ++a)
                if (s.node_element[a] == i) down |= 1u << a;
        if (down & 1u || down & (1u << s.m)) return true;
        std::uint32_t reached = 1;
        std::uint32_t frontier = 1;
        while (frontier != 0) {
            std::uint32_t next = 0;
            for (std::uint32_t f = frontier; f != 0; f &= f - 1) {
                const int a = std::countr_zero(f);
                if (a == s.m) continue;
                for (int b = 1; b <= s.m; ++b) {
                    const int arc = s.arc[a][b];
                    if (arc == kNoArc || (down >> b) & 1u) continue;
                    if (arc >= 0 && std::find(set.begin(), set.end(), arc) != set.end()) continue;
                    next |= 1u << b;
                }
            }
            if (next & (1u << s.m)) return false;
            frontier = next & ~reached;
            reached |= next;
        }
        return true;
    };
    auto probability = [&](std::initializer_list<int> set) {
        double product = 1;
        for (int i : set) product *= evaluator.q(i);
        return product;
    };

    std::vector<char> single(n, 0);
    std::vector<char> pair(static_cast<std::size_t>(n) * n, 0);
    for (int i = 0; i < n; ++i) {
        single[i] = disconnects({i});
        if (single[i]) cuts.push_back({{i}, probability({i})});
    }
    for (int i = 0; i < n; ++i) {
        if (single[i]) continue;
        for (int j = i + 1; j < n; ++j) {
            if (single[j]) continue;
            pair[i * n + j] = disconnects({i, j});
            if (pair[i * n + j]) cuts.push_back({{i, j}, probability({i, j})});
        }
    }
    for (int i = 0; i < n; ++i) {
        if (single[i]) continue;
        for (int j = i + 1; j < n; ++j) {
            if (single[j] || pair[i * n + j]) continue;
            for (int k = j + 1; k < n; ++k) {
                if (single[k] || pair[i * n + k] || pair[j * n + k]) continue;
                if (disconnects({i, j, k})) cuts.push_back({{i, j, k}, probability({i, j, k})});
            }
        }
    }
    std::stable_sort(cuts.begin(), cuts.end(), [](const TCutSet& x, const TCutSet& y) {
        if (x.elements.size() != y.elements.size()) return x.elements.size() < y.elements.size();
        return x.probability > y.probability;
    });
    return cuts;
}

}  // namespace

namespace {

// A network other than a ten-node one whose ties all work both ways goes to
// the frontier, which takes two-way ties of any number, when its paths pass
// more nodes than the recursion holds or the frontier is the cheaper.
bool beyond_the_recursion(const TNetwork& network, int start, int end) {
    if (network.n() == kNodes || start == end || !ties_are_two_way(network)) return false;
    int nodes = 0;
    for (const TFailElement& e : fail_elements(network, start, end, TPathList{})) nodes += e.kind == kNodeElement;
    if (nodes > kMaxExactNodes) return true;
    // Within its reach the recursion costs about m·3^(m−1), seconds at 16
    // nodes, where a sparse network's frontier takes milliseconds.
    if (nodes * std::pow(3.0, nodes - 1) <= kRecursionAlwaysFast) return false;
    return choose_exact_method(reliability_graph_of(network), two_terminal(start, end)).method == TExactMethod::frontier;
}

TFrontierReliability frontier_of(const TNetwork& network, int start, int end) {
    return TFrontierReliability(reliability_graph_of(network), two_terminal(start, end));
}

// The frontier's analysis with its elements in the order of the trials'
// list, found by their place in the graph: node v is element v, tie i is
// element n + i.
TExactAnalysis large_frontier_exact(const TNetwork& network, int start, int end, std::optional<double> at,
                                    const std::atomic<bool>* cancel) {
    const TFrontierAnalysis f = analyse_frontier(reliability_graph_of(network), two_terminal(start, end), at, cancel);
    const TElementList elements = fail_elements(network, start, end, TPathList{});
    std::vector<int> position(static_cast<std::size_t>(network.n()) + network.ties.size(), -1);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const TFailElement& e = elements[i];
        position[e.kind == kNodeElement ? static_cast<std::size_t>(e.j)
                                        : static_cast<std::size_t>(network.n() + e.tie)] = static_cast<int>(i);
    }
    TExactAnalysis analysis;
    analysis.method = TExactMethod::frontier;
    analysis.width = f.width;
    analysis.n_paths = -1;
    analysis.mttf = f.mttf;
    analysis.at = f.at;
    analysis.R_at = f.R_at;
    analysis.elements.resize(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) analysis.elements[i].element = elements[i];
    for (const TFrontierImportance& e : f.elements) {
        const int i = position.at(static_cast<std::size_t>(e.element));
        if (i < 0) continue;
        TElementImportance& importance = analysis.elements[static_cast<std::size_t>(i)];
        importance.birnbaum = e.birnbaum;
        importance.criticality = e.criticality;
        importance.raw = e.raw;
        importance.rrw = e.rrw;
        importance.mttf_if_perfect = e.mttf_if_perfect;
    }
    for (const TFrontierCutSet& c : f.cut_sets) {
        TCutSet cut;
        cut.probability = c.probability;
        for (int e : c.elements) cut.elements.push_back(position.at(static_cast<std::size_t>(e)));
        std::sort(cut.elements.begin(), cut.elements.end());
        analysis.cut_sets.push_back(std::move(cut));
    }
    return analysis;
}

}  // namespace

std::vector<double> exact_reliability(const TNetwork& network, int start, int end, const std::vector<double>& times) {
    check_exact(network, start, end);
    for (double t : times) check_time(t);
    if (beyond_the_recursion(network, start, end)) return frontier_of(network, start, end).reliability(times);
    std::vector<double> R(times.size(), 0.0);
    const TStructure s = reduce(network, start, end);
    if (!s.connected()) return R;
    TEvaluator evaluator(s);
    for (std::size_t i = 0; i < times.size(); ++i) {
        evaluator.set_time(times[i]);
        evaluator.forward();
        R[i] = evaluator.R();
    }
    return R;
}

double exact_mttf(const TNetwork& network, int start, int end) {
    check_exact(network, start, end);
    if (beyond_the_recursion(network, start, end)) return frontier_of(network, start, end).mttf();
    return integrate_means(reduce(network, start, end), false).mttf;
}

namespace {

// The analysis by the frontier, its elements in the order of the trials'
// list: nodes by number, then ties by j and k, as reliability_graph_of
// numbers them too.
TExactAnalysis frontier_exact(const TNetwork& network, int start, int end, std::optional<double> at,
                              const TStructure& s, int width, const std::atomic<bool>* cancel) {
    const TReliabilityGraph graph = reliability_graph_of(network);
    const TFrontierAnalysis f = analyse_frontier(graph, two_terminal(start, end), at, cancel);
    TExactAnalysis analysis;
    analysis.method = TExactMethod::frontier;
    analysis.width = width;
    analysis.n_paths = s.n_paths;
    analysis.mttf = f.mttf;
    analysis.at = f.at;
    analysis.R_at = f.R_at;
    std::vector<int> index(graph.n_elements(), -1);
    for (std::size_t i = 0; i < f.elements.size(); ++i) {
        const TFrontierImportance& e = f.elements[i];
        TElementImportance importance;
        importance.element = s.elements.at(i);
        importance.birnbaum = e.birnbaum;
        importance.criticality = e.criticality;
        importance.raw = e.raw;
        importance.rrw = e.rrw;
        importance.mttf_if_perfect = e.mttf_if_perfect;
        index[e.element] = static_cast<int>(i);
        analysis.elements.push_back(importance);
    }
    for (const TFrontierCutSet& c : f.cut_sets) {
        TCutSet cut;
        cut.probability = c.probability;
        for (int e : c.elements) cut.elements.push_back(index[e]);
        analysis.cut_sets.push_back(std::move(cut));
    }
    return analysis;
}

}  // namespace

TExactAnalysis analyse_exact(const TNetwork& network, int start, int end, std::optional<double> at,
                             const std::atomic<bool>* cancel) {
    check_exact(network, start, end);
    if (at) check_time(*at);
    if (beyond_the_recursion(network, start, end)) {
        TExactAnalysis analysis = large_frontier_exact(network, start, end, at, cancel);
        analysis.terminals = two_terminal(start, end);
        return analysis;
    }
    const TStructure s = reduce(network, start, end);
    const TMethodChoice choice = choose_exact_method(network, start, end);
    if (choice.method == TExactMethod::frontier) {
        TExactAnalysis analysis = frontier_exact(network, start, end, at, s, choice.width, cancel);
        analysis.terminals = two_terminal(start, end);
        return analysis;
    }
    const TMeans means = integrate_means(s, true);

    TExactAnalysis analysis;
    analysis.terminals = two_terminal(start, end);
    analysis.width = choice.width;
    analysis.n_paths = s.n_paths;
    analysis.mttf = means.mttf;
    analysis.at = at ? *at : std::isfinite(means.mttf) ? means.mttf : 0.0;
    if (!s.connected()) return analysis;

    TEvaluator evaluator(s);
    evaluator.set_time(analysis.at);
    evaluator.forward();
    const double R = evaluator.R();
    const double Q = evaluator.Q();
    std::vector<double> dR;
    evaluator.gradient(dR);
    analysis.R_at = R;

    TEvaluator perfect(s);
    perfect.set_time(analysis.at);
    const int n = static_cast<int>(s.elements.size());
    for (int i = 0; i < n; ++i) {
        TElementImportance importance;
        importance.element = s.elements[i];
        // R never falls when an element improves, and a difference of two
        // probabilities lies within [-1, 1]; rounding may leave a vanishing
        // derivative just below 0.
        const double birnbaum = std::clamp(dR[i], 0.0, 1.0);
        const double p = evaluator.p(i);
        const double q = evaluator.q(i);
        importance.birnbaum = birnbaum;
        importance.mttf_if_perfect = means.if_perfect[i];
        // 1 - R(t | up) from the recursion rather than Q - q * birnbaum,
        // which would lose its digits where the element carries most of Q.
        perfect.set_state(i, 1, 0);
        perfect.forward();
        const double Q_up = perfect.Q();
        perfect.set_state(i, p, q);
        const TImportanceRatios ratios = importance_ratios(q, birnbaum, Q, Q_up);
        importance.criticality = ratios.criticality;
        importance.raw = ratios.raw;
        importance.rrw = ratios.rrw;
        analysis.elements.push_back(importance);
    }
    analysis.cut_sets = minimal_cut_sets(s, evaluator);
    return analysis;
}

TLives exact_lives(const TNetwork& network, int start, int end) {
    check_exact(network, start, end);
    if (beyond_the_recursion(network, start, end)) return frontier_of(network, start, end).lives();
    if (choose_exact_method(network, start, end).method == TExactMethod::frontier)
        return TFrontierReliability(reliability_graph_of(network), two_terminal(start, end)).lives();
    const TStructure s = reduce(network, start, end);
    if (!s.connected()) return {0.0, 0.0, 0.0};
    if (smallest_path_rate(s, -1) == 0) return {};
    double total_rate = 0;
    for (const TFailElement& e : s.elements) total_rate += e.rate;
    TEvaluator evaluator(s);
    return lives_of_curve(
        [&](const std::vector<double>& times) {
            std::vector<double> R;
            for (double t : times) {
                evaluator.set_time(t);
                evaluator.forward();
                R.push_back(evaluator.R());
            }
            return R;
        },
        total_rate);
}

namespace {

void check_repair_rate(double mu) {
    if (!std::isfinite(mu) || mu <= 0)
        throw ModelError("Интенсивность восстановления элементов должна быть положительным конечным числом (задано " +
                         format_general(mu) + ")");
}

// The steady state of an element failing at lambda and repaired at mu:
// p = mu / (lambda + mu) and q = lambda / (lambda + mu), formed from the
// smaller ratio so that neither overflows.
std::pair<double, double> steady_state(double lambda, double mu) {
    if (lambda >= mu) {
        const double s = mu / lambda;
        return {s / (1 + s), 1 / (1 + s)};
    }
    const double r = lambda / mu;
    return {1 / (1 + r), r / (1 + r)};
}

// The same at t, all working at 0: q(t) = q · (1 - exp(-(lambda + mu) t)).
std::pair<double, double> point_state(double lambda, double mu, double t) {
    if (t == 0) return {1.0, 0.0};
    const double q = steady_state(lambda, mu).second * -std::expm1(-(lambda + mu) * t);
    return {1 - q, q};
}

// Availability by the recursion: the structure is that of R, with each
// element up with its availability instead of its survival probability; at
// steady state the network fails when a critical element fails, so
// omega = sum of I_B · A_i · lambda_i.
TExactAvailability recursion_availability(const TStructure& s, const std::vector<double>& repair, int n_nodes,
                                          double at) {
    TExactAvailability a;
    if (!s.connected()) return a;
    const int n = static_cast<int>(s.elements.size());
    TEvaluator evaluator(s);
    std::vector<double> mu(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const TFailElement& e = s.elements[i];
        mu[i] = repair[static_cast<std::size_t>(e.kind == kNodeElement ? e.j : n_nodes + e.tie)];
    }
    for (int i = 0; i < n; ++i) {
        const auto [p, q] = point_state(s.elements[i].rate, mu[i], at);
        evaluator.set_state(i, p, q);
    }
    evaluator.forward();
    a.at = evaluator.R();
    for (int i = 0; i < n; ++i) {
        const auto [p, q] = steady_state(s.elements[i].rate, mu[i]);
        evaluator.set_state(i, p, q);
    }
    evaluator.forward();
    a.steady = evaluator.R();
    const double down = evaluator.Q();
    std::vector<double> dR;
    evaluator.gradient(dR);
    for (int i = 0; i < n; ++i) a.frequency += std::clamp(dR[i], 0.0, 1.0) * evaluator.p(i) * s.elements[i].rate;
    if (a.frequency > 0) {
        a.mean_up = a.steady / a.frequency;
        a.mean_down = down / a.frequency;
    }
    return a;
}

TFailElement fail_element_of(const TReliabilityGraph& graph, int element) {
    if (element < graph.n) return {kNodeElement, element, 0, graph.node_rate[element], -1};
    const TReliabilityGraph::TEdge& tie = graph.edges[element - graph.n];
    return {kTieElement, std::max(tie.u, tie.v), std::min(tie.u, tie.v), tie.rate, element - graph.n};
}

// Availability by the frontier, each element repaired at its rate.
TExactAvailability frontier_availability(const TFrontierReliability& reliability, const std::vector<double>& repair,
                                         double at) {
    const TFrontierReliability::TAvailability steady = reliability.steady_availability(repair);
    TExactAvailability a;
    a.steady = steady.availability;
    a.at = reliability.point_availability(repair, {at}).at(0);
    a.frequency = steady.failure_frequency;
    a.mean_up = steady.mean_up_time;
    a.mean_down = steady.mean_down_time;
    return a;
}

// The repair rate of every element, node v at v and tie i at n + i: its own
// where it has one, else the run's. Empty when neither is anywhere; an
// element with neither while others have one is refused rather than taken
// as never repaired, which would leave the steady state nothing to stand on.
std::optional<std::vector<double>> repair_rates_of(const TNetwork& network, std::optional<double> fallback) {
    if (!fallback && !network.has_repair_rates()) return std::nullopt;
    std::vector<double> repair;
    repair.reserve(network.nodes.size() + network.ties.size());
    const auto add = [&](const std::optional<double>& own, const std::string& owner) {
        if (!own && !fallback)
            throw ModelError("У " + owner + " нет интенсивности восстановления: задайте её у каждой вершины и связи "
                             "или одну для всех элементов");
        const double mu = own ? *own : *fallback;
        if (!std::isfinite(mu) || mu <= 0)
            throw ModelError("Интенсивность восстановления " + owner +
                             " должна быть положительным конечным числом (задано " + format_general(mu) + ")");
        repair.push_back(mu);
    };
    for (int v = 0; v < network.n(); ++v) add(network.nodes[v].repair_rate, "вершины " + std::to_string(v));
    for (const TTie& tie : network.ties)
        add(tie.repair_rate, "связи " + std::to_string(tie.a) + (tie.one_way ? "→" : "–") + std::to_string(tie.b));
    return repair;
}

void check_terminals_of(const TNetwork& network, const TTerminals& terminals) {
    check_network(network);
    if (terminals.kind == TTerminals::TKind::k) {
        std::vector<int> nodes = terminals.nodes;
        std::sort(nodes.begin(), nodes.end());
        if (std::adjacent_find(nodes.begin(), nodes.end()) != nodes.end())
            throw ModelError("Вершина " + std::to_string(*std::adjacent_find(nodes.begin(), nodes.end())) +
                             " названа среди связываемых вершин дважды");
    }
}

}  // namespace

TExactAnalysis analyse_exact(const TNetwork& network, const TTerminals& terminals, std::optional<double> at,
                             std::optional<double> element_repair_rate, const std::atomic<bool>* cancel) {
    if (element_repair_rate) check_repair_rate(*element_repair_rate);
    if (terminals.kind == TTerminals::TKind::two) {
        if (terminals.nodes.size() != 2) throw ModelError("Для связности двух вершин нужны ровно две вершины");
        const int start = terminals.nodes[0];
        const int end = terminals.nodes[1];
        TExactAnalysis analysis = analyse_exact(network, start, end, at, cancel);
        if (const auto repair = repair_rates_of(network, element_repair_rate)) {
            analysis.availability =
                beyond_the_recursion(network, start, end)
                    ? frontier_availability(frontier_of(network, start, end), *repair, analysis.at)
                    : recursion_availability(reduce(network, start, end), *repair, network.n(), analysis.at);
        }
        return analysis;
    }
    check_terminals_of(network, terminals);
    if (at) check_time(*at);
    const std::optional<std::vector<double>> repair = repair_rates_of(network, element_repair_rate);
    const TReliabilityGraph graph = reliability_graph_of(network);
    const TFrontierReliability reliability(graph, terminals, cancel);
    const TFrontierAnalysis f = analyse_frontier(reliability, at);
    TExactAnalysis analysis;
    analysis.terminals = terminals;
    if (terminals.kind == TTerminals::TKind::all) {
        analysis.terminals.nodes.resize(static_cast<std::size_t>(graph.n));
        std::iota(analysis.terminals.nodes.begin(), analysis.terminals.nodes.end(), 0);
    }
    analysis.method = TExactMethod::frontier;
    analysis.width = f.width;
    analysis.mttf = f.mttf;
    analysis.at = f.at;
    analysis.R_at = f.R_at;
    std::vector<int> index(graph.n_elements(), -1);
    for (const TFrontierImportance& e : f.elements) {
        index[e.element] = static_cast<int>(analysis.elements.size());
        analysis.elements.push_back(
            {fail_element_of(graph, e.element), e.birnbaum, e.criticality, e.raw, e.rrw, e.mttf_if_perfect});
    }
    for (const TFrontierCutSet& c : f.cut_sets) {
        TCutSet cut;
        cut.probability = c.probability;
        for (int e : c.elements) cut.elements.push_back(index[e]);
        analysis.cut_sets.push_back(std::move(cut));
    }
    if (repair) analysis.availability = frontier_availability(reliability, *repair, analysis.at);
    return analysis;
}

std::vector<double> exact_reliability(const TNetwork& network, const TTerminals& terminals,
                                      const std::vector<double>& times) {
    if (terminals.kind == TTerminals::TKind::two && terminals.nodes.size() == 2)
        return exact_reliability(network, terminals.nodes[0], terminals.nodes[1], times);
    check_terminals_of(network, terminals);
    for (double t : times) check_time(t);
    return TFrontierReliability(reliability_graph_of(network), terminals).reliability(times);
}

TLives exact_lives(const TNetwork& network, const TTerminals& terminals) {
    if (terminals.kind == TTerminals::TKind::two && terminals.nodes.size() == 2)
        return exact_lives(network, terminals.nodes[0], terminals.nodes[1]);
    check_terminals_of(network, terminals);
    return TFrontierReliability(reliability_graph_of(network), terminals).lives();
}

TImportanceRatios importance_ratios(double q, double birnbaum, double Q, double Q_up) {
    TImportanceRatios ratios;
    const double Q_parts = q * birnbaum + Q_up;
    if (Q != 0 && Q_parts != 0) {
        ratios.criticality = q * birnbaum / Q_parts;
        ratios.raw = (birnbaum + Q_up) / Q_parts;
    }
    if (Q_up != 0) ratios.rrw = Q_parts / Q_up;
    return ratios;
}

}  // namespace netrel
