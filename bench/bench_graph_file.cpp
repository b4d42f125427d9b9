// Reading the largest network of the Zoo, Kdl (754 nodes, 899 links), from
// each of its two files: what opening a real network costs the user.
#include <benchmark/benchmark.h>

#include <string>

#include "graph_file.h"

namespace {

using namespace netrel;

void read_kdl(benchmark::State& state, const char* ending) {
    const std::string file = std::string(NETREL_NETWORKS "/Kdl") + ending;
    std::size_t ties = 0;
    for (auto _ : state) ties = load_graph_file(file).ties.size();
    state.counters["ties"] = static_cast<double>(ties);
}

void BM_ReadKdlGml(benchmark::State& state) { read_kdl(state, ".gml"); }
BENCHMARK(BM_ReadKdlGml)->Unit(benchmark::kMillisecond);

void BM_ReadKdlGraphml(benchmark::State& state) { read_kdl(state, ".graphml"); }
BENCHMARK(BM_ReadKdlGraphml)->Unit(benchmark::kMillisecond);

}  // namespace
