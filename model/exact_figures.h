#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace netrel {

// What both exact methods give and share. An exact method numbers the
// elements of its network as the model does: node v is element v, tie i is
// element n + i (element_id); its per-element figures are for the elements
// it lists, which are those that can change its answer.

// The exact methods: the recursion over the sets of nodes reached from the
// start (exact_recursion.h), and the frontier sweep (frontier_reliability.h).
enum class TExactMethod { recursion, frontier };

// The times at which R falls to 0.9, 0.5 and 0.1; empty when it never does,
// 0 when the terminals are never joined.
struct TLives {
    std::optional<double> b10, median, b90;
};

// The share of a mean that the tail left out of its integral may hold.
inline constexpr double kTailShare = 1e-13;

// Refuses a time that is negative or not finite with a ModelError.
void check_time(double t);

// The lives of a curve R(times) that starts at 1 and falls to 0, its
// shortest time scale 1 / total_rate: a geometric grid brackets each level,
// then rounds of points in each bracket narrow it.
TLives lives_of_curve(const std::function<std::vector<double>(const std::vector<double>&)>& curve, double total_rate);

// Criticality, RAW and RRW of an element whose probability of having failed
// is q, from the parts 1 - R = q I_B + (1 - R(t | up)) and
// 1 - R(t | down) = I_B + (1 - R(t | up)), all non-negative: criticality
// stays within [0, 1] and RAW and RRW at 1 or above whatever the rounding of
// the method's own Q = 1 - R. A ratio whose denominator is 0 is empty.
struct TImportanceRatios {
    std::optional<double> criticality;
    std::optional<double> raw;
    std::optional<double> rrw;
};
TImportanceRatios importance_ratios(double q, double birnbaum, double Q, double Q_up);

// The mean time to failure, the integral of R, with a relative error below
// 1e-9 (+infinity when R does not tend to 0), and with it, when asked for,
// the mean with each listed element never failing.
struct TMeans {
    double mttf = 0;
    std::vector<double> if_perfect;  // per listed element
};

// The figures of one time t: R and Q = 1 - R, each formed as a sum of
// non-negative terms so that a small one keeps its digits; per listed
// element its probability of having failed by t, dR/dp (the Birnbaum
// importance, before any clamping) and 1 - R(t | the element up).
struct TPointFigures {
    double R = 0;
    double Q = 0;
    std::vector<double> q, birnbaum, Q_up;
};

// Minimal cut sets: elements whose joint failure parts the terminals while
// no smaller part of them does, by element number, ascending; with the
// probability that all of them have failed by t.
struct TElementCutSet {
    std::vector<int> elements;
    double probability = 0;
};
struct TCutSetList {
    std::vector<TElementCutSet> sets;  // the most probable of them
    std::int64_t count = 0;            // all minimal cut sets of up to `up_to` elements
    int up_to = 3;
};

// Availability with repair of every element: each node and tie fails at its
// rate and is repaired at its repair rate, independently, all working at 0.
// The steady figures hold for any lives of those means (Weibull lives too):
// each element alternates up and down, up a share mean life / (mean life +
// mean repair) of the time, independently of the others.
struct TExactAvailability {
    double steady = 0;     // the probability that the terminals are joined, steady state
    // The same at the analysis time; empty where the lives are not all
    // exponential, since it then depends on their whole law, not their means.
    std::optional<double> at;
    double frequency = 0;  // system failures per unit of time, steady state
    std::optional<double> mean_up, mean_down;  // empty when it never fails
};

// Given states of the listed elements at T points: p and q = 1 - p (kept
// apart so that small ones keep their digits) of element e at point j at
// [e * T + j].
struct TElementStates {
    int T = 0;
    std::vector<double> p, q;
};
// R and Q = 1 - R at each point, each a sum of non-negative terms; with
// importance dR/dp per listed element and point, and with `parted` also
// 1 - R with the element up, laid out as the states.
struct TStateValues {
    std::vector<double> R, Q;
    std::vector<double> birnbaum, Q_up;
};

// One exact method built for one question of one network: what the model
// asks of either. Built once, asked as often as needed.
class TReliabilityMethod {
public:
    virtual ~TReliabilityMethod() = default;

    virtual TExactMethod method() const = 0;
    // The listed elements by number: every element that can change the answer.
    virtual const std::vector<int>& elements() const = 0;

    virtual std::vector<double> reliability(const std::vector<double>& times) const = 0;
    virtual TMeans means(bool each_perfect) const = 0;
    virtual TLives lives() const = 0;
    virtual TPointFigures figures_at(double t) const = 0;
    // The structure's figures for any states of the elements, which lives
    // other than exponential and common causes give.
    virtual TStateValues evaluate_states(const TElementStates& states, bool importance, bool parted) const = 0;
    // The minimal cut sets: every one counted, at most `most` of the most
    // probable at t listed, in bounded time and memory.
    virtual TCutSetList cut_sets_at(double t, std::size_t most) const = 0;
    // A method whose cut sets are found apart from t may find them here
    // first, and list them from what it found in cut_sets_at. It may run on
    // one thread while another asks any other const figure.
    virtual void find_cut_sets() const {}
    // `repair` holds a positive repair rate for every element of the network
    // by number (not only the listed ones).
    virtual TExactAvailability availability(const std::vector<double>& repair, double at) const = 0;

    // The flag whose turning true stops the method's work with
    // TRunCancelled; none to stop it never.
    virtual void set_cancel(const std::atomic<bool>* cancel) = 0;
    // The threads the method may use; its figures do not depend on them.
    virtual void set_threads(int threads) = 0;
};

}  // namespace netrel
