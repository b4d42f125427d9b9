// The GraphML and GML reader: the input as a file's text. A network it takes
// must have 2 to kMaxGraphNodes nodes, ties between them that are neither
// loops nor repeated (ordered when undirected), names in UTF-8 and places in
// range; anything else must be a ModelError with a message of one line,
// never a crash.

#include <cstdint>
#include <set>
#include <string_view>
#include <utility>

#include "file_text.h"
#include "fuzz_check.h"
#include "graph_file.h"
#include "model_error.h"

using namespace netrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TGraphFile graph;
    try {
        graph = read_graph_text(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const ModelError& e) {
        FUZZ_CHECK(e.what()[0] != '\0', "a refusal without a message");
        FUZZ_CHECK(std::string_view(e.what()).find('\n') == std::string_view::npos, "a refusal of two lines: %s",
                   e.what());
        return 0;
    }
    const auto nodes = static_cast<int>(graph.nodes.size());
    FUZZ_CHECK(nodes >= 2 && nodes <= kMaxGraphNodes, "%d nodes taken", nodes);
    for (const TGraphNode& node : graph.nodes) {
        FUZZ_CHECK(valid_utf8(node.name), "a name that is not UTF-8");
        if (!node.place) continue;
        FUZZ_CHECK(node.place->latitude >= -90 && node.place->latitude <= 90, "latitude %g",
                   node.place->latitude);
        FUZZ_CHECK(node.place->longitude >= -180 && node.place->longitude <= 180, "longitude %g",
                   node.place->longitude);
    }
    std::set<std::pair<int, int>> ties;
    for (const TGraphTie& tie : graph.ties) {
        FUZZ_CHECK(tie.from >= 0 && tie.from < nodes && tie.to >= 0 && tie.to < nodes, "tie %d-%d of %d nodes",
                   tie.from, tie.to, nodes);
        FUZZ_CHECK(tie.from != tie.to, "a loop %d-%d kept", tie.from, tie.to);
        FUZZ_CHECK(graph.directed || tie.from < tie.to, "undirected tie %d-%d out of order", tie.from, tie.to);
        FUZZ_CHECK(ties.emplace(tie.from, tie.to).second, "tie %d-%d twice", tie.from, tie.to);
    }
    FUZZ_CHECK(graph.merged_ties >= 0 && graph.dropped_loops >= 0, "negative counts");
    return 0;
}
