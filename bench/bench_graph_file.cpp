// Reading the largest network of the Zoo, Kdl (754 nodes, 899 links), from
// each of its two files: what opening a real network costs the user. And
// the largest text the reader takes: 4096 nodes and links up to 8 MB.
#include <benchmark/benchmark.h>

#include <cstddef>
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

// Links spread over all pairs by two primes, so that few repeat.
template <typename Node, typename Edge>
std::string largest_text(std::string text, const std::string& end, Node node, Edge edge) {
    for (int v = 0; v < kMaxGraphNodes; ++v) text += node(std::to_string(v));
    for (unsigned e = 0; text.size() + 200 < kMaxGraphFileSize; ++e)
        text += edge(std::to_string(e * 7919 % kMaxGraphNodes), std::to_string(e * 104729 % (kMaxGraphNodes - 3)));
    return text + end;
}

void read_largest(benchmark::State& state, const std::string& text) {
    std::size_t ties = 0;
    for (auto _ : state) ties = read_graph_text(text).ties.size();
    state.counters["ties"] = static_cast<double>(ties);
}

void BM_ReadLargestGml(benchmark::State& state) {
    read_largest(state, largest_text(
                            "graph [\n", "]\n",
                            [](const std::string& v) {
                                return "  node [ id " + v + " label \"N" + v + "\" Latitude 1.5 Longitude 2.5 ]\n";
                            },
                            [](const std::string& a, const std::string& b) {
                                return "  edge [ source " + a + " target " + b + " ]\n";
                            }));
}
BENCHMARK(BM_ReadLargestGml)->Unit(benchmark::kMillisecond);

void BM_ReadLargestGraphml(benchmark::State& state) {
    read_largest(state, largest_text(
                            "<graphml><key id=\"d0\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/>"
                            "<graph edgedefault=\"undirected\">\n",
                            "</graph></graphml>\n",
                            [](const std::string& v) {
                                return "<node id=\"" + v + "\"><data key=\"d0\">N" + v + "</data></node>\n";
                            },
                            [](const std::string& a, const std::string& b) {
                                return "<edge source=\"" + a + "\" target=\"" + b + "\"/>\n";
                            }));
}
BENCHMARK(BM_ReadLargestGraphml)->Unit(benchmark::kMillisecond);

}  // namespace
