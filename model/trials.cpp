#include "trials.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fail_elements.h"
#include "model_error.h"
#include "pathes.h"
#include "thread_pool.h"
#include "trial_statistics.h"

namespace netrel {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
const double kLongestInterval = std::nextafter(kMaxInterval, 0.0);

}  // namespace

double checked_log(double x) {
    if (x == 0.0) throw ModelError(kDivisionByZeroMessage);
    if (!(x > 0.0)) throw ModelError(kInvalidOperationMessage);
    return std::log(x);
}

const TExponentialDraws& exponential_draws() {
    static const TExponentialDraws table = [] {
        TExponentialDraws values{};
        for (int r = 0; r <= kRandomMax; ++r) values[r] = std::max(0.0, -checked_log((r + 0.00001) / kRandomMax));
        return values;
    }();
    return table;
}

double table_rate_floor() {
    static const double floor = [] {
        const double longest = exponential_draws()[0];  // the table falls with r
        double rate = longest / kMaxInterval;
        while (!(longest / rate < kMaxInterval)) rate = std::nextafter(rate, kInfinity);
        while (longest / std::nextafter(rate, 0.0) < kMaxInterval) rate = std::nextafter(rate, 0.0);
        return rate;
    }();
    return floor;
}

double conditioned_interval(double u, double rate) {
    // 1 - exp(-x) and ln(1 - x) through expm1 and log1p, which keep their
    // precision for the tiny x of tiny rates, where the interval is nearly
    // uniform below kMaxInterval.
    const double below_bound = -std::expm1(-rate * kMaxInterval);
    const double h = -std::log1p(-u * below_bound) / rate;
    // Rounding alone can reach the bound.
    return h < kMaxInterval ? h : kLongestInterval;
}

namespace {

bool is_valid_rate(double rate) { return std::isfinite(rate) && rate >= 0; }

}  // namespace

void check_run_parameters(const TNetwork& network, int jstart, int jend, int ntests, int nbars,
                          double repair_speed) {
    check_ends(jstart, jend);
    if (ntests < 0 || ntests > kMaxTrials)
        throw ModelError("Количество опытов должно быть от 0 до 1000000 (задано " + std::to_string(ntests) +
                         ")");
    if (nbars < 0 || nbars > kMaxBars)
        throw ModelError("Количество интервалов должно быть от 0 до 499 (задано " + std::to_string(nbars) +
                         ")");
    check_network_rates(network);
    if (!(std::isfinite(repair_speed) && repair_speed > 0))
        throw ModelError("Интенсивность восстановления должна быть положительным конечным числом");
}

void check_ends(int jstart, int jend) {
    if (jstart < 0 || jstart >= kNodes)
        throw ModelError("Начальная вершина должна быть от 0 до 9 (задано " + std::to_string(jstart) + ")");
    if (jend < 0 || jend >= kNodes)
        throw ModelError("Конечная вершина должна быть от 0 до 9 (задано " + std::to_string(jend) + ")");
}

void check_node_rate(int node, double rate) {
    if (!is_valid_rate(rate))
        throw ModelError("Интенсивность отказов вершины " + std::to_string(node) +
                         " должна быть неотрицательным конечным числом");
}

void check_tie_rate(double rate) {
    if (!is_valid_rate(rate))
        throw ModelError("Интенсивность отказов связей должна быть неотрицательным конечным числом");
}

void check_network_rates(const TNetwork& network) {
    check_tie_rate(network.frtie);
    for (int v = 0; v < kNodes; ++v) check_node_rate(v, network.jfr[v]);
}

void check_total_rate(double total_rate) {
    if (!std::isfinite(total_rate))
        throw ModelError("Суммарная интенсивность отказов элементов не является конечным числом");
}

void check_thread_count(int threads) {
    if (threads < 1 || threads > kMaxThreads)
        throw ModelError("Количество потоков должно быть от 1 до " + std::to_string(kMaxThreads) + " (задано " +
                         std::to_string(threads) + ")");
}

int histogram_slot(int nbars, double time, double Tmax) {
    if (Tmax == 0.0) checked_div(nbars * time, Tmax);  // always throws
    if (time >= Tmax) return nbars;
    const double quotient = nbars * time / Tmax;
    if (!(quotient > 0)) return 0;
    // Only the longest time belongs to the extra slot, whatever the rounding
    // of a time just below it.
    return quotient < nbars - 1 ? static_cast<int>(quotient) : std::max(nbars - 1, 0);
}

void scale_histogram(const std::array<std::int32_t, kHistSlots>& hist_count, int nbars, int ntests,
                     std::array<double, kHistSlots>& hist) {
    double highest = 0;
    int mode = 0;
    for (int i = 0; i < nbars; ++i) {
        if (hist_count[i] != 0) hist[i] = checked_div(hist_count[i], ntests);
        if (hist[i] > highest) {
            highest = hist[i];
            mode = i;
        }
    }
    for (int i = 0; i < nbars; ++i) {
        if (i < mode && hist[i] < highest) hist[i] = highest;
        hist[i] = checked_div(hist[i], highest);
    }
}

double bounded_interval(int r1, int r2, double rate) {
    if (rate == 0) throw ModelError(kDivisionByZeroMessage);
    return conditioned_interval(uniform_from_draws(r1, r2), rate);
}

