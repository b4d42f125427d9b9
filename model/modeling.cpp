#include "modeling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "model_error.h"
#include "pathes.h"
#include "trials.h"

namespace netrel {

namespace {

// The groups in the order in which their sets first occur in `pathes`.
std::vector<TPathRateGroup> groups_of(const TPathNodeSets& sets, const TPathTable& pathes, const TNetwork& network) {
    std::vector<std::pair<int, int>> firsts;
    for (int nodes = 0; nodes < TPathNodeSets::kSets; ++nodes)
        if (sets.paths[nodes] != 0) firsts.emplace_back(sets.first_row[nodes], nodes);
    std::sort(firsts.begin(), firsts.end());

    std::vector<TPathRateGroup> groups;
    groups.reserve(firsts.size());
    for (const auto& [r, nodes] : firsts) {
        // The rate as the first of the paths lists its nodes.
        double rate = 0;
        int m = 0;
        for (const std::int32_t v : pathes[static_cast<std::size_t>(r)]) {
            if (v == -1) break;
            rate += network.jfr[v];
            ++m;
        }
        rate += (m - 1) * network.frtie;
        groups.push_back({rate, sets.paths[nodes]});
    }
    return groups;
}

}  // namespace

std::vector<TPathRateGroup> path_rate_groups(const TPathTable& pathes, const TNetwork& network) {
    // A search's table holds its paths, then rows of -1: the end of the
    // paths is found by bisection, without reading the rows between.
    const auto paths_end = std::partition_point(pathes.begin(), pathes.end(),
                                                [](const TPathRow& row) { return row[0] != -1; });
    const int n_paths = static_cast<int>(paths_end - pathes.begin());

    // One pass over the paths.
    TPathNodeSets sets;
    sets.first_row.fill(n_paths);
    for (int r = 0; r < n_paths; ++r) {
        // Without a branch on the row's end, whose place varies from row
        // to row: the entries after the first -1 add nothing.
        unsigned nodes = 0;
        bool ended = false;
        for (const std::int32_t v : pathes[static_cast<std::size_t>(r)]) {
            ended = ended || v < 0;
            nodes |= ended ? 0u : 1u << (v & 15);
        }
        nodes &= TPathNodeSets::kSets - 1;
        ++sets.paths[nodes];
        sets.first_row[nodes] = std::min(sets.first_row[nodes], r);
    }
    return groups_of(sets, pathes, network);
}

double all_paths_failed(const std::vector<TPathRateGroup>& groups, double t, double slowdown) {
    // The product as the exponential of a sum of logarithms: a group of n
    // paths adds n ln(1 - e^(-rate t)), which log1p forms precisely, where a
    // power of the factor would cost several times more.
    double log_product = 0;
    for (const TPathRateGroup& group : groups)
        log_product += group.paths * std::log1p(-std::exp(-group.rate * t * slowdown));
    return std::exp(log_product);
}

TChartData run_modeling(TNetModel& model, const TNetwork& network, const std::function<void()>& trials_done,
                        TRandom& random, const TRunControl& control) {
    check_run_parameters(network, model.jstart, model.jend, model.ntests, model.nbars, model.repair_speed);
    check_thread_count(model.threads);

    // The node sets come with the search, so the rates need no second pass
    // over the table.
    TPathNodeSets sets;
    const int n_paths = find_pathes(model.pathes, model.jstart, model.jend, network.conn_matrix, sets);
    // A rate that overflows would turn the curve into NaN; the run stops
    // before its trials, so the results of the previous run stay.
    const std::vector<TPathRateGroup> groups = groups_of(sets, model.pathes, network);
    for (const TPathRateGroup& group : groups) {
        if (!std::isfinite(group.rate))
            throw ModelError("Интенсивность отказов пути не является конечным числом: интенсивности его элементов "
                             "слишком велики");
    }
    copy_pathes(model.pathes, n_paths, model.pathes_init);
    run_trials(model, network, model.jstart, model.jend, model.ntests, model.nbars, random, control);
    if (trials_done) trials_done();

    const int nbars = model.nbars;
    const double Tmax = model.Tmax;
    const double bar_width = checked_div(Tmax, nbars);
    // The sampling step must move t, or the loop below would never end.
    if (!(0.2 * bar_width > 0)) throw ModelError("Интервал гистограммы слишком мал для построения кривой");

    TChartData chart;
    chart.axis_max = Tmax;
    model.curve_samples.fill(0);
    chart.line_points.reserve(static_cast<std::size_t>(5 * nbars + 1));
    chart.bar_points.reserve(static_cast<std::size_t>(nbars));

    // The line follows P(t) = 1 - F(t) every fifth of an interval; every
    // fifth sample, at the left edge of an interval, also becomes a bar.
    // With repair the failures are taken as slowed down: the line's rates
    // by 0.97 and its time axis stretched five-fold, the bars' rates by
    // 0.2 * 0.97, so both show the same function of x.
    double t = 0;
    double hist_sum = 0;
    std::size_t stored = 0;
    for (int step = 0; t < Tmax; ++step) {
        double line_y;
        double bar_y;
        if (model.with_repair) {
            line_y = 1 - all_paths_failed(groups, t, 0.97);
            bar_y = 1 - all_paths_failed(groups, t, 0.2 * 0.97);
        } else {
            line_y = 1 - all_paths_failed(groups, t);
            bar_y = line_y;
        }
        if (!std::isfinite(line_y) || !std::isfinite(bar_y))
            throw ModelError("Значение кривой надёжности не является конечным числом");
        chart.line_points.push_back({model.with_repair ? 5 * t : t, line_y, {}});
        if (step % 5 == 0 && stored < model.curve_samples.size()) {
            model.curve_samples[stored++] = bar_y;
            hist_sum += bar_y;
        }
        t += 0.2 * bar_width;
    }

    double x = 0;
    for (int k = 0; k < nbars; ++k) {
        const double share = checked_div(model.ntests * model.curve_samples[k], hist_sum);
        // A share of the samples' sum lies between 0 and ntests.
        if (!(share >= 0 && share <= model.ntests))
            throw ModelError("Подпись столбца гистограммы вне допустимых значений");
        chart.bar_points.push_back({x, model.curve_samples[k], std::to_string(static_cast<long long>(share))});
        x += bar_width;
    }
    return chart;
}

}  // namespace netrel
