#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "network.h"
#include "run.h"

namespace netrel {

// A network of more than ten nodes lists at most this many paths in the text
// report unless the run lists them all.
inline constexpr int kReportedPaths = 100;

// The reports format what a run computed (run_network) and compute nothing.
//
// The report as text: the paths, the failure elements, and after a run the
// figures Tc, Tmin (a negative one as 0), Tmax, Trep and Kr and the 95 %
// interval of Tc ("—" when there is none), and a warning when some failure
// intervals were drawn below their bound; with an exact analysis its mean
// time to failure ("∞" when infinite), t and R(t), the importance of every
// element at t ("—" for a ratio that does not exist) and the minimal cut
// sets with their probabilities; a line for a part that was asked and has
// no figures, with the reason; then the seed.
std::string text_report(const TNetModel& model, const TNetwork& network, const TRunOutcome& outcome);

// The same as one JSON object on one line, doubles printed so that they read
// back exactly; a value that does not exist or is infinite is null. After a
// run it adds capped_intervals, the spread of the times (Tc_sd, Tc_se, Tc_ci95 as [low, high])
// and the survival curve as [t, S, low, high]; an exact analysis is the
// object "exact" with mttf, at, R_at, curve ([t, R]), importance (one object
// per element: kind, j, k, rate, birnbaum, criticality, raw, rrw,
// mttf_if_perfect) and cut_sets ({"elements": [{kind, j, k}, ...],
// "probability": p}); trials_error and exact_error say why a part that was
// asked has no figures.
std::string json_report(const TNetModel& model, const TNetwork& network, const TRunOutcome& outcome);

}  // namespace netrel
