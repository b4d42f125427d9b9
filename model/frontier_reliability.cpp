#include "frontier_reliability.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <type_traits>

#include "model_error.h"
#include "number_format.h"
#include "quadrature.h"
#include "thread_pool.h"
#include "trials.h"

namespace netrel {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Panels of the mean's quadrature evaluated in one sweep.
constexpr int kPanelsPerSweep = 8;
// The weights of the evaluations with importance (a double per point for
// each node that TFrontierReliability::importance_nodes counts) that run at
// once stay below this, though every thread takes at least one point; more
// points are taken in several sweeps. The buffers are kept per thread
// between sweeps (touching fresh pages costs more than the sweep), so this
// also bounds what the threads keep.
constexpr std::size_t kEvaluationBytes = std::size_t{256} << 20;
// Points of a sweep up to which each level's weights start from zeros (see
// TFrontierReliability::sweep).
constexpr int kZeroedPoints = 8;
// Points of one sweep with importance at most: past this its cost per point
// hardly falls, while its buffers, fresh pages each, keep growing.
constexpr int kMostPointsPerSweep = 64;
// Members of a chain up to which each member's figures take the others'
// products term by term; a longer chain takes them from running products.
constexpr int kShortChain = 16;
// Points of an evaluation without importance below which it is not shared
// out: each share sweeps the whole diagram once more.
constexpr int kLeastPointsPerThread = 4;
// Steps of work (a diagram node at a point, a node or tie of a search) below
// which a job stays on one thread: waking the others costs more than it
// saves on small networks.
constexpr double kLeastWorkPerThread = 2e5;

// The threads worth giving a job of `work` steps, at most `threads`.
int threads_for(double work, int threads) {
    return static_cast<int>(std::clamp(std::floor(work / kLeastWorkPerThread), 1.0, static_cast<double>(std::max(1, threads))));
}

// Steps that an exponential or a logarithm of an element at a point counts
// for against kLeastWorkPerThread.
constexpr double kStepsPerFunction = 20;

// body(begin, end) over blocks of [0, count) on up to `threads` threads; for
// work whose every index is formed on its own, alike in any block.
template <class Body>
void in_blocks(int count, int threads, const Body& body) {
    const int blocks = std::min(count, 4 * threads);
    if (blocks <= 1) {
        if (count > 0) body(0, count);
        return;
    }
    program_thread_pool().run(threads, blocks, [&](int b) {
        body(static_cast<int>(static_cast<std::int64_t>(count) * b / blocks),
             static_cast<int>(static_cast<std::int64_t>(count) * (b + 1) / blocks));
    });
}

}  // namespace

// The figures of T points and n elements, all 0, with the importance and
// the parted figures only where asked.
TFrontierReliability::TValues TFrontierReliability::zero_values(int T, int n, bool importance, bool parted) {
    TValues v;
    v.R.assign(T, 0.0);
    v.Q.assign(T, 0.0);
    if (importance) {
        v.birnbaum.assign(static_cast<std::size_t>(n) * T, 0.0);
        if (parted)
            for (auto* x : {&v.R_up, &v.R_down, &v.Q_up, &v.Q_down}) x->assign(v.birnbaum.size(), 0.0);
    }
    return v;
}

namespace {

void check_cancel(const std::atomic<bool>* cancel) {
    if (cancel && cancel->load(std::memory_order_relaxed)) throw TRunCancelled();
}

// Union-find over the nodes of the reduced graph.
struct TJoin {
    std::vector<int> parent;
    explicit TJoin(int n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    int find(int v) {
        while (parent[v] != v) v = parent[v] = parent[parent[v]];
        return v;
    }
    void join(int a, int b) { parent[find(a)] = find(b); }
};

// Whether the terminals stay joined for ever: joined by nodes and ties that
// never fail, with `perfect` (a reduced element, or -1) counted among them.
bool joined_for_ever(const TReducedGraph& r, int perfect) {
    const TReliabilityGraph& g = r.graph;
    auto never_fails = [&](int e) { return e == perfect || g.element_rate(e) == 0; };
    for (int v : r.terminals)
        if (!never_fails(v)) return false;
    TJoin join(g.n);
    for (int i = 0; i < static_cast<int>(g.edges.size()); ++i) {
        const auto& e = g.edges[i];
        if (never_fails(g.n + i) && never_fails(e.u) && never_fails(e.v)) join.join(e.u, e.v);
    }
    for (int v : r.terminals)
        if (join.find(v) != join.find(r.terminals[0])) return false;
    return true;
}

// Upper bounds on the tail of the mean past b. For any cut C (a set of
// elements whose joint failure parts the terminals), R(t) <= P(some element
// of C works) <= sum over C of exp(-rate t), so the integral of R past b is
// below sum over C of exp(-rate b) / rate. The cuts tried: each terminal
// alone, the ties at each terminal, and every element that can fail (a cut
// whenever the terminals are not joined for ever).
class TTailBound {
public:
    explicit TTailBound(const TReducedGraph& r) : r_(r) {
        const TReliabilityGraph& g = r.graph;
        std::vector<std::vector<int>> ties(g.n);
        for (int i = 0; i < static_cast<int>(g.edges.size()); ++i) {
            ties[g.edges[i].u].push_back(g.n + i);
            ties[g.edges[i].v].push_back(g.n + i);
        }
        for (int v : r.terminals) {
            cuts_.push_back({v});
            if (!ties[v].empty() && r.terminals.size() > 1) cuts_.push_back(ties[v]);
        }
        for (int e = 0; e < g.n_elements(); ++e) perfect_joins_.push_back(joined_for_ever(r, e));
    }

