// The exact analysis on the fully tied network (ten path nodes, 55
// elements, 109,601 paths), on one core: R(t) at 500 times, the exact mean
// time to failure, and the whole analysis with the importance of every
// element and its mean time to failure if perfect; and on a Zoo network with
// common causes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_networks.h"
#include "exact_model.h"
#include "network.h"
#include "network_file.h"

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

// The exact analysis of Geant2012 (every node rate 1e-5, every tie 1e-4,
// from node 11 to node 33) with 0, 2, 4 and 8 ducts, each the ties at one
// node of its paths: conditioning on the groups that have struck takes at
// most 2^groups sweeps of the question's one diagram.
namespace {

void BM_ExactWithGroups(benchmark::State& state) {
    TNetwork network =
        load_any_network_file(std::string(NETREL_NETWORKS) + "/Geant2012.gml").file.network;
    for (TNode& node : network.nodes) node.rate = 1e-5;
    network.frtie = 1e-4;
    const int at[] = {1, 3, 5, 7, 9, 13, 17, 21};
    for (int g = 0; g < state.range(0); ++g) {
        TGroup duct{"duct " + std::to_string(at[g]), 2e-5, {}, {}};
        for (int t = 0; t < static_cast<int>(network.ties.size()); ++t)
            if (network.ties[t].a == at[g] || network.ties[t].b == at[g]) duct.ties.push_back(t);
        network.groups.push_back(std::move(duct));
    }
    for (auto _ : state) {
        const TExactModel model(network, two_terminal(11, 33));
        benchmark::DoNotOptimize(model.analysis(1000.0));
        benchmark::DoNotOptimize(model.lives());
    }
}
BENCHMARK(BM_ExactWithGroups)->Arg(0)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
