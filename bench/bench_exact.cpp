// The exact analysis on the fully tied network (ten path nodes, 55
// elements, 109,601 paths), on one core: R(t) at 500 times, the exact mean
// time to failure, and the whole analysis with the importance of every
// element and its mean time to failure if perfect.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_networks.h"
#include "exact_model.h"
#include "network.h"

namespace {

using namespace netrel;

void BM_ExactReliability500Times(benchmark::State& state) {
    const TNetwork network = bench::network_of(bench::fully_tied());
    const double mttf = exact_mttf(network, 0, 9);
    std::vector<double> times;
    for (int i = 0; i < 500; ++i) times.push_back(3 * mttf * i / 499);
    for (auto _ : state) benchmark::DoNotOptimize(exact_reliability(network, 0, 9, times));
}
BENCHMARK(BM_ExactReliability500Times)->Unit(benchmark::kMillisecond);

void BM_ExactMeanTimeToFailure(benchmark::State& state) {
    const TNetwork network = bench::network_of(bench::fully_tied());
    for (auto _ : state) benchmark::DoNotOptimize(exact_mttf(network, 0, 9));
}
BENCHMARK(BM_ExactMeanTimeToFailure)->Unit(benchmark::kMillisecond);

void BM_ExactAnalysisAllElements(benchmark::State& state) {
    const TNetwork network = bench::network_of(bench::fully_tied());
    for (auto _ : state) benchmark::DoNotOptimize(analyse_exact(network, 0, 9));
}
BENCHMARK(BM_ExactAnalysisAllElements)->Unit(benchmark::kMillisecond);

}  // namespace
