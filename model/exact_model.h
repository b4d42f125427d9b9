#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "exact_conditioned.h"
#include "exact_figures.h"
#include "fail_elements.h"
#include "frontier_graph.h"
#include "network.h"

namespace netrel {

// The exact reliability of a network without repair. Every lifetime is
// exponential with its element's rate and independent of the others. The
// question says whose joining counts: the start and the end (two-terminal),
// given nodes (k-terminal) or every node (all-terminal); R(t) is the
// probability that they all work and are joined at t. Start = end, and
// terminals in different components, give R = 0.
//
// Elements may also fail together, struck by a common cause (a group), and
// wear out with Weibull lives (TNetwork::groups, shapes): the figures are
// then conditioned on the groups that have struck (exact_conditioned.h).
//
// The elements are those that can change the answer. Two-terminal: the
// trials' failure elements (elements_between): in a ten-node network given
// as a matrix a tie only from the smaller node to the larger never fails.
// k- and all-terminal: the elements of the blocks between the terminals.
// Every report lists them nodes by number, then ties by their larger and
// then smaller node.

// The importance of one element at the analysis time t. R(t | up) and
// R(t | down) are R with the element always working and always failed, p
// its probability of working at t. A ratio whose denominator is 0 is
// empty: criticality and RAW when the network cannot fail by t, RRW when it
// cannot with the element up.
struct TElementImportance {
    TFailElement element;               // kind, j, k, rate and tie
    double birnbaum = 0;                // R(t | up) - R(t | down)
    std::optional<double> criticality;  // birnbaum * (1 - p) / (1 - R)
    std::optional<double> raw;          // (1 - R(t | down)) / (1 - R)
    std::optional<double> rrw;          // (1 - R) / (1 - R(t | up))
    double mttf_if_perfect = 0;         // the mean time to failure if it never failed; may be infinite
};

// A minimal cut set: listed elements whose joint failure parts the
// terminals while no smaller part of them does.
struct TCutSet {
    std::vector<int> elements;  // indices into TExactAnalysis::elements, ascending
    double probability = 0;     // that all of them have failed by t
};

inline constexpr int kMaxCutSetSize = 3;
// The cut sets an analysis lists at most: the most probable; it counts them all.
inline constexpr std::size_t kMaxListedCutSets = 1000;

// A common cause's importance at the analysis time.
struct TGroupImportance {
    std::string name;
    double rate = 0;
    double birnbaum = 0;       // R(t | never strikes) - R(t | struck at 0)
    double mttf_if_never = 0;  // the mean time to failure if it never struck; may be infinite
};

struct TExactAnalysis {
    // Whose joining the figures are of; all-terminal lists every node.
    TTerminals terminals;
    // The method chosen, and the width of the frontier order: the one
    // weighed against the recursion, or the diagram's.
    TExactMethod method = TExactMethod::recursion;
    int width = 0;
    // Simple paths from start to end, when the recursion counted them.
    std::optional<std::int64_t> n_paths;
    double mttf = 0;  // +infinity when R does not tend to 0
    double at = 0;    // the time of the importance figures and cut set probabilities
    double R_at = 0;  // R(at)
    double Q_at = 1;  // 1 - R(at), formed on its own so that a small one keeps its digits
    std::vector<TElementImportance> elements;
    // The minimal cut sets of up to cut_sets_up_to elements, by size, then
    // by probability, highest first; equal ones in element order: all of
    // them, or the kMaxListedCutSets most probable of cut_set_count.
    std::vector<TCutSet> cut_sets;
    int cut_sets_up_to = kMaxCutSetSize;
    std::int64_t cut_set_count = 0;
    // With repair rates: the availability figures.
    std::optional<TExactAvailability> availability;
    // Per group of the network, in its order.
    std::vector<TGroupImportance> groups;
    // The groups whose strike alone parts the terminals, by rate, highest
    // first (equal ones in the network's order): indices into its groups.
    std::vector<int> critical_groups;
};

// Which method answers a question is decided once, here. The recursion
// costs about m 3^(m - 1) for m nodes on the paths and takes two-terminal
// questions of up to kMaxRecursionNodes such nodes, one-way ties too; the
// frontier sweep costs about its levels times the partitions of its
// frontier and takes two-way ties of any number and any terminals. A
// question both take goes to the recursion when its work is below
// kRecursionAlwaysFast (well under a millisecond, and the figures the
// program has always shown), else to the cheaper.
inline constexpr double kRecursionAlwaysFast = 2e4;

// One question of one network: built once, it chooses its method, builds it
// (the recursion's structure or the frontier's diagram) and keeps it, and
// answers every figure from it; what does not depend on t (the mean, the
// means with each element perfect, the lives) is worked out once. Not for
// use from two threads at once.
class TExactModel {
public:
    // Refuses with a ModelError: a network that check_network refuses,
    // terminals outside it or named twice, a total rate that overflows, and a
    // question beyond both methods (a one-way tie with more than
    // kMaxRecursionNodes nodes on the paths, or with k or all terminals; a
    // frontier too wide). Stops with TRunCancelled, here and in any later
    // figure, once *cancel turns true; the flag must outlive the model, or
    // be replaced first (set_cancel). Its evaluations share out their points
    // to `threads` threads, with the same figures for any number.
    TExactModel(const TNetwork& network, const TTerminals& terminals, const std::atomic<bool>* cancel = nullptr,
                int threads = 1);
    ~TExactModel();
    TExactModel(TExactModel&&) noexcept;
    TExactModel& operator=(TExactModel&&) noexcept;

