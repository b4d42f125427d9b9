// Writes the networks of bench/peer_compare.sh and, for one question on a
// network file, the input of a frontier-based BDD tool that answers it with
// static probabilities, so that the script can time both on the same
// question:
//
//   netrel-peer-input grid SIDE FILE.gml       a SIDE x SIDE grid, row by row
//   netrel-peer-input complete N FILE.gml      N nodes, every pair tied
//   netrel-peer-input question NETWORK NODE_RATE TIE_RATE T TERMINALS PREFIX
//
// TERMINALS is "all" or nodes joined by commas (two for the start and the
// end). The question writes PREFIX.graph (a tie a line, "a b", nodes from 1,
// in the order in which netrel's sweep decides them: the tool's variable
// order, which decides its work), PREFIX.terminals (the terminals on one
// line, every node for "all"), PREFIX.p (every tie's probability of working at T, on one line, in
// the order of PREFIX.graph) and PREFIX.v ("v p", a node a line).
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontier_diagram.h"
#include "frontier_graph.h"
#include "network_file.h"

namespace {

using namespace netrel;

void write_gml(const std::string& file, int n, const std::vector<std::pair<int, int>>& ties) {
    std::ofstream out(file);
    out << "graph [\n";
    for (int v = 0; v < n; ++v) out << "  node [ id " << v << " label \"" << v << "\" ]\n";
    for (auto [a, b] : ties) out << "  edge [ source " << a << " target " << b << " ]\n";
    out << "]\n";
    if (!out) throw std::runtime_error("cannot write " + file);
}

std::string probability(double rate, double t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", std::exp(-rate * t));
    return text;
}

void write_question(const std::string& network, double node_rate, double tie_rate, double t,
                    const std::string& which, const std::string& prefix) {
    TNetwork read = load_any_network_file(network).file.network;
    for (TNode& node : read.nodes) node.rate = node_rate;
    for (TTie& tie : read.ties) tie.rate.reset();
    read.frtie = tie_rate;
    const TReliabilityGraph graph = reliability_graph_of(read);
    TTerminals terminals = all_terminal();
    if (which != "all") {
        std::vector<int> nodes;
        std::stringstream list(which);
        for (std::string node; std::getline(list, node, ',');) nodes.push_back(std::stoi(node));
        terminals = nodes.size() == 2 ? two_terminal(nodes[0], nodes[1]) : k_terminal(nodes);
    }
    // The ties in the order of a sweep over the whole graph: a tie listed
    // late would keep its nodes on the tool's frontier until then.
    std::vector<int> ends = terminals.nodes;
    if (terminals.kind == TTerminals::TKind::all)
        for (int v = 0; v < graph.n; ++v) ends.push_back(v);
    const TFrontierSpec spec(graph, ends, frontier_order(graph, ends).nodes);
    std::vector<int> ties;
    for (int level = 0; level < spec.levels(); ++level)
        if (spec.element(level) >= graph.n) ties.push_back(spec.element(level) - graph.n);

    std::ofstream edges(prefix + ".graph"), probabilities(prefix + ".p"), nodes(prefix + ".v"),
        listed(prefix + ".terminals");
    for (std::size_t i = 0; i < ties.size(); ++i) {
        const auto& e = graph.edges[ties[i]];
        edges << e.u + 1 << ' ' << e.v + 1 << '\n';
        probabilities << (i > 0 ? " " : "") << probability(e.rate, t);
    }
    probabilities << '\n';
    for (int v = 0; v < graph.n; ++v) nodes << v + 1 << ' ' << probability(graph.node_rate[v], t) << '\n';
    for (std::size_t i = 0; i < ends.size(); ++i) listed << (i > 0 ? " " : "") << ends[i] + 1;
    listed << '\n';
    if (!edges || !probabilities || !nodes || !listed) throw std::runtime_error("cannot write " + prefix + ".*");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 3 && args[0] == "grid") {
            const int side = std::stoi(args[1]);
            std::vector<std::pair<int, int>> ties;
            for (int r = 0; r < side; ++r)
                for (int c = 0; c < side; ++c) {
                    if (c + 1 < side) ties.push_back({r * side + c, r * side + c + 1});
                    if (r + 1 < side) ties.push_back({r * side + c, (r + 1) * side + c});
                }
            write_gml(args[2], side * side, ties);
        } else if (args.size() == 3 && args[0] == "complete") {
            const int n = std::stoi(args[1]);
            std::vector<std::pair<int, int>> ties;
            for (int a = 0; a < n; ++a)
                for (int b = a + 1; b < n; ++b) ties.push_back({a, b});
            write_gml(args[2], n, ties);
        } else if (args.size() == 7 && args[0] == "question") {
            write_question(args[1], std::stod(args[2]), std::stod(args[3]), std::stod(args[4]), args[5], args[6]);
        } else {
            std::fprintf(stderr,
                         "usage: netrel-peer-input grid SIDE FILE.gml | complete N FILE.gml |\n"
                         "       question NETWORK NODE_RATE TIE_RATE T TERMINALS PREFIX\n");
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "netrel-peer-input: %s\n", error.what());
        return 1;
    }
    return 0;
}
