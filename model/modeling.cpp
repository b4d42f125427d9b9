#include "modeling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "model_error.h"
#include "pathes.h"
#include "trials.h"

namespace netrel {

namespace {

// The groups in the order in which their sets first occur in `pathes`.
std::vector<TPathRateGroup> groups_of(const TPathNodeSets& sets, const TPathList& pathes,
                                     const TMatrixNetwork& network) {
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
        for (const std::int32_t* v = pathes.path(r); v != pathes.path(r) + pathes.length(r); ++v) {
            rate += network.jfr[*v];
            ++m;
        }
        rate += (m - 1) * network.frtie;
        groups.push_back({rate, sets.paths[nodes]});
    }
    return groups;
}

// The groups of any network by the rate itself, in the order in which the
// rates first occur.
std::vector<TPathRateGroup> groups_by_rate(const TPathList& pathes, const TNetwork& network) {
    const TArcs arcs = arcs_of(network);
    const auto tie_between = [&arcs](int from, int to) {
        const auto begin = arcs.to.begin() + arcs.first[from];
        const auto end = arcs.to.begin() + arcs.first[from + 1];
        return arcs.tie[static_cast<std::size_t>(std::lower_bound(begin, end, to) - arcs.to.begin())];
    };
    std::vector<TPathRateGroup> groups;
    std::unordered_map<double, std::size_t> group_of_rate;
    for (int p = 0; p < pathes.count(); ++p) {
        const std::int32_t* nodes = pathes.path(p);
        const int length = pathes.length(p);
        double rate = 0;
        for (int i = 0; i < length; ++i) rate += network.nodes[nodes[i]].rate;
        for (int i = 0; i + 1 < length; ++i) rate += network.tie_rate(network.ties[tie_between(nodes[i], nodes[i + 1])]);
        const auto [it, added] = group_of_rate.try_emplace(rate, groups.size());
        if (added) groups.push_back({rate, 0});
        ++groups[it->second].paths;
    }
    return groups;
}

}  // namespace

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
    // Before the search, so that a refused run leaves the paths as they were.
    check_trials(network, model.settings);

    // A ten-node network with one tie rate counts the paths' node sets
    // during the search, so the rates need no second pass over the list.
    std::vector<TPathRateGroup> groups;
    if (const std::optional<TMatrixNetwork> matrix = network.matrix_network()) {
        TPathNodeSets sets;
        find_pathes(model.pathes, model.settings.jstart, model.settings.jend, matrix->conn_matrix, sets);
        groups = groups_of(sets, model.pathes, *matrix);
    } else {
        find_pathes(model.pathes, model.settings.jstart, model.settings.jend, network, kMaxListedPaths, kCheapPathListSteps);
        if (model.pathes.complete) groups = groups_by_rate(model.pathes, network);
    }
    // A rate that overflows would turn the curve into NaN; the run stops
    // before its trials, so the results of the previous run stay.
    for (const TPathRateGroup& group : groups) {
        if (!std::isfinite(group.rate))
            throw ModelError("Интенсивность отказов пути не является конечным числом: интенсивности его элементов "
                             "слишком велики");
    }
    run_checked_trials(model, network, random, control);
    if (trials_done) trials_done();

    const int nbars = model.settings.nbars;
    const double Tmax = model.results.Tmax;
    const double bar_width = checked_div(Tmax, nbars);
    // The sampling step must move t, or the loop below would never end.
    if (!(0.2 * bar_width > 0)) throw ModelError("Интервал гистограммы слишком мал для построения кривой");

    TChartData chart;
    chart.axis_max = Tmax;
    model.results.curve_samples.fill(0);
    if (!model.pathes.complete) {
        chart.paths_complete = false;
        return chart;
    }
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
        if (model.settings.with_repair) {
            line_y = 1 - all_paths_failed(groups, t, 0.97);
            bar_y = 1 - all_paths_failed(groups, t, 0.2 * 0.97);
        } else {
            line_y = 1 - all_paths_failed(groups, t, 1.0);
            bar_y = line_y;
        }
        if (!std::isfinite(line_y) || !std::isfinite(bar_y))
            throw ModelError("Значение кривой надёжности не является конечным числом");
        chart.line_points.push_back({model.settings.with_repair ? 5 * t : t, line_y, {}});
        if (step % 5 == 0 && stored < model.results.curve_samples.size()) {
            model.results.curve_samples[stored++] = bar_y;
            hist_sum += bar_y;
        }
        t += 0.2 * bar_width;
    }

    double x = 0;
    for (int k = 0; k < nbars; ++k) {
        const double share = checked_div(model.settings.ntests * model.results.curve_samples[k], hist_sum);
        // A share of the samples' sum lies between 0 and ntests.
        if (!(share >= 0 && share <= model.settings.ntests))
            throw ModelError("Подпись столбца гистограммы вне допустимых значений");
        chart.bar_points.push_back({x, model.results.curve_samples[k], std::to_string(static_cast<long long>(share))});
        x += bar_width;
    }
    return chart;
}

}  // namespace netrel
