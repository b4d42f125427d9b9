#pragma once

#include <array>

#include "network.h"
#include "random.h"

namespace netrel {

inline constexpr double kTminStart = 268435455.0;  // 2^28 - 1
inline constexpr double kMaxInterval = 1e10;

// -ln((r + 0.00001) / 32767) for every value r of the generator: a failure
// interval or a repair time is this divided by its rate.
using TExponentialDraws = std::array<double, kRandomValues>;
const TExponentialDraws& exponential_draws();

// Refuses, with a message that names the quantity and its range, what the
// run cannot take: node numbers outside 0..9, ntests outside 0..1,000,000,
// nbars outside 0..499, and negative or non-finite rates.
void check_run_parameters(const TNetwork& network, int jstart, int jend, int ntests, int nbars,
                          double repair_speed);

// The histogram interval of a time: trunc(nbars * time / Tmax), exactly
// nbars for the longest time, 0 for a slightly negative one.
int histogram_slot(int nbars, double time, double Tmax);

// Heights of the intervals 0..nbars-1 from their counts: each count's share
// of ntests divided by the largest share; the intervals up to the largest
// one all get 1.
void scale_histogram(const std::array<std::int32_t, kHistSlots>& hist_count, int nbars, int ntests,
                     std::array<double, kHistSlots>& hist);

// Runs ntests trials on `network` from jstart to jend, starting from the
// paths in model.pathes_init and drawing from `random`, and leaves Tc, Tmin,
// Tmax, Trep, Kr, hist_count, hist and n_events in the model. On return
// pathes equals pathes_init.
void run_trials(TNetModel& model, const TNetwork& network, int jstart, int jend, int ntests, int nbars,
                TRandom& random = program_random());

}  // namespace netrel
