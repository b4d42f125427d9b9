/*
 * Works out the reliability figures of a network whose elements may wear with a Weibull shape and
 * may also be struck down together by groups. It conditions on which groups have struck: evaluate
 * runs the wrapped method once per combination of groups, with the struck members forced down, and
 * adds the results up by the combinations' probabilities. The constructor flattens the network
 * into arrays indexed by an element's position in the method's list, which everything else reads.
 * The point figures come from single calls of evaluate, the means from integrating it over time
 * and the lives from root finding on it. The means and lives first settle the curves that start at
 * 0 or never fall to 0, which integration and root finding cannot handle.
 */
#include "exact_conditioned.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

#include "model_error.h"
#include "quadrature.h"

namespace netrel {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Panels of the mean evaluated at once.
constexpr int kPanelsPerBatch = 8;
// Where a shape below 1 makes the life's density infinite at 0, the first
// panel is this much shorter than the shortest time scale, so that the
// panels' rule meets a smooth integrand.
constexpr double kEarlyPanelShare = 0x1p-30;

// Disjoint sets of nodes. find halves the path as it climbs, pointing each visited node at its
// grandparent, so chains stay short although join does not balance the trees.
struct TJoin {
    std::vector<int> parent;
    explicit TJoin(int n) : parent(static_cast<std::size_t>(n)) { std::iota(parent.begin(), parent.end(), 0); }
    int find(int v) {
        while (parent[v] != v) v = parent[v] = parent[parent[v]];
        return v;
    }
    void join(int a, int b) { parent[find(a)] = find(b); }
};

}  // namespace

std::pair<double, double> weibull_survival(double rate, double shape, double t) {
    if (rate == 0 || t == 0) return {1.0, 0.0};
    if (shape == 1) {
        const double x = -rate * t;
        return {std::exp(x), -std::expm1(x)};
    }
    const double h = std::pow(rate * std::tgamma(1 + 1 / shape) * t, shape);
    return {std::exp(-h), -std::expm1(-h)};
}

// The regularised upper incomplete gamma function Q(a, x) for a > 0. The series converges quickly
// for x below a + 1 and the continued fraction above it, hence the split.
double upper_gamma_q(double a, double x) {
    if (x <= 0) return 1;
    // Formed in logarithms, because x^a, e^-x and Γ(a) taken separately could overflow or
    // underflow while their combination does not.
    const double prefactor = std::exp(-x + a * std::log(x) - std::lgamma(a));
    if (x < a + 1) {
        // The series of P(a, x) = 1 - Q.
        double term = 1 / a;
        double sum = term;
        for (int n = 1; n < 1000; ++n) {
            term *= x / (a + n);
            sum += term;
            if (std::abs(term) < std::abs(sum) * 1e-17) break;
        }
        // Rounding may push the difference slightly below 0, and a probability must not be
        // negative.
        return std::max(0.0, 1 - sum * prefactor);
    }
    // The continued fraction of Q, by Lentz's method.
    constexpr double kTiny = 1e-300;
    double b = x + 1 - a;
    double c = 1 / kTiny;
    double d = 1 / b;
    double h = d;
    for (int n = 1; n < 1000; ++n) {
        // For a = 1 this is 0 at n = 1, so the fraction ends at once: with x = 3, h stays 1/3,
        // delta is 1, and the prefactor 3e^-3 times 1/3 gives e^-3, as it should.
        const double an = -n * (n - a);
        b += 2;
        d = an * d + b;
        // A denominator that vanishes is nudged off 0 so the recurrence can go on; the next factor
        // makes up for it.
        if (std::abs(d) < kTiny) d = kTiny;
        c = b + an / c;
        if (std::abs(c) < kTiny) c = kTiny;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        if (std::abs(delta - 1) < 1e-16) break;
    }
    return prefactor * h;
}

// The integral of an element's survival from b to infinity. At b = 0 it is the whole mean life, 1
// / rate; an element that cannot fail gives infinity.
double weibull_tail(double rate, double shape, double b) {
    if (rate == 0) return kInfinity;
    if (shape == 1) return std::exp(-rate * b) / rate;
    // (s / shape) Γ(1 / shape, (b / s)^shape), s = 1 / (rate Γ(1 + 1/shape)).
    const double x = std::pow(rate * std::tgamma(1 + 1 / shape) * b, shape);
    // The factor s / shape times Γ(1 / shape) equals s Γ(1 + 1 / shape), which is 1 / rate, so
    // only the regularised function is left.
    return upper_gamma_q(1 / shape, x) / rate;
}

