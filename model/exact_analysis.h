#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "fail_elements.h"
#include "frontier_graph.h"
#include "network.h"

namespace netrel {

// The exact reliability of a network without repair, for the elements the
// trials make fail: every node on some simple path from start to end, and
// every tie {j, k} whose lower cell [max][min] holds 1 between two such
// nodes, cutting both directions when it fails. Any other cell holding 1 is
// an arc that never fails. Every lifetime is exponential with its rate and
// independent of the others. Start = end, or no path, gives R = 0.
//
// A ten-node network is read as its connection matrix. In any other
// network every tie on a path fails; with more than kMaxExactNodes nodes on
// the paths from start to end, where the recursion's work (3^nodes) is too
// much, its ties must all work both ways and the frontier sweep takes it.
//
// All functions refuse node numbers outside the network, networks that
// check_network refuses, rates whose sum overflows, and negative or
// non-finite times with a ModelError, and a network with more nodes on its
// paths and a one-way tie.
inline constexpr int kMaxExactNodes = 16;

// R(t) at each of `times`: the probability that the end can still be
// reached from the start over working nodes and arcs.
std::vector<double> exact_reliability(const TNetwork& network, int start, int end, const std::vector<double>& times);

// The mean time to failure, the integral of R(t) over [0, inf), with a
// relative error below 1e-9. +infinity when R does not tend to 0, that is
// when some path has nothing on it that can fail; 0 when R is 0.
double exact_mttf(const TNetwork& network, int start, int end);

// The importance of one element at the analysis time t. R(t | up) and
// R(t | down) are R with the element always working and always failed, p
// its probability of working at t. A ratio whose denominator is 0 is
// empty: criticality and RAW when the network cannot fail by t, RRW when it
// cannot with the element up.
struct TElementImportance {
    TFailElement element;               // kind, j, k and rate, as the trials list it
    double birnbaum = 0;                // R(t | up) - R(t | down)
    std::optional<double> criticality;  // birnbaum * (1 - p) / (1 - R)
    std::optional<double> raw;          // (1 - R(t | down)) / (1 - R)
    std::optional<double> rrw;          // (1 - R) / (1 - R(t | up))
    double mttf_if_perfect = 0;         // the mean time to failure if it never failed; may be infinite
};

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

// A minimal cut set: listed elements whose joint failure disconnects the
// end from the start while no smaller part of them does.
struct TCutSet {
    std::vector<int> elements;  // indices into TExactAnalysis::elements, ascending
    double probability = 0;     // that all of them have failed by t
};

inline constexpr int kMaxCutSetSize = 3;

// The method an exact figure came from: the recursion over the sets of nodes
// reached from the start, or the frontier sweep (frontier_analysis.h).
enum class TExactMethod { recursion, frontier };

// The times at which R falls to 0.9, 0.5 and 0.1; empty when it never does,
// 0 when the end is never reached.
struct TLives {
    std::optional<double> b10, median, b90;
};

// Availability with repair of every element: each node and tie fails at its
// rate and is repaired at its repair rate, independently, all working at 0.
struct TExactAvailability {
    double steady = 0;     // the probability that the terminals are joined, steady state
    double at = 0;         // the same at the analysis time
    double frequency = 0;  // system failures per unit of time, steady state
    std::optional<double> mean_up, mean_down;  // empty when it never fails
};

struct TExactAnalysis {
    // Whose joining the figures are of: the start and the end unless asked
    // otherwise; all-terminal lists every node.
    TTerminals terminals;
    // The faster method for this network (choose_exact_method), and the
    // width of the frontier order weighed against the recursion.
    TExactMethod method = TExactMethod::recursion;
    int width = 0;
    std::int64_t n_paths = 0;  // simple paths from start to end; -1 when not counted (a large network)
    double mttf = 0;           // as exact_mttf: +infinity when R does not tend to 0
    double at = 0;             // the time of the importance figures and cut set probabilities
    double R_at = 0;           // R(at)
    // The elements the trials list, here nodes by number, then ties by j
    // and then k.
    std::vector<TElementImportance> elements;
    // Every minimal cut set of up to kMaxCutSetSize elements, by size, then
    // by probability, highest first; equal ones in element order.
    std::vector<TCutSet> cut_sets;
    // With an element repair rate: the availability figures.
    std::optional<TExactAvailability> availability;
};

// The whole analysis at time `at`; without it, at the exact mean time to
// failure, or at 0 when that is infinite. By the faster method: the
// frontier sweep for a network of two-way ties whose recursion would be
// slow, else the recursion. The frontier's sweeps stop with a ModelError
// once *cancel turns true; the recursion, fast where it is chosen, ends.
TExactAnalysis analyse_exact(const TNetwork& network, int start, int end, std::optional<double> at = {},
                             const std::atomic<bool>* cancel = nullptr);

// The lives B10, median and B90 by root finding on R, by the faster method.
TLives exact_lives(const TNetwork& network, int start, int end);

// The same for any terminals. Two-terminal is as above, by the faster
// method; k-terminal and all-terminal by the frontier sweep, whose ties work
// both ways: a network with a one-sided cell is refused with a ModelError
// naming it. There the elements are those that can change the answer, nodes
// by number, then ties in the network's order (by j and then k in a ten-node
// network); n_paths is 0. With
// `element_repair_rate` (positive and finite) every element without a repair
// rate of its own is repaired at that rate, the others at theirs, and the
// analysis carries the availability figures at `at`; so it does when every
// element has its own. An element left without one while others have one is
// refused with a ModelError naming it, as is a repair rate of 0.
// The frontier's sweeps stop with a ModelError once *cancel turns true.
TExactAnalysis analyse_exact(const TNetwork& network, const TTerminals& terminals, std::optional<double> at = {},
                             std::optional<double> element_repair_rate = {},
                             const std::atomic<bool>* cancel = nullptr);
std::vector<double> exact_reliability(const TNetwork& network, const TTerminals& terminals,
                                      const std::vector<double>& times);
TLives exact_lives(const TNetwork& network, const TTerminals& terminals);

}  // namespace netrel
