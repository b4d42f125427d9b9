/*
 * Turns a parsed graph into a network, words a note on what parsing changed, and tells the two
 * kinds of file apart by peeking at their content. The conversion relies on the parser's node
 * numbering, while the note uses just its two counters. No state is kept between calls.
 */
#include "graph_network.h"

#include <fstream>
#include <numeric>

namespace netrel {

double default_graph_node_rate() {
    const std::array<double, kNodes> rates = default_jfr();
    // The 0.0 start keeps the sum in double; an integer 0 would truncate every partial sum.
    return std::accumulate(rates.begin(), rates.end(), 0.0) / kNodes;
}

TNetwork network_from_graph(const TGraphFile& graph, double node_rate, double tie_rate) {
    TNetwork network;
    network.frtie = tie_rate;
    network.nodes.reserve(graph.nodes.size());
    for (const TGraphNode& node : graph.nodes) {
        std::optional<TPlace> place;
        if (node.place) place.emplace(TPlace{node.place->latitude, node.place->longitude});
        // Nodes keep their order, so the tie indices below stay valid without remapping.
        network.nodes.push_back(TNode{node_rate, node.name, place});
    }
    network.ties.reserve(graph.ties.size());
    for (const TGraphTie& tie : graph.ties) network.ties.push_back(TTie{tie.from, tie.to, graph.directed, std::nullopt});
    check_network(network);
    return network;
}

namespace {

// "1 связь", "2 связи", "5 связей": the Russian plural of a count.
std::string counted(int count, const char* one, const char* few, const char* many) {
    const int last_two = count % 100;
    const int last = count % 10;
    const char* word = many;
    // 11 to 14 take `many` whatever their last digit: 21 gives `one`, but 11 and 112 give `many`.
    if (last_two < 11 || last_two > 14) {
        if (last == 1) word = one;
        else if (last >= 2 && last <= 4) word = few;
    }
    return std::to_string(count) + " " + word;
}

}  // namespace

std::string graph_reading_note(const TGraphFile& graph) {
    std::string note;
    if (graph.merged_ties > 0)
        note += "повторные записи связей объединены: " +
                counted(graph.merged_ties, "запись", "записи", "записей");
    if (graph.dropped_loops > 0) {
        if (!note.empty()) note += "; ";
        note += "петли (связи вершины с самой собой) пропущены: " +
                counted(graph.dropped_loops, "запись", "записи", "записей");
    }
    return note;
}

TNetworkFileKind network_file_kind(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char c = 0;
    while (in.get(c)) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        // A byte-order mark before a JSON object.
        if (static_cast<unsigned char>(c) == 0xEF) {
            char rest[2] = {};
            // Skips the mark's other two bytes; if the file ends first, the failed read also ends
            // the loop.
            in.read(rest, 2);
            continue;
        }
        return c == '{' ? TNetworkFileKind::network : TNetworkFileKind::graph;
    }
    // Reached when the file did not open, is empty or holds only blanks.
    return TNetworkFileKind::network;
}

}  // namespace netrel