// Results for T times. The per-element and per-group arrays are laid out as row * T + time, and
// those not asked for stay empty. A group's never and struck are R given that the group has not
// struck and given that it has.
struct TConditionedReliability::TBatch {
    std::vector<double> R, Q;
    std::vector<double> birnbaum, Q_up;  // per listed element and point
    std::vector<double> never, struck;  // per counted group and point
    TElementStates own;
};

TConditionedReliability::TConditionedReliability(const TReliabilityMethod& method, const TNetwork& network,
                                                 std::vector<int> terminals, const std::atomic<bool>* cancel)
    : method_(method), ids_(method.elements()), terminals_(std::move(terminals)), cancel_(cancel) {
    const int n = network.n();
    // Maps an element id, a node number below n or n plus a tie's index, to its place in ids_; -1
    // marks an element the method does not list.
    std::vector<int> position(static_cast<std::size_t>(n) + network.ties.size(), -1);
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        const int id = ids_[i];
        position[static_cast<std::size_t>(id)] = static_cast<int>(i);
        if (id < n) {
            rate_.push_back(network.nodes[id].rate);
            shape_.push_back(network.shape_of(network.nodes[id]));
            element_node_.push_back(id);
            element_ends_.push_back({-1, -1});
        } else {
            const TTie& tie = network.ties[id - n];
            rate_.push_back(network.tie_rate(tie));
            shape_.push_back(network.shape_of(tie));
            element_node_.push_back(-1);
            element_ends_.push_back({tie.a, tie.b});
        }
        total_rate_ += rate_.back();
        early_wear_ = early_wear_ || (shape_.back() < 1 && rate_.back() > 0);
    }
    network_groups_ = static_cast<int>(network.groups.size());
    member_of_.assign(ids_.size(), 0);
    for (int g = 0; g < network_groups_; ++g) {
        const TGroup& group = network.groups[g];
        // Pushed before any group is skipped, so group_rate_ is indexed by the network's group
        // number, while the bits of member_of_ and the rows of a batch count only the groups kept
        // in groups_.
        group_rate_.push_back(group.rate);
        std::vector<int> members;
        for (const int v : group.nodes)
            if (position[v] >= 0) members.push_back(position[v]);
        for (const int t : group.ties)
            if (position[static_cast<std::size_t>(n + t)] >= 0) members.push_back(position[static_cast<std::size_t>(n + t)]);
        // A group that touches no listed element cannot change the answer, and leaving it out
        // halves the number of combinations.
        if (members.empty()) continue;
        if (static_cast<int>(groups_.size()) == kMaxConditionedGroups)
            throw ModelError("Точный расчёт перебирает сочетания групп, задевающих элементы вопроса, и берёт не больше " +
                             std::to_string(kMaxConditionedGroups) + " таких групп: здесь их больше; ответ дают опыты");
        // The bit is the index the group is about to get, so this must run before groups_ grows.
        for (const int e : members) member_of_[static_cast<std::size_t>(e)] |= 1u << groups_.size();
        groups_.push_back(g);
        group_members_.push_back(std::move(members));
        total_rate_ += group.rate;
    }
}

// The elements' chances by their own wear alone, with no group taken into account.
TElementStates TConditionedReliability::own_states(const std::vector<double>& times) const {
    TElementStates s;
    s.T = static_cast<int>(times.size());
    const std::size_t n = ids_.size();
    s.p.resize(n * times.size());
    s.q.resize(s.p.size());
    for (std::size_t e = 0; e < n; ++e) {
        for (std::size_t j = 0; j < times.size(); ++j) {
            const auto [p, q] = weibull_survival(rate_[e], shape_[e], times[j]);
            s.p[e * times.size() + j] = p;
            s.q[e * times.size() + j] = q;
        }
    }
    return s;
}