    const TNetwork& network() const { return network_; }
    const TTerminals& terminals() const { return terminals_; }
    TExactMethod method() const;
    int width() const { return width_; }
    std::optional<std::int64_t> paths() const { return paths_; }
    // The listed elements, in report order.
    const TElementList& elements() const { return elements_; }

    // R at each time; refuses a negative or non-finite time.
    std::vector<double> reliability(const std::vector<double>& times) const;
    double mttf() const;
    // The same mean without the means of each element perfect, to within
    // 1e-13 of its size, for a question that needs no more: much cheaper
    // where those are not worked out yet.
    double quick_mttf() const;
    TLives lives() const;
    // The figures at `at`: without it, at the mean time to failure, or at 0
    // when that is infinite. With `element_repair_rate` (positive and
    // finite) every element without a repair rate of its own is repaired at
    // that rate, the others at theirs, and the analysis carries the
    // availability figures at `at`; so it does when every element has its
    // own. An element left without one while others have one is refused
    // with a ModelError naming it.
    TExactAnalysis analysis(std::optional<double> at = {}, std::optional<double> element_repair_rate = {}) const;

    // The flag that stops the model's figures from now on (none: never); a
    // model kept beyond the life of the flag it was built with gets another
    // first.
    void set_cancel(const std::atomic<bool>* cancel);
    void set_threads(int threads);

    // How many methods have been built in this process: a test can tell
    // that a whole run built one.
    static std::int64_t builds();

private:
    TNetwork network_;
    TTerminals terminals_;
    TElementList elements_;
    std::unique_ptr<TReliabilityMethod> method_;
    // Over the method, for lives other than exponential and common causes.
    std::unique_ptr<TConditionedReliability> conditioned_;
    int width_ = 0;
    int threads_ = 1;
    std::optional<std::int64_t> paths_;
    mutable std::optional<TMeans> means_;  // with each listed element perfect
    mutable std::vector<double> group_never_;  // with each group never striking
    mutable std::optional<double> quick_mttf_;
    mutable std::optional<TLives> lives_;
};

// Refuses, with the messages the model gives, what a question asks that
// can never be answered: a network check_network refuses, terminals outside
// it or named twice, a bad time, and repair rates that are not positive and
// finite, or missing on some element while others have their own, and
// availability asked of a network with groups, whose strikes down several
// elements at once. What the
// methods may still refuse (an overflowing total rate, a one-way tie beyond
// the recursion, a frontier too wide) is not looked at.
void check_exact_question(const TNetwork& network, const TTerminals& terminals, std::optional<double> at,
                          std::optional<double> element_repair_rate);

// The groups whose strike alone parts the terminals (or fails one of them),
// by rate, highest first, equal ones in the network's order: indices into
// its groups.
std::vector<int> critical_groups(const TNetwork& network, const std::vector<int>& terminals);

// One question asked once.
TExactAnalysis analyse_exact(const TNetwork& network, const TTerminals& terminals, std::optional<double> at = {},
                             std::optional<double> element_repair_rate = {},
                             const std::atomic<bool>* cancel = nullptr);
inline TExactAnalysis analyse_exact(const TNetwork& network, int start, int end, std::optional<double> at = {},
                                    const std::atomic<bool>* cancel = nullptr) {
    return analyse_exact(network, two_terminal(start, end), at, {}, cancel);
}
inline std::vector<double> exact_reliability(const TNetwork& network, const TTerminals& terminals,
                                             const std::vector<double>& times) {
    return TExactModel(network, terminals).reliability(times);
}
inline std::vector<double> exact_reliability(const TNetwork& network, int start, int end,
                                             const std::vector<double>& times) {
    return exact_reliability(network, two_terminal(start, end), times);
}
inline double exact_mttf(const TNetwork& network, int start, int end) {
    return TExactModel(network, two_terminal(start, end)).mttf();
}
inline TLives exact_lives(const TNetwork& network, const TTerminals& terminals) {
    return TExactModel(network, terminals).lives();
}
inline TLives exact_lives(const TNetwork& network, int start, int end) {
    return exact_lives(network, two_terminal(start, end));
}

}  // namespace netrel
