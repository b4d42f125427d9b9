// Whole modeling runs and the trial loop alone, on the built-in network and
// on the fully tied one, on one thread and on every hardware thread.
// Counters give the time per trial and per event.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_networks.h"
#include "design_study.h"
#include "modeling.h"
#include "network_file.h"
#include "network.h"
#include "pathes.h"
#include "random.h"
#include "thread_pool.h"
#include "trials.h"

namespace {

using namespace netrel;

using bench::fully_tied;
using bench::grid;
using bench::network_of;
using bench::ring_with_chords;

std::unique_ptr<TNetModel> model_for(int ntests, bool with_repair, int threads = 1) {
    auto model = std::make_unique<TNetModel>();
    model->settings.ntests = ntests;
    model->settings.with_repair = with_repair;
    model->settings.threads = threads;
    return model;
}

void count_trials_and_events(benchmark::State& state, std::int64_t trials, std::int64_t events) {
    using benchmark::Counter;
    state.counters["per_trial"] = Counter(static_cast<double>(trials), Counter::kIsRate | Counter::kInvert);
    state.counters["per_event"] = Counter(static_cast<double>(events), Counter::kIsRate | Counter::kInvert);
    state.counters["events_per_trial"] = static_cast<double>(events) / static_cast<double>(trials);
}

// The whole run: path search, trials, curve and bars.
void run_modeling_bench(benchmark::State& state, const TConnMatrix& matrix, int ntests, bool with_repair,
                        int threads, double repair_speed = 0.0005) {
    auto model = model_for(ntests, with_repair, threads);
    model->settings.repair_speed = repair_speed;
    const TNetwork network = network_of(matrix);
    TRandom random(1);
    std::int64_t trials = 0, events = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(run_modeling(*model, network, {}, random));
        trials += model->settings.ntests;
        events += model->results.n_events;
    }
    count_trials_and_events(state, trials, events);
    state.counters["threads"] = threads;
}

void BM_RunModelingDefault(benchmark::State& state) {
    run_modeling_bench(state, default_conn_matrix(), 5000, false, 1);
}
BENCHMARK(BM_RunModelingDefault)->ArgName("repair")->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RunModelingFullyTied(benchmark::State& state) {
    run_modeling_bench(state, fully_tied(), 20000, state.range(0) != 0, 1);
}
BENCHMARK(BM_RunModelingFullyTied)->ArgName("repair")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RunModelingFullyTiedAllThreads(benchmark::State& state) {
    run_modeling_bench(state, fully_tied(), 20000, state.range(0) != 0, hardware_threads());
}
// Wall time: the calling thread's own CPU time leaves out the others' work.
BENCHMARK(BM_RunModelingFullyTiedAllThreads)
    ->ArgName("repair")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A million trials with repair at its highest intensity, the longest run
// the window can start: on one thread and on all.
void BM_RunModelingMillionWithRepair(benchmark::State& state) {
    const int threads = state.range(0) == 0 ? hardware_threads() : static_cast<int>(state.range(0));
    run_modeling_bench(state, fully_tied(), kMaxTrials, true, threads, kMaxRepairSpeed);
}
BENCHMARK(BM_RunModelingMillionWithRepair)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)  // all hardware threads
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

// The trial loop alone, from paths searched once.
void BM_RunTrialsFullyTied(benchmark::State& state) {
    auto model = model_for(20000, state.range(0) != 0);
    const TNetwork network = network_of(fully_tied());
    TRandom random(1);
    find_pathes(model->pathes, 0, 9, fully_tied());
    std::int64_t trials = 0, events = 0;
    for (auto _ : state) {
        run_trials(*model, network, 0, 9, model->settings.ntests, model->settings.nbars, random);
        trials += model->settings.ntests;
        events += model->results.n_events;
    }
    count_trials_and_events(state, trials, events);
}
BENCHMARK(BM_RunTrialsFullyTied)->ArgName("repair")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FindPathesFullyTied(benchmark::State& state) {
    auto model = model_for(0, false);
    const TConnMatrix matrix = fully_tied();
    int paths = 0;
    for (auto _ : state) benchmark::DoNotOptimize(paths = find_pathes(model->pathes, 0, 9, matrix));
    state.counters["paths"] = paths;
}
BENCHMARK(BM_FindPathesFullyTied)->Unit(benchmark::kMillisecond);