namespace {

// What every trial of a run starts from.
struct TTrialStart {
    const TFailElement* elements = nullptr;
    TWorkingElements working;
    TNeighbourSets neighbours{};
    bool connected = false;
    int jstart = 0;
    int jend = 0;
    bool with_repair = false;
    double repair_speed = 0;
    const TExponentialDraws* draws = nullptr;
    double rate_floor = 0;
};

struct TBlockCounts {
    std::int64_t events = 0;
    std::int64_t conditioned = 0;  // intervals drawn below the bound
};

// Trials first..last-1, drawing from `random`; returns their events and
// their conditioned intervals.
TBlockCounts run_trial_block(const TTrialStart& start, TRandom random, int first, int last, double* fail_time,
                             double* repair_time) {
    const TExponentialDraws& draws = *start.draws;
    std::int64_t events = 0;
    std::int64_t conditioned = 0;
    for (int t = first; t < last; ++t) {
        TWorkingElements working = start.working;
        TNeighbourSets neighbours = start.neighbours;
        bool connected = start.connected;
        double T = 0;
        double longest_repair = 0;
        const std::int64_t events_before = events;

        // The trials never list paths again: after a failure they only ask
        // whether the ends are still joined, which the neighbour sets answer.
        while (connected) {
            const double h = draw_interval(random, working.total_rate(), draws, start.rate_floor, conditioned);
            const double g = draws[random.draw()] / start.repair_speed;
            if (!start.with_repair || g >= h) {
                draw_failure(random, neighbours, working, start.elements);
                connected = path_exists(neighbours, start.jstart, start.jend);
            }
            T += h;
            if (longest_repair < g) longest_repair = g;
            if (++events - events_before == kMaxEventsPerTrial) [[unlikely]]
                throw ModelError("Опыт не закончился за " + std::to_string(kMaxEventsPerTrial) +
                                 " событий: восстановление почти всегда опережает отказы, интенсивности отказов "
                                 "слишком малы по сравнению с интенсивностью восстановления");
        }
        fail_time[t] = T;
        repair_time[t] = longest_repair;
    }
    return {events, conditioned};
}

}  // namespace

void run_trials(TNetModel& model, const TNetwork& network, int jstart, int jend, int ntests, int nbars,
                TRandom& random, const TRunControl& control) {
    check_run_parameters(network, jstart, jend, ntests, nbars, model.repair_speed);
    check_thread_count(model.threads);

    TElementList elements;
    const TElementCounts counts = prepare_fail_elements(model, network, elements);
    TTrialStart start;
    start.elements = elements.data();
    start.working = working_elements(elements.data(), counts.n_elements);
    check_total_rate(start.working.total_rate());
    start.neighbours = neighbour_sets(network.conn_matrix);
    start.connected = model.pathes[0][0] != -1;
    start.jstart = jstart;
    start.jend = jend;
    start.with_repair = model.with_repair;
    start.repair_speed = model.repair_speed;
    start.draws = &exponential_draws();
    start.rate_floor = table_rate_floor();

    // All per-trial storage exists before the first trial. The times stay
    // in trial order, whichever thread ran a block.
    std::vector<double> fail_time(static_cast<std::size_t>(ntests));
    std::vector<double> repair_time(static_cast<std::size_t>(ntests));
    const int blocks = (ntests + kTrialsPerBlock - 1) / kTrialsPerBlock;
    std::vector<TBlockCounts> block_counts(static_cast<std::size_t>(blocks));
    const std::uint64_t key = random.next64();
    std::atomic<int> trials_done{0};
    program_thread_pool().run(model.threads, blocks, [&](int block) {
        if (control.cancelled()) throw TRunCancelled();
        std::seed_seq sequence{static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32),
                               static_cast<std::uint32_t>(block)};
        const int first = block * kTrialsPerBlock;
        const int last = std::min(ntests, first + kTrialsPerBlock);
        block_counts[block] =
            run_trial_block(start, TRandom(sequence), first, last, fail_time.data(), repair_time.data());
        if (control.progress) control.progress(trials_done.fetch_add(last - first) + (last - first), ntests);
    });

    model.hist.fill(0);
    model.hist_count.fill(0);
    model.Tc = 0;
    model.Tmax = 0;
    model.Tmin = kTminStart;
    model.n_events = 0;
    model.capped_intervals = 0;
    for (const TBlockCounts& counts : block_counts) {
        model.n_events += counts.events;
        model.capped_intervals += counts.conditioned;
    }
    // Tmin is the shortest time even when every time exceeds kTminStart, as
    // with tiny rates; kTminStart stays only when there is no trial.
    if (ntests > 0) model.Tmin = fail_time[0];
    for (int t = 0; t < ntests; ++t) {
        const double T = fail_time[t];
        if (T > model.Tmax) model.Tmax = T;
        if (T < model.Tmin) model.Tmin = T;
        model.Tc += T;
    }

    // model.Tc holds the sum of the times until it becomes their mean below.
    double sum_with_repair = 0;
    model.Trep = 0;
    for (int t = 0; t < ntests; ++t) {
        ++model.hist_count[histogram_slot(nbars, fail_time[t], model.Tmax)];
        sum_with_repair += fail_time[t] + repair_time[t];
        model.Trep += repair_time[t];
    }
    model.Kr = checked_div(model.Tc, sum_with_repair);
    model.Trep = checked_div(model.Trep, ntests);
    scale_histogram(model.hist_count, nbars, ntests, model.hist);
    model.Tc = checked_div(model.Tc, ntests);

    const TTimeSpread spread = time_spread(fail_time, model.Tc);
    model.Tc_sd = spread.sd;
    model.Tc_se = spread.se;
    model.Tc_ci95 = spread.ci95;
    model.survival = survival_curve(fail_time);
}

}  // namespace netrel
