/*
 * Reads networks in GML and GraphML and compares the resulting TGraphFile, or the message of the
 * refusal, with what is expected. The Zoo networks from the test data are checked against a table
 * of counts and against each other, while small texts assembled by helper functions cover single
 * rules. Such a text goes through a file in the GraphText folder and load_graph_file, or straight
 * to read_graph_text. One table of refused texts serves three tests: for the exact message, for
 * silence on stderr, and for the read that follows. Many messages name a line of the text, so the
 * helpers' layout counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "file_text.h"
#include "graph_file.h"
#include "russian_locale.h"
#include "temp_folder.h"

namespace netrel {
namespace {

namespace fs = std::filesystem;

// The macro has to expand to a string literal, since it is joined to "/networks" by placing the
// two side by side.
const fs::path kNetworks = NETREL_TEST_DATA "/networks";
const fs::path kGraphml = NETREL_TEST_DATA "/graphml";

// Binary mode keeps line ends and byte order marks as they are. A file that cannot be opened gives
// an empty string rather than an error, so the failure shows up later, in the test that uses the
// text.
std::string text_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What each network of the Zoo holds, counted from its records once, apart
// from this reader: the nodes, the ties left after merging repeated links,
// the links merged, the self-loops dropped and the nodes that have both
// coordinates. None of the files is directed.
struct ZooNetwork {
    const char* name;
    // The three link counts add up to the edge records of the file: for Interoute 146 + 10 + 2 =
    // 158.
    int nodes, ties, merged_ties, dropped_loops, places;
};

// Globalcenter can be checked by hand: it joins each pair of its 9 nodes, 9 * 8 / 2 = 36 ties.
// Abilene's 11 nodes and Airtel's 26 ties are written out again in tests below, so a changed data
// file means changing them there too.
const ZooNetwork kZoo[] = {
    {"Arpanet196912", 4, 4, 0, 0, 4},   {"Globalcenter", 9, 36, 0, 0, 9},   {"Abilene", 11, 14, 0, 0, 11},
    {"Aarnet", 19, 24, 0, 0, 19},       {"Geant2012", 40, 61, 0, 0, 37},    {"Airtel", 16, 26, 11, 0, 9},
    {"Interoute", 110, 146, 10, 2, 96}, {"GtsCe", 149, 193, 0, 0, 141},     {"DialtelecomCz", 193, 151, 0, 0, 178},
    {"Cogentco", 197, 243, 2, 0, 186},  {"Kdl", 754, 895, 4, 0, 726},
};

int places_in(const TGraphFile& graph) {
    return static_cast<int>(std::count_if(graph.nodes.begin(), graph.nodes.end(),
                                          [](const TGraphNode& node) { return node.place.has_value(); }));
}

TEST(GraphFile, EveryZooNetworkReadsInBothFormsWithItsCounts) {
    for (const ZooNetwork& zoo : kZoo) {
        for (const auto& [ending, format] :
             {std::pair{".gml", TGraphFormat::gml}, std::pair{".graphml", TGraphFormat::graphml}}) {
            SCOPED_TRACE(std::string(zoo.name) + ending);
            const TGraphFile graph = load_graph_file(kNetworks / (std::string(zoo.name) + ending));
            EXPECT_EQ(graph.format, format);
            EXPECT_FALSE(graph.directed);
            EXPECT_EQ(static_cast<int>(graph.nodes.size()), zoo.nodes);
            EXPECT_EQ(static_cast<int>(graph.ties.size()), zoo.ties);
            EXPECT_EQ(graph.merged_ties, zoo.merged_ties);
            EXPECT_EQ(graph.dropped_loops, zoo.dropped_loops);
            EXPECT_EQ(places_in(graph), zoo.places);

            std::set<std::pair<int, int>> distinct;
            for (const TGraphTie& tie : graph.ties) {
                // Ties of an undirected graph are stored with the smaller index first. The strict
                // comparison also shows that no self-loop is left, and with the two bounds below
                // both ends lie in 0 to nodes - 1.
                EXPECT_LT(tie.from, tie.to);
                EXPECT_GE(tie.from, 0);
                EXPECT_LT(tie.to, zoo.nodes);
                distinct.emplace(tie.from, tie.to);
            }
            // The set holds equal pairs once, so the sizes agree only if no tie is repeated after
            // merging.
            EXPECT_EQ(distinct.size(), graph.ties.size());
        }
    }
}

// The two forms of one network are the same network: names, places and
// ties node by node, with the nodes in the order of each file.
TEST(GraphFile, GmlAndGraphmlOfOneNetworkAgree) {
    // The two files may list their links in different orders, so ties are compared as sorted
    // pairs; nodes are compared by index, so their order has to agree.
    const auto sorted_ties = [](const TGraphFile& graph) {
        std::vector<std::pair<int, int>> ties;
        for (const TGraphTie& tie : graph.ties) ties.emplace_back(tie.from, tie.to);
        std::sort(ties.begin(), ties.end());
        return ties;
    };
    for (const ZooNetwork& zoo : kZoo) {
        SCOPED_TRACE(zoo.name);
        const TGraphFile gml = load_graph_file(kNetworks / (std::string(zoo.name) + ".gml"));
        const TGraphFile graphml = load_graph_file(kNetworks / (std::string(zoo.name) + ".graphml"));
        ASSERT_EQ(gml.nodes.size(), graphml.nodes.size());
        for (std::size_t v = 0; v < gml.nodes.size(); ++v) {
            SCOPED_TRACE("node " + std::to_string(v));
            EXPECT_FALSE(gml.nodes[v].name.empty());
            EXPECT_EQ(gml.nodes[v].name, graphml.nodes[v].name);
            // Has to be an ASSERT: the code below checks the GML place alone before it
            // dereferences both.
            ASSERT_EQ(gml.nodes[v].place.has_value(), graphml.nodes[v].place.has_value());
            if (!gml.nodes[v].place) continue;
            EXPECT_NEAR(gml.nodes[v].place->latitude, graphml.nodes[v].place->latitude, 1e-9);
            EXPECT_NEAR(gml.nodes[v].place->longitude, graphml.nodes[v].place->longitude, 1e-9);
        }
        EXPECT_EQ(sorted_ties(gml), sorted_ties(graphml));
        EXPECT_EQ(gml.merged_ties, graphml.merged_ties);
        EXPECT_EQ(gml.dropped_loops, graphml.dropped_loops);
    }
}

TEST(GraphFile, NodesKeepTheirNamesAndPlacesInFileOrder) {
    for (const char* ending : {".gml", ".graphml"}) {
        SCOPED_TRACE(ending);
        const TGraphFile abilene = load_graph_file(kNetworks / (std::string("Abilene") + ending));
        EXPECT_EQ(abilene.nodes[0], (TGraphNode{"New York", TGraphPlace{40.71427, -74.00597}}));
        EXPECT_EQ(abilene.nodes[1], (TGraphNode{"Chicago", TGraphPlace{41.85003, -87.65005}}));
        EXPECT_EQ(abilene.nodes[3].name, "Seattle");

        // Airtel's third node has a name but no coordinates; its first two
        // records both join nodes 0 and 1.
        const TGraphFile airtel = load_graph_file(kNetworks / (std::string("Airtel") + ending));
        EXPECT_EQ(airtel.nodes[2], (TGraphNode{"NYIX", std::nullopt}));
        // The two records merge into the first tie, so the next distinct link, 0-3, has index 1.
        // Ties keep the order in which the file first names them.
        EXPECT_EQ(airtel.ties[0], (TGraphTie{0, 1}));
        EXPECT_EQ(airtel.ties[1], (TGraphTie{0, 3}));
    }
}

// Gives a test a text as a file of a chosen name in its own folder. Both methods write the bytes
// and load the file; read returns the graph and lets a refusal escape as an exception, which fails
// the test, while refusal returns the message. Writing under a name already used replaces the
// earlier file.
class GraphText : public TempFolder {
protected:
    TGraphFile read(const std::string& name, const std::string& text) const {
        // The temporary stream is destroyed at the semicolon, which flushes and closes the file
        // before it is loaded. Binary mode keeps CR LF, zero bytes and UTF-16 as given.
        std::ofstream(file(name), std::ios::binary) << text;
        return load_graph_file(file(name));
    }
    std::string refusal(const std::string& name, const std::string& text) const {
        std::ofstream(file(name), std::ios::binary) << text;
        return error_message([&] { load_graph_file(file(name)); });
    }
};

std::string gml_graph(const std::string& body) { return "graph [\n" + body + "]\n"; }

std::string graphml_graph(const std::string& body, const std::string& edgedefault = "undirected") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
           "  <key attr.name=\"label\" attr.type=\"string\" for=\"node\" id=\"d0\"/>\n"
           "  <key attr.name=\"Latitude\" attr.type=\"double\" for=\"node\" id=\"d1\"/>\n"
           "  <key attr.name=\"Longitude\" attr.type=\"double\" for=\"node\" id=\"d2\"/>\n"
           "  <graph edgedefault=\"" +
           edgedefault + "\">\n" + body + "  </graph>\n</graphml>\n";
}

// The label goes in without escaping, so a case can pass an undeclared entity or bytes that are
// not UTF-8. The output is one line, which keeps line counts simple to work out.
std::string graphml_node(const std::string& id, const std::string& label) {
    return "    <node id=\"" + id + "\"><data key=\"d0\">" + label + "</data></node>\n";
}

std::string graphml_edge(const std::string& source, const std::string& target) {
    return "    <edge source=\"" + source + "\" target=\"" + target + "\"/>\n";
}

// A file's format is told by its content, not by its name.
TEST_F(GraphText, FormatIsToldByContent) {
    const std::string gml = text_of(kNetworks / "Abilene.gml");
    const std::string graphml = text_of(kNetworks / "Abilene.graphml");
    // GML text under a .graphml name and GraphML under .txt: a reader that went by the ending
    // would get these wrong.
    EXPECT_EQ(read("abilene.graphml", gml).format, TGraphFormat::gml);
    EXPECT_EQ(read("abilene.txt", graphml).format, TGraphFormat::graphml);
    // XML allows its declaration only at the very start of a text, so the line break and blanks
    // after the byte order mark have to be skipped before the XML is parsed.
    EXPECT_EQ(read("abilene.gml", "\xEF\xBB\xBF\n  " + graphml).nodes.size(), 11u);
    EXPECT_EQ(read("abilene", "\xEF\xBB\xBF" + gml).nodes.size(), 11u);

    // Files saved on Windows end their lines in CR LF.
    const auto crlf = [](const std::string& text) {
        std::string out;
        for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    };
    EXPECT_EQ(read("crlf.gml", crlf(gml)), read("lf.gml", gml));
    EXPECT_EQ(read("crlf.graphml", crlf(graphml)), read("lf.graphml", graphml));
}

// A text of code points below U+10000 in UTF-16, with its byte order mark.
std::string utf16(const std::string& utf8, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells the length: below 0x80 one byte, below 0xE0 two, otherwise three.
        // Four-byte sequences are not handled, and the input has to be whole UTF-8, since the
        // continuation bytes are read without a check.
        const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
        // The lead byte gives its low 7, 5 or 4 bits and each further byte six more. The Cyrillic
        // letter Н is D0 9D in UTF-8: 0xD0 & 0x1F = 0x10, then 0x10 << 6 | 0x1D = 0x41D, written
        // as 04 1D or, in little-endian order, 1D 04.
        unsigned unit = length == 1 ? c : length == 2 ? c & 0x1F : c & 0x0F;
        for (std::size_t k = 1; k < length; ++k) unit = unit << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        out += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

// Editors on Windows save XML in UTF-16, which libxml2 reads as the file
// declares; GML and other wide texts are refused for their encoding.
TEST_F(GraphText, Utf16GraphmlIsReadAndOtherWideTextsAreRefusedForTheirEncoding) {
    std::string graphml = text_of(kNetworks / "Abilene.graphml");
    // The declaration has to name the encoding the bytes will have. The search must find its text,
    // as replace throws when given npos.
    graphml.replace(graphml.find("utf-8"), 5, "UTF-16");
    graphml.replace(graphml.find("New York"), 8, "Нью-Йорк");
    const TGraphFile expected = read_graph_text(text_of(kNetworks / "Abilene.graphml"));
    for (const bool big_endian : {false, true}) {
        SCOPED_TRACE(big_endian);
        TGraphFile wide = read("wide.graphml", utf16(graphml, big_endian));
        EXPECT_EQ(wide.nodes[0].name, "Нью-Йорк");
        // With the name put back, the rest of the graph can be compared as a whole with the one
        // read from UTF-8.
        wide.nodes[0].name = "New York";
        EXPECT_EQ(wide, expected);
        // Without the mark libxml2 still tells UTF-16 by the first character.
        EXPECT_EQ(read("bare.graphml", utf16(graphml, big_endian).substr(2)).nodes.size(), 11u);
    }
    const std::string gml = text_of(kNetworks / "Abilene.gml");
    const std::string refused = " не принят. Текст в кодировке ";
    const std::string readable = ": GraphML читается в UTF-8 или UTF-16, GML в UTF-8 или ISO 8859-1";
    EXPECT_EQ(refusal("wide.gml", utf16(gml, false)),
              "Файл " + quoted_file(file("wide.gml")) + refused + "UTF-16" + readable);
    EXPECT_EQ(refusal("bare.gml", utf16(gml, true).substr(2)),
              "Файл " + quoted_file(file("bare.gml")) + refused + "UTF-16" + readable);
    // UTF-32's little-endian mark is FF FE 00 00 and so begins with UTF-16's; the message below
    // shows that the two are told apart. The zero bytes are appended separately because a string
    // made from a literal ends at its first zero.
    std::string utf32 = "\xFF\xFE";
    utf32 += std::string(2, '\0');
    for (const char c : graphml.substr(0, 200)) utf32 += std::string(1, c) + std::string(3, '\0');
    EXPECT_EQ(refusal("wide32.graphml", utf32),
              "Файл " + quoted_file(file("wide32.graphml")) + refused + "UTF-32" + readable);
}

// Keys typed "integer" are read as whole numbers, and only the keys change:
// text that says the same in a value or a comment stays as it is.
TEST(GraphFile, IntegerTypedGraphmlKeysAreRead) {
    const TGraphFile graph = load_graph_file(kGraphml / "integer_keys.graphml");
    ASSERT_EQ(graph.nodes.size(), 3u);
    EXPECT_EQ(graph.nodes[0], (TGraphNode{"Poznan", TGraphPlace{52.40692, 16.92993}}));
    EXPECT_EQ(graph.nodes[1], (TGraphNode{"Warszawa", TGraphPlace{52.22977, 21.01178}}));
    // This label holds the very text that declares an integer key, so a replacement across the
    // whole file would change it.
    EXPECT_EQ(graph.nodes[2], (TGraphNode{"attr.type=\"integer\"", std::nullopt}));
    EXPECT_EQ(graph.ties, (std::vector<TGraphTie>{{0, 1}, {1, 2}}));
}

// GraphML lets an edge name a node declared further down; GML lets edges
// come before nodes and number nodes freely. Nodes are numbered as the file
// lists them all the same.
TEST_F(GraphText, NodesAreNumberedInTheOrderTheFileListsThem) {
    // The edge a-c names c before b is declared, yet b stays node 1 and c node 2. The ties are
    // then 0-2 and, from c-b, 2-1 stored as 1-2.
    const TGraphFile graphml = read("order.graphml", graphml_graph(graphml_node("a", "A") + graphml_edge("a", "c") +
                                                                  graphml_node("b", "B") + graphml_node("c", "C") +
                                                                  graphml_edge("c", "b")));
    ASSERT_EQ(graphml.nodes.size(), 3u);
    EXPECT_EQ(graphml.nodes[1].name, "B");
    EXPECT_EQ(graphml.nodes[2].name, "C");
    EXPECT_EQ(graphml.ties, (std::vector<TGraphTie>{{0, 2}, {1, 2}}));

    // The ids 5, 20 and 9 become nodes 0, 1 and 2 in file order, not by size. Edge 20-5 is thus
    // 1-0, stored as 0-1, and edge 9-5 is 2-0, stored as 0-2.
    const TGraphFile gml = read("order.gml", gml_graph("  edge [ source 20 target 5 ]\n"
                                                       "  node [ id 5 label \"five\" ]\n"
                                                       "  node [ id 20 label \"twenty\" ]\n"
                                                       "  node [ id 9 label \"nine\" ]\n"
                                                       "  edge [ source 9 target 5 ]\n"));
    ASSERT_EQ(gml.nodes.size(), 3u);
    EXPECT_EQ(gml.nodes[1].name, "twenty");
    EXPECT_EQ(gml.ties, (std::vector<TGraphTie>{{0, 1}, {0, 2}}));
}

// In a directed graph a-b and b-a are two one-way ties; in an undirected
// one they are the same tie.
TEST_F(GraphText, DirectionDecidesWhichLinksAreMerged) {
    // Of these five records a-b, b-a and c-a remain as one-way ties, the second a-b is merged and
    // b-b is dropped. Without direction b-a merges as well, which leaves 0-1 and 0-2 with two
    // merged; the loop is dropped either way.
    const std::string links = graphml_edge("a", "b") + graphml_edge("b", "a") + graphml_edge("a", "b") +
                              graphml_edge("b", "b") + graphml_edge("c", "a");
    const std::string nodes = graphml_node("a", "A") + graphml_node("b", "B") + graphml_node("c", "C");

    const TGraphFile directed = read("directed.graphml", graphml_graph(nodes + links, "directed"));
    EXPECT_TRUE(directed.directed);
    EXPECT_EQ(directed.ties, (std::vector<TGraphTie>{{0, 1}, {1, 0}, {2, 0}}));
    EXPECT_EQ(directed.merged_ties, 1);
    EXPECT_EQ(directed.dropped_loops, 1);

    const TGraphFile undirected = read("undirected.graphml", graphml_graph(nodes + links));
    EXPECT_FALSE(undirected.directed);
    EXPECT_EQ(undirected.ties, (std::vector<TGraphTie>{{0, 1}, {0, 2}}));
    EXPECT_EQ(undirected.merged_ties, 2);
    EXPECT_EQ(undirected.dropped_loops, 1);

    // The ties come out as 1-0, then 0-1: a directed graph keeps both the ends and the records in
    // the order written.
    const TGraphFile gml = read("directed.gml", "graph [ directed 1\n"
                                                "  node [ id 0 ] node [ id 1 ]\n"
                                                "  edge [ source 1 target 0 ] edge [ source 0 target 1 ]\n"
                                                "  edge [ source 1 target 0 ] edge [ source 1 target 1 ]\n]\n");
    EXPECT_TRUE(gml.directed);
    EXPECT_EQ(gml.ties, (std::vector<TGraphTie>{{1, 0}, {0, 1}}));
    EXPECT_EQ(gml.merged_ties, 1);
    EXPECT_EQ(gml.dropped_loops, 1);
}

// Names without a label stay empty, numbers as labels become text, a node
// with one coordinate has no place, and a GML label in ISO 8859-1 (GML's
// own character set) becomes UTF-8.
TEST_F(GraphText, NamesAndPlacesAreOptional) {
    // The file mixes encodings: \xF6 is ö in ISO 8859-1, while Zürich is already UTF-8, so one
    // choice for the whole file would spoil one of the two names. The quoted latitude with blanks
    // around it still counts as a number.
    const TGraphFile gml = read("names.gml", gml_graph("  node [ id 0 ]\n"
                                                       "  node [ id 1 label 17 Latitude 10 ]\n"
                                                       "  node [ id 2 label \"K\xF6ln\" Latitude \" 50.9 \" "
                                                       "Longitude 6.95 ]\n"
                                                       "  node [ id 3 label \"Zürich\" Latitude 47.4 Longitude 8.5 ]\n"
                                                       "  edge [ source 0 target 1 ]\n"));
    ASSERT_EQ(gml.nodes.size(), 4u);
    EXPECT_EQ(gml.nodes[0], (TGraphNode{"", std::nullopt}));
    EXPECT_EQ(gml.nodes[1], (TGraphNode{"17", std::nullopt}));
    EXPECT_EQ(gml.nodes[2], (TGraphNode{"Köln", TGraphPlace{50.9, 6.95}}));
    EXPECT_EQ(gml.nodes[3], (TGraphNode{"Zürich", TGraphPlace{47.4, 8.5}}));
}

// The window runs in the user's locale, whose decimal separator may be a
// comma; the files' numbers use a point all the same.
TEST(GraphFile, CoordinatesReadTheSameInACommaLocale) {
    // The C locale belongs to the whole process, so the destructor puts it back, also when an
    // ASSERT ends the test early. The old name is copied into a string because a later setlocale
    // call may overwrite the buffer it returned.
    struct LocaleGuard {
        std::string before = std::setlocale(LC_ALL, nullptr);
        ~LocaleGuard() { std::setlocale(LC_ALL, before.c_str()); }
    } guard;
    ASSERT_EQ(test::use_russian_c_locale(), "");
    for (const char* ending : {".gml", ".graphml"}) {
        SCOPED_TRACE(ending);
        const TGraphFile abilene = load_graph_file(kNetworks / (std::string("Abilene") + ending));
        EXPECT_EQ(abilene.nodes[0].place, (TGraphPlace{40.71427, -74.00597}));
    }
    // Checked after the reads: it shows that they ran under a decimal comma and that the reader
    // left the locale as it found it.
    EXPECT_EQ(std::string(std::localeconv()->decimal_point), ",");
}

// igraph keeps its state in globals: reads from several threads at once,
// good and refused ones mixed, each get their own result.
TEST(GraphFile, ReadsOnSeveralThreadsAtOnceKeepTheirOwnResults) {
    const std::string gml = text_of(kNetworks / "Kdl.gml");
    const std::string graphml = text_of(kNetworks / "Kdl.graphml");
    const TGraphFile expected_gml = read_graph_text(gml);
    const TGraphFile expected_graphml = read_graph_text(graphml);
    // Half of the text lacks the bracket that closes the graph, so it is refused. The message
    // expected in the threads is taken here, before they start.
    const std::string cut = gml.substr(0, gml.size() / 2);
    const std::string expected_refusal = error_message([&] { read_graph_text(cut); });

    // Each thread counts in its own element, so no lock is needed; the vector must keep its size
    // while they run. An int per thread keeps the counts in separate memory, which vector<bool>
    // would not.
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        // t is captured by value because the loop goes on to change it; what is captured by
        // reference outlives the threads, as they are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                // Threads 0, 3 and 6 read GML, 1, 4 and 7 GraphML, and 2 and 5 the cut text, five
                // times each: 40 reads in all. A mismatch adds 1.
                if (t % 3 == 0) wrong[t] += read_graph_text(gml) != expected_gml;
                if (t % 3 == 1) wrong[t] += read_graph_text(graphml) != expected_graphml;
                if (t % 3 == 2) wrong[t] += error_message([&] { read_graph_text(cut); }) != expected_refusal;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
    // Without this the comparison in the threads would also pass if the cut text were accepted,
    // with an empty message on both sides.
    EXPECT_NE(expected_refusal, "");
}

// The count has to be at least 2, since the edge joins nodes 0 and 1.
std::string many_gml_nodes(int count) {
    std::string body;
    for (int v = 0; v < count; ++v) body += "  node [ id " + std::to_string(v) + " ]\n";
    return gml_graph(body + "  edge [ source 0 target 1 ]\n");
}

std::string many_graphml_nodes(int count) {
    std::string body;
    for (int v = 0; v < count; ++v) body += graphml_node("n" + std::to_string(v), "N");
    return graphml_graph(body + graphml_edge("n0", "n1"));
}

TEST_F(GraphText, TheLargestNetworkReadsAndOneNodeMoreIsRefused) {
    EXPECT_EQ(read("largest.gml", many_gml_nodes(kMaxGraphNodes)).nodes.size(), std::size_t{kMaxGraphNodes});
    EXPECT_EQ(read("largest.graphml", many_graphml_nodes(kMaxGraphNodes)).nodes.size(), std::size_t{kMaxGraphNodes});
    // The numbers are written out here and in refused_cases, so they have to follow kMaxGraphNodes
    // when it changes.
    const std::string too_many = "Число вершин в файле: 4097; сеть должна иметь от 2 до 4096 вершин";
    EXPECT_EQ(refusal("n.gml", many_gml_nodes(kMaxGraphNodes + 1)), "Файл " + quoted_file(file("n.gml")) +
                                                                         " не принят. " + too_many);
    EXPECT_EQ(refusal("n.graphml", many_graphml_nodes(kMaxGraphNodes + 1)),
              "Файл " + quoted_file(file("n.graphml")) + " не принят. " + too_many);
}

struct RefusedCase {
    std::string name;  // the file's name, which also tells the case
    std::string text;
    // The last part of the message; the prefix with the quoted file name is put before it by the
    // test that loads the case as a file.
    std::string problem;
};

// Builds the table anew on each call, reading the two Abilene files from the test data. Nodes and
// edges in the messages are counted from 0 in file order, so a node added after two_nodes is
// vertex 2. A case's name has to be valid as a file name, since one is created under it.
std::vector<RefusedCase> refused_cases() {
    const std::string abilene_gml = text_of(kNetworks / "Abilene.gml");
    const std::string abilene_graphml = text_of(kNetworks / "Abilene.graphml");
    const std::string two_nodes = graphml_node("a", "A") + graphml_node("b", "B");
    return {
        {"empty.gml", "", "Это не файл GraphML или GML"},
        {"plain.txt", "hello, world\n", "Это не файл GraphML или GML"},
        {"json.gml", "{\"graph\": []}", "Это не файл GraphML или GML"},
        {"cut.gml", abilene_gml.substr(0, 2000), "Текст GML повреждён или оборван: ошибка в строке 114"},
        {"broken.gml", gml_graph("  node [ id 0 ]\n  node [ id 1 \n  edge [ source 0 target 1 ]\n"),
         "Текст GML повреждён или оборван: ошибка в строке 6"},
        {"unknown.gml", gml_graph("  node [ id 0 ]\n  node [ id 1 ]\n  edge [ source 0 target 7 ]\n"),
         "Ребро в строке 4 ссылается на вершину, которой нет в файле"},
        {"twice.gml", gml_graph("  node [ id 0 ]\n  node [ id 0 ]\n  edge [ source 0 target 0 ]\n"),
         "Номер вершины в строке 3 уже есть у другой вершины"},
        {"word.gml",
         gml_graph("  node [ id 0 label \"Bern\" Latitude \"north\" Longitude 7.4 ]\n  node [ id 1 ]\n"
                   "  edge [ source 0 target 1 ]\n"),
         "Значение «Latitude» вершины 0 («Bern») должно быть числом: в файле «north»"},
        // igraph reads NaN as a missing value; the file gives one all the same.
        {"nan.gml",
         gml_graph("  node [ id 0 graphics [ Latitude nan ] ]\n"
                   "  node [ id 1 label \"Bern\" Latitude NaN Longitude 7.4 ]\n"
                   "  edge [ source 0 target 1 ]\n"),
         "Значение «Latitude» вершины 1 («Bern») должно быть числом: в файле «NaN»"},
        {"nan_longitude.gml",
         gml_graph("  node [ id 0 ]\n  node [ id 1 Latitude 46.9 Longitude -nan ]\n  edge [ source 0 target 1 ]\n"),
         "Значение «Longitude» вершины 1 должно быть числом: в файле «-nan»"},
        {"far.gml",
         gml_graph("  node [ id 0 ]\n  node [ id 1 label \"Nowhere\" Latitude 1 Longitude 181 ]\n"
                   "  edge [ source 0 target 1 ]\n"),
         "Значение «Longitude» вершины 1 («Nowhere») должно лежать от -180 до 180: в файле «181»"},
        // igraph's own refusals, in the program's language.
        {"nested.gml", "foo [\n  graph [ node [ id 0 ] node [ id 1 ] ]\n]\n", "В тексте GML нет списка «graph»"},
        {"graph5.gml", "graph 5\nfoo [ graph [ ] ]\n", "Значение «graph» в строке 1 должно быть списком"},
        {"node5.gml", gml_graph("  node 5\n  node [ id 1 ]\n"), "Значение «node» в строке 2 должно быть списком"},
        {"edge5.gml", gml_graph("  node [ id 0 ]\n  node [ id 1 ]\n  edge 5\n"),
         "Значение «edge» в строке 4 должно быть списком"},
        {"ids.gml", gml_graph("  node [ id 0 id 1 ]\n  node [ id 2 ]\n"),
         "У вершины в строке 2 больше одного номера «id»"},
        {"halfid.gml", gml_graph("  node [ id 0.5 ]\n  node [ id 2 ]\n"),
         "Номер вершины «id» в строке 2 должен быть целым числом"},
        {"sources.gml", gml_graph("  node [ id 0 ]\n  node [ id 1 ]\n  edge [ source 0 source 1 target 1 ]\n"),
         "У ребра в строке 4 больше одного конца «source»"},
        {"targets.gml", gml_graph("  node [ id 0 ]\n  node [ id 1 ]\n  edge [ source 0 target 1 target 0 ]\n"),
         "У ребра в строке 4 больше одного конца «target»"},
        {"halfsource.gml", gml_graph("  node [ id 0 ]\n  node [ id 1 ]\n  edge [ source 0.5 target 1 ]\n"),
         "Конец ребра «source» в строке 4 должен быть целым числом"},
        {"halftarget.gml", gml_graph("  node [ id 0 ]\n  node [ id 1 ]\n  edge [ source 0 target \"b\" ]\n"),
         "Конец ребра «target» в строке 4 должен быть целым числом"},
        {"nosource.gml", gml_graph("  node [ id 0 ]\n  node [ id 1 ]\n  edge [ target 1 ]\n"),
         "У ребра в строке 4 нет конца «source»"},
        {"notarget.gml", gml_graph("  node [ id 0 ]\n  node [ id 1 ]\n  edge [ source 1 ]\n"),
         "У ребра в строке 4 нет конца «target»"},
        // igraph's time grows with the square of a token's length: none is longer than the bound.
        {"long_label.gml",
         gml_graph("  node [ id 0 label \"" + std::string(kMaxGraphValueBytes + 1, 'a') + "\" ]\n  node [ id 1 ]\n"),
         "Запись в строке 2 длиннее 16384 байт"},
        {"long_key.gml",
         gml_graph("  node [ id 0 ]\n  node [ id 1 " + std::string(kMaxGraphValueBytes + 1, 'k') + " 1 ]\n"),
         "Запись в строке 3 длиннее 16384 байт"},
        {"long_number.gml",
         gml_graph("  node [ id 0 ]\n  node [ id 1 ]\n  weight " + std::string(kMaxGraphValueBytes + 1, '7') + "\n"),
         "Запись в строке 4 длиннее 16384 байт"},
        {"long_name.gml", gml_graph("  node [ id 0 ]\n  node [ id 1 label \"" + std::string(257, '\xE9') + "\" ]\n"),
         "Название вершины 1 («" + [] { std::string e; for (int i = 0; i < 40; ++i) e += "é"; return e; }() +
             "…») длиннее 256 знаков"},
        {"one.gml", gml_graph("  node [ id 0 ]\n"), "Число вершин в файле: 1; сеть должна иметь от 2 до 4096 вершин"},
        {"none.gml", gml_graph(""), "Число вершин в файле: 0; сеть должна иметь от 2 до 4096 вершин"},
        {"cut.graphml", abilene_graphml.substr(0, 6000), "Разметка XML повреждена или оборвана: ошибка в строке 136"},
        {"tags.graphml", graphml_graph("    <node id=\"a\"></edge>\n"),
         "Разметка XML повреждена или оборвана: ошибка в строке 7"},
        {"svg.graphml", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
         "Это XML, но не GraphML: корневой элемент «svg»"},
        {"otherns.graphml", "<graphml xmlns=\"http://example.com/graphs\"><graph>" + two_nodes + "</graph></graphml>",
         "Это XML, но не GraphML: корневой элемент «graphml» из пространства имён «http://example.com/graphs»"},
        // What libxml2 alone would print on stderr goes into the message.
        {"big5.graphml",
         "<?xml version=\"1.0\" encoding=\"Big5\"?>\n" + graphml_graph(graphml_node("a", "\xFF\xFF") + two_nodes),
         "Текст не в той кодировке, которую объявляет файл (байты 0xFF 0xFF 0x3C 0x2F)"},
        {"latin1.graphml", graphml_graph(two_nodes + graphml_node("c", "K\xF6ln")),
         "Текст не в UTF-8, а другой кодировки файл не объявляет (байты 0xF6 0x6C 0x6E 0x3C): ошибка в строке 9"},
        {"unknown_encoding.graphml", "<?xml version=\"1.0\" encoding=\"x-netrel\"?>\n" + graphml_graph(two_nodes),
         "Кодировка, которую объявляет файл, программе неизвестна: ошибка в строке 1"},
        {"entity.graphml", graphml_graph(two_nodes + graphml_node("c", "&nowhere;")),
         "Сущность XML «nowhere» не объявлена: ошибка в строке 9"},
        {"loop.graphml",
         "<!DOCTYPE graphml [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]>\n<graphml><graph>\n" + two_nodes +
             "<node id=\"c\">&a;</node></graph></graphml>",
         "Сущности XML ссылаются друг на друга по кругу: ошибка в строке 1"},
        {"complex.graphml",
         "<graphml><key id=\"w\" for=\"node\" attr.name=\"weight\" attr.type=\"complex\"/><graph>" + two_nodes +
             "</graph></graphml>",
         "Ключ «weight» объявлен с типом «complex», которого нет в GraphML"},
        {"default.graphml",
         "<graphml><key id=\"w\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"><default>heavy</default>"
         "</key><graph>" + two_nodes + "</graph></graphml>",
         "Значение по умолчанию ключа «weight» должно быть числом: в файле «heavy»"},
        {"boolean.graphml",
         "<graphml><key id=\"u\" for=\"node\" attr.name=\"label\" attr.type=\"boolean\"/><graph>"
         "<node id=\"a\"><data key=\"u\">maybe</data></node><node id=\"b\"/></graph></graphml>",
         "Логическое значение должно быть true или false: в файле «maybe»"},
        {"long_label.graphml", graphml_graph(graphml_node("z", std::string(kMaxGraphValueBytes + 1, 'a')) + two_nodes),
         "Значение «label» вершины 0 («" + std::string(40, 'a') + "…») длиннее 16384 байт"},
        {"long_latitude.graphml",
         graphml_graph(two_nodes + "<node id=\"c\"><data key=\"d1\">" + std::string(kMaxGraphValueBytes, ' ') +
                       "1</data></node>"),
         "Значение «Latitude» вершины 2 длиннее 16384 байт"},
        {"long_default.graphml",
         "<graphml><key id=\"n\" for=\"graph\" attr.name=\"Note\" attr.type=\"string\"><default>" +
             std::string(kMaxGraphValueBytes + 1, 'n') + "</default></key><graph>" + two_nodes + "</graph></graphml>",
         "Значение по умолчанию ключа «Note» длиннее 16384 байт"},
        {"long_name.graphml", graphml_graph(graphml_node("z", std::string(256, 'a') + "ж") + two_nodes),
         "Название вершины 0 («" + std::string(40, 'a') + "…») длиннее 256 знаков"},
        {"keys.graphml",
         "<graphml><key id=\"w\" for=\"node\" attr.name=\"w\" attr.type=\"double\"/>"
         "<key id=\"v\" for=\"node\" attr.name=\"w\" attr.type=\"string\"/><graph>" + two_nodes + "</graph></graphml>",
         "Ключи с одним именем объявлены с разными типами"},
        {"nograph.graphml", "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\"/>",
         "В файле GraphML нет графа: элемента «graph»"},
        {"unknown.graphml", graphml_graph(two_nodes + graphml_edge("a", "zz")),
         "Ребро ссылается на вершину «zz», которой нет в файле"},
        {"noend.graphml", graphml_graph(two_nodes + "    <edge source=\"a\"/>\n"), "У ребра нет атрибута «target»"},
        {"twice.graphml", graphml_graph(two_nodes + graphml_node("a", "C")), "Идентификатор вершины «a» повторяется"},
        {"noid.graphml", graphml_graph(two_nodes + "    <node/>\n"), "У вершины 2 нет атрибута «id»"},
        {"word.graphml",
         graphml_graph(two_nodes + "    <node id=\"c\"><data key=\"d0\">Bern</data><data key=\"d1\"> north "
                                   "</data><data key=\"d2\">7.4</data></node>\n"),
         "Значение «Latitude» вершины 2 («Bern») должно быть числом: в файле «north»"},
        {"speed.graphml",
         "<graphml><key id=\"s\" for=\"edge\" attr.name=\"LinkSpeed\" attr.type=\"integer\"/><graph>" +
             two_nodes + "<edge source=\"a\" target=\"b\"/><edge source=\"b\" target=\"a\"><data key=\"s\">fast"
                         "</data></edge></graph></graphml>",
         "Значение «LinkSpeed» ребра 1 («b» – «a») должно быть числом: в файле «fast»"},
        {"year.graphml",
         "<graphml><key id=\"y\" attr.name=\"Year\" attr.type=\"int\"/><graph><data key=\"y\">2011?</data>" +
             two_nodes + "</graph></graphml>",
         "Значение «Year» графа должно быть числом: в файле «2011?»"},
        // igraph numbers c before b, as the edge names it first; the file's first problem is b's.
        {"first.graphml",
         "<graphml><key id=\"n\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/>"
         "<key id=\"x\" for=\"node\" attr.name=\"Latitude\" attr.type=\"string\"/>"
         "<key id=\"y\" for=\"node\" attr.name=\"Longitude\" attr.type=\"string\"/><graph>"
         "<node id=\"a\"/><edge source=\"a\" target=\"c\"/>"
         "<node id=\"b\"><data key=\"n\">B</data><data key=\"x\">x</data><data key=\"y\">1</data></node>"
         "<node id=\"c\"><data key=\"n\">C</data><data key=\"x\">y</data><data key=\"y\">1</data></node>"
         "</graph></graphml>",
         "Значение «Latitude» вершины 1 («B») должно быть числом: в файле «x»"},
        {"nan.graphml",
         graphml_graph(two_nodes + "    <node id=\"c\"><data key=\"d0\">Bern</data><data key=\"d1\">7</data>"
                                   "<data key=\"d2\"> nan </data></node>\n"),
         "Значение «Longitude» вершины 2 («Bern») должно быть числом: в файле «nan»"},
        {"far.graphml",
         graphml_graph(two_nodes + "    <node id=\"c\"><data key=\"d1\">-90.5</data><data key=\"d2\">7"
                                   "</data></node>\n"),
         "Значение «Latitude» вершины 2 должно лежать от -90 до 90: в файле «-90.5»"},
        {"one.graphml", graphml_graph(graphml_node("a", "A")),
         "Число вершин в файле: 1; сеть должна иметь от 2 до 4096 вершин"},
        {"nested.graphml",
         graphml_graph(two_nodes + "    <node id=\"c\"><graph edgedefault=\"directed\"/></node>\n"),
         "Вложенные графы не поддерживаются: вершина 2 содержит граф"},
        {"hyper.graphml",
         graphml_graph(two_nodes + "    <hyperedge><endpoint node=\"a\"/><endpoint node=\"b\"/></hyperedge>\n"),
         "Гиперрёбра не поддерживаются"},
    };
}

// What the reader does not use may be long: comments and GraphML values
// other than a node's label and place do not reach igraph. A name of 256
// characters is the longest.
TEST_F(GraphText, LongTextsThatTheReaderDoesNotUseAreRead) {
    // 255 letters é and an e are 256 characters, the longest name allowed; as UTF-8 they take 511
    // bytes, so the limit counts characters.
    const std::string latin = std::string(255, '\xE9') + "e";
    // The second comment holds an opening bracket, a quote and about a million closing brackets,
    // none of which may be taken for structure. The note has exactly the longest size a GML value
    // may have.
    const TGraphFile gml = read("long.gml", "# " + std::string(1 << 20, '#') + "\n" +
                                                gml_graph("  note \"" + std::string(kMaxGraphValueBytes, 'n') + "\"\n" +
                                                          "  node [ id 0 label \"" + latin + "\" ]\n  node [ id 1 ]\n" +
                                                          "# [ \" " + std::string(1 << 20, ']') + "\n" +
                                                          "  edge [ source 0 target 1 ]\n"));
    ASSERT_EQ(gml.nodes.size(), 2u);
    EXPECT_EQ(utf8_length(gml.nodes[0].name), kMaxNameLength);
    EXPECT_EQ(gml.ties, (std::vector<TGraphTie>{{0, 1}}));

    std::string pieces;
    // 2^20 / 5 = 209715 repeats take 1048575 bytes in the file and decode to 209715 characters &,
    // so in either form the value is far longer than the 16384 bytes a label may have.
    for (int i = 0; i < (1 << 20) / 5; ++i) pieces += "&amp;";
    // The Note key is declared for all kinds of element, and its long value is given to the graph,
    // a node and an edge. This leniency covers values in data elements: a default beyond the bound
    // is refused, as long_default.graphml in the table shows.
    const TGraphFile graphml = read(
        "long.graphml",
        "<graphml><key id=\"n\" for=\"all\" attr.name=\"Note\" attr.type=\"string\"/>"
        "<key id=\"l\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/><graph><data key=\"n\">" + pieces +
            "</data><node id=\"a\"><data key=\"n\">" + pieces + "</data><data key=\"l\">" + std::string(256, 'x') +
            "</data></node><node id=\"b\"/><edge source=\"a\" target=\"b\"><data key=\"n\">" + pieces +
            "</data></edge></graph></graphml>");
    EXPECT_EQ(graphml.nodes[0].name, std::string(256, 'x'));
    EXPECT_EQ(graphml.ties, (std::vector<TGraphTie>{{0, 1}}));
}

TEST_F(GraphText, MalformedFilesAreRefusedWithTheirProblem) {
    for (const RefusedCase& c : refused_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.name, c.text), "Файл " + quoted_file(file(c.name)) + " не принят. " + c.problem);
    }
}

TEST_F(GraphText, FilesBeyondTheSizeLimitAreRefusedBeforeReading) {
    std::string huge = "graph [\n";
    // At a little over 10 MiB the text is past the 8 MB limit and also holds far more than 4096
    // nodes. That the message speaks of the size shows which check comes first.
    for (int v = 0; huge.size() < 10 * 1024 * 1024; ++v) huge += "  node [ id " + std::to_string(v) + " ]\n";
    huge += "]\n";
    EXPECT_EQ(refusal("huge.gml", huge), "Файл " + quoted_file(file("huge.gml")) + " не принят. Файл больше 8 МБ");

    EXPECT_EQ(error_message([&] { load_graph_file(dir_); }),
              "Файл " + quoted_file(dir_) + " не является обычным файлом");
    EXPECT_EQ(error_message([&] { load_graph_file(file("absent.gml")); }),
              "Не удалось открыть файл " + quoted_file(file("absent.gml")) + ": нет такого файла или папки");
}

// A refusal is its one message: nothing of it goes to stderr, where libxml2
// prints on its own, and it holds no line break.
TEST_F(GraphText, RefusalsSayNothingOnStderrAndTakeOneLine) {
    for (const RefusedCase& c : refused_cases()) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        const std::string message = error_message([&] { read_graph_text(c.text); });
        // Getting the output also ends the capture, and Google Test allows one capture of stderr
        // at a time, so this has to run in each pass before the next begins.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

// A refusal leaves no trace on later reads: igraph's handlers and state are
// restored, and the next file reads as it would have.
TEST_F(GraphText, ARefusalDoesNotDisturbTheNextRead) {
    for (const RefusedCase& c : refused_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(error_message([&] { read_graph_text(c.text); }), "");
        // A good GraphML file is read straight after each refusal; 26 is Airtel's number of ties
        // after merging. The refused texts are of both formats, so a GML failure is followed by a
        // GraphML read as well.
        EXPECT_EQ(read_graph_text(text_of(kNetworks / "Airtel.graphml")).ties.size(), 26u);
    }
}

}  // namespace
}  // namespace netrel
