#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "design_study.h"
#include "exact_model.h"
#include "fail_elements.h"
#include "modeling.h"
#include "network.h"
#include "random.h"
#include "trials.h"

namespace netrel {

// One run of netrel, as the command line and the window make it: the
// trials (or only the listing of the paths) and the exact analysis of one
// question, each computed once; the reports and the window only show what
// it holds.

struct TReliabilityPoint {
    double t = 0;
    double R = 0;

    bool operator==(const TReliabilityPoint&) const = default;
};

// What the exact analysis is asked: whose joining, at what time (the mean
// without it) and with what repair rate of every element without one of its
// own (none: no availability unless every element has its own).
struct TExactRequest {
    TTerminals terminals;
    std::optional<double> at;
    std::optional<double> element_repair_rate;
};

// The exact analysis as a run shows it: the model of its question, kept for
// questions at other times, the figures at the analysis time, the curve R(t)
// at exact_curve_times and the lives.
struct TExactOutcome {
    std::shared_ptr<TExactModel> model;
    TExactAnalysis analysis;
    std::vector<TReliabilityPoint> curve;
    TLives lives;
};

// Points of the exact curve when the run's chart gives it no times.
inline constexpr int kExactCurveSteps = 100;

// The times of the exact curve, one rule for the tab, the CSV and the JSON:
// the x values of the chart's line when it has one; else kExactCurveSteps
// even steps over the chart's time axis; with no chart (or an axis of 0),
// kExactCurveSteps even steps from 0 to 3 × the mean time to failure, both
// ends included. With a mean that is infinite (R never falls to 0) or 0 (no
// path) there is then no time scale, and no times.
std::vector<double> exact_curve_times(const std::optional<TChartData>& chart, double mttf);

// The exact outcome of `model` with its figures at the analysis time, the
// curve at the times for `chart` and the lives.
TExactOutcome exact_outcome(std::shared_ptr<TExactModel> model, TExactAnalysis analysis,
                            const std::optional<TChartData>& chart);

// The design questions a run's two-terminal exact analysis may add, at its
// analysis time: the candidate ties ranked (and a greedy plan of them), and
// every pair of nodes.
struct TDesignRequest {
    bool rank_ties = false;
    TCandidateRule candidates;             // of the ranking and of the plan
    std::optional<double> candidate_rate;  // the network's tie rate without it
    int add_ties = 0;                      // steps of the greedy plan; 0 for none
    bool all_pairs = false;
    TShard shard;  // of the ranking and of the pairs
};

// What a run asks besides its run state (model.settings).
struct TRunRequest {
    // List every path, run no trials.
    bool paths_only = false;
    std::optional<TExactRequest> exact;
    TDesignRequest design;  // needs `exact`
};

// What one run computed.
struct TRunOutcome {
    std::uint32_t seed = 0;
    // The failure elements of the trials, in the order they draw them.
    TElementList elements;
    std::optional<TChartData> chart;  // none when only the paths were asked for, or the trials failed
    std::optional<TExactOutcome> exact;
    // Why part of what was asked has no figures: the trials' error when the
    // exact analysis was computed without them, and the exact analysis'
    // error when the trials were.
    std::string trials_error;
    std::string exact_error;
    // The groups whose strike alone parts the question's terminals (the
    // exact analysis', else the start and the end), by rate.
    std::vector<int> critical_groups;
    // The design questions asked.
    std::optional<TTieRanking> added_ties;
    std::vector<TPlanStep> added_plan;
    std::optional<TPairStudy> pairs;

    // How the reports show it, which the caller decides. Every listed path
    // goes into the report; otherwise a network of more than ten nodes lists
    // only the first kReportedPaths in the text and only their count in the
    // JSON.
    bool all_paths = false;
    // What reading a graph file changed: none when the network came otherwise.
    std::optional<std::pair<int, int>> merged_ties_and_dropped_loops;
};

// The run: its settings and its exact question checked
// (check_exact_question), the trials with their chart (or only the
// paths), then the exact analysis (its model built beside the trials on
// more than one thread), all with `control`'s cancel flag,
// progress and phase. A refusal of either is kept as its error when the
// other was computed, and thrown when neither was (the trials' error then).
// The design questions follow the exact analysis, on the run's threads,
// with its cancel flag and a progress that counts their candidates or
// pairs; what they refuse ends the run with its error, since they were asked
// of the analysis the run could not give.
// A cancellation ends the run with TRunCancelled.
TRunOutcome run_network(TNetModel& model, const TNetwork& network, const TRunRequest& request, std::uint32_t seed,
                        const TRunControl& control = {});

}  // namespace netrel
