#include "exact_recursion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "model_error.h"
#include "pathes.h"
#include "quadrature.h"
#include "trials.h"

namespace netrel {

double recursion_work(int path_nodes) { return path_nodes * std::pow(3.0, path_nodes - 1); }

// The network reduced to what decides whether the end is reached from the
// start. Its path nodes get local numbers: the start is 0, the other nodes
// except the end follow by node number, and the end comes last, as m. Arcs
// into the start and out of the end are left out: they never change whether
// the end is reached.
constexpr int kNoArc = -2;
constexpr int kPerfectArc = -1;
constexpr int kMaxLocal = kMaxRecursionNodes;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct TRecursionStructure {
    std::int64_t n_paths = 0;
    std::vector<TFailElement> elements;  // as given: nodes by number, then ties by j and k
    double total_rate = 0;               // of the elements
    int m = 0;                           // the end's local number
    std::array<int, kMaxLocal> local_node{};     // local number -> node
    std::array<int, kMaxLocal> node_element{};   // local number -> element index
    // arc[a][b], a in 0..m-1, b in 1..m: kNoArc, kPerfectArc or the index
    // of the tie element whose failure cuts it.
    std::array<std::array<int, kMaxLocal>, kMaxLocal> arc{};

    bool connected() const { return n_paths > 0; }
};

using TStructure = TRecursionStructure;

namespace {

// The structure over the nodes of `elements`, which hold every simple path
// from start to end; a tie between two of them that is no element never
// fails.
TStructure reduce(const TNetwork& network, int start, int end, const TElementList& elements) {
    TStructure s;
    std::vector<int> candidates;
    for (const TFailElement& e : elements)
        if (e.kind == kNodeElement) candidates.push_back(e.j);
    if (static_cast<int>(candidates.size()) > kMaxRecursionNodes)
        throw ModelError("Точный расчёт возможен, когда пути между начальной и конечной вершинами проходят не "
                         "больше чем через " + std::to_string(kMaxRecursionNodes) + " вершин (здесь " +
                         std::to_string(candidates.size()) + ")");
    if (start == end || candidates.empty()) return s;
    const int c = static_cast<int>(candidates.size());
    std::vector<int> local_of(static_cast<std::size_t>(network.n()), -1);
    for (int i = 0; i < c; ++i) local_of[candidates[i]] = i;
    const int cstart = local_of[start];
    const int cend = local_of[end];
    if (cstart < 0 || cend < 0) return s;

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
    if (on_path != (1u << c) - 1)
        throw std::logic_error("the recursion was given a node that lies on no path");

    s.elements = elements;
    std::vector<int> element_of_node(static_cast<std::size_t>(c), 0);
    // tie_element[i][j]: the element whose failure cuts the arcs between
    // candidates i and j; kPerfectArc for a tie that never fails.
    std::vector<std::vector<int>> tie_element(static_cast<std::size_t>(c), std::vector<int>(static_cast<std::size_t>(c), kPerfectArc));
    for (int i = 0; i < static_cast<int>(elements.size()); ++i) {
        const TFailElement& e = elements[i];
        if (e.kind == kNodeElement) {
            element_of_node[local_of[e.j]] = i;
        } else {
            const TTie& tie = network.ties.at(static_cast<std::size_t>(e.tie));
            tie_element[local_of[tie.a]][local_of[tie.b]] = tie_element[local_of[tie.b]][local_of[tie.a]] = i;
        }
        s.total_rate += e.rate;
    }
    check_total_rate(s.total_rate);

    std::array<int, kMaxLocal> candidate_of_local{};
    candidate_of_local[0] = cstart;
    for (int v = 0; v < c; ++v) {
        if (v != cstart && v != cend) candidate_of_local[++s.m] = v;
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

struct TRecursionCut {
    std::vector<int> elements;  // indices into the structure's elements, ascending
    double probability = 0;
};

// Every minimal cut set of up to three elements, tested on the
// network itself with the trials' own cuts, so that it answers as a trial
// would.
std::vector<TRecursionCut> minimal_cut_sets(const TStructure& s, const TEvaluator& evaluator) {
    std::vector<TRecursionCut> cuts;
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
    std::stable_sort(cuts.begin(), cuts.end(), [](const TRecursionCut& x, const TRecursionCut& y) {
        if (x.elements.size() != y.elements.size()) return x.elements.size() < y.elements.size();
        return x.probability > y.probability;
    });
    return cuts;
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

}  // namespace

TRecursionReliability::TRecursionReliability(const TNetwork& network, int start, int end,
                                             const TElementList& elements, const std::atomic<bool>* cancel)
    : s_(std::make_unique<TRecursionStructure>(reduce(network, start, end, elements))),
      n_nodes_(network.n()),
      cancel_(cancel) {
    for (const TFailElement& e : s_->elements) ids_.push_back(element_id(e, n_nodes_));
}

TRecursionReliability::~TRecursionReliability() = default;

std::int64_t TRecursionReliability::paths() const { return s_->n_paths; }

std::vector<double> TRecursionReliability::reliability(const std::vector<double>& times) const {
    std::vector<double> R(times.size(), 0.0);
    if (!s_->connected()) return R;
    TEvaluator evaluator(*s_);
    for (std::size_t i = 0; i < times.size(); ++i) {
        evaluator.set_time(times[i]);
        evaluator.forward();
        R[i] = evaluator.R();
    }
    return R;
}

// The integral of R(t), and with `each_perfect` those of R(t | i up) =
// R + (1 - p_i) dR/dp_i, a panel at a time, until every tail is bounded
// below kTailShare of its mean: R(t) <= n_paths * exp(-lambda t), lambda the
// smallest path rate, so the tail past b is below n_paths exp(-lambda b) / lambda.
TMeans TRecursionReliability::means(bool each_perfect) const {
    const TStructure& s = *s_;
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
    const double paths = static_cast<double>(s.n_paths);
    auto tail_small = [&](double rate, double b, double mean) {
        return paths * std::exp(-rate * b) / rate <= kTailShare * mean;
    };
    double mttf = 0;
    integrate_panels(
        1 / s.total_rate, 1,
        [&](const std::vector<double>& times, const std::vector<double>& weights) {
            if (cancel_ && cancel_->load(std::memory_order_relaxed)) throw TRunCancelled();
            for (std::size_t k = 0; k < times.size(); ++k) {
                evaluator.set_time(times[k]);
                evaluator.forward();
                mttf += weights[k] * evaluator.R();
                if (each_perfect) {
                    evaluator.gradient(dR);
                    for (std::size_t i = 0; i < n; ++i) extra[i] += weights[k] * evaluator.q(static_cast<int>(i)) * dR[i];
                }
            }
        },
        [&](double b) {
            bool done = tail_small(lambda, b, mttf);
            for (std::size_t i = 0; done && i < lambdas.size(); ++i) {
                if (lambdas[i] > 0) done = tail_small(lambdas[i], b, mttf + extra[i]);
            }
            return done;
        });

    means.mttf = mttf;
    for (std::size_t i = 0; i < lambdas.size(); ++i) means.if_perfect[i] = lambdas[i] > 0 ? mttf + extra[i] : kInfinity;
    return means;
}

TLives TRecursionReliability::lives() const {
    const TStructure& s = *s_;
    if (!s.connected()) return {0.0, 0.0, 0.0};
    if (smallest_path_rate(s, -1) == 0) return {};
    TEvaluator evaluator(s);
    return lives_of_curve(
        [&](const std::vector<double>& times) {
            if (cancel_ && cancel_->load(std::memory_order_relaxed)) throw TRunCancelled();
            std::vector<double> R;
            for (double t : times) {
                evaluator.set_time(t);
                evaluator.forward();
                R.push_back(evaluator.R());
            }
            return R;
        },
        s.total_rate);
}

TPointFigures TRecursionReliability::figures_at(double t) const {
    const TStructure& s = *s_;
    TPointFigures figures;
    const int n = static_cast<int>(s.elements.size());
    if (!s.connected()) {
        figures.Q = 1;
        figures.q.assign(static_cast<std::size_t>(n), 0.0);
        figures.birnbaum.assign(static_cast<std::size_t>(n), 0.0);
        figures.Q_up.assign(static_cast<std::size_t>(n), 1.0);
        return figures;
    }
    TEvaluator evaluator(s);
    evaluator.set_time(t);
    evaluator.forward();
    figures.R = evaluator.R();
    figures.Q = evaluator.Q();
    evaluator.gradient(figures.birnbaum);
    // 1 - R(t | up) from the recursion rather than Q - q * birnbaum, which
    // would lose its digits where the element carries most of Q.
    TEvaluator perfect(s);
    perfect.set_time(t);
    for (int i = 0; i < n; ++i) {
        const double p = evaluator.p(i);
        const double q = evaluator.q(i);
        figures.q.push_back(q);
        perfect.set_state(i, 1, 0);
        perfect.forward();
        figures.Q_up.push_back(perfect.Q());
        perfect.set_state(i, p, q);
    }
    return figures;
}

TStateValues TRecursionReliability::evaluate_states(const TElementStates& states, bool importance,
                                                   bool parted) const {
    const TStructure& s = *s_;
    const int T = states.T;
    const int n = static_cast<int>(s.elements.size());
    TStateValues values;
    values.R.assign(static_cast<std::size_t>(T), 0.0);
    values.Q.assign(values.R.size(), 1.0);
    if (importance) values.birnbaum.assign(static_cast<std::size_t>(n) * T, 0.0);
    if (parted) values.Q_up.assign(static_cast<std::size_t>(n) * T, 1.0);
    if (!s.connected()) return values;
    TEvaluator evaluator(s);
    TEvaluator perfect(s);
    std::vector<double> dR;
    for (int j = 0; j < T; ++j) {
        if (cancel_ && cancel_->load(std::memory_order_relaxed)) throw TRunCancelled();
        for (int i = 0; i < n; ++i) {
            evaluator.set_state(i, states.p[i * T + j], states.q[i * T + j]);
            perfect.set_state(i, states.p[i * T + j], states.q[i * T + j]);
        }
        evaluator.forward();
        values.R[j] = evaluator.R();
        values.Q[j] = evaluator.Q();
        if (importance) {
            evaluator.gradient(dR);
            for (int i = 0; i < n; ++i) values.birnbaum[i * T + j] = dR[i];
        }
        if (!parted) continue;
        for (int i = 0; i < n; ++i) {
            perfect.set_state(i, 1, 0);
            perfect.forward();
            values.Q_up[i * T + j] = perfect.Q();
            perfect.set_state(i, states.p[i * T + j], states.q[i * T + j]);
        }
    }
    return values;
}

TCutSetList TRecursionReliability::cut_sets_at(double t, std::size_t most) const {
    const TStructure& s = *s_;
    TCutSetList list;
    if (!s.connected()) return list;
    TEvaluator evaluator(s);
    evaluator.set_time(t);
    std::vector<TRecursionCut> cuts = minimal_cut_sets(s, evaluator);
    list.count = static_cast<std::int64_t>(cuts.size());
    if (cuts.size() > most) {
        // The most probable, equal ones in element order.
        std::stable_sort(cuts.begin(), cuts.end(),
                         [](const TRecursionCut& x, const TRecursionCut& y) { return x.probability > y.probability; });
        cuts.resize(most);
    }
    for (TRecursionCut& cut : cuts) {
        TElementCutSet set;
        set.probability = cut.probability;
        for (const int i : cut.elements) set.elements.push_back(ids_[i]);
        std::sort(set.elements.begin(), set.elements.end());
        list.sets.push_back(std::move(set));
    }
    return list;
}

TExactAvailability TRecursionReliability::availability(const std::vector<double>& repair, double at) const {
    return recursion_availability(*s_, repair, n_nodes_, at);
}

}  // namespace netrel
