/*
 * Turns a parsed graph file into the frontier method's graph, with one rate for every node and one
 * for every tie, after refusing a directed file.
 */
#include "reliability_graph_file.h"

#include "model_error.h"

namespace netrel {

TReliabilityGraph reliability_graph_of(const TGraphFile& file, double node_rate, double tie_rate) {
    if (file.directed)
        throw ModelError("Связи сети из файла направленные: метод фронта считает только связи в обе стороны");
    TReliabilityGraph graph;
    graph.n = static_cast<int>(file.nodes.size());
    graph.node_rate.assign(file.nodes.size(), node_rate);
    for (const TGraphTie& tie : file.ties) graph.edges.push_back({tie.from, tie.to, tie_rate});
    check_graph(graph);
    return graph;
}

}  // namespace netrel