// The trial loop on large sparse networks, which keeps one working path and
// searches again only when a failure hits it: its cost per event is to be
// set beside that of the fully tied ten-node network above.
void BM_RunTrialsLarge(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const int size = static_cast<int>(state.range(1));
    const TNetwork network = kind == 0 ? ring_with_chords(size) : grid(size);
    const int end = kind == 0 ? network.n() / 2 : network.n() - 1;
    auto model = model_for(2000, state.range(2) != 0);
    model->settings.jend = end;
    TRandom random(1);
    std::int64_t trials = 0, events = 0;
    for (auto _ : state) {
        run_trials(*model, network, 0, end, model->settings.ntests, model->settings.nbars, random);
        trials += model->settings.ntests;
        events += model->results.n_events;
    }
    count_trials_and_events(state, trials, events);
    state.counters["nodes"] = network.n();
    state.counters["ties"] = static_cast<double>(network.ties.size());
}
BENCHMARK(BM_RunTrialsLarge)
    ->ArgNames({"grid", "size", "repair"})
    ->Args({0, 120, 0})
    ->Args({0, 750, 0})
    ->Args({0, 750, 1})
    ->Args({1, 10, 0})
    ->Args({1, 27, 0})
    ->Unit(benchmark::kMillisecond);

// A Zoo network as the trial benchmarks take it: every node failing at
// 1e-5 and every tie at 1e-4.
TNetwork zoo_for_trials(const char* name) {
    TNetwork network = load_any_network_file(std::string(NETREL_NETWORKS) + "/" + name + ".graphml").file.network;
    for (auto& node : network.nodes) node.rate = 1e-5;
    network.frtie = 1e-4;
    for (auto& tie : network.ties) tie.rate.reset();
    return network;
}

// 2000 trials from start to end, again and again, with their cost per
// event and trial.
void time_zoo_trials(benchmark::State& state, const TNetwork& network, int start, int end) {
    auto model = model_for(2000, false);
    model->settings.jend = end;
    TRandom random(1);
    std::int64_t trials = 0, events = 0;
    for (auto _ : state) {
        run_trials(*model, network, start, end, model->settings.ntests, model->settings.nbars, random);
        trials += model->settings.ntests;
        events += model->results.n_events;
    }
    count_trials_and_events(state, trials, events);
    state.counters["nodes"] = network.n();
}

// The trial loop on real networks of the Zoo, every node failing at 1e-5
// and every tie at 1e-4, between two nodes as far apart as any in ties: its
// cost per event is to be set beside that of the fully tied ten-node network.
void BM_RunTrialsZoo(benchmark::State& state, const char* name, int start, int end) {
    TNetwork network = zoo_for_trials(name);
    time_zoo_trials(state, network, start, end);
}
BENCHMARK_CAPTURE(BM_RunTrialsZoo, Abilene, "Abilene", 0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RunTrialsZoo, Geant2012, "Geant2012", 11, 33)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RunTrialsZoo, Cogentco, "Cogentco", 125, 182)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RunTrialsZoo, Kdl, "Kdl", 11, 70)->Unit(benchmark::kMillisecond);

// The same trial loop with common causes and wear-out: a regional group of
// 100 km around every node with a place, each striking at 1e-5 (groups 1),
// and Weibull lives of shape 2 (weibull 1), which draws every life at the
// start of a trial and takes them in order of time. Its cost per event is to
// be set beside that of the same network without either.
void BM_RunTrialsZooCommonCauses(benchmark::State& state, const char* name, int start, int end) {
    TNetwork network = zoo_for_trials(name);
    if (state.range(0) != 0) network.groups = regional_groups(network, 100, 1e-5);
    if (state.range(1) != 0) network.life_shape = 2;
    time_zoo_trials(state, network, start, end);
    state.counters["groups"] = static_cast<double>(network.groups.size());
}
#define NETREL_COMMON_CAUSES(name, start, end)                                                          \
    BENCHMARK_CAPTURE(BM_RunTrialsZooCommonCauses, name, #name, start, end)                             \
        ->ArgNames({"groups", "weibull"})                                                               \
        ->Args({0, 0})                                                                                  \
        ->Args({1, 0})                                                                                  \
        ->Args({0, 1})                                                                                  \
        ->Args({1, 1})                                                                                  \
        ->Unit(benchmark::kMillisecond)
NETREL_COMMON_CAUSES(Geant2012, 11, 33);
NETREL_COMMON_CAUSES(Cogentco, 125, 182);
NETREL_COMMON_CAUSES(Kdl, 11, 70);

}  // namespace

BENCHMARK_MAIN();
