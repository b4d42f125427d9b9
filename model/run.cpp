#include "run.h"

#include <cmath>
#include <exception>
#include <future>
#include <memory>

#include "model_error.h"
#include "pathes.h"

namespace netrel {

std::vector<double> exact_curve_times(const std::optional<TChartData>& chart, double mttf) {
    std::vector<double> times;
    if (chart && !chart->line_points.empty()) {
        times.reserve(chart->line_points.size());
        for (const TChartPoint& p : chart->line_points) times.push_back(p.x);
        return times;
    }
    const double span = chart && chart->axis_max > 0 ? chart->axis_max : 3 * mttf;
    if (!std::isfinite(span) || !(span > 0)) return times;
    times.reserve(kExactCurveSteps + 1);
    for (int i = 0; i <= kExactCurveSteps; ++i) times.push_back(span * i / kExactCurveSteps);
    return times;
}

TExactOutcome exact_outcome(std::shared_ptr<TExactModel> model, TExactAnalysis analysis,
                            const std::optional<TChartData>& chart) {
    TExactOutcome outcome;
    const std::vector<double> times = exact_curve_times(chart, analysis.mttf);
    const std::vector<double> R = model->reliability(times);
    outcome.curve.reserve(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) outcome.curve.push_back({times[i], R[i]});
    outcome.lives = model->lives();
    outcome.analysis = std::move(analysis);
    outcome.model = std::move(model);
    return outcome;
}

TRunOutcome run_network(TNetModel& model, const TNetwork& network, const TRunRequest& request, std::uint32_t seed,
                        const TRunControl& control) {
    // A path listing uses the ends and the network only; the run's other
    // settings are checked against the defaults, which always pass.
    if (request.paths_only) {
        TRunSettings listing;
        listing.jstart = model.settings.jstart;
        listing.jend = model.settings.jend;
        check_run_settings(network, listing);
    } else {
        check_run_settings(network, model.settings);
    }

    // So is a question of the exact analysis that can never be answered;
    // what its methods refuse is only said beside the trials.
    if (request.exact) {
        const TExactRequest& exact = *request.exact;
        check_exact_question(network, exact.terminals, exact.at, exact.element_repair_rate);
    }

    TRunOutcome outcome;
    outcome.seed = seed;
    outcome.all_paths = request.paths_only;

    // With more than one thread the exact model is built beside the trials:
    // its order and sweep run on the builds' threads (thread_pool.h), which
    // the trials leave alone. One thread asked for does one thing at a time.
    const int threads = model.settings.threads;
    std::future<std::shared_ptr<TExactModel>> building;
    const auto build = [&] {
        return std::make_shared<TExactModel>(network, request.exact->terminals, control.cancel, threads);
    };
    if (request.exact && threads > 1) building = std::async(std::launch::async, build);

    std::exception_ptr trials_failure;
    try {
        if (request.paths_only) {
            find_pathes(model.pathes, model.settings.jstart, model.settings.jend, network);
        } else {
            TRandom random(seed);
            outcome.chart = run_modeling(model, network, {}, random, control);
        }
        // The list the run drew from, from the paths it left in the model.
        outcome.elements = fail_elements(network, model.settings.jstart, model.settings.jend, model.pathes);
    } catch (const TRunCancelled&) {
        throw;
    } catch (const ModelError& e) {
        if (!request.exact) throw;
        trials_failure = std::current_exception();
        outcome.trials_error = e.what();
        outcome.chart.reset();
        model.pathes.clear();
        outcome.elements.clear();
    }

    std::shared_ptr<TExactModel> exact_model;
    std::optional<TExactAnalysis> analysis;
    if (request.exact) {
        if (control.exact_started) control.exact_started();
        try {
            exact_model = building.valid() ? building.get() : build();
            analysis = exact_model->analysis(request.exact->at, request.exact->element_repair_rate);
        } catch (const TRunCancelled&) {
            throw;
        } catch (const ModelError& e) {
            // Nothing that was asked could be computed: the trials' error
            // is the run's.
            if (trials_failure) std::rethrow_exception(trials_failure);
            exact_model.reset();
            outcome.exact_error = e.what();
        }
    }
    if (control.cancelled()) throw TRunCancelled();
    if (analysis) outcome.exact = exact_outcome(std::move(exact_model), std::move(*analysis), outcome.chart);

    if (!network.groups.empty()) {
        std::vector<int> terminals = {model.settings.jstart, model.settings.jend};
        if (outcome.exact) terminals = outcome.exact->analysis.terminals.nodes;
        else if (request.exact && request.exact->terminals.kind == TTerminals::TKind::k)
            terminals = request.exact->terminals.nodes;
        outcome.critical_groups = critical_groups(network, terminals);
    }

    const TDesignRequest& design = request.design;
    if (design.rank_ties || design.add_ties > 0 || design.all_pairs) {
        if (!outcome.exact) throw ModelError(outcome.exact_error);
        const TExactAnalysis& exact = outcome.exact->analysis;
        const double at = exact.at;
        if (design.rank_ties || design.add_ties > 0) {
            if (exact.terminals.kind != TTerminals::TKind::two)
                throw ModelError("Связи-кандидаты оцениваются для связности двух вершин");
            TTieStudy study;
            study.start = exact.terminals.nodes[0];
            study.end = exact.terminals.nodes[1];
            study.at = at;
            study.rule = design.candidates;
            study.rate = design.candidate_rate;
            study.shard = design.shard;
            if (design.rank_ties) outcome.added_ties = rank_added_ties(network, study, model.settings.threads, control);
            if (design.add_ties > 0)
                outcome.added_plan = plan_added_ties(network, study, design.add_ties, model.settings.threads, control);
        }
        if (design.all_pairs) outcome.pairs = study_all_pairs(network, at, design.shard, model.settings.threads, control);
    }
    return outcome;
}

}  // namespace netrel
