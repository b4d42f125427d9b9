#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fail_elements.h"
#include "modeling.h"
#include "network.h"

namespace netrel {

// What a report says of one run besides its run state and network.
struct TRunOutcome {
    std::uint32_t seed = 0;
    TElementList elements{};
    TElementCounts counts;
    std::optional<TChartData> chart;  // none when only the paths were asked for
};

// The outcome of a run that has just left its paths in model.pathes: the
// element list is the one the run used.
TRunOutcome run_outcome(TNetModel& model, const TNetwork& network, std::uint32_t seed,
                        std::optional<TChartData> chart);

// The report as text: the paths, the failure elements, and after a run the
// figures Tc, Tmin (a negative one as 0), Tmax, Trep and Kr; then the seed.
std::string text_report(const TNetModel& model, const TNetwork& network, const TRunOutcome& outcome);

// The same as one JSON object on one line, doubles printed so that they read
// back exactly.
std::string json_report(const TNetModel& model, const TNetwork& network, const TRunOutcome& outcome);

}  // namespace netrel
