#pragma once

#include "frontier_graph.h"
#include "graph_file.h"

namespace netrel {

// A network read from a GraphML or GML file as a graph for the frontier
// method: its nodes in file order, every tie working both ways, one rate for
// every node and one for every tie. A directed file is refused: its ties
// work one way only.
TReliabilityGraph reliability_graph_of(const TGraphFile& file, double node_rate, double tie_rate);

}  // namespace netrel
