#pragma once

#include <atomic>
#include <vector>

#include "exact_figures.h"
#include "network.h"

namespace netrel {

// Exact figures where the elements do not all fail on their own with
// exponential lives: Weibull lives, and common causes (groups). A group
// strikes at most once, at its own rate, and fails every member still
// working, so given the set S of groups that have struck by t the elements
// are independent again: their members down, the others up with their own
// survival. R(t) is the sum over S of P(exactly S has struck by t) times the
// structure's R with those states, which the exact method built for the
// question gives (TReliabilityMethod::evaluate_states); only the groups that
// reach a listed element are counted, up to kMaxConditionedGroups of them.

inline constexpr int kMaxConditionedGroups = 16;

// The survival of an element of rate `rate` and Weibull shape `shape` at t,
// with the mean of the exponential life of that rate: p = exp(-(t / s)^shape),
// s = 1 / (rate Γ(1 + 1/shape)); q = 1 - p formed on its own. Shape 1 is
// exp(-rate t) exactly.
std::pair<double, double> weibull_survival(double rate, double shape, double t);

// The integral of that survival from b to infinity: +infinity for a rate of 0.
double weibull_tail(double rate, double shape, double b);

// The regularised upper incomplete gamma function Q(a, x) = Γ(a, x) / Γ(a),
// a > 0, x >= 0.
double upper_gamma_q(double a, double x);

struct TGroupFigures {
    double birnbaum = 0;       // R(t | never strikes) - R(t | struck at 0)
    double mttf_if_never = 0;  // the mean time to failure if it never struck; may be infinite
};

class TConditionedReliability {
public:
    // `method` is built for the question whose terminals are `terminals`
    // (node numbers), and lists its elements by number (element_id) in
    // method.elements(); it must outlive this. Refuses more than
    // kMaxConditionedGroups groups reaching listed elements with a
    // ModelError that says so.
    TConditionedReliability(const TReliabilityMethod& method, const TNetwork& network, std::vector<int> terminals,
                            const std::atomic<bool>* cancel);

    std::vector<double> reliability(const std::vector<double>& times) const;
    // The means; with `each_perfect` also each listed element's if it never
    // failed on its own, and each group's if it never struck.
    struct TConditionedMeans {
        TMeans means;
        std::vector<double> group_never;  // per group of the network
    };
    TConditionedMeans means(bool each_perfect) const;
    TLives lives() const;
    // q is each listed element's own probability of having failed by t.
    TPointFigures figures_at(double t) const;
    // Per group of the network; a group that reaches no listed element has
    // importance 0 and the network's mean.
    std::vector<double> group_birnbaum(double t) const;
    // That every one of the listed elements (positions in the method's list)
    // has failed by t, on its own or by a group.
    double all_failed(const std::vector<int>& positions, double t) const;

    void set_cancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

private:
    struct TBatch;
    TBatch evaluate(const std::vector<double>& times, bool importance, bool parted, bool groups) const;
    TElementStates own_states(const std::vector<double>& times) const;
    bool joined_for_ever(int perfect_element, int never_group) const;
    double tail_bound(double b, int perfect_element, int never_group) const;

    const TReliabilityMethod& method_;
    std::vector<int> ids_;          // the method's listed elements by number
    std::vector<double> rate_, shape_;  // per listed element
    std::vector<int> element_node_;  // per listed element: its node, or -1
    std::vector<std::pair<int, int>> element_ends_;  // per listed tie: its two nodes
    std::vector<int> terminals_;
    std::vector<int> groups_;                   // the network's groups that reach listed elements
    std::vector<double> group_rate_;            // per group of the network
    std::vector<std::vector<int>> group_members_;  // per counted group: listed positions
    std::vector<unsigned> member_of_;           // per listed element: the counted groups (bits)
    int network_groups_ = 0;
    double total_rate_ = 0;
    bool early_wear_ = false;  // a shape below 1: the life's density is infinite at 0
    const std::atomic<bool>* cancel_ = nullptr;
};

}  // namespace netrel
