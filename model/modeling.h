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
    // The line and the bars are the curve of the paths taken as failing
    // independently; when the search stopped listing paths before the last
    // there is no such curve, and both are empty.
    bool paths_complete = true;
    std::vector<TChartPoint> line_points;
    std::vector<TChartPoint> bar_points;
};

// One failure rate per distinct path rate, with the number of paths that
// share it: a path's rate is the sum of its nodes' and ties' rates, so many
// paths fail alike.
struct TPathRateGroup {
    double rate = 0;
    int paths = 0;
};

// The probability that every path has failed by time t, the paths taken
// as independent: the product of (1 - exp(-rate * t * slowdown)) over the
// paths.
double all_paths_failed(const std::vector<TPathRateGroup>& groups, double t, double slowdown);

// A whole modeling run on `network`: the path search, the trials drawing
// from `random`, and the reliability curve P(t) with its bars. trials_done,
// when given, is called once the trials have ended well: from then on the
// model holds the new statistics even if the curve fails (nbars = 0), so a
// window clears the previous run's chart there. `control` reaches the
// trials (run_trials).
TChartData run_modeling(TNetModel& model, const TNetwork& network, const std::function<void()>& trials_done,
                        TRandom& random, const TRunControl& control = {});

}  // namespace netrel