// The law of total probability over the 2^G sets of struck groups. With one group that has struck
// with probability 0.2, R = 0.8 R(not struck) + 0.2 R(struck). Given the set, the elements are
// independent again, which is what lets the wrapped method be used unchanged.
TConditionedReliability::TBatch TConditionedReliability::evaluate(const std::vector<double>& times, bool importance,
                                                                  bool parted, bool groups) const {
    const int T = static_cast<int>(times.size());
    const std::size_t n = ids_.size();
    const int G = static_cast<int>(groups_.size());
    TBatch batch;
    batch.own = own_states(times);
    batch.R.assign(static_cast<std::size_t>(T), 0.0);
    batch.Q.assign(batch.R.size(), 0.0);
    if (importance) batch.birnbaum.assign(n * T, 0.0);
    if (parted) batch.Q_up.assign(n * T, 0.0);
    if (groups) {
        batch.never.assign(static_cast<std::size_t>(G) * T, 0.0);
        batch.struck.assign(batch.never.size(), 0.0);
    }
    // Each counted group's probability of having struck by each time, and not.
    std::vector<double> struck(static_cast<std::size_t>(G) * T), spared(struck.size());
    for (int g = 0; g < G; ++g) {
        for (int j = 0; j < T; ++j) {
            const double x = -group_rate_[groups_[g]] * times[j];
            struck[g * T + j] = -std::expm1(x);
            spared[g * T + j] = std::exp(x);
        }
    }
    TElementStates states = batch.own;
    std::vector<double> weight(static_cast<std::size_t>(T));
    for (unsigned S = 0; S < (1u << G); ++S) {
        // Polled once per combination, so a cancelled run still finishes the method's current
        // evaluation. Relaxed order is enough for the flag, as no other data is read on the
        // strength of it.
        if (cancel_ && cancel_->load(std::memory_order_relaxed)) throw TRunCancelled();
        // The members of the groups that struck are down.
        for (std::size_t e = 0; e < n; ++e) {
            // One struck group among an element's groups is enough to bring it down.
            const bool down = (member_of_[e] & S) != 0;
            for (int j = 0; j < T; ++j) {
                states.p[e * T + j] = down ? 0.0 : batch.own.p[e * T + j];
                states.q[e * T + j] = down ? 1.0 : batch.own.q[e * T + j];
            }
        }
        const TStateValues v = method_.evaluate_states(states, importance, parted);
        for (int j = 0; j < T; ++j) {
            double w = 1;
            for (int g = 0; g < G; ++g) w *= (S >> g & 1u) ? struck[g * T + j] : spared[g * T + j];
            weight[j] = w;
            batch.R[j] += w * v.R[j];
            // Q is summed on its own instead of being taken as 1 - R, which would lose the digits
            // of a small Q.
            batch.Q[j] += w * v.Q[j];
        }
        for (std::size_t e = 0; e < n; ++e) {
            const bool down = (member_of_[e] & S) != 0;
            for (int j = 0; j < T; ++j) {
                // A member of a group that struck is down whatever its own
                // state: its own survival changes nothing there.
                if (importance && !down) batch.birnbaum[e * T + j] += weight[j] * v.birnbaum[e * T + j];
                // Q_up makes perfect only the element's own life. Where its group has struck it is
                // down all the same, so the plain Q of that combination counts.
                if (parted) batch.Q_up[e * T + j] += weight[j] * (down ? v.Q[j] : v.Q_up[e * T + j]);
            }
        }
        if (!groups) continue;
        for (int k = 0; k < G; ++k) {
            for (int j = 0; j < T; ++j) {
                // Leaving out group k's own factor makes the sum conditional on k's state. With
                // two groups and k = 0, the sets 0 and 2 feed never with weights spared[1] and
                // struck[1], which add up to 1.
                double w = 1;
                for (int g = 0; g < G; ++g)
                    if (g != k) w *= (S >> g & 1u) ? struck[g * T + j] : spared[g * T + j];
                ((S >> k & 1u) ? batch.struck : batch.never)[k * T + j] += w * v.R[j];
            }
        }
    }
    for (int j = 0; j < T; ++j) {
        // The weights add up to 1 only to within rounding, so the sums may end just above it.
        batch.R[j] = std::min(1.0, batch.R[j]);
        batch.Q[j] = std::min(1.0, batch.Q[j]);
    }
    return batch;
}

std::vector<double> TConditionedReliability::reliability(const std::vector<double>& times) const {
    for (const double t : times) check_time(t);
    return evaluate(times, false, false, false).R;
}

// Whether the terminals stay joined for ever: over elements that never fail
// on their own (`perfect_element` among them) and that no group strikes
// (`never_group`, a counted group, left out).
bool TConditionedReliability::joined_for_ever(int perfect_element, int never_group) const {
    // Clearing the group's bit makes its members count as if it could not strike.
    const unsigned groups = never_group >= 0 ? ~(1u << never_group) : ~0u;
    const auto never_fails = [&](std::size_t e) {
        return (static_cast<int>(e) == perfect_element || rate_[e] == 0) && (member_of_[e] & groups) == 0;
    };
    // Sizes the node arrays by the highest node number that occurs, as tie ends and terminals need
    // not be listed nodes. A node that is not listed stays marked as one that may fail.
    int largest = 0;
    for (std::size_t e = 0; e < ids_.size(); ++e) {
        largest = std::max({largest, element_node_[e], element_ends_[e].first, element_ends_[e].second});
    }
    for (const int v : terminals_) largest = std::max(largest, v);
    std::vector<char> node_never(static_cast<std::size_t>(largest) + 1, 0);
    for (std::size_t e = 0; e < ids_.size(); ++e)
        if (element_node_[e] >= 0 && never_fails(e)) node_never[element_node_[e]] = 1;
    TJoin join(largest + 1);
    for (std::size_t e = 0; e < ids_.size(); ++e) {
        const auto [a, b] = element_ends_[e];
        // A tie joins its ends for ever only if it and both end nodes last.
        if (a >= 0 && never_fails(e) && node_never[a] && node_never[b]) join.join(a, b);
    }
    for (const int v : terminals_)
        if (!node_never[v] || join.find(v) != join.find(terminals_.front())) return false;
    return !terminals_.empty();
}

