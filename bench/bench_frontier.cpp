// The frontier method on the Zoo networks (every node rate 1e-5, every tie
// 1e-4), from node 0 to node 1, on one core: R(t) at 100 times, the mean
// time to failure, and the whole analysis (mean, lives, the importance of
// every element, cut sets). Each benchmark reports the frontier's width and
// its number of states.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "frontier_analysis.h"

namespace {

using namespace netrel;

TReliabilityGraph zoo(const std::string& name) {
    std::ifstream in(std::string(NETREL_EDGE_LISTS) + "/" + name + ".edges");
    TReliabilityGraph g;
    int m = 0;
    in >> g.n >> m;
    g.node_rate.assign(g.n, 1e-5);
    for (int i = 0; i < m; ++i) {
        int u = 0, v = 0;
        in >> u >> v;
        g.edges.push_back({u, v, 1e-4});
    }
    return g;
}

const char* const kNetworks[] = {"Arpanet196912", "Globalcenter", "Abilene",       "Aarnet",   "Geant2012", "Airtel",
                                 "Interoute",     "GtsCe",        "DialtelecomCz", "Cogentco", "Kdl"};

void describe(benchmark::State& state, const TFrontierReliability& f) {
    state.counters["width"] = f.width();
    state.counters["states"] = static_cast<double>(f.states());
}

void BM_FrontierReliability100Times(benchmark::State& state, const char* name) {
    const TFrontierReliability f(zoo(name), two_terminal(0, 1));
    std::vector<double> times;
    for (int i = 0; i < 100; ++i) times.push_back(100.0 * i);
    for (auto _ : state) benchmark::DoNotOptimize(f.reliability(times));
    describe(state, f);
}

void BM_FrontierMean(benchmark::State& state, const char* name) {
    const TReliabilityGraph g = zoo(name);
    const TFrontierReliability f(g, two_terminal(0, 1));
    for (auto _ : state) benchmark::DoNotOptimize(TFrontierReliability(g, two_terminal(0, 1)).mttf());
    describe(state, f);
}

void BM_FrontierWholeAnalysis(benchmark::State& state, const char* name) {
    const TReliabilityGraph g = zoo(name);
    const TFrontierReliability f(g, two_terminal(0, 1));
    for (auto _ : state) benchmark::DoNotOptimize(analyse_frontier(g, two_terminal(0, 1)));
    describe(state, f);
}

// Kdl's frontier is too wide: how long the refusal takes.
void BM_FrontierRefusesKdl(benchmark::State& state) {
    const TReliabilityGraph g = zoo("Kdl");
    for (auto _ : state) {
        try {
            TFrontierReliability f(g, two_terminal(0, 1));
            benchmark::DoNotOptimize(f.states());
        } catch (const std::exception&) {
        }
    }
}
BENCHMARK(BM_FrontierRefusesKdl)->Unit(benchmark::kMillisecond)->Iterations(1);

const int kRegistered = [] {
    for (const char* name : kNetworks) {
        if (std::string(name) == "Kdl") continue;
        benchmark::RegisterBenchmark((std::string("BM_FrontierReliability100Times/") + name).c_str(),
                                     BM_FrontierReliability100Times, name)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_FrontierMean/") + name).c_str(), BM_FrontierMean, name)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_FrontierWholeAnalysis/") + name).c_str(), BM_FrontierWholeAnalysis,
                                     name)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

}  // namespace
