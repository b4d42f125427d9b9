#include "modeling_job.h"

#include <QMetaObject>

#include <algorithm>
#include <utility>

#include "trials.h"

namespace netrel::ui {

namespace {

// The tab's view of a run's exact outcome. The model is kept for other
// times of the same question, so it no longer listens to the job's flag.
TRunAnalysis analysis_of(TRunOutcome& outcome) {
    TRunAnalysis run;
    if (outcome.exact) {
        outcome.exact->model->set_cancel(nullptr);
        run.exact = *outcome.exact;
    } else {
        run.error = outcome.exact_error;
        run.elements = outcome.elements;
    }
    return run;
}

// A network where only some elements have a repair rate of their own has
// no availability until the tab "Связность" gives the others one; the run's
// own question is answered without it rather than the run refused. Such a
// network's exact question is asked of a copy without the rates, which the
// trials do not use.
TNetwork without_partial_repair_rates(TNetwork network) {
    const auto own = [](const auto& element) { return element.repair_rate.has_value(); };
    const bool every = std::all_of(network.nodes.begin(), network.nodes.end(), own) &&
                       std::all_of(network.ties.begin(), network.ties.end(), own);
    if (every || !network.has_repair_rates()) return network;
    for (TNode& node : network.nodes) node.repair_rate.reset();
    for (TTie& tie : network.ties) tie.repair_rate.reset();
    return network;
}

}  // namespace

TRunAnalysis analyse_question(const TNetwork& network, const TAnalysisRequest& request, const TChartData& chart,
                              const std::atomic<bool>* cancel) {
    TRunAnalysis run;
    try {
        if (request.model) {
            // Only what depends on the time: the curve and the lives stay.
            request.model->set_cancel(cancel);
            TExactOutcome exact;
            exact.model = request.model;
            exact.analysis = request.model->analysis(request.at, request.element_repair_rate);
            request.model->set_cancel(nullptr);
            run.exact = std::move(exact);
            return run;
        }
        auto model = std::make_shared<TExactModel>(network, request.terminals, cancel);
        TExactAnalysis analysis = model->analysis(request.at, request.element_repair_rate);
        run.exact = exact_outcome(model, std::move(analysis), chart);
        model->set_cancel(nullptr);
    } catch (const std::exception& e) {
        if (request.model) request.model->set_cancel(nullptr);
        run = TRunAnalysis{};
        run.error = e.what();
    }
    return run;
}

TAnalysisJob::TAnalysisJob(QObject* receiver, const TNetwork& network, TAnalysisRequest request,
                           const TChartData& chart, std::function<void()> finished)
    : receiver_(receiver),
      finished_(std::move(finished)),
      thread_([this, network, request = std::move(request), chart] {
          TRunAnalysis run = analyse_question(network, request, chart, &cancel_);
          if (!cancel_asked()) result = std::move(run);
          QMetaObject::invokeMethod(receiver_, finished_, Qt::QueuedConnection);
      }) {}

TAnalysisJob::~TAnalysisJob() {
    cancel();
    thread_.join();
}

TModelingJob::TModelingJob(QObject* receiver, std::unique_ptr<TNetModel> model, const TNetwork& network,
                           std::uint32_t seed, std::function<void()> finished)
    : receiver_(receiver),
      finished_(std::move(finished)),
      asked_(model->ntests),
      thread_([this, m = std::move(model), network, seed]() mutable { work(std::move(m), network, seed); }) {}

TModelingJob::~TModelingJob() {
    cancel();
    thread_.join();
}

void TModelingJob::work(std::unique_ptr<TNetModel> model, TNetwork network, std::uint32_t seed) {
    try {
        TRunControl control;
        control.cancel = &cancel_;
        control.progress = [this](int done, int) {
            int seen = done_.load(std::memory_order_relaxed);
            while (seen < done && !done_.compare_exchange_weak(seen, done, std::memory_order_relaxed)) {
            }
        };
        control.exact_started = [this] { exact_phase_.store(true, std::memory_order_relaxed); };
        // The run's own question, the start and the end; "Отмена" also stops
        // its exact analysis, which on a large network may take longer than
        // the trials.
        TRunRequest request;
        request.exact = TExactRequest{two_terminal(model->jstart, model->jend), {}, {}};
        auto run = std::make_unique<TRunResult>();
        run->outcome = run_network(*model, without_partial_repair_rates(network), request, seed, control);
        // The window's run stands on its trials: without them it fails as a
        // whole, whatever the exact analysis gave.
        if (!run->outcome.trials_error.empty()) throw ModelError(run->outcome.trials_error);
        run->chart = *run->outcome.chart;
        run->analysis = analysis_of(run->outcome);
        run->model = std::move(model);
        run->network = network;
        run->seed = seed;
        result = std::move(run);
    } catch (const TRunCancelled&) {
    } catch (...) {
        error = std::current_exception();
    }
    QMetaObject::invokeMethod(receiver_, finished_, Qt::QueuedConnection);
}

}  // namespace netrel::ui