// An upper bound on the integral of R past b. For any cut C (elements whose
// joint failure parts the terminals), R(t) <= P(some element of C works)
// <= the sum over C of each one's chance of working, which is below its own
// survival and below the chance that none of its groups has struck. The
// cuts tried: each terminal alone, and every element that can fail, which
// is one unless the terminals are joined for ever.
double TConditionedReliability::tail_bound(double b, int perfect_element, int never_group) const {
    // Valid only when the terminals are not joined for ever under the same two arguments: with
    // nothing able to fail, all would stay 0 and pass for a bound. Callers check that first. For
    // two elements of rate 1 and b = 10, each tail is e^-10 = 4.5e-5 and the sum 9.1e-5; if one of
    // them is a terminal, its 4.5e-5 alone is the better bound.
    double all = 0;
    double best = kInfinity;
    for (std::size_t e = 0; e < ids_.size(); ++e) {
        const double own = static_cast<int>(e) == perfect_element ? kInfinity : weibull_tail(rate_[e], shape_[e], b);
        double rate = 0;
        for (std::size_t g = 0; g < groups_.size(); ++g)
            if ((member_of_[e] >> g & 1u) && static_cast<int>(g) != never_group) rate += group_rate_[groups_[g]];
        // Groups strike independently, so their rates add up, and the element outlives neither its
        // own wear nor the first strike: the smaller integral bounds it.
        const double w = std::min(own, rate > 0 ? std::exp(-rate * b) / rate : kInfinity);
        // An element with an infinite integral cannot be part of the cut, so it is left out of the
        // sum.
        if (std::isfinite(w)) all += w;
        if (element_node_[e] >= 0 &&
            std::find(terminals_.begin(), terminals_.end(), element_node_[e]) != terminals_.end())
            best = std::min(best, w);
    }
    return std::min(best, all);
}

