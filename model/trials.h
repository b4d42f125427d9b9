#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "model_error.h"

#include "network.h"
#include "random.h"
#include "thread_pool.h"

namespace netrel {

inline constexpr double kTminStart = 268435455.0;  // 2^28 - 1
inline constexpr double kMaxInterval = 1e10;
inline constexpr const char* kMaxIntervalText = "1E10";  // as messages show the bound
// With repair an event may hold its failure back, and with failure rates far
// below the repair intensity nearly every event does: a trial could then run
// for hours. A run whose trial reaches this many events is refused.
inline constexpr std::int64_t kMaxEventsPerTrial = 10'000'000;

// A run's trials go in blocks of this many, each drawing from a stream of
// its own; the last block may be shorter.
inline constexpr int kTrialsPerBlock = 1024;

// max(0, -ln((r + 0.00001) / 32767)) for every value r of the generator: a
// failure interval or a repair time is this divided by its rate. The
// logarithm is slightly negative for r = 32767 alone; it is taken as 0, so
// that no time comes out below 0.
using TExponentialDraws = std::array<double, kRandomValues>;
const TExponentialDraws& exponential_draws();

// The smallest total rate for which every value of the table gives an
// interval below kMaxInterval.
double table_rate_floor();

// An exponential interval of rate `rate` > 0 conditioned on being below
// kMaxInterval, from one uniform value u in (0, 1), by inverting its
// distribution: -ln(1 - u (1 - exp(-rate kMaxInterval))) / rate.
double conditioned_interval(double u, double rate);

// The conditioned interval from the uniform value of two draws; a rate of 0
// divides by zero.
double bounded_interval(int r1, int r2, double rate);

// One failure interval for the total rate `rate`: a table value over the
// rate from one draw, or, when the rate is below rate_floor (the
// table_rate_floor()) and some table values would reach kMaxInterval, the
// conditioned interval from two draws, counted in `conditioned`. Either way
// an interval costs a fixed number of draws.
inline double draw_interval(TRandom& random, double rate, const TExponentialDraws& draws, double rate_floor,
                            std::int64_t& conditioned) {
    if (rate >= rate_floor) [[likely]]
        return draws[random.draw()] / rate;
    ++conditioned;
    const int r1 = random.draw();
    const int r2 = random.draw();
    return bounded_interval(r1, r2, rate);
}

// Refuses, with a message that names the quantity and its range, what the
// run cannot take: node numbers outside the network's, trials outside
// 0..1,000,000, intervals outside 0..499, a network check_network refuses,
// a repair intensity that is not a positive finite number, and a thread
// count outside 1..kMaxThreads.
void check_run_settings(const TNetwork& network, const TRunSettings& settings);

// The same refusals for the start and end nodes alone, and for the failure
// rates alone.
void check_ends(int jstart, int jend, int n_nodes);
void check_node_rate(int node, double rate);

// Refuses a sum of the elements' failure rates that overflows: every rate
// is finite, but no interval can then be drawn, nor a time scale found.
void check_total_rate(double total_rate);

// The histogram interval of a time: trunc(nbars * time / Tmax), exactly
// nbars for the longest time and below nbars for any other, 0 for a
// negative one.
int histogram_slot(int nbars, double time, double Tmax);

// Heights of the intervals 0..nbars-1 from their counts: each count's share
// of ntests divided by the largest share; the intervals up to the largest
// one all get 1.
void scale_histogram(const std::array<std::int32_t, kHistSlots>& hist_count, int nbars, int ntests,
                     std::array<double, kHistSlots>& hist);

// What a caller may ask of a run while it goes: that it stop, and that it
// tell how far it has got. Both are looked at once per block of trials, so
// the trials themselves pay nothing for them.
struct TRunControl {
    // Set from any thread; the run ends before its next block with
    // TRunCancelled, leaving the results as they were.
    const std::atomic<bool>* cancel = nullptr;
    // Called after every block with the trials done so far and the trials
    // asked, from the threads that run the blocks, possibly at once.
    std::function<void(int done, int asked)> progress;
    // Called when a run's exact analysis starts, after its trials.
    std::function<void()> exact_started;

    bool cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
};

// A run whose start and end are one node, or that no path leads from one to
// the other: its trials cannot run, though what needs no trials may.
class TEndsNotJoined : public ModelError {
public:
    using ModelError::ModelError;
};

// Refuses with TEndsNotJoined a start that is the end, or from which no path
// leads to the end, naming both nodes, with their names when they have them.
// Expects ends in the network's range.
void check_ends_joined(const TNetwork& network, int jstart, int jend);

// Refuses repair mode on a network with groups or lives not all
// exponential: repair holds back one event of an exponential interval, the
// failure of one element; a group fails several at once and strikes only
// once, and wear-out lives have no such intervals.
void check_trials_take(const TNetwork& network, bool with_repair);

// Everything the trials refuse of a run of `settings` on `network`, before
// anything is touched: check_run_settings, check_ends_joined and
// check_trials_take.
void check_trials(const TNetwork& network, const TRunSettings& settings);

// Runs ntests trials on `network` from jstart to jend on model.settings.threads
// threads, and leaves Tc, Tmin, Tmax, Trep, Kr, hist_count, hist, n_events
// and capped_intervals in the model. Ends that check_ends_joined refuses, and
// what check_trials_take refuses, are refused before the trials. A ten-node
// network takes its failure elements from the paths in model.pathes, which
// its search must have left there; and when its ties share one rate and its
// elements fail on their own with exponential lives it runs on the ten-node
// engine, which asks after every failure whether the ends are still joined.
// Any other network keeps one working path of each trial and searches again
// only when a failure hits it: with exponential lives each event fails an
// element or strikes a group (TNetwork::groups), chosen by its rate; with
// Weibull lives every life and strike of a trial is drawn at its start, two
// draws each, and they are taken in order of time. The run takes one 64-bit
// key from `random`; block b of the
// trials draws from a stream seeded with (key, b) through std::seed_seq, and
// the statistics are formed in trial order afterwards, so every figure is
// the same for any number of threads. An error of the trials, or a
// cancellation through `control`, leaves the results as they were.
void run_trials(TNetModel& model, const TNetwork& network, int jstart, int jend, int ntests, int nbars,
                TRandom& random, const TRunControl& control = {});

// run_trials for a caller that has just made check_trials of the model's
// own settings, as the modeling run does: the trials of model.settings.
void run_checked_trials(TNetModel& model, const TNetwork& network, TRandom& random, const TRunControl& control = {});

}  // namespace netrel
