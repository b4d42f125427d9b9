#pragma once

#include <array>
#include <vector>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "network.h"

namespace netrel {

// The whole-network file (.nrl.json): the network, the ends and the run's
// settings, an optional name and notes, and optional places of the nodes in
// the diagram. The format is described in the README. Version 1 holds a
// ten-node network as its connection matrix, version 2 any network as its
// nodes and ties.
inline constexpr const char* kNetworkFileFormat = "netrel-network";
inline constexpr int kNetworkFileVersion = 1;
inline constexpr int kNetworkFileVersion2 = 2;
// The largest file the reader takes: at least the longest text the writer
// gives for a network of kMaxNodes nodes and kMaxTies ties with every name
// and the notes at their longest (network_file.cpp checks it when it is
// compiled), so that every file the program saves opens again.
inline constexpr std::size_t kMaxNetworkFileSize = 32 * 1024 * 1024;
// The longest notes, in characters; names have at most kMaxNameLength.
inline constexpr std::size_t kMaxNotesLength = 65536;

struct TNodePosition {
    double x = 0;  // in the diagram's unit square, x to the right
    double y = 0;  // and y downwards

    bool operator==(const TNodePosition&) const = default;
};
using TNodePositions = std::vector<TNodePosition>;  // one per node

struct TNetworkFile {
    TNetwork network = default_network();
    TRunSettings settings;                    // the threads are not kept
    std::string name, notes;                  // empty when absent; kMaxNameLength, kMaxNotesLength characters
    std::optional<TNodePositions> positions;  // JSON: one [x, y] per node

    bool operator==(const TNetworkFile&) const = default;
};

// Whether a file of this network is written as version 1: a ten-node
// network whose ties have no rates of their own and whose nodes have no
// names or places, and whose ties follow the matrix's rule (none one way
// from the smaller node to the larger, unless the network came from a
// matrix). A version 2 file of a network that came from a matrix with such
// a tie says "matrix_rules": true.
bool fits_version1(const TNetwork& network);

// A group as a network file writes it, on one line:
// {"name": …, "rate": …, "nodes": [i, …], "ties": [[a, b], …]}, its ties by
// their ends. Refuses a name that is not UTF-8 with json::type_error.
std::string group_text(const TNetwork& network, const TGroup& group);

// Reads a network file. A file that is not a regular file, is larger than
// kMaxNetworkFileSize, is not JSON, lacks a key or has one it does not know,
// holds a value of the wrong type or a text longer than its bound, is of
// another format or version, or holds a value that a run would refuse, is
// refused whole: a ModelError naming the file and the first problem.
TNetworkFile load_network_file(const std::filesystem::path& file);

// A node's failure rate when a file gives none: about the mean of the
// built-in network's node rates.
inline constexpr double kDefaultNodeRate = 6.5e-5;

// A network read from any file the program takes, and what the reading of
// a graph file changed.
struct TLoadedNetwork {
    TNetworkFile file;
    bool graph = false;     // read from GraphML or GML
    int merged_ties = 0;    // tie records that repeated a tie
    int dropped_loops = 0;  // tie records that joined a node to itself
};

// Reads a network file (.nrl.json) or a GraphML or GML file, told apart by
// the content: a text that begins with '{' is a network file. A graph file
// gives the network and the default settings, from node 0 to the last
// node, every node failing at kDefaultNodeRate and every tie at the default
// tie rate; in a directed graph, ties a→b and b→a become one tie both ways.
TLoadedNetwork load_any_network_file(const std::filesystem::path& file);

// The file's text as save_network_file writes it; refuses, as the reader
// would, settings that a run would refuse.
std::string network_file_text(const TNetworkFile& contents);

// Writes the file atomically; a failure is a ModelError and leaves any
// earlier file as it was.
void save_network_file(const std::filesystem::path& file, const TNetworkFile& contents);

}  // namespace netrel
