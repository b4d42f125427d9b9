#pragma once

#include <filesystem>
#include <string>

#include "graph_file.h"
#include "network.h"

namespace netrel {

// The rate at which a node read from a graph file fails, since graph files
// carry none: the mean of the built-in network's node rates, so that a Zoo
// network fails node by node as the built-in one does on average.
double default_graph_node_rate();

// A graph file's network: its nodes in the file's order with their names and
// places, every node at node_rate; its ties in the file's order, one-way when
// the graph is directed, without rates of their own, so that they fail at
// tie_rate, the network's frtie. Refused as check_network refuses it.
TNetwork network_from_graph(const TGraphFile& graph, double node_rate, double tie_rate);

// What the reading of a graph file changed, in Russian, as the window shows
// it: the repeated ties merged and the loops left out; empty when neither.
std::string graph_reading_note(const TGraphFile& graph);

enum class TNetworkFileKind { network, graph };

// Tells a network file (.nrl.json, a JSON object) from a graph file by the
// first character of its content that is not a blank; a file that cannot be
// read counts as a network file, whose reader then names the problem.
TNetworkFileKind network_file_kind(const std::filesystem::path& file);

}  // namespace netrel
