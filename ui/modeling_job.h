#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "design_study.h"
#include "exact_model.h"
#include "modeling.h"
#include "network.h"
#include "run.h"

namespace netrel::ui {

// The exact analysis of a run's network for the tab "Анализ": the exact
// outcome (its model, kept for other times; the figures, the curve and the
// lives), or why there is none.
// A group formed around a node by the regional fields: its centre and radius.
struct TGroupRegion {
    int centre = 0;
    double radius_km = 0;

    bool operator==(const TGroupRegion&) const = default;
};

struct TRunAnalysis {
    std::optional<TExactOutcome> exact;
    std::string error;  // the model's message when there is no analysis
    // Without an analysis, the run's failure elements, so that the tab can
    // still list them; empty when even they are refused.
    TElementList elements;
    // Of a run: per group of its network, the region it was formed as (none
    // for a group the file gave), and the groups whose strike alone parts
    // the start and the end, by rate.
    std::vector<std::optional<TGroupRegion>> regions;
    std::vector<int> critical_groups;
};

// The regional groups a run adds to its network: one around every placed
// node, as regional_groups forms them.
struct TRegionalRequest {
    double radius_km = 0;
    double rate = 0;
};

// A network with the regional groups asked added after its own groups,
// and per group the region it was formed as (none for its own); without a
// request, the network as it is. Refuses what regional_groups refuses.
struct TRegionalNetwork {
    TNetwork network;
    std::vector<std::optional<TGroupRegion>> regions;
};
TRegionalNetwork with_regional_groups(TNetwork network, const std::optional<TRegionalRequest>& regional);

// What the tab asks of the exact analysis: whose joining, at what time (the
// mean without it) and with what repair rate of every element (none: no
// availability).
struct TAnalysisRequest {
    TTerminals terminals;
    std::optional<double> at;
    std::optional<double> element_repair_rate;
    // Only the figures at `at`, from this model of the question shown: the
    // curve and the lives stay those shown.
    std::shared_ptr<TExactModel> model;
};

// The tab's analysis of one question; an error of the analysis becomes its
// message. `chart` is the run's, whose times the curve takes.
TRunAnalysis analyse_question(const TNetwork& network, const TAnalysisRequest& request, const TChartData& chart,
                              const std::atomic<bool>* cancel = nullptr);

// One exact analysis on a thread of its own, for the tab "Анализ" when the
// user asks another question of the run's network. `finished` runs on the
// thread of `receiver` once it has ended, as with TModelingJob.
class TAnalysisJob {
public:
    TAnalysisJob(QObject* receiver, const TNetwork& network, TAnalysisRequest request, const TChartData& chart,
                 std::function<void()> finished);
    // Cancels the analysis and waits for it to end.
    ~TAnalysisJob();
    TAnalysisJob(const TAnalysisJob&) = delete;
    TAnalysisJob& operator=(const TAnalysisJob&) = delete;

    void cancel() { cancel_.store(true); }
    bool cancel_asked() const { return cancel_.load(); }
    // Once finished: the analysis or its error; empty when it was cancelled.
    std::optional<TRunAnalysis> result;

private:
    QObject* receiver_;
    std::function<void()> finished_;
    std::atomic<bool> cancel_{false};
    std::thread thread_;  // last
};

// Everything one run shows, formed off the window's thread.
struct TRunResult {
    std::unique_ptr<TNetModel> model;
    TNetwork network;
    std::uint32_t seed = 0;
    TChartData chart;
    TRunAnalysis analysis;
    TRunOutcome outcome;  // what the report formats, with the exact analysis when there is one
};

// One modeling run on a thread of its own, on a model of its own: the
// window's model and everything it shows stay as they are until the run has
// formed all of its results. `finished` runs on the thread of `receiver`
// once the run has ended, however it ended; the receiver must outlive the
// job, and a call still queued when it is destroyed is dropped with it.
class TModelingJob {
public:
    // With `regional`, the run's network gets its regional groups on the
    // run's thread, after the groups it has.
    TModelingJob(QObject* receiver, std::unique_ptr<TNetModel> model, const TNetwork& network, std::uint32_t seed,
                 std::function<void()> finished, std::optional<TRegionalRequest> regional = std::nullopt);
    // Cancels the run and waits for it to end.
    ~TModelingJob();
    TModelingJob(const TModelingJob&) = delete;
    TModelingJob& operator=(const TModelingJob&) = delete;

    // The run ends before its next block of trials.
    void cancel() { cancel_.store(true); }
    bool cancel_asked() const { return cancel_.load(); }

    int trials_done() const { return done_.load(std::memory_order_relaxed); }
    int trials_asked() const { return asked_; }
    // Whether the trials have ended and the exact analysis goes on.
    bool exact_phase() const { return exact_phase_.load(std::memory_order_relaxed); }

    // Once finished: the results of a run that ended well, or the error it
    // ended with; neither when it was cancelled.
    std::unique_ptr<TRunResult> result;
    std::exception_ptr error;

private:
    void work(std::unique_ptr<TNetModel> model, TNetwork network, std::uint32_t seed,
              std::optional<TRegionalRequest> regional);

    QObject* receiver_;
    std::function<void()> finished_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> done_{0};
    std::atomic<bool> exact_phase_{false};
    int asked_ = 0;
    std::thread thread_;  // last: it starts once everything above exists
};

// A design question of the run shown, for the page «Что если»: the
// candidate ties ranked, or every pair of nodes, at the analysis time.
struct TDesignQuestion {
    enum class TKind { ties, pairs };
    TKind kind = TKind::ties;
    TNetwork network;
    int start = 0;
    int end = 1;
    double at = 0;
    TCandidateRule rule;
    std::optional<double> rate;  // of the new ties; the network's tie rate without it
    int threads = 1;
};

// One design question on a thread of its own, with its progress (the
// candidates or pairs done) and a cancel; `finished` as with TModelingJob.
class TDesignJob {
public:
    TDesignJob(QObject* receiver, TDesignQuestion question, std::function<void()> finished);
    // Cancels the study and waits for it to end.
    ~TDesignJob();
    TDesignJob(const TDesignJob&) = delete;
    TDesignJob& operator=(const TDesignJob&) = delete;

    void cancel() { cancel_.store(true); }
    bool cancel_asked() const { return cancel_.load(); }
    int done() const { return done_.load(std::memory_order_relaxed); }
    int asked() const { return asked_.load(std::memory_order_relaxed); }
    const TDesignQuestion& question() const { return question_; }

    // Once finished: the figures asked for, or the model's message; none
    // of them when it was cancelled.
    std::optional<TTieRanking> ranking;
    std::optional<TPairStudy> pairs;
    std::string error;

private:
    QObject* receiver_;
    std::function<void()> finished_;
    TDesignQuestion question_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> done_{0};
    std::atomic<int> asked_{0};
    std::thread thread_;  // last
};

}  // namespace netrel::ui