    // For the network as it is (perfect = -1) and with one element never
    // failing: the smallest bound, +infinity when none holds.
    void at(double b, std::vector<double>& bound_each) {
        const TReliabilityGraph& g = r_.graph;
        const int n = g.n_elements();
        weight_.resize(n);
        double all = 0;
        for (int e = 0; e < n; ++e) {
            const double rate = g.element_rate(e);
            weight_[e] = rate > 0 ? std::exp(-rate * b) / rate : kInfinity;
            if (rate > 0) all += weight_[e];
        }
        values_.clear();
        for (std::size_t c = 0; c < cuts_.size(); ++c) {
            double sum = 0;
            for (int e : cuts_[c]) sum += weight_[e];
            values_.push_back({sum, static_cast<int>(c)});
        }
        std::sort(values_.begin(), values_.end());
        bound_ = values_.empty() ? kInfinity : values_[0].first;
        if (!joined_for_ever(r_, -1)) bound_ = std::min(bound_, all);
        bound_each.assign(n, kInfinity);
        for (int e = 0; e < n; ++e) {
            if (perfect_joins_[e]) continue;
            double best = g.element_rate(e) > 0 ? all - weight_[e] : all;
            for (const auto& [value, c] : values_) {
                if (value >= best) break;
                if (std::find(cuts_[c].begin(), cuts_[c].end(), e) == cuts_[c].end()) {
                    best = value;
                    break;
                }
            }
            bound_each[e] = std::max(0.0, best);
        }
    }
    double bound() const { return bound_; }
    bool perfect_joins(int e) const { return perfect_joins_[e]; }

private:
    const TReducedGraph& r_;
    std::vector<std::vector<int>> cuts_;
    std::vector<char> perfect_joins_;
    std::vector<double> weight_;
    std::vector<std::pair<double, int>> values_;
    double bound_ = kInfinity;
};


// How many panels [0, tau], [tau, 2 tau], ..., [2^(K-2) tau, 2^(K-1) tau]
// leave every tail below kTailShare of its mean, from the diagram itself, or
// 0 when that cannot be told. Every path of the diagram to the 1 sink holds
// a set of working elements that joins the terminals, so R(t) is below
// G(t), the sum over those paths of the product of their working elements'
// p (the failed ones counted as 1): a sum of exponentials, each decaying at
// least at the smallest summed rate L of such a set. So the tail past b is
// below G(b) / L, and every mean is at least 1 / L (R(t) >= exp(-L t)).
// With an element perfect, G is G + (1 - p) dG/dp (G is linear in each p),
// and L the smallest summed rate without it.
int planned_panels(const TFrontierReliability& f, bool each_perfect, double tau) {
    constexpr int kMostPanels = 64;
    const TFrontierReliability::TJoiningRates rates = f.joining_rates();
    if (!(rates.smallest > 0)) return 0;
    const double least_mean = 1 / rates.smallest;
    std::vector<double> ends;
    for (int k = 0; k < kMostPanels; ++k) ends.push_back(std::ldexp(tau, k));
    auto bounding_states = [&](const std::vector<double>& times) {
        TFrontierReliability::TStates s = f.states_at(times);
        std::fill(s.q.begin(), s.q.end(), 1.0);
        return s;
    };
    const std::vector<double> G = f.evaluate(bounding_states(ends), false).R;
    int K = -1;
    for (int k = 0; k < kMostPanels && K < 0; ++k)
        if (G[k] / rates.smallest <= kTailShare * least_mean) K = k;
    if (K < 0) return 0;
    if (!each_perfect) return K + 1;

    constexpr int kTried = 4;
    std::vector<double> tried;
    for (int k = K; k < K + kTried; ++k) tried.push_back(std::ldexp(tau, k));
    const TFrontierReliability::TStates states = bounding_states(tried);
    const TFrontierReliability::TValues v = f.evaluate(states, true);
    const int n = f.reduced().graph.n_elements();
    for (int k = 0; k < kTried; ++k) {
        bool all = true;
        for (int e = 0; e < n && all; ++e) {
            const double L = rates.without[e];
            if (L == 0) continue;  // joined for ever with it perfect: its mean is infinite
            const double G_perfect = v.R[k] + (1 - states.p[e * kTried + k]) * v.birnbaum[e * kTried + k];
            all = G_perfect / L <= kTailShare * least_mean;
        }
        if (all) return K + k + 1;
    }
    return 0;
}

// Same panels as the ten-node recursion: [0, tau], [tau, 2 tau], [2 tau,
// 4 tau], ... with tau = 1 / (the sum of all rates), each by 20-point
// Gauss-Legendre, until every tail is bounded below kTailShare of its mean.
// With `each_perfect` also the integrals of R(t | e up) = R + (1 - p_e) dR/dp_e.
TMeans integrate_means(const TFrontierReliability& f, bool each_perfect) {
    const TReducedGraph& r = f.reduced();
    const TReliabilityGraph& g = r.graph;
    const int n = g.n_elements();
    TMeans means;
    if (each_perfect) means.if_perfect.assign(n, 0.0);
    if (r.never_joined) return means;
    if (joined_for_ever(r, -1)) {
        means.mttf = kInfinity;
        std::fill(means.if_perfect.begin(), means.if_perfect.end(), kInfinity);
        return means;
    }
    double total_rate = 0;
    for (int e = 0; e < n; ++e) total_rate += g.element_rate(e);

    TTailBound tail(r);
    std::vector<double> bound_each;
    std::vector<double> extra(n, 0.0);
    double mttf = 0;
    const double tau = 1 / total_rate;
    const int planned = planned_panels(f, each_perfect, tau);
    integrate_panels(
        tau, planned > 0 ? planned : kPanelsPerSweep,
        [&](const std::vector<double>& times, const std::vector<double>& weights) {
            const TFrontierReliability::TStates states = f.states_at(times);
            const TFrontierReliability::TValues values = f.evaluate(states, each_perfect);
            const int T = states.T;
            for (int j = 0; j < T; ++j) mttf += weights[j] * values.R[j];
            if (each_perfect) {
                for (int e = 0; e < n; ++e) {
                    double sum = 0;
                    for (int j = 0; j < T; ++j) sum += weights[j] * states.q[e * T + j] * values.birnbaum[e * T + j];
                    extra[e] += sum;
                }
            }
        },
        [&](double a) {
            if (planned > 0) return true;
            tail.at(a, bound_each);
            bool done = tail.bound() <= kTailShare * mttf;
            for (int e = 0; done && each_perfect && e < n; ++e) {
                if (!tail.perfect_joins(e)) done = bound_each[e] <= kTailShare * (mttf + extra[e]);
            }
            return done;
        });
    means.mttf = mttf;
    for (int e = 0; e < static_cast<int>(means.if_perfect.size()); ++e)
        means.if_perfect[e] = tail.perfect_joins(e) ? kInfinity : mttf + extra[e];
    return means;
}

void check_repair(const TReliabilityGraph& g, const std::vector<double>& repair) {
    if (static_cast<int>(repair.size()) != g.n_elements())
        throw ModelError("Интенсивности восстановления заданы для " + std::to_string(repair.size()) +
                         " элементов, а в сети их " + std::to_string(g.n_elements()));
    for (double mu : repair) {
        if (!std::isfinite(mu) || mu <= 0)
            throw ModelError("Интенсивность восстановления должна быть положительным конечным числом (задано " +
                             format_general(mu) + ")");
    }
}

}  // namespace

TFrontierReliability::TFrontierReliability(const TReliabilityGraph& graph, const TTerminals& terminals,
                                           const std::atomic<bool>* cancel)
    : graph_(graph), terminals_(terminals), reduced_(reduce_to_terminal_blocks(graph, terminals)), cancel_(cancel) {
    if (reduced_.never_joined) {
        diagram_.root = 0;
        diagram_.first.push_back(0);
        return;
    }
    const TReliabilityGraph& g = reduced_.graph;
    double total_rate = 0;
    for (int e = 0; e < g.n_elements(); ++e) total_rate += g.element_rate(e);
    check_total_rate(total_rate);
    std::vector<std::vector<int>> ties(g.n);
    for (int i = 0; i < static_cast<int>(g.edges.size()); ++i) {
        ties[g.edges[i].u].push_back(i);
        ties[g.edges[i].v].push_back(i);
    }
    std::vector<char> terminal(g.n, 0);
    for (int t : reduced_.terminals) terminal[t] = 1;
    auto other_end = [&](int tie, int v) { return g.edges[tie].u == v ? g.edges[tie].v : g.edges[tie].u; };
    auto inner = [&](int v) {
        return !terminal[v] && ties[v].size() == 2 && other_end(ties[v][0], v) != other_end(ties[v][1], v);
    };
    // Kept nodes first, in their order; then one tie per chain between two
    // kept nodes (a chain that would close on itself is left as it is).
    std::vector<int> kept(g.n, -1);
    for (int v = 0; v < g.n; ++v) {
        if (inner(v)) continue;
        kept[v] = contracted_.n++;
        contracted_.node_rate.push_back(g.node_rate[v]);
        members_.push_back({v});
    }
    std::vector<char> used(g.edges.size(), 0);
    std::vector<std::vector<int>> chains;
    for (int start = 0; start < g.n; ++start) {
        if (kept[start] < 0) continue;
        for (int first : ties[start]) {
            if (used[first]) continue;
            std::vector<int> chain{g.n + first};
            used[first] = 1;
            int v = other_end(first, start);
            int tie = first;
            while (kept[v] < 0) {
                const int next = ties[v][0] == tie ? ties[v][1] : ties[v][0];
                chain.push_back(v);
                chain.push_back(g.n + next);
                used[next] = 1;
                tie = next;
                v = other_end(next, v);
            }
            double rate = 0;
            for (int e : chain) rate += g.element_rate(e);
            contracted_.edges.push_back({kept[start], kept[v], rate});
            chains.push_back(std::move(chain));
        }
    }
    // A chain that closes on its kept node is a tie from it to itself: it
    // gets no level and changes nothing.
    for (auto& chain : chains) members_.push_back(std::move(chain));
    for (int t : reduced_.terminals) contracted_terminals_.push_back(kept[t]);
    const TFrontierOrder order = frontier_order(contracted_, contracted_terminals_);
    const TFrontierSpec spec(contracted_, contracted_terminals_, order.nodes);
    diagram_ = build_frontier_diagram(spec, cancel);
    plan_segments();
}

void TFrontierReliability::plan_segments() {
    const TFrontierDiagram& d = diagram_;
    const int L = d.levels();
    if (L == 0) return;
    first_reach_.assign(d.nodes(), 0);
    std::vector<char> reached(d.nodes(), 0);
    for (std::uint32_t i = 0; i < d.nodes(); ++i) {
        const auto reach = [&](std::uint32_t child, std::uint8_t bit) {
            if (child >= 2 && !reached[child - 2]) {
                reached[child - 2] = 1;
                first_reach_[i] |= bit;
            }
        };
        reach(d.lo[i], kLoFirst);
        if (d.hi[i] != d.lo[i]) reach(d.hi[i], kHiFirst);
    }
    const double nodes = static_cast<double>(d.nodes());
    const std::size_t target =
        std::max(d.widest_level, static_cast<std::size_t>(std::ceil(std::sqrt(nodes * nodes / L))));
    std::size_t in_segment = 0;
    for (int l = 0; l < L; ++l) {
        const std::size_t width = d.first[l + 1] - d.first[l];
        if (segments_.empty() || in_segment + width > target) {
            segments_.push_back({l, l, checkpoint_nodes_});
            checkpoint_nodes_ += width;
            in_segment = 0;
        }
        segments_.back().last_level = l;
        in_segment += width;
        segment_nodes_ = std::max(segment_nodes_, in_segment);
    }
}

std::size_t TFrontierReliability::importance_nodes() const {
    // Besides the checkpoints and a segment, two levels of the forward pass
    // and four of the backward.
    return checkpoint_nodes_ + segment_nodes_ + 6 * diagram_.widest_level;
}


TFrontierReliability::TJoiningRates TFrontierReliability::joining_rates() const {
    // Shortest paths to the 1 sink with a working element's rate as the
    // length of its branch, forward and backward; at a level, the paths
    // through it that take the element down (or skip it, or ended before)
    // and those that take it up, whose length holds the rates of all its
    // members.
    const TFrontierDiagram& d = diagram_;
    const TReliabilityGraph& c = contracted_;
    TJoiningRates rates;
    rates.without.assign(reduced_.graph.n_elements(), kInfinity);
    if (d.root < 2) {
        rates.smallest = d.root == 1 ? 0.0 : kInfinity;
        std::fill(rates.without.begin(), rates.without.end(), rates.smallest);
        return rates;
    }
    const int L = d.levels();
    std::vector<double> forward(d.nodes(), kInfinity), ended(L + 1, kInfinity);
    forward[0] = 0;
    double reached = kInfinity;
    for (int l = 0; l < L; ++l) {
        ended[l] = reached;
        const double rate = c.element_rate(d.element[l]);
        for (std::uint32_t i = d.first[l]; i < d.first[l + 1]; ++i) {
            auto relax = [&](std::uint32_t child, double length) {
                if (child == 1) reached = std::min(reached, length);
                else if (child >= 2) forward[child - 2] = std::min(forward[child - 2], length);
            };
            relax(d.lo[i], forward[i]);
            relax(d.hi[i], forward[i] + (d.lo[i] == d.hi[i] ? 0.0 : rate));
        }
    }
    rates.smallest = reached;
    std::vector<double> backward(d.nodes(), kInfinity);
    auto to_sink = [&](std::uint32_t child) { return child == 1 ? 0.0 : child == 0 ? kInfinity : backward[child - 2]; };
    for (int l = L - 1; l >= 0; --l) {
        const int e = d.element[l];
        const double rate = c.element_rate(e);
        double down = ended[l];
        double up = kInfinity;
        for (std::uint32_t i = d.first[l]; i < d.first[l + 1]; ++i) {
            const double lo = to_sink(d.lo[i]);
            const double hi = to_sink(d.hi[i]);
            if (d.lo[i] == d.hi[i]) {
                backward[i] = lo;
                down = std::min(down, forward[i] + lo);
                continue;
            }
            backward[i] = std::min(lo, hi + rate);
            down = std::min(down, forward[i] + lo);
            up = std::min(up, forward[i] + hi + rate);
        }
        for (int m : members_[e]) {
            // Without m's rate an up path is shorter by it; never below 0.
            rates.without[m] = std::min(down, std::max(0.0, up - reduced_.graph.element_rate(m)));
        }
    }
    return rates;
}

TFrontierReliability::TStates TFrontierReliability::states_at(const std::vector<double>& times) const {
    TStates s;
    s.T = static_cast<int>(times.size());
    const int n = reduced_.graph.n_elements();
    s.p.resize(static_cast<std::size_t>(n) * s.T);
    s.q.resize(s.p.size());
    in_blocks(n, threads_for(kStepsPerFunction * n * s.T, threads_), [&](int begin, int end) {
        for (int e = begin; e < end; ++e) {
            const double rate = reduced_.graph.element_rate(e);
            for (int j = 0; j < s.T; ++j) {
                const double x = -rate * times[j];
                s.p[e * s.T + j] = std::exp(x);
                s.q[e * s.T + j] = -std::expm1(x);
            }
        }
    });
    return s;
}

TFrontierReliability::TValues TFrontierReliability::evaluate(const TStates& states, bool importance, bool parted) const {
    // A chain works when all its members do: p = the product of theirs, and
    // q = 1 - prod (1 - q) from their own q, so that small ones keep their
    // digits (and q = 1 for all gives q = 1, as the tail bound wants).
    const int T = states.T;
    const int n = static_cast<int>(members_.size());
    TStates c;
    c.T = T;
    c.p.assign(static_cast<std::size_t>(n) * T, 1.0);
    c.q.assign(c.p.size(), 0.0);
    // Each chain, and below each member, is formed on its own: the elements
    // go to the threads in blocks, with the same figures for any number.
    const int reduced_count = reduced_.graph.n_elements();
    const int threads = threads_for(kStepsPerFunction * reduced_count * T * (parted ? 2 : 1), threads_);
    in_blocks(n, threads, [&](int begin, int end) {
        std::vector<double> log_p(T);
        for (int e = begin; e < end; ++e) {
            if (members_[e].size() == 1) {
                std::copy_n(states.p.begin() + members_[e][0] * T, T, c.p.begin() + e * T);
                std::copy_n(states.q.begin() + members_[e][0] * T, T, c.q.begin() + e * T);
                continue;
            }
            std::fill(log_p.begin(), log_p.end(), 0.0);
            for (int m : members_[e]) {
                for (int j = 0; j < T; ++j) {
                    c.p[e * T + j] *= states.p[m * T + j];
                    log_p[j] += std::log1p(-states.q[m * T + j]);
                }
            }
            for (int j = 0; j < T; ++j) c.q[e * T + j] = -std::expm1(log_p[j]);
        }
    });
    const TValues cv = evaluate_contracted(c, importance, parted);
    if (!importance) return cv;

    // Back to the members: dR/dp_m = dR/dp_chain * (the others' product);
    // with m up the chain works with that product, so R(m up) is a mix of
    // the chain's up and down figures, and R(m down) is the chain's down.
    TValues v;
    v.R = cv.R;
    v.Q = cv.Q;
    v.birnbaum.assign(static_cast<std::size_t>(reduced_count) * T, 0.0);
    if (parted)
        for (auto* x : {&v.R_up, &v.R_down, &v.Q_up, &v.Q_down}) x->assign(v.birnbaum.size(), 0.0);
    // The others' product of a member and the log of their working
    // probabilities, from which the chain works or fails without it: term
    // by term for a short chain, from running products and sums from both
    // ends for a long one, so that a chain costs its length, not its square.
    // The logarithms only where R and Q with the member up are asked.
    in_blocks(n, threads, [&](int begin, int end) {
        std::vector<double> others(T), log_p(T);
        std::vector<double> prefix_p, suffix_p, prefix_log, suffix_log;
        for (int e = begin; e < end; ++e) {
            const std::vector<int>& chain = members_[e];
            const int k = static_cast<int>(chain.size());
            const bool long_chain = k > kShortChain;
            if (long_chain) {
                prefix_p.assign(static_cast<std::size_t>(k + 1) * T, 1.0);
                suffix_p.assign(prefix_p.size(), 1.0);
                prefix_log.assign(prefix_p.size(), 0.0);
                suffix_log.assign(prefix_p.size(), 0.0);
                for (int i = 0; i < k; ++i) {
                    const std::size_t m = static_cast<std::size_t>(chain[i]) * T;
                    for (int j = 0; j < T; ++j) {
                        prefix_p[(i + 1) * T + j] = prefix_p[i * T + j] * states.p[m + j];
                        if (parted) prefix_log[(i + 1) * T + j] = prefix_log[i * T + j] + std::log1p(-states.q[m + j]);
                    }
                }
                for (int i = k - 1; i >= 0; --i) {
                    const std::size_t m = static_cast<std::size_t>(chain[i]) * T;
                    for (int j = 0; j < T; ++j) {
                        suffix_p[i * T + j] = suffix_p[(i + 1) * T + j] * states.p[m + j];
                        if (parted) suffix_log[i * T + j] = suffix_log[(i + 1) * T + j] + std::log1p(-states.q[m + j]);
                    }
                }
            }
            for (int i = 0; i < k; ++i) {
                const int m = chain[i];
                if (long_chain) {
                    for (int j = 0; j < T; ++j) {
                        others[j] = prefix_p[i * T + j] * suffix_p[(i + 1) * T + j];
                        log_p[j] = prefix_log[i * T + j] + suffix_log[(i + 1) * T + j];
                    }
                } else {
                    std::fill(others.begin(), others.end(), 1.0);
                    std::fill(log_p.begin(), log_p.end(), 0.0);
                    for (int o : chain) {
                        if (o == m) continue;
                        for (int j = 0; j < T; ++j) others[j] *= states.p[o * T + j];
                        if (parted)
                            for (int j = 0; j < T; ++j) log_p[j] += std::log1p(-states.q[o * T + j]);
                    }
                }
                for (int j = 0; j < T; ++j) {
                    const std::size_t to = static_cast<std::size_t>(m) * T + j;
                    const std::size_t from = static_cast<std::size_t>(e) * T + j;
                    v.birnbaum[to] = cv.birnbaum[from] * others[j];
                    if (!parted) continue;
                    const double down = -std::expm1(log_p[j]);
                    v.R_up[to] = down * cv.R_down[from] + others[j] * cv.R_up[from];
                    v.Q_up[to] = down * cv.Q_down[from] + others[j] * cv.Q_up[from];
                    v.R_down[to] = cv.R_down[from];
                    v.Q_down[to] = cv.Q_down[from];
                }
            }
        }
    });
    return v;
}

TFrontierReliability::TValues TFrontierReliability::evaluate_contracted(const TStates& states, bool importance,
                                                                        bool parted) const {
    const int T = states.T;
    const int n = static_cast<int>(members_.size());
    const TFrontierDiagram& d = diagram_;
    const std::size_t N = d.nodes();
    TValues v = zero_values(T, n, importance, parted);
    if (T == 0) return v;
    if (d.root < 2) {
        std::fill((d.root == 1 ? v.R : v.Q).begin(), (d.root == 1 ? v.R : v.Q).end(), 1.0);
        if (importance) {
            if (parted) v.R_up = v.R_down = std::vector<double>(static_cast<std::size_t>(n) * T, d.root == 1 ? 1.0 : 0.0);
            if (parted) v.Q_up = v.Q_down = std::vector<double>(static_cast<std::size_t>(n) * T, d.root == 1 ? 0.0 : 1.0);
        }
        return v;
    }

    // The points in parts, on several threads: each point's figures are
    // formed alike in any part, so they do not depend on the parts.
    const int threads = std::min(threads_for(static_cast<double>(N) * T * (importance ? 3 : 1), threads_), T);
    int part = T;
    if (importance) {
        const std::size_t point_bytes = std::max<std::size_t>(1, importance_nodes()) * sizeof(double);
        const std::size_t budget = std::max(point_bytes, kEvaluationBytes / static_cast<std::size_t>(threads));
        part = static_cast<int>(std::min<std::size_t>(std::min(T, kMostPointsPerSweep), budget / point_bytes));
    }
    if (threads > 1) part = std::min(part, std::max(importance ? 1 : kLeastPointsPerThread, (T + threads - 1) / threads));
    if (part < T) {
        // As many points in each part as the parts allow.
        const int parts = (T + part - 1) / part;
        part = (T + parts - 1) / parts;
        std::vector<TValues> values(static_cast<std::size_t>(parts));
        program_thread_pool().run(threads, parts, [&](int k) {
            const int from = k * part;
            const int count = std::min(part, T - from);
            TStates sub;
            sub.T = count;
            for (int e = 0; e < n; ++e) {
                sub.p.insert(sub.p.end(), states.p.begin() + e * T + from, states.p.begin() + e * T + from + count);
                sub.q.insert(sub.q.end(), states.q.begin() + e * T + from, states.q.begin() + e * T + from + count);
            }
            values[k] = sweep(sub, importance, parted);
        });
        for (int k = 0; k < parts; ++k) {
            const int from = k * part;
            const int count = std::min(part, T - from);
            const TValues& part_values = values[k];
            std::copy_n(part_values.R.begin(), count, v.R.begin() + from);
            std::copy_n(part_values.Q.begin(), count, v.Q.begin() + from);
            for (auto [to, of] : {std::pair{&v.R_up, &part_values.R_up}, {&v.R_down, &part_values.R_down},
                                  {&v.Q_up, &part_values.Q_up}, {&v.Q_down, &part_values.Q_down},
                                  {&v.birnbaum, &part_values.birnbaum}}) {
                if (of->empty()) continue;
                for (int e = 0; e < n; ++e)
                    std::copy_n(of->begin() + e * count, count, to->begin() + e * T + from);
            }
        }
        return v;
    }
    return sweep(states, importance, parted);
}

TFrontierReliability::TValues TFrontierReliability::sweep(const TStates& states, bool importance, bool parted) const {
    const int T = states.T;
    const int n = static_cast<int>(members_.size());
    const TFrontierDiagram& d = diagram_;
    TValues v = zero_values(T, n, importance, parted);
    const int L = d.levels();
    // Kept per thread between sweeps: they are large, and the mean takes
    // several sweeps of the same size.
    thread_local std::vector<double> current, next, checkpoints, segment, R_before, Q_before;
    const std::size_t at_point = static_cast<std::size_t>(T);
    // The probability of reaching each node of level l + 1 from those of
    // level l (`from`, the level's nodes side by side, T each), into `to`;
    // with `sinks`, what reaches each sink is added to R and Q. Every node
    // of the next level has a parent here: the first to reach it (told by
    // first_reach_) writes its weights, the others add to them. With few
    // points the next level starts from zeros instead and every parent
    // adds, which saves a branch per child where it costs most; a zero
    // leaves the first term as it is, so the sums are the same.
    const auto step_as = [&](auto zeroed, int l, const double* from, double* to, bool sinks) {
        const std::uint32_t begin = d.first[l];
        const std::uint32_t end = d.first[l + 1];
        const std::uint32_t next_count = l + 1 < L ? d.first[l + 2] - end : 0;
        if constexpr (zeroed) std::fill_n(to, next_count * at_point, 0.0);
        const int e = d.element[l];
        const double* p = &states.p[static_cast<std::size_t>(e) * T];
        const double* q = &states.q[static_cast<std::size_t>(e) * T];
        auto send = [&](std::uint32_t child, const double* f, const double* w, bool first) {
            double* into;
            if (child < 2) {
                if (!sinks) return;
                into = child == 0 ? v.Q.data() : v.R.data();
            } else {
                into = to + (child - 2 - end) * at_point;
            }
            if (w == nullptr) {
                if (first) std::copy_n(f, T, into);
                else
                    for (int j = 0; j < T; ++j) into[j] += f[j];
            } else if (first) {
                for (int j = 0; j < T; ++j) into[j] = f[j] * w[j];
            } else {
                for (int j = 0; j < T; ++j) into[j] += f[j] * w[j];
            }
        };
        for (std::uint32_t i = begin; i < end; ++i) {
            const double* f = from + (i - begin) * at_point;
            const std::uint32_t lo = d.lo[i], hi = d.hi[i];
            std::uint8_t first = 0;
            if constexpr (!zeroed) first = first_reach_[i];
            if (lo == hi) {
                send(lo, f, nullptr, first & kLoFirst);
            } else {
                send(lo, f, q, first & kLoFirst);
                send(hi, f, p, first & kHiFirst);
            }
        }
    };
    const auto step = [&](int l, const double* from, double* to, bool sinks) {
        if (T <= kZeroedPoints) step_as(std::true_type{}, l, from, to, sinks);
        else step_as(std::false_type{}, l, from, to, sinks);
    };

    // Forward, two levels at a time: the probability of reaching each node,
    // and what has reached each sink before each level. With importance the
    // backward pass reads every node's weights; they are kept only at the
    // first level of each segment (see plan_segments) and formed again, a
    // segment at a time, just as they were, on the way back.
    current.resize(d.widest_level * at_point);
    next.resize(current.size());
    double* from = current.data();
    double* to = next.data();
    std::fill_n(from, T, 1.0);
    if (importance) {
        checkpoints.resize(checkpoint_nodes_ * at_point);
        if (parted) {
            R_before.resize(static_cast<std::size_t>(L) * T);
            Q_before.resize(static_cast<std::size_t>(L) * T);
        }
    }
    for (int l = 0, k = 0; l < L; ++l) {
        check_cancel(cancel_);
        if (parted) {
            std::copy(v.R.begin(), v.R.end(), R_before.begin() + static_cast<std::size_t>(l) * T);
            std::copy(v.Q.begin(), v.Q.end(), Q_before.begin() + static_cast<std::size_t>(l) * T);
        }
        if (importance && k < static_cast<int>(segments_.size()) && l == segments_[k].first_level) {
            std::copy_n(from, (d.first[l + 1] - d.first[l]) * at_point,
                        checkpoints.begin() + segments_[k].checkpoint * at_point);
            ++k;
        }
        step(l, from, to, true);
        std::swap(from, to);
    }
    if (!importance) return v;

    // Backward: from each node, the probability of ending joined (BR) and
    // parted (BQ), each a sum of non-negative terms. At a level, the nodes'
    // forward weights times their children's give the element up and down.
    const std::vector<double> ones(T, 1.0), zeros(T, 0.0);
    thread_local std::vector<double> BR_next, BQ_next, BR, BQ;
    std::vector<double> r_up(T), r_down(T), q_up(T), q_down(T), birn(T);
    segment.resize(segment_nodes_ * at_point);
    const double* weights = segment.data();
    std::uint32_t segment_first = 0;  // the diagram node at the start of `segment`
    for (int l = L - 1, k = static_cast<int>(segments_.size()) - 1; l >= 0; --l) {
        check_cancel(cancel_);
        if (k >= 0 && l == segments_[k].last_level) {
            const int first_level = segments_[k].first_level;
            segment_first = d.first[first_level];
            std::copy_n(checkpoints.begin() + segments_[k].checkpoint * at_point,
                        (d.first[first_level + 1] - segment_first) * at_point, segment.begin());
            for (int m = first_level; m < l; ++m)
                step(m, weights + (d.first[m] - segment_first) * at_point,
                     segment.data() + (d.first[m + 1] - segment_first) * at_point, false);
            --k;
        }
        const std::uint32_t begin = d.first[l];
        const std::uint32_t end = d.first[l + 1];
        BR.resize(static_cast<std::size_t>(end - begin) * T);
        if (parted) BQ.resize(BR.size());
        std::fill(r_up.begin(), r_up.end(), 0.0);
        std::fill(r_down.begin(), r_down.end(), 0.0);
        std::fill(q_up.begin(), q_up.end(), 0.0);
        std::fill(q_down.begin(), q_down.end(), 0.0);
        std::fill(birn.begin(), birn.end(), 0.0);
        const int e = d.element[l];
        const double* p = &states.p[static_cast<std::size_t>(e) * T];
        const double* q = &states.q[static_cast<std::size_t>(e) * T];
        auto joined = [&](std::uint32_t c) {
            return c == 0 ? zeros.data() : c == 1 ? ones.data() : &BR_next[(c - 2 - end) * T];
        };
        auto parted_from = [&](std::uint32_t c) {
            return c == 0 ? ones.data() : c == 1 ? zeros.data() : &BQ_next[(c - 2 - end) * T];
        };
        for (std::uint32_t i = begin; i < end; ++i) {
            const double* f = weights + (i - segment_first) * at_point;
            const std::uint32_t lo = d.lo[i], hi = d.hi[i];
            const double* rl = joined(lo);
            const double* rh = joined(hi);
            double* br = &BR[static_cast<std::size_t>(i - begin) * T];
            if (lo == hi) {
                std::copy_n(rl, T, br);
            } else {
                for (int j = 0; j < T; ++j) {
                    br[j] = q[j] * rl[j] + p[j] * rh[j];
                    birn[j] += f[j] * (rh[j] - rl[j]);
                }
            }
            if (!parted) continue;
            if (lo == hi) {
                for (int j = 0; j < T; ++j) {
                    r_up[j] += f[j] * rl[j];
                    r_down[j] += f[j] * rl[j];
                }
            } else {
                for (int j = 0; j < T; ++j) {
                    r_up[j] += f[j] * rh[j];
                    r_down[j] += f[j] * rl[j];
                }
            }
            const double* ql = parted_from(lo);
            const double* qh = parted_from(hi);
            double* bq = &BQ[static_cast<std::size_t>(i - begin) * T];
            if (lo == hi) {
                for (int j = 0; j < T; ++j) {
                    bq[j] = ql[j];
                    q_up[j] += f[j] * ql[j];
                    q_down[j] += f[j] * ql[j];
                }
            } else {
                for (int j = 0; j < T; ++j) {
                    bq[j] = q[j] * ql[j] + p[j] * qh[j];
                    q_up[j] += f[j] * qh[j];
                    q_down[j] += f[j] * ql[j];
                }
            }
        }
        const std::size_t at = static_cast<std::size_t>(e) * T;
        for (int j = 0; j < T; ++j) {
            if (parted) {
                const double r0 = R_before[static_cast<std::size_t>(l) * T + j];
                const double q0 = Q_before[static_cast<std::size_t>(l) * T + j];
                v.R_up[at + j] = r0 + r_up[j];
                v.R_down[at + j] = r0 + r_down[j];
                v.Q_up[at + j] = q0 + q_up[j];
                v.Q_down[at + j] = q0 + q_down[j];
            }
            v.birnbaum[at + j] = birn[j];
        }
        BR_next.swap(BR);
        if (parted) BQ_next.swap(BQ);
    }
    // An element with no level (a tie from a node to itself) changes nothing.
    if (parted) {
        std::vector<char> has_level(n, 0);
        for (int l = 0; l < L; ++l) has_level[d.element[l]] = 1;
        for (int e = 0; e < n; ++e) {
            if (has_level[e]) continue;
            std::copy_n(v.R.begin(), T, v.R_up.begin() + e * T);
            std::copy_n(v.R.begin(), T, v.R_down.begin() + e * T);
            std::copy_n(v.Q.begin(), T, v.Q_up.begin() + e * T);
            std::copy_n(v.Q.begin(), T, v.Q_down.begin() + e * T);
        }
    }
    return v;
}

double TFrontierReliability::reliability_with(const std::vector<double>& p) const {
    const int n = reduced_.graph.n_elements();
    TStates s;
    s.T = 1;
    for (int e = 0; e < n; ++e) {
        const double x = p.at(reduced_.original[e]);
        s.p.push_back(x);
        s.q.push_back(1 - x);
    }
    return evaluate(s, false).R[0];
}

std::vector<double> TFrontierReliability::reliability(const std::vector<double>& times) const {
    for (double t : times) check_time(t);
    return evaluate(states_at(times), false).R;
}

double TFrontierReliability::mttf() const { return integrate_means(*this, false).mttf; }

TMeans TFrontierReliability::means(bool each_perfect) const { return integrate_means(*this, each_perfect); }

TLives TFrontierReliability::lives() const {
    if (reduced_.never_joined) return {0.0, 0.0, 0.0};
    // Some paths never fail: R tends to 1, the lives do not exist.
    if (joined_for_ever(reduced_, -1)) return {};
    const TReliabilityGraph& g = reduced_.graph;
    double total_rate = 0;
    for (int e = 0; e < g.n_elements(); ++e) total_rate += g.element_rate(e);
    return lives_of_curve([this](const std::vector<double>& times) { return evaluate(states_at(times), false).R; },
                    total_rate);
}

std::vector<double> TFrontierReliability::point_availability(const std::vector<double>& repair,
                                                             const std::vector<double>& times) const {
    check_repair(graph_, repair);
    for (double t : times) check_time(t);
    const int n = reduced_.graph.n_elements();
    TStates s;
    s.T = static_cast<int>(times.size());
    for (int e = 0; e < n; ++e) {
        const double lambda = reduced_.graph.element_rate(e);
        const double mu = repair[reduced_.original[e]];
        for (double t : times) {
            const double down = lambda / (lambda + mu) * -std::expm1(-(lambda + mu) * t);
            s.q.push_back(down);
            s.p.push_back(1 - down);
        }
    }
    return evaluate(s, false).R;
}

TFrontierReliability::TAvailability TFrontierReliability::steady_availability(const std::vector<double>& repair) const {
    check_repair(graph_, repair);
    const int n = reduced_.graph.n_elements();
    TStates s;
    s.T = 1;
    for (int e = 0; e < n; ++e) {
        const double lambda = reduced_.graph.element_rate(e);
        const double mu = repair[reduced_.original[e]];
        s.p.push_back(mu / (lambda + mu));
        s.q.push_back(lambda / (lambda + mu));
    }
    const TValues v = evaluate(s, true);
    TAvailability a;
    a.availability = v.R[0];
    // A system failure is an element failing while it is critical.
    for (int e = 0; e < n; ++e)
        a.failure_frequency += std::max(0.0, v.birnbaum[e]) * s.p[e] * reduced_.graph.element_rate(e);
    if (a.failure_frequency > 0) {
        a.mean_up_time = v.R[0] / a.failure_frequency;
        a.mean_down_time = v.Q[0] / a.failure_frequency;
    }
    return a;
}

namespace {

// The elements of the reduced graph whose failure alone parts the
// terminals, with `removed` (reduced elements) failed already; empty when
// those have parted them already. One depth-first search from a terminal
// with low points and terminal counts of the subtrees.
class TSeparators {
public:
    explicit TSeparators(const TReducedGraph& r) : r_(r), g_(r.graph) {
        first_.assign(g_.n + 1, 0);
        for (const auto& e : g_.edges) {
            ++first_[e.u + 1];
            ++first_[e.v + 1];
        }
        std::partial_sum(first_.begin(), first_.end(), first_.begin());
        edge_.resize(first_[g_.n]);
        other_.resize(first_[g_.n]);
        std::vector<int> next(first_.begin(), first_.end() - 1);
        for (int i = 0; i < static_cast<int>(g_.edges.size()); ++i) {
            const auto& e = g_.edges[i];
            edge_[next[e.u]] = i;
            other_[next[e.u]++] = e.v;
            edge_[next[e.v]] = i;
            other_[next[e.v]++] = e.u;
        }
        terminal_.assign(g_.n, 0);
        for (int v : r.terminals) terminal_[v] = 1;
        removed_.assign(g_.n_elements(), 0);
        disc_.resize(g_.n);
        low_.resize(g_.n);
        count_.resize(g_.n);
    }

