// Whole modeling runs at 20,000 and at 1,000,000 trials: the trials' own
// statistics (spread, survival curve) are computed once at the end of every
// run, and must stay a small share of it.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_networks.h"
#include "modeling.h"
#include "network.h"
#include "random.h"
#include "trial_statistics.h"
#include "trials.h"

namespace {

using namespace netrel;

void run_modeling_at(benchmark::State& state, const TConnMatrix& matrix) {
    auto model = std::make_unique<TNetModel>();
    model->settings.ntests = static_cast<int>(state.range(0));
    model->settings.with_repair = state.range(1) != 0;
    const TNetwork network = bench::network_of(matrix);
    TRandom random(1);
    for (auto _ : state) benchmark::DoNotOptimize(run_modeling(*model, network, {}, random));
}

void BM_ModelingTrialsDefault(benchmark::State& state) { run_modeling_at(state, default_conn_matrix()); }
BENCHMARK(BM_ModelingTrialsDefault)
    ->ArgNames({"ntests", "repair"})
    ->Args({20000, 0})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_ModelingTrialsFullyTied(benchmark::State& state) { run_modeling_at(state, bench::fully_tied()); }
BENCHMARK(BM_ModelingTrialsFullyTied)
    ->ArgNames({"ntests", "repair"})
    ->Args({20000, 0})
    ->Args({1000000, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The statistics alone, on exponential times.
void BM_TrialStatisticsOnly(benchmark::State& state) {
    std::vector<double> times(static_cast<std::size_t>(state.range(0)));
    netrel::TRandom random(3);
    const auto& draws = netrel::exponential_draws();
    for (double& t : times) t = draws[random.draw()] / 2.5e-4;
    for (auto _ : state) {
        benchmark::DoNotOptimize(netrel::time_spread(times, 4000.0));
        benchmark::DoNotOptimize(netrel::survival_curve(times));
    }
}
BENCHMARK(BM_TrialStatisticsOnly)->ArgName("ntests")->Arg(20000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
