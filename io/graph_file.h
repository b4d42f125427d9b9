#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace netrel {

// Networks kept in the graph formats of other tools: GraphML and GML, told
// apart by their content, whatever the file's name. The rules are in the
// README, "Graph files". The readers may be called from any thread and
// leave the process's locale and igraph's settings as they found them.
inline constexpr int kMaxGraphNodes = 4096;
inline constexpr std::size_t kMaxGraphFileSize = 8 * 1024 * 1024;
// The longest token of GML (a text, a key, a number) and the longest value
// of a GraphML node's label or coordinate or of a key's default: igraph's
// time to read one grows with the square of its length (of its pieces, in
// GraphML), so a longer one is refused before igraph sees it.
inline constexpr std::size_t kMaxGraphValueBytes = 16 * 1024;

enum class TGraphFormat { graphml, gml };

struct TGraphPlace {
    double latitude = 0;   // degrees, -90 to 90
    double longitude = 0;  // degrees, -180 to 180

    bool operator==(const TGraphPlace&) const = default;
};

struct TGraphNode {
    std::string name;                  // the node's `label`, UTF-8, at most kMaxNameLength characters; empty
                                       // when it has none; not always unique
    std::optional<TGraphPlace> place;  // when the node has both `Latitude` and `Longitude`

    bool operator==(const TGraphNode&) const = default;
};

struct TGraphTie {
    int from = 0;  // node indices; in an undirected graph from < to,
    int to = 0;    // in a directed one the tie leads from `from` to `to`

    bool operator==(const TGraphTie&) const = default;
};

struct TGraphFile {
    TGraphFormat format = TGraphFormat::graphml;
    bool directed = false;          // every tie is then one-way
    std::vector<TGraphNode> nodes;  // in the order of the file, numbered from 0; 2 to kMaxGraphNodes
    std::vector<TGraphTie> ties;    // in the order of their first record; no loops, no two alike
    int merged_ties = 0;            // records that repeated a tie already listed (a-b and b-a when undirected)
    int dropped_loops = 0;          // records that joined a node to itself

    bool operator==(const TGraphFile&) const = default;
};

// Reads a network from the text of a GraphML or GML file. A text that is
// neither, is malformed, names a node that it does not hold, holds a
// coordinate that is not a number in its range, a name longer than
// kMaxNameLength characters or a value longer than kMaxGraphValueBytes, or
// has fewer than 2 or more than kMaxGraphNodes nodes is refused whole: a
// ModelError with the first problem. The time it takes grows with the
// length of the text, not faster.
TGraphFile read_graph_text(std::string_view text);

// Reads a GraphML or GML file: a regular file of at most kMaxGraphFileSize
// bytes, read as read_graph_text reads its text; a refusal names the file.
TGraphFile load_graph_file(const std::filesystem::path& file);

// What load_graph_file gives for a file whose text has been read already
// (up to more than kMaxGraphFileSize bytes, so that a larger one is refused).
TGraphFile graph_file_of(const std::filesystem::path& file, std::string_view text);

}  // namespace netrel