    // Returns false when `removed` parts the terminals already.
    bool find(std::initializer_list<int> removed, std::vector<int>& out) {
        out.clear();
        for (int e : removed) removed_[e] = 1;
        const bool joined = search(out);
        for (int e : removed) removed_[e] = 0;
        return joined;
    }

private:
    struct TFrame {
        int v, parent_edge, next;
    };

    bool search(std::vector<int>& out) {
        const int n = g_.n;
        const int K = static_cast<int>(r_.terminals.size());
        const int root = r_.terminals[0];
        for (int v : r_.terminals)
            if (removed_[v]) return false;
        std::fill(disc_.begin(), disc_.end(), -1);
        stack_.clear();
        stack_.push_back({root, -1, first_[root]});
        int clock = 0;
        disc_[root] = low_[root] = clock++;
        count_[root] = 1;
        int reached = 1;
        while (!stack_.empty()) {
            TFrame& f = stack_.back();
            if (f.next < first_[f.v + 1]) {
                const int i = f.next++;
                const int e = edge_[i];
                const int w = other_[i];
                if (e == f.parent_edge || removed_[n + e] || removed_[w]) continue;
                if (disc_[w] < 0) {
                    disc_[w] = low_[w] = clock++;
                    count_[w] = terminal_[w];
                    reached += terminal_[w];
                    stack_.push_back({w, e, first_[w]});
                } else {
                    low_[f.v] = std::min(low_[f.v], disc_[w]);
                }
                continue;
            }
            const TFrame done = f;
            stack_.pop_back();
            if (stack_.empty()) break;
            const int u = stack_.back().v;
            low_[u] = std::min(low_[u], low_[done.v]);
            count_[u] += count_[done.v];
            const bool parts = count_[done.v] > 0 && count_[done.v] < K;
            if (parts && low_[done.v] > disc_[u]) out.push_back(n + done.parent_edge);
            if (parts && low_[done.v] >= disc_[u] && !terminal_[u]) out.push_back(u);
        }
        if (reached < K) {
            out.clear();
            return false;
        }
        for (int v : r_.terminals) out.push_back(v);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return true;
    }

