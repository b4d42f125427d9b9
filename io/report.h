#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exact_analysis.h"
#include "fail_elements.h"
#include "modeling.h"
#include "network.h"

namespace netrel {

struct TReliabilityPoint {
    double t = 0;
    double R = 0;

    bool operator==(const TReliabilityPoint&) const = default;
};

// The exact analysis as a report gives it: the analysis itself, the exact
// R(t) at the times of the run's curve and the lives.
struct TExactOutcome {
    TExactAnalysis analysis;
    std::vector<TReliabilityPoint> curve;
    TLives lives;
};

inline constexpr int kExactCurveSteps = 100;

// The times at which a report gives the exact curve: the x values of the
// chart's line points after a run; with no run, kExactCurveSteps even steps
// from 0 to 3 × the exact mean time to failure, both ends included. With no
// run and a mean that is infinite (R never falls to 0) or 0 (no path) there
// is no time scale, and no times.
std::vector<double> exact_curve_times(const TExactAnalysis& analysis, const std::optional<TChartData>& chart);

// What a report says of one run besides its run state and network.
struct TRunOutcome {
    std::uint32_t seed = 0;
    TElementList elements;
    std::optional<TChartData> chart;  // none when only the paths were asked for
    std::optional<TExactOutcome> exact;
    // Every listed path goes into the report; otherwise a network of more
    // than ten nodes lists only the first kReportedPaths in the text and
    // only their count in the JSON.
    bool all_paths = false;
    // What reading a graph file changed: none when the network came otherwise.
    std::optional<std::pair<int, int>> merged_ties_and_dropped_loops;
};

inline constexpr int kReportedPaths = 100;

// The outcome of a run that has just left its paths in model.pathes: the
// element list is the one the run used. An exact analysis of the same
// network and ends, when given, comes with its curve at exact_curve_times
// and its lives.
TRunOutcome run_outcome(const TNetModel& model, const TNetwork& network, std::uint32_t seed,
                        std::optional<TChartData> chart, std::optional<TExactAnalysis> exact);

// The report as text: the paths, the failure elements, and after a run the
// figures Tc, Tmin (a negative one as 0), Tmax, Trep and Kr and the 95 %
// interval of Tc ("—" when there is none), and a warning when some failure
// intervals were drawn below their bound; with an exact analysis its mean
// time to failure ("∞" when infinite), t and R(t), the importance of every
// element at t ("—" for a ratio that does not exist) and the minimal cut
// sets with their probabilities; then the seed.
std::string text_report(const TNetModel& model, const TNetwork& network, const TRunOutcome& outcome);

// The same as one JSON object on one line, doubles printed so that they read
// back exactly; a value that does not exist or is infinite is null. After a
// run it adds capped_intervals, the spread of the times (Tc_sd, Tc_se, Tc_ci95 as [low, high])
// and the survival curve as [t, S, low, high]; an exact analysis is the
// object "exact" with mttf, at, R_at, curve ([t, R]), importance (one object
// per element: kind, j, k, rate, birnbaum, criticality, raw, rrw,
// mttf_if_perfect) and cut_sets ({"elements": [{kind, j, k}, ...],
// "probability": p}).
std::string json_report(const TNetModel& model, const TNetwork& network, const TRunOutcome& outcome);

}  // namespace netrel
