#include "trials.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fail_elements.h"
#include "model_error.h"
#include "pathes.h"
#include "trial_statistics.h"

namespace netrel {

double checked_log(double x) {
    if (x == 0.0) throw ModelError(kDivisionByZeroMessage);
    if (!(x > 0.0)) throw ModelError(kInvalidOperationMessage);
    return std::log(x);
}

const TExponentialDraws& exponential_draws() {
    static const TExponentialDraws table = [] {
        TExponentialDraws values{};
        for (int r = 0; r <= kRandomMax; ++r) values[r] = -checked_log((r + 0.00001) / kRandomMax);
        return values;
    }();
    return table;
}

namespace {

bool is_valid_rate(double rate) { return std::isfinite(rate) && rate >= 0; }

}  // namespace

void check_run_parameters(const TNetwork& network, int jstart, int jend, int ntests, int nbars,
                          double repair_speed) {
    if (jstart < 0 || jstart >= kNodes)
        throw ModelError("Начальная вершина должна быть от 0 до 9 (задано " + std::to_string(jstart) + ")");
    if (jend < 0 || jend >= kNodes)
        throw ModelError("Конечная вершина должна быть от 0 до 9 (задано " + std::to_string(jend) + ")");
    if (ntests < 0 || ntests > kMaxTrials)
        throw ModelError("Количество опытов должно быть от 0 до 1000000 (задано " + std::to_string(ntests) +
                         ")");
    if (nbars < 0 || nbars > kMaxBars)
        throw ModelError("Количество интервалов должно быть от 0 до 499 (задано " + std::to_string(nbars) +
                         ")");
    if (!is_valid_rate(network.frtie))
        throw ModelError("Интенсивность отказов связей должна быть неотрицательным конечным числом");
    for (int v = 0; v < kNodes; ++v) {
        if (!is_valid_rate(network.jfr[v]))
            throw ModelError("Интенсивность отказов вершины " + std::to_string(v) +
                             " должна быть неотрицательным конечным числом");
    }
    if (!is_valid_rate(repair_speed))
        throw ModelError("Интенсивность восстановления должна быть неотрицательным конечным числом");
}

int histogram_slot(int nbars, double time, double Tmax) {
    if (Tmax == 0.0) checked_div(nbars * time, Tmax);  // always throws
    if (time >= Tmax) return nbars;
    // Long double keeps a time just below Tmax out of the extra slot.
    const long double quotient = static_cast<long double>(nbars) * time / Tmax;
    return std::clamp(static_cast<int>(quotient), 0, nbars);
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

void run_trials(TNetModel& model, const TNetwork& network, int jstart, int jend, int ntests, int nbars,
                TRandom& random) {
    check_run_parameters(network, jstart, jend, ntests, nbars, model.repair_speed);

    // All per-trial storage exists before the first trial.
    std::vector<double> fail_time(static_cast<std::size_t>(ntests));
    std::vector<double> repair_time(static_cast<std::size_t>(ntests));
    TElementList elements;
    TElementList work_elements;
    const TExponentialDraws& draws = exponential_draws();

    model.hist.fill(0);
    model.hist_count.fill(0);
    model.Tc = 0;
    model.Tmax = 0;
    model.Tmin = kTminStart;
    model.n_events = 0;
    model.pathes = model.pathes_init;

    const TElementCounts counts = prepare_fail_elements(model, network, elements);
    double total_rate0 = counts.n_ties * network.frtie;
    for (int v = 0; v < kNodes; ++v) {
        if (model.node_used[v] == 1) total_rate0 += network.jfr[v];
    }
    const int working0 = static_cast<int>(std::count_if(
        elements.begin(), elements.begin() + counts.n_elements, [](const TFailElement& e) { return e.rate > 0; }));

    // The trials never list paths again: after a failure they only ask
    // whether the ends are still joined, which the neighbour sets answer.
    // model.pathes is therefore untouched and stays equal to pathes_init.
    const TNeighbourSets neighbours0 = neighbour_sets(network.conn_matrix);
    const bool connected0 = model.pathes_init[0][0] != -1;
    const bool with_repair = model.with_repair;
    const double repair_speed = model.repair_speed;
    std::int64_t events = 0;

    for (int t = 0; t < ntests; ++t) {
        std::copy_n(elements.begin(), counts.n_elements, work_elements.begin());
        double total_rate = total_rate0;
        double T = 0;
        double longest_repair = 0;
        int working = working0;
        TNeighbourSets neighbours = neighbours0;
        bool connected = connected0;

        while (connected) {
            // With nothing left that can fail the total rate is zero,
            // whatever rounding the subtractions left in total_rate.
            const double rate = working > 0 ? total_rate : 0.0;
            double h;
            do {
                h = checked_div(draws[random.draw()], rate);
            } while (h >= kMaxInterval);
            const double g = checked_div(draws[random.draw()], repair_speed);

            if (!with_repair || g >= h) {
                draw_failure(random, neighbours, total_rate, work_elements.data(), counts.n_elements);
                --working;
                connected = path_exists(neighbours, jstart, jend);
            }
            T += h;
            if (longest_repair < g) longest_repair = g;
            ++events;
        }

        if (T > model.Tmax) model.Tmax = T;
        if (T < model.Tmin) model.Tmin = T;
        fail_time[t] = T;
        repair_time[t] = longest_repair;
        model.Tc += T;
    }
    model.n_events = events;

    double sum_times = 0;
    double sum_with_repair = 0;
    model.Trep = 0;
    for (int t = 0; t < ntests; ++t) {
        ++model.hist_count[histogram_slot(nbars, fail_time[t], model.Tmax)];
        sum_times += fail_time[t];
        sum_with_repair += fail_time[t] + repair_time[t];
        model.Trep += repair_time[t];
    }
    model.Kr = checked_div(sum_times, sum_with_repair);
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