    const TReducedGraph& r_;
    const TReliabilityGraph& g_;
    std::vector<int> first_, edge_, other_;
    std::vector<char> terminal_, removed_;
    std::vector<int> disc_, low_, count_;
    std::vector<TFrame> stack_;
};

}  // namespace

TPointFigures TFrontierReliability::figures_at(double t) const {
    check_time(t);
    TPointFigures figures;
    const int n = reduced_.graph.n_elements();
    if (reduced_.never_joined) {
        figures.Q = 1;
        return figures;
    }
    const TStates states = states_at({t});
    const TValues v = evaluate(states, true, true);
    // Sums of non-negative terms: rounding alone can take one past 1.
    figures.R = std::min(1.0, v.R[0]);
    figures.Q = std::min(1.0, v.Q[0]);
    figures.q.assign(states.q.begin(), states.q.begin() + n);
    figures.birnbaum.assign(v.birnbaum.begin(), v.birnbaum.begin() + n);
    figures.Q_up.assign(v.Q_up.begin(), v.Q_up.begin() + n);
    return figures;
}

TStateValues TFrontierReliability::evaluate_states(const TElementStates& states, bool importance, bool parted) const {
    TStateValues values;
    if (reduced_.never_joined) {
        values.R.assign(static_cast<std::size_t>(states.T), 0.0);
        values.Q.assign(values.R.size(), 1.0);
        return values;
    }
    TStates s;
    s.T = states.T;
    s.p = states.p;
    s.q = states.q;
    TValues v = evaluate(s, importance || parted, parted);
    values.R = std::move(v.R);
    values.Q = std::move(v.Q);
    for (int j = 0; j < states.T; ++j) {
        values.R[j] = std::min(1.0, values.R[j]);
        values.Q[j] = std::min(1.0, values.Q[j]);
    }
    if (importance) values.birnbaum = std::move(v.birnbaum);
    if (parted) values.Q_up = std::move(v.Q_up);
    return values;
}

const TFrontierReliability::TCuts& TFrontierReliability::found_cuts() const {
    if (found_cuts_) return *found_cuts_;
    TCuts found;
    // Minimal cut sets: single separators; for each other element, the
    // separators once it has failed; for each pair that is no cut, the
    // separators once both have failed. Minimal when no part is a cut.
    // The search runs on the contracted graph: the members of a chain break
    // it alike, so a minimal cut holds at most one of them and any one may
    // stand for the others.
    TReducedGraph contracted;
    contracted.graph = contracted_;
    contracted.terminals = contracted_terminals_;
    const int n_contracted = contracted.graph.n_elements();
    const double size = n_contracted;
    found.up_to = 0.5 * size * size * size <= kMaxTripleCutWork ? 3 : size * size <= kMaxPairCutWork ? 2 : 1;
    const std::size_t nc = static_cast<std::size_t>(n_contracted);
    std::vector<char> single(nc, 0);
    std::vector<std::array<int, 3>>& cuts = found.cuts;
    {
        TSeparators separators(contracted);
        std::vector<int> at_none;
        separators.find({}, at_none);
        for (int e : at_none) {
            single[e] = 1;
            cuts.push_back({e, -1, -1});
        }
    }
    // The searches after one or two failures are shared out by the first
    // element, each with its own separators, and gathered in its order.
    const double search = contracted.graph.n + static_cast<double>(contracted.graph.edges.size());
    const int threads = threads_for(search * size * (found.up_to == 3 ? size / 2 : 1), threads_);
    std::vector<std::vector<int>> partners(nc);  // ascending
    if (found.up_to >= 2) {
        build_thread_pool().run(threads, n_contracted, [&](int i) {
            if (single[i]) return;
            check_cancel(cancel_);
            TSeparators own(contracted);
            std::vector<int> at_i;
            own.find({i}, at_i);
            for (int j : at_i)
                if (!single[j] && j != i) partners[i].push_back(j);
        });
    }
    const auto is_pair = [&](int i, int j) {
        return std::binary_search(partners[i].begin(), partners[i].end(), j);
    };
    for (int i = 0; i < n_contracted; ++i)
        for (int j : partners[i])
            if (i < j) cuts.push_back({i, j, -1});
    if (found.up_to == 3) {
        std::vector<std::vector<std::array<int, 3>>> triples(nc);
        build_thread_pool().run(threads, n_contracted, [&](int i) {
            if (single[i]) return;
            check_cancel(cancel_);
            TSeparators own(contracted);
            std::vector<int> at_ij;
            for (int j = i + 1; j < n_contracted; ++j) {
                if (single[j] || is_pair(i, j)) continue;
                own.find({i, j}, at_ij);
                for (int k : at_ij) {
                    if (k <= j || single[k] || is_pair(i, k) || is_pair(j, k)) continue;
                    triples[i].push_back({i, j, k});
                }
            }
        });
        for (const auto& of_i : triples) cuts.insert(cuts.end(), of_i.begin(), of_i.end());
    }
    found_cuts_ = std::move(found);
    return *found_cuts_;
}

void TFrontierReliability::find_cut_sets() const {
    if (!reduced_.never_joined) found_cuts();
}

TCutSetList TFrontierReliability::cut_sets_at(double t, std::size_t most) const {
    check_time(t);
    TCutSetList list;
    const TReducedGraph& r = reduced_;
    if (r.never_joined) return list;
    const TStates states = states_at({t});
    const TCuts& found = found_cuts();
    const std::vector<std::array<int, 3>>& cuts = found.cuts;
    list.up_to = found.up_to;
    const std::size_t nc = members_.size();

    // Every cut of the contracted graph stands for one cut set per choice of
    // one member from each of its chains: all of them are counted, and the
    // `most` most probable listed, taken best first from each cut's members
    // in falling q.
    std::vector<std::vector<int>> by_q(nc);
    for (const auto& cut : cuts) {
        for (const int c : cut) {
            if (c < 0 || !by_q[c].empty()) continue;
            by_q[c] = members_[c];
            std::stable_sort(by_q[c].begin(), by_q[c].end(), [&](int x, int y) { return states.q[x] > states.q[y]; });
        }
    }
    struct TChoice {
        double probability = 0;
        std::size_t cut = 0;
        std::array<int, 3> at{};  // positions in by_q of the cut's elements
        int last = 0;              // the position moved to reach it, which later moves may not undo
    };
    const auto probability_of = [&](const TChoice& choice) {
        // The product in ascending element order, as the listed set's.
        int chosen[3] = {-1, -1, -1};
        int k = 0;
        for (int d = 0; d < 3 && cuts[choice.cut][d] >= 0; ++d) {
            int e = by_q[cuts[choice.cut][d]][choice.at[d]];
            for (int i = 0; i < k; ++i)
                if (e < chosen[i]) std::swap(e, chosen[i]);
            chosen[k++] = e;
        }
        double product = 1;
        for (int d = 0; d < k; ++d) product *= states.q[chosen[d]];
        return product;
    };
    const auto later = [](const TChoice& x, const TChoice& y) {
        if (x.probability != y.probability) return x.probability < y.probability;
        return std::tie(x.cut, x.at) > std::tie(y.cut, y.at);
    };
    std::vector<TChoice> heap;
    for (std::size_t c = 0; c < cuts.size(); ++c) {
        std::int64_t combinations = 1;
        for (const int e : cuts[c])
            if (e >= 0) combinations *= static_cast<std::int64_t>(members_[e].size());
        list.count += combinations;
        TChoice first;
        first.cut = c;
        first.probability = probability_of(first);
        heap.push_back(first);
    }
    std::make_heap(heap.begin(), heap.end(), later);
    std::vector<std::vector<int>> listed;
    while (!heap.empty() && listed.size() < most) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const TChoice best = heap.back();
        heap.pop_back();
        std::vector<int> set;
        for (int d = 0; d < 3 && cuts[best.cut][d] >= 0; ++d) set.push_back(by_q[cuts[best.cut][d]][best.at[d]]);
        std::sort(set.begin(), set.end());
        listed.push_back(std::move(set));
        // Each choice is reached once: by moving a position no earlier than
        // the one moved last.
        for (int d = best.last; d < 3 && cuts[best.cut][d] >= 0; ++d) {
            if (best.at[d] + 1 >= static_cast<int>(by_q[cuts[best.cut][d]].size())) continue;
            TChoice next = best;
            ++next.at[d];
            next.last = d;
            next.probability = probability_of(next);
            heap.push_back(next);
            std::push_heap(heap.begin(), heap.end(), later);
        }
    }
    std::sort(listed.begin(), listed.end());
    for (const std::vector<int>& cut : listed) {
        TElementCutSet set;
        set.probability = 1;
        for (int e : cut) {
            set.elements.push_back(r.original[e]);
            set.probability *= states.q[e];
        }
        list.sets.push_back(std::move(set));
    }
    return list;
}

TExactAvailability TFrontierReliability::availability(const std::vector<double>& repair, double at) const {
    const TAvailability steady = steady_availability(repair);
    TExactAvailability a;
    a.steady = steady.availability;
    a.at = point_availability(repair, {at}).at(0);
    a.frequency = steady.failure_frequency;
    a.mean_up = steady.mean_up_time;
    a.mean_down = steady.mean_down_time;
    return a;
}

}  // namespace netrel