// Integrates R over time and, with each_perfect, also the curves with each element's own life made
// perfect and with each counted group never striking. All of them share the same batches of
// points.
TConditionedReliability::TConditionedMeans TConditionedReliability::means(bool each_perfect) const {
    const std::size_t n = ids_.size();
    const int G = static_cast<int>(groups_.size());
    TConditionedMeans result;
    TMeans& means = result.means;
    if (each_perfect) means.if_perfect.assign(n, 0.0);
    result.group_never.assign(static_cast<std::size_t>(network_groups_), 0.0);
    if (evaluate({0.0}, false, false, false).R[0] == 0) return result;  // never joined
    if (joined_for_ever(-1, -1)) {
        means.mttf = kInfinity;
        std::fill(means.if_perfect.begin(), means.if_perfect.end(), kInfinity);
        std::fill(result.group_never.begin(), result.group_never.end(), kInfinity);
        return result;
    }
    // Marks the variants whose mean is infinite. They are kept out of the stopping test, which
    // could not be met for them, and are written as infinity at the end.
    std::vector<char> perfect_joins(n, 0), never_joins(static_cast<std::size_t>(G), 0);
    if (each_perfect) {
        for (std::size_t e = 0; e < n; ++e) perfect_joins[e] = joined_for_ever(static_cast<int>(e), -1);
        for (int g = 0; g < G; ++g) never_joins[g] = joined_for_ever(-1, g);
    }
    double mttf = 0;
    std::vector<double> extra(n, 0.0), never(static_cast<std::size_t>(G), 0.0);
    // The time scale of the integration: with every shape 1 it is the mean time to the first
    // failure or strike.
    const double tau = 1 / total_rate_;
    integrate_panels(
        early_wear_ ? tau * kEarlyPanelShare : tau, early_wear_ ? kPanelsPerBatch * 4 : kPanelsPerBatch,
        [&](const std::vector<double>& times, const std::vector<double>& weights) {
            const TBatch batch = evaluate(times, each_perfect, false, each_perfect && G > 0);
            const int T = static_cast<int>(times.size());
            for (int j = 0; j < T; ++j) mttf += weights[j] * batch.R[j];
            if (!each_perfect) return;
            for (std::size_t e = 0; e < n; ++e) {
                double sum = 0;
                // R with the element perfect is R + q * birnbaum, so only the gain is integrated
                // here and mttf is added afterwards.
                for (int j = 0; j < T; ++j) sum += weights[j] * batch.own.q[e * T + j] * batch.birnbaum[e * T + j];
                extra[e] += sum;
            }
            for (int g = 0; g < G; ++g)
                for (int j = 0; j < T; ++j) never[g] += weights[j] * batch.never[g * T + j];
        },
        [&](double b) {
            // The integration may stop only when the tail of each finite variant is small against
            // that variant's own sum, not just against mttf, since a perfect element or an absent
            // group can stretch the curve much further.
            if (tail_bound(b, -1, -1) > kTailShare * mttf) return false;
            if (!each_perfect) return true;
            for (std::size_t e = 0; e < n; ++e)
                if (!perfect_joins[e] && tail_bound(b, static_cast<int>(e), -1) > kTailShare * (mttf + extra[e]))
                    return false;
            for (int g = 0; g < G; ++g)
                if (!never_joins[g] && tail_bound(b, -1, g) > kTailShare * never[g]) return false;
            return true;
        });
    means.mttf = mttf;
    for (std::size_t e = 0; e < means.if_perfect.size(); ++e)
        means.if_perfect[e] = perfect_joins[e] ? kInfinity : mttf + extra[e];
    // A group that reaches no listed element changes nothing.
    std::fill(result.group_never.begin(), result.group_never.end(), mttf);
    // Only with each_perfect do the batches fill never; otherwise the entries keep mttf.
    // groups_[g] turns the counted index back into the network's group number.
    for (int g = 0; g < G && each_perfect; ++g) result.group_never[groups_[g]] = never_joins[g] ? kInfinity : never[g];
    return result;
}

// Never joined gives 0 for all three lives and joined for ever leaves them empty; only a curve
// that starts above 0 and falls goes to the root finder.
TLives TConditionedReliability::lives() const {
    if (evaluate({0.0}, false, false, false).R[0] == 0) return {0.0, 0.0, 0.0};
    if (joined_for_ever(-1, -1)) return {};
    return lives_of_curve([this](const std::vector<double>& times) { return evaluate(times, false, false, false).R; },
                          total_rate_);
}

// With a single time, T is 1 and the batch's arrays are already indexed by element position, so
// they are handed over as they are.
TPointFigures TConditionedReliability::figures_at(double t) const {
    check_time(t);
    const TBatch batch = evaluate({t}, true, true, false);
    TPointFigures figures;
    figures.R = batch.R[0];
    figures.Q = batch.Q[0];
    figures.q = batch.own.q;
    figures.birnbaum = batch.birnbaum;
    figures.Q_up = batch.Q_up;
    return figures;
}

// The gain in R at t from a group not having struck against having struck, indexed by the
// network's group number. Groups that touch no listed element stay at 0.
std::vector<double> TConditionedReliability::group_birnbaum(double t) const {
    check_time(t);
    std::vector<double> birnbaum(static_cast<std::size_t>(network_groups_), 0.0);
    if (groups_.empty()) return birnbaum;
    const TBatch batch = evaluate({t}, false, false, true);
    for (std::size_t g = 0; g < groups_.size(); ++g)
        birnbaum[groups_[g]] = std::max(0.0, batch.never[g] - batch.struck[g]);
    return birnbaum;
}

// The chance that all the given elements are down by t. It is summed over the group sets because
// shared groups make failures dependent: two elements in one group with strike chance 0.1 and own
// failure chance 0.2 each give 0.9 * 0.04 + 0.1 = 0.136, whereas multiplying their separate
// chances of 0.28 would give 0.078.
double TConditionedReliability::all_failed(const std::vector<int>& positions, double t) const {
    const int G = static_cast<int>(groups_.size());
    double sum = 0;
    for (unsigned S = 0; S < (1u << G); ++S) {
        double w = 1;
        for (int g = 0; g < G; ++g) {
            const double x = -group_rate_[groups_[g]] * t;
            w *= (S >> g & 1u) ? -std::expm1(x) : std::exp(x);
        }
        for (const int e : positions)
            if (!(member_of_[static_cast<std::size_t>(e)] & S)) w *= weibull_survival(rate_[e], shape_[e], t).second;
        sum += w;
    }
    return sum;
}

}  // namespace netrel
