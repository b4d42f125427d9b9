#pragma once

#include <functional>
#include <string>
#include <vector>

#include "network.h"
#include "random.h"
#include "trials.h"

namespace netrel {

struct TChartPoint {
    double x = 0;
    double y = 0;
    std::string label;  // empty for line points; a whole number for bars
};

struct TChartData {
    double axis_max = 0;  // the time axis' maximum: Tmax
    std::vector<TChartPoint> line_points;
    std::vector<TChartPoint> bar_points;
};

// One failure rate per distinct set of nodes on the paths, with the number
// of paths that share it: a path's rate is the sum of its nodes' rates plus
// one tie rate per tie, so paths through the same nodes fail alike.
struct TPathRateGroup {
    double rate = 0;
    int paths = 0;
};
std::vector<TPathRateGroup> path_rate_groups(const TPathTable& pathes, const TNetwork& network);

// The probability that every path has failed by time t, the paths taken
// as independent: the product of (1 - exp(-rate * t * slowdown)) over the
// paths.
double all_paths_failed(const std::vector<TPathRateGroup>& groups, double t, double slowdown = 1.0);

// A whole modeling run on `network`: the path search, the trials drawing
// from `random`, and the reliability curve P(t) with its bars. trials_done,
// when given, is called once the trials have ended well: from then on the
// model holds the new statistics even if the curve fails (nbars = 0), so a
// window clears the previous run's chart there. `control` reaches the
// trials (run_trials).
TChartData run_modeling(TNetModel& model, const TNetwork& network, const std::function<void()>& trials_done = {},
                        TRandom& random = program_random(), const TRunControl& control = {});

}  // namespace netrel
