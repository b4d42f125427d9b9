#include "modeling_job.h"

#include <QMetaObject>

#include <utility>

#include "trials.h"

namespace netrel::ui {

namespace {

// The exact curve over the time axis, in even steps.
constexpr int kExactCurveSteps = 200;

}  // namespace

TRunAnalysis analyse_run(const TNetwork& network, int start, int end, double axis_max, const TPathList& pathes,
                         const std::atomic<bool>* cancel) {
    TRunAnalysis run = analyse_run(network, TAnalysisRequest{two_terminal(start, end), {}, {}}, axis_max, cancel);
    if (!run.analysis) {
        try {
            run.elements = fail_elements(network, start, end, pathes);
        } catch (const std::exception& also) {
            run.error += std::string("; ") + also.what();
        }
    }
    return run;
}

TRunAnalysis analyse_run(const TNetwork& network, const TAnalysisRequest& request, double axis_max,
                         const std::atomic<bool>* cancel) {
    TRunAnalysis run;
    try {
        TExactAnalysis analysis =
            analyse_exact(network, request.terminals, request.at, request.element_repair_rate, cancel);
        if (request.figures_only) {
            run.analysis = std::move(analysis);
            return run;
        }
        run.times.reserve(kExactCurveSteps + 1);
        for (int i = 0; i <= kExactCurveSteps; ++i) run.times.push_back(axis_max * i / kExactCurveSteps);
        run.exact = exact_reliability(network, request.terminals, run.times);
        run.lives = exact_lives(network, request.terminals);
        run.analysis = std::move(analysis);
    } catch (const std::exception& e) {
        run = TRunAnalysis{};
        run.error = e.what();
    }
    return run;
}

TAnalysisJob::TAnalysisJob(QObject* receiver, const TNetwork& network, TAnalysisRequest request, double axis_max,
                           std::function<void()> finished)
    : receiver_(receiver),
      finished_(std::move(finished)),
      thread_([this, network, request = std::move(request), axis_max] {
          TRunAnalysis run = analyse_run(network, request, axis_max, &cancel_);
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
        TRandom random(seed);
        auto run = std::make_unique<TRunResult>();
        run->chart = run_modeling(*model, network, {}, random, control);
        if (cancel_asked()) throw TRunCancelled();
        // "Отмена" also stops the exact analysis, which on a large network
        // may take longer than the trials.
        run->analysis = analyse_run(network, model->jstart, model->jend, run->chart.axis_max, model->pathes, &cancel_);
        if (cancel_asked()) throw TRunCancelled();
        try {
            run->outcome = run_outcome(*model, network, seed, run->chart, run->analysis.analysis);
        } catch (const std::exception&) {
            // The report's exact curve failed where the tab's did not: the
            // report then goes without the analysis, as the tab would.
            run->outcome = run_outcome(*model, network, seed, run->chart, std::nullopt);
        }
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
