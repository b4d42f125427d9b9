// The exact analysis of the Zoo networks as a command reads them (every
// node rate 1e-5, every tie 1e-4), from node 0 to node 1 (Cogentco also
// from 0 to 150, across most of the network), on one core: R(t) at 100
// times by the frontier, its mean time to failure, and the whole analysis
// (mean, lives, the importance of every element, cut sets) by the exact
// model, which chooses its method; Kdl, the largest, last. Each benchmark
// reports the frontier's width and its number of states; the whole
// analysis also whether it went to the recursion.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "exact_model.h"
#include "frontier_reliability.h"
#include "network_file.h"

namespace {

using namespace netrel;

TNetwork zoo_network(const std::string& name) {
    TNetwork network = load_any_network_file(std::string(NETREL_NETWORKS) + "/" + name + ".gml").file.network;
    for (TNode& node : network.nodes) node.rate = 1e-5;
    network.frtie = 1e-4;
    return network;
}

TReliabilityGraph zoo(const std::string& name) { return reliability_graph_of(zoo_network(name)); }

struct TCase {
    const char* name;
    int end;
};

const TCase kCases[] = {{"Arpanet196912", 1}, {"Globalcenter", 1}, {"Abilene", 1},       {"Aarnet", 1},
                        {"Geant2012", 1},     {"Airtel", 1},       {"Interoute", 1},     {"GtsCe", 1},
                        {"DialtelecomCz", 1}, {"Cogentco", 1},     {"Cogentco", 150},    {"Kdl", 1}};

void describe(benchmark::State& state, const TFrontierReliability& f) {
    state.counters["width"] = f.width();
    state.counters["states"] = static_cast<double>(f.states());
}

void BM_FrontierReliability100Times(benchmark::State& state, TCase c) {
    const TFrontierReliability f(zoo(c.name), two_terminal(0, c.end));
    std::vector<double> times;
    for (int i = 0; i < 100; ++i) times.push_back(100.0 * i);
    for (auto _ : state) benchmark::DoNotOptimize(f.reliability(times));
    describe(state, f);
}

void BM_FrontierMean(benchmark::State& state, TCase c) {
    const TReliabilityGraph g = zoo(c.name);
    const TFrontierReliability f(g, two_terminal(0, c.end));
    for (auto _ : state) benchmark::DoNotOptimize(TFrontierReliability(g, two_terminal(0, c.end)).mttf());
    describe(state, f);
}

void BM_FrontierWholeAnalysis(benchmark::State& state, TCase c) {
    const TNetwork network = zoo_network(c.name);
    const TFrontierReliability f(reliability_graph_of(network), two_terminal(0, c.end));
    TExactMethod method = TExactMethod::frontier;
    for (auto _ : state) {
        const TExactModel model(network, two_terminal(0, c.end));
        const TExactAnalysis a = model.analysis();
        benchmark::DoNotOptimize(model.lives());
        method = a.method;
        benchmark::DoNotOptimize(a);
    }
    describe(state, f);
    state.counters["recursion"] = method == TExactMethod::recursion;
}


const int kRegistered = [] {
    for (const TCase& c : kCases) {
        const std::string name = std::string(c.name) + "/0-" + std::to_string(c.end);
        benchmark::RegisterBenchmark(("BM_FrontierReliability100Times/" + name).c_str(), BM_FrontierReliability100Times, c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_FrontierMean/" + name).c_str(), BM_FrontierMean, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_FrontierWholeAnalysis/" + name).c_str(), BM_FrontierWholeAnalysis, c)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

}  // namespace
