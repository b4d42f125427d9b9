// Reading the largest network of the Zoo, Kdl (754 nodes, 899 links), from
// each of its two files: what opening a real network costs the user. And
// the largest text the reader takes: 4096 nodes and links up to 8 MB, and
// the costliest 8 MB texts it takes or refuses, with the longest tokens and
// values.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "graph_file.h"
#include "model_error.h"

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

// igraph's time grows with the square of a GML token's length and of the
// number of pieces of a GraphML value: tokens and the values igraph is given
// are bounded, and the rest kept from igraph, so that these cost about what
// the largest texts above cost.
void read_or_refuse(benchmark::State& state, const std::string& text) {
    std::size_t refused = 0;
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(read_graph_text(text).ties.size());
        } catch (const ModelError&) {
            ++refused;
        }
    }
    state.counters["refused"] = static_cast<double>(refused) / static_cast<double>(state.iterations());
}

std::string repeated_up_to_the_limit(std::string text, const std::string& end, const std::string& item) {
    while (text.size() + item.size() + end.size() <= kMaxGraphFileSize) text += item;
    return text + end;
}

// Texts of the longest length taken, one to a line.
void BM_ReadLongestTokensGml(benchmark::State& state) {
    read_or_refuse(state, repeated_up_to_the_limit("graph [ node [ id 0 ] node [ id 1 ]\n", "]\n",
                                                   "  note \"" + std::string(kMaxGraphValueBytes, 'x') + "\"\n"));
}
BENCHMARK(BM_ReadLongestTokensGml)->Unit(benchmark::kMillisecond);

// A label of 7 MB, refused before igraph reads it (it took igraph 26 s).
void BM_RefuseLongLabelGml(benchmark::State& state) {
    read_or_refuse(state, "graph [ node [ id 0 label \"" + std::string(7 << 20, 'x') + "\" ] node [ id 1 ] ]\n");
}
BENCHMARK(BM_RefuseLongLabelGml)->Unit(benchmark::kMillisecond);

// Labels each of 16 KB of entities, which libxml2 hands igraph one by one;
// refused as names longer than 256 characters once igraph has read them.
void BM_ReadLongestLabelsGraphml(benchmark::State& state) {
    std::string label;
    while (label.size() + 5 <= kMaxGraphValueBytes) label += "&amp;";
    std::string text = "<graphml><key id=\"l\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/><graph>\n";
    for (int v = 0; text.size() + label.size() + 100 < kMaxGraphFileSize; ++v)
        text += "<node id=\"" + std::to_string(v) + "\"><data key=\"l\">" + label + "</data></node>\n";
    read_or_refuse(state, text + "</graph></graphml>\n");
}
BENCHMARK(BM_ReadLongestLabelsGraphml)->Unit(benchmark::kMillisecond);

// A value of the graph that the reader does not use, 8 MB of entities.
void BM_ReadUnusedValueGraphml(benchmark::State& state) {
    read_or_refuse(state, repeated_up_to_the_limit("<graphml><key id=\"n\" for=\"graph\" attr.name=\"Note\" "
                                                   "attr.type=\"string\"/><graph><node id=\"a\"/><node id=\"b\"/>"
                                                   "<data key=\"n\">",
                                                   "</data></graph></graphml>\n", "&amp;"));
}
BENCHMARK(BM_ReadUnusedValueGraphml)->Unit(benchmark::kMillisecond);

}  // namespace
