/*
 * Reads and writes network files as JSON in two versions, and turns graph files into the same
 * structure. Reading parses the text under limits on nesting and repeated keys, picks the key set
 * by version, fills the network and then the settings, and ends in a check of the contents that
 * the writer runs before it forms any text. A problem found inside travels as a FileProblem
 * without the file's name; the outer functions turn it into a ModelError that says which file was
 * refused or that nothing was written. The same test of whether version 1 can hold a network
 * decides the version written and whether a version 2 network is rebuilt from its matrix on
 * reading.
 */
#include "network_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "atomic_file.h"
#include "file_text.h"
#include "graph_file.h"
#include "model_error.h"
#include "trials.h"

namespace netrel {

namespace {

using nlohmann::json;

// The first problem of a file; the reader adds the file's name.
class FileProblem : public std::exception {
public:
    explicit FileProblem(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

std::string key_name(std::string_view key) { return quoted_text(key); }

using TKeys = std::set<std::string, std::less<>>;
// These sets decide only which keys are known. That a required key is present is enforced by
// value_of at the place that reads it, so a new key has to be added both here and at its reader,
// or files that have it are refused.
const TKeys kRequiredKeys = {
    "format", "version", "matrix", "node_rates", "tie_rate", "start", "end",
    "trials", "intervals", "repair", "repair_speed",
};
const TKeys kOptionalKeys = {"name", "notes", "positions"};
const TKeys kRequiredKeys2 = {
    "format", "version", "nodes", "ties", "tie_rate", "start", "end",
    "trials", "intervals", "repair", "repair_speed",
};
// A version 1 file with one of the keys found only here is refused for an unknown key, not read
// without it.
const TKeys kOptionalKeys2 = {"name", "notes", "positions", "kept_cells", "matrix_rules", "groups", "life_shape"};
const TKeys kNodeKeys = {"rate", "name", "place", "repair_rate", "shape"};
const TKeys kTieKeys = {"a", "b", "rate", "one_way", "repair_rate", "shape"};
const TKeys kGroupKeys = {"name", "rate", "nodes", "ties"};

// The line and column of a byte offset, both from 1, as an editor shows them.
std::string place_of(std::string_view text, std::size_t byte) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;  // a UTF-8 sequence counts once
        }
    }
    return "строке " + std::to_string(line) + ", столбце " + std::to_string(column);
}

// The reference points into root, so root must outlive it. This is also what makes a key required:
// optional ones are looked up with find by their readers.
const json& value_of(const json& root, std::string_view key) {
    const auto it = root.find(key);
    if (it == root.end()) throw FileProblem("Нет ключа " + key_name(key));
    return *it;
}

// The text in what is the start of the message and ends in the right form of "должен", so that the
// sentence agrees with its noun; real_number and array_of are called the same way.
std::int32_t whole_number(const json& value, const std::string& what) {
    const auto wrong = [&what] {
        return FileProblem(what + " быть целым числом от " +
                           std::to_string(std::numeric_limits<std::int32_t>::min()) + " до " +
                           std::to_string(std::numeric_limits<std::int32_t>::max()));
    };
    // nlohmann keeps a parsed number without a minus as unsigned, so this case comes first and is
    // compared before narrowing: 2147483648 is refused. Read straight as a signed 64-bit number,
    // 18446744073709551615 would become -1 and pass.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > std::uint64_t{std::numeric_limits<std::int32_t>::max()}) throw wrong();
        return static_cast<std::int32_t>(value.get<std::uint64_t>());
    }
    // A number written with a point or an exponent is a floating one to nlohmann, so 5.0 is
    // refused here although its value is whole.
    if (!value.is_number_integer()) throw wrong();
    const std::int64_t number = value.get<std::int64_t>();
    if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
        throw wrong();
    return static_cast<std::int32_t>(number);
}

// A whole number is taken too and converted, so a rate may be written as 1 or 1.0. The range is
// not looked at here.
double real_number(const json& value, const std::string& what) {
    if (!value.is_number()) throw FileProblem(what + " быть числом");
    return value.get<double>();
}

// The size must match exactly, so callers may index below it without a check of their own. The
// value comes back unchanged, which lets a call stand as the initialiser of a reference.
const json& array_of(const json& value, std::size_t size, const std::string& what, const std::string& items) {
    if (!value.is_array() || value.size() != size)
        throw FileProblem(what + " быть массивом из " + std::to_string(size) + " " + items);
    return value;
}

void check_positions(const TNodePositions& positions, int n) {
    // The reader has already matched the array to the node count; this matters for contents that a
    // caller hands to the writer.
    if (static_cast<int>(positions.size()) != n)
        throw FileProblem("Значение «positions» должно быть массивом из " + std::to_string(n) + " пар [x, y]");
    for (int v = 0; v < n; ++v) {
        const TNodePosition& p = positions[static_cast<std::size_t>(v)];
        for (const double c : {p.x, p.y}) {
            // Written as a negated range so that a NaN, which fails both comparisons, is refused
            // as well. Both bounds belong to the square: 0 and 1 pass.
            if (!(c >= 0 && c <= 1))
                throw FileProblem("Положение вершины " + std::to_string(v) +
                                  " должно лежать в единичном квадрате: координаты от 0 до 1");
        }
    }
}

// What a run would refuse, the file refuses too: the model's own checks.
// Texts are bounded, so that the writer's text is too.
void check_contents(const TNetworkFile& contents) {
    try {
        // A copy, because threads is overwritten and the caller's own count must stay as it is.
        TRunSettings settings = contents.settings;
        settings.threads = 1;  // not kept in the file
        check_run_settings(contents.network, settings);
    } catch (const ModelError& e) {
        // Passed on as a FileProblem so that the reader and the writer can each put their own
        // beginning before the same reason.
        throw FileProblem(e.what());
    }
    if (contents.positions) check_positions(*contents.positions, contents.network.n());
    const auto longer = [](const std::string& what, std::size_t characters) {
        return FileProblem(what + " длиннее " + std::to_string(characters) + " знаков");
    };
    // Lengths are counted in characters, not bytes, with the same limits that kLongestNetworkFile
    // multiplies by six. Raising a limit therefore also raises that sum, which is checked at
    // compile time against the size the reader takes.
    for (int v = 0; v < contents.network.n(); ++v)
        if (utf8_length(contents.network.nodes[static_cast<std::size_t>(v)].name) > kMaxNameLength)
            throw longer("Название вершины " + std::to_string(v), kMaxNameLength);
    for (const TGroup& group : contents.network.groups)
        if (utf8_length(group.name) > kMaxNameLength) throw longer("Название группы", kMaxNameLength);
    if (utf8_length(contents.name) > kMaxNameLength) throw longer("Название сети", kMaxNameLength);
    if (utf8_length(contents.notes) > kMaxNotesLength) throw longer("Заметки", kMaxNotesLength);
}

// The longest text the writer gives, from its form: one key to a line, one
// node and one tie to a line with every key, every number at its longest
// (-1.2345678901234567e-308), every text at its longest with every
// character taking the six bytes of an escape such as \u0001.
constexpr std::size_t kLongestNumber = 24;
constexpr std::size_t kLongestInteger = 11;  // -2147483648
// Two quotes and six bytes for each character, so ten characters may take 62 bytes. A character
// left unescaped takes four bytes of UTF-8 at most and stays below that.
constexpr std::size_t longest_text(std::size_t characters) { return 2 + 6 * characters; }
constexpr std::size_t length_of(const char* literal) { return std::char_traits<char>::length(literal); }
// The literal has the same punctuation as the line lambda in network_file_text, eight bytes with
// the newline. The line for "end" thus counts 8 + 3 + 11 = 22 bytes. A change of indent or spacing
// there has to be made here too.
constexpr std::size_t longest_line(const char* key, std::size_t value) {
    return length_of("  \"\": ,\n") + length_of(key) + value;
}
// Group members are counted once for the whole network by kMaxGroupMembers, not once for each
// group. Each one is taken as a pair of ends, the longer of the two member forms: 4 bytes of
// punctuation and two integers of 11, 26 in all, where a node number alone needs less.
constexpr std::size_t kLongestNetworkFile =
    length_of("{\n}\n") + longest_line("format", longest_text(length_of(kNetworkFileFormat))) +
    longest_line("version", kLongestInteger) + longest_line("name", longest_text(kMaxNameLength)) +
    longest_line("notes", longest_text(kMaxNotesLength)) + length_of("  \"nodes\": [\n  ],\n") +
    std::size_t{kMaxNodes} * (length_of("    {\"rate\":,\"name\":,\"place\":[,],\"repair_rate\":,\"shape\":},\n") +
                              5 * kLongestNumber + longest_text(kMaxNameLength)) +
    length_of("  \"ties\": [\n  ],\n") +
    std::size_t{kMaxTies} * (length_of("    {\"a\":,\"b\":,\"rate\":,\"one_way\":true,\"repair_rate\":,\"shape\":},\n") +
                             2 * kLongestInteger + 3 * kLongestNumber) +
    longest_line("life_shape", kLongestNumber) + length_of("  \"groups\": [\n  ],\n") +
    std::size_t{kMaxGroups} * (length_of("    {\"name\":,\"rate\":,\"nodes\":[],\"ties\":[]},\n") +
                               longest_text(kMaxNameLength) + kLongestNumber) +
    std::size_t{kMaxGroupMembers} * (length_of("[,],") + 2 * kLongestInteger) +
    longest_line("kept_cells", 2 + std::size_t{kMatrixCells} * (length_of("[,,],") + 3 * kLongestInteger)) +
    longest_line("tie_rate", kLongestNumber) + longest_line("start", kLongestInteger) +
    longest_line("end", kLongestInteger) + longest_line("trials", kLongestInteger) +
    longest_line("intervals", kLongestInteger) + longest_line("repair", length_of("false")) +
    longest_line("repair_speed", kLongestNumber) +
    longest_line("positions", 2 + std::size_t{kMaxNodes} * (length_of("[,],") + 2 * kLongestNumber));
static_assert(kLongestNetworkFile <= kMaxNetworkFileSize, "a file the writer gives must be one the reader takes");

// Fills the matrix form of a network whole and hands it over by one assignment at the end, so that
// the network is left as it was if a value is refused. A cell may be any 32-bit integer here, not
// just 0 or 1.
void read_matrix(const json& root, TNetwork& network) {
    TMatrixNetwork m;
    const json& matrix = array_of(value_of(root, "matrix"), kNodes, "Значение «matrix» должно", "строк");
    for (int r = 0; r < kNodes; ++r) {
        const std::string row_name = "Строка " + std::to_string(r) + " матрицы должна";
        const json& row = array_of(matrix[static_cast<std::size_t>(r)], kNodes, row_name, "целых чисел");
        for (int c = 0; c < kNodes; ++c) {
            m.conn_matrix[cell(r, c)] =
                whole_number(row[static_cast<std::size_t>(c)],
                             "Ячейка матрицы в строке " + std::to_string(r) + ", столбце " + std::to_string(c) +
                                 " должна");
        }
    }
    const json& rates = array_of(value_of(root, "node_rates"), kNodes, "Значение «node_rates» должно", "чисел");
    for (int v = 0; v < kNodes; ++v) {
        m.jfr[static_cast<std::size_t>(v)] = real_number(rates[static_cast<std::size_t>(v)],
                                                         "Интенсивность отказов вершины " + std::to_string(v) +
                                                             " должна");
    }
    m.frtie = real_number(value_of(root, "tie_rate"), "Значение «tie_rate» должно");
    network = m;
}

// nlohmann keeps the keys of an object sorted, so with several unknown keys the message names the
// first in sorted order, not the first in the text.
void check_keys(const json& object, const TKeys& known, const std::string& owner) {
    for (const auto& [key, value] : object.items()) {
        if (!known.contains(key)) throw FileProblem("Неизвестный ключ " + key_name(key) + " у " + owner);
    }
}

// Groups name their ties by their ends, in either order; the members are
// kept ascending, and one named twice is refused.
void read_groups(const json& groups, TNetwork& network) {
    if (!groups.is_array() || groups.size() > static_cast<std::size_t>(kMaxGroups))
        throw FileProblem("Значение «groups» должно быть массивом не больше чем из " + std::to_string(kMaxGroups) +
                          " групп");
    // Finds a tie's index by its two ends, the smaller first, so that the direction in which the
    // tie is held does not matter. The network's ties must already be filled in when this runs.
    std::map<std::pair<int, int>, int> tie_of;
    for (int t = 0; t < static_cast<int>(network.ties.size()); ++t)
        tie_of.emplace(std::minmax(network.ties[t].a, network.ties[t].b), t);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const json& group = groups[g];
        if (!group.is_object()) throw FileProblem("Группа № " + std::to_string(g + 1) + " должна быть объектом");
        TGroup& out = network.groups.emplace_back();
        if (const auto it = group.find("name"); it != group.end()) {
            if (!it->is_string()) throw FileProblem("Название группы № " + std::to_string(g + 1) + " должно быть текстом");
            out.name = it->get<std::string>();
        }
        // Two grammatical cases of the same name, for the different messages below. A group
        // without a name goes by its number from 1, while nodes and ties are numbered from 0 in
        // messages.
        const std::string owner = out.name.empty() ? "группы № " + std::to_string(g + 1) : "группы «" + out.name + "»";
        const std::string in_group =
            out.name.empty() ? "группе № " + std::to_string(g + 1) : "группе «" + out.name + "»";
        check_keys(group, kGroupKeys, owner);
        out.rate = real_number(value_of(group, "rate"), "Интенсивность " + owner + " должна");
        if (const auto it = group.find("nodes"); it != group.end()) {
            if (!it->is_array()) throw FileProblem("Вершины " + owner + " должны быть массивом номеров");
            for (const json& v : *it) out.nodes.push_back(whole_number(v, "Вершина " + owner + " должна"));
            // Sorting puts equal numbers side by side, which is what adjacent_find needs: 4, 1, 4
            // becomes 1, 4, 4 and node 4 is reported. Whether such a node exists is not asked
            // here.
            std::sort(out.nodes.begin(), out.nodes.end());
            if (std::adjacent_find(out.nodes.begin(), out.nodes.end()) != out.nodes.end())
                throw FileProblem("Вершина " + std::to_string(*std::adjacent_find(out.nodes.begin(), out.nodes.end())) +
                                  " названа в " + in_group + " дважды");
        }
        if (const auto it = group.find("ties"); it != group.end()) {
            if (!it->is_array()) throw FileProblem("Связи " + owner + " должны быть массивом пар [a, b]");
            for (const json& ends : *it) {
                const json& pair = array_of(ends, 2, "Связь " + owner + " должна", "номеров вершин [a, b]");
                const int a = whole_number(pair[0], "Вершина связи " + owner + " должна");
                const int b = whole_number(pair[1], "Вершина связи " + owner + " должна");
                // The ends are put in order as they were for the map, so [7, 3] and [3, 7] both
                // find a tie held as 3–7.
                const auto found = tie_of.find(std::minmax(a, b));
                if (found == tie_of.end())
                    throw FileProblem("В " + in_group + " связь " + std::to_string(a) + "–" + std::to_string(b) +
                                      ", которой нет в сети");
                // A group holds the index of the tie, not its ends, so the order of network.ties
                // must not change once the groups are read.
                out.ties.push_back(found->second);
            }
            // Repeats show up by index, so the same tie named once as [3, 7] and once as [7, 3] is
            // refused too.
            std::sort(out.ties.begin(), out.ties.end());
            if (std::adjacent_find(out.ties.begin(), out.ties.end()) != out.ties.end())
                throw FileProblem("Связь названа в " + in_group + " дважды");
        }
    }
}

void read_nodes_and_ties(const json& root, TNetwork& network) {
    // Nodes, ties, groups and kept cells are appended below, so the work starts from a fresh
    // network and not from what the caller's one holds.
    network = TNetwork{};
    const json& nodes = value_of(root, "nodes");
    if (!nodes.is_array() || nodes.size() < static_cast<std::size_t>(kMinNodes) ||
        nodes.size() > static_cast<std::size_t>(kMaxNodes))
        throw FileProblem("Значение «nodes» должно быть массивом из " + std::to_string(kMinNodes) + "…" +
                          std::to_string(kMaxNodes) + " вершин");
    for (std::size_t v = 0; v < nodes.size(); ++v) {
        const std::string owner = "вершины " + std::to_string(v);
        const json& node = nodes[v];
        if (!node.is_object()) throw FileProblem("Вершина " + std::to_string(v) + " должна быть объектом");
        check_keys(node, kNodeKeys, owner);
        // The reference is good only until the next emplace_back, which may move the vector; each
        // pass takes a new one.
        TNode& out = network.nodes.emplace_back();
        out.rate = real_number(value_of(node, "rate"), "Интенсивность отказов " + owner + " должна");
        if (const auto it = node.find("name"); it != node.end()) {
            if (!it->is_string()) throw FileProblem("Название " + owner + " должно быть текстом");
            out.name = it->get<std::string>();
        }
        if (const auto it = node.find("place"); it != node.end()) {
            const std::string what = "Место " + owner + " должно";
            const json& pair = array_of(*it, 2, what, "чисел [широта, долгота]");
            const TPlace place{real_number(pair[0], what), real_number(pair[1], what)};
            // Latitude comes first, as the writer gives it. A pair in the other order is caught
            // only where its first number leaves the latitude range: [120, 45] is refused, [37,
            // 55] is taken as it stands.
            if (!(place.latitude >= -90 && place.latitude <= 90 && place.longitude >= -180 && place.longitude <= 180))
                throw FileProblem(what + " иметь широту от −90 до 90 и долготу от −180 до 180");
            out.place = place;
        }
        // A missing key leaves the optional empty instead of filling in a number, so the writer
        // can leave the key out again.
        if (const auto it = node.find("repair_rate"); it != node.end())
            out.repair_rate = real_number(*it, "Интенсивность восстановления " + owner + " должна");
        if (const auto it = node.find("shape"); it != node.end())
            out.shape = real_number(*it, "Параметр формы " + owner + " должен");
    }
    network.frtie = real_number(value_of(root, "tie_rate"), "Значение «tie_rate» должно");
    const json& ties = value_of(root, "ties");
    if (!ties.is_array()) throw FileProblem("Значение «ties» должно быть массивом связей");
    for (std::size_t t = 0; t < ties.size(); ++t) {
        const std::string owner = "связи " + std::to_string(t);
        const json& tie = ties[t];
        if (!tie.is_object()) throw FileProblem("Связь " + std::to_string(t) + " должна быть объектом");
        check_keys(tie, kTieKeys, owner);
        TTie& out = network.ties.emplace_back();
        // The ends keep the order of the file, since a one-way tie leads from a to b. They are
        // only known to be 32-bit integers at this point, not numbers of existing nodes.
        out.a = whole_number(value_of(tie, "a"), "Вершина «a» " + owner + " должна");
        out.b = whole_number(value_of(tie, "b"), "Вершина «b» " + owner + " должна");
        if (const auto it = tie.find("rate"); it != tie.end())
            out.rate = real_number(*it, "Интенсивность отказов " + owner + " должна");
        if (const auto it = tie.find("one_way"); it != tie.end()) {
            if (!it->is_boolean()) throw FileProblem("Значение «one_way» " + owner + " должно быть true или false");
            out.one_way = it->get<bool>();
        }
        if (const auto it = tie.find("repair_rate"); it != tie.end())
            out.repair_rate = real_number(*it, "Интенсивность восстановления " + owner + " должна");
        if (const auto it = tie.find("shape"); it != tie.end())
            out.shape = real_number(*it, "Параметр формы " + owner + " должен");
    }
    if (const auto it = root.find("life_shape"); it != root.end())
        network.life_shape = real_number(*it, "Значение «life_shape» должно");
    // Has to come after the ties, because a group names them by their ends and read_groups looks
    // those up in the network.
    if (const auto it = root.find("groups"); it != root.end()) read_groups(*it, network);
    if (const auto it = root.find("kept_cells"); it != root.end()) {
        if (!it->is_array()) throw FileProblem("Значение «kept_cells» должно быть массивом троек [строка, столбец, значение]");
        for (const json& kept : *it) {
            const json& triple = array_of(kept, 3, "Ячейка в «kept_cells» должна", "целых чисел");
            TKeptCell c{whole_number(triple[0], "Строка ячейки должна"), whole_number(triple[1], "Столбец ячейки должен"),
                        whole_number(triple[2], "Значение ячейки должно")};
            // Zero is an empty cell and 1 off the diagonal is a tie, so neither belongs here. [3,
            // 4, 2] and [3, 3, 1] are kept, while [3, 4, 1] is refused as a tie and [10, 0, 2] as
            // lying outside the matrix.
            if (c.row < 0 || c.row >= kNodes || c.column < 0 || c.column >= kNodes || c.value == 0 ||
                (c.value == 1 && c.row != c.column))
                throw FileProblem("Ячейка в «kept_cells» должна лежать в матрице 10 × 10 и не быть связью или нулём");
            network.kept_cells.push_back(c);
        }
    }
}

// The deepest the format nests: the root object, the groups, a group, its
// ties, the two ends of one (the nodes, a node and its place go one less;
// version 1: the matrix and its rows, the positions and their pairs).
// Anything deeper is refused while it is read, so that no value is ever
// deeper than this.
constexpr int kMaxDepth = 5;

// A value as a message may show it: its JSON text, cut after some 40
// characters without forming more of it than that.
void append_short_dump(const json& value, std::string& out) {
    constexpr std::size_t kEnough = 41;
    // The bound is on out as a whole, which the nested calls share. Once 41 bytes are there a call
    // adds nothing and the loops stop, so an array of a million items costs no more than its first
    // few.
    if (out.size() >= kEnough) return;
    if (value.is_array() || value.is_object()) {
        out += value.is_array() ? '[' : '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end() && out.size() < kEnough; ++it) {
            if (!first) out += ',';
            first = false;
            if (value.is_object()) out += json(it.key()).dump() + ':';
            append_short_dump(*it, out);
        }
        // The closing bracket is added only while there is room, so a value that was cut short
        // does not look complete.
        if (out.size() < kEnough) out += value.is_array() ? ']' : '}';
    } else if (value.is_string()) {
        // Enough bytes for the characters shown; a sequence cut at the end
        // becomes a replacement character, past what is shown.
        const std::string& text = value.get_ref<const std::string&>();
        // 41 characters of up to four bytes make 164 bytes. The cut may fall inside a sequence,
        // and with its default handler dump would throw on that.
        out += json(text.substr(0, 4 * kEnough)).dump(-1, ' ', false, json::error_handler_t::replace);
    } else {
        out += value.dump();
    }
}

std::string short_text(const json& value) {
    std::string text;
    append_short_dump(value, text);
    return quoted_text(text);
}

// Parses the file's text as one JSON value, refusing what the format never
// holds: nesting deeper than kMaxDepth, a key twice in one object, and
// anything but blanks after the value. nlohmann stops at a NUL byte as at
// the end of the text, so what follows one is refused here.
json parse_file_text(std::string_view text) {
    // With no NUL in the text find gives npos, larger than any size, so the minimum is the size
    // and the whole text is parsed.
    const std::size_t nul = std::min(text.find('\0'), text.size());
    // One set of keys for each depth. nlohmann reports the start of an object at the depth outside
    // it and its keys one deeper: the root opens at 0 and its keys come at 1. The deepest object
    // that may open is at 4, so its keys need index 5 and the vector one place more than
    // kMaxDepth.
    std::vector<std::set<std::string, std::less<>>> keys(kMaxDepth + 1);
    const json::parser_callback_t check = [&keys](int depth, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) {
            // The root opens at depth 0 and the ends of a tie in a group at depth 4, so five
            // levels pass and a sixth, opening at 5, is refused.
            if (depth >= kMaxDepth)
                throw FileProblem("Значения вложены глубже " + std::to_string(kMaxDepth) +
                                  " уровней: в файле сети таких нет");
            // Objects side by side share a set, so it is emptied as each one starts. Without that
            // the "rate" of the second node would count as a repeat of the first node's.
            if (event == json::parse_event_t::object_start) keys[static_cast<std::size_t>(depth) + 1].clear();
        } else if (event == json::parse_event_t::key) {
            const std::string& key = parsed.get_ref<const std::string&>();
            // This can only be seen while parsing: the finished object keeps a single value for a
            // repeated key and shows no trace of the other.
            if (!keys[static_cast<std::size_t>(depth)].insert(key).second)
                throw FileProblem("Ключ " + key_name(key) + " повторяется");
        }
        // True keeps the value; false would make the parser drop it from the result.
        return true;
    };
    json root;
    try {
        root = json::parse(text.substr(0, nul), check);
    } catch (const json::parse_error& e) {
        // nlohmann counts the bytes it has read from 1, while place_of takes an offset from 0. The
        // test keeps a count of 0 from wrapping round to a huge offset.
        throw FileProblem("Это не JSON: ошибка в " + place_of(text, e.byte == 0 ? 0 : e.byte - 1));
    } catch (const json::out_of_range&) {
        // A number such as 1e999 is correct JSON but has no finite double, and the parser reports
        // it this way.
        throw FileProblem("Число в файле слишком велико для программы");
    }
    // Comes after the parse, so that a syntax error before the NUL is reported at its own place.
    // What gets here is a complete value followed by a NUL.
    if (nul < text.size()) throw FileProblem("Это не JSON: ошибка в " + place_of(text, nul));
    return root;
}

// Works from the outside in: encoding, JSON syntax, format, version, unknown keys and then the
// values, so the message names the most basic problem. What is returned has passed check_contents.
TNetworkFile contents_of(std::string_view text) {
    // JSON is UTF-8; editors on Windows put a byte order mark before it.
    if (const auto wide = wide_text(text))
        throw FileProblem("Текст в кодировке " + std::string(wide->encoding) +
                          ": файл сети читается только в UTF-8");
    const json root = parse_file_text(without_utf8_bom(text));
    if (!root.is_object()) throw FileProblem("Файл должен содержать объект JSON");

    const json& format = value_of(root, "format");
    // A value of another type compares unequal to the text, so a number or an object here is
    // refused without a type check of its own.
    if (format != kNetworkFileFormat)
        throw FileProblem(std::string("Это не файл сети: ключ «format» должен быть \"") + kNetworkFileFormat + "\"");
    const json& version = value_of(root, "version");
    // Only the whole numbers: nlohmann finds 1.0 equal to 1, but no writer
    // of this format writes it.
    if (!version.is_number_integer() || (version != kNetworkFileVersion && version != kNetworkFileVersion2)) {
        // A number is short and is shown as written out by nlohmann; any other value may be large
        // and is cut by short_text.
        const std::string given = version.is_number() ? version.dump() : short_text(version);
        throw FileProblem("Версия файла " + given + " не поддерживается: программа читает версии " +
                          std::to_string(kNetworkFileVersion) + " и " + std::to_string(kNetworkFileVersion2));
    }
    const bool second = version == kNetworkFileVersion2;
    // Unknown keys are looked for before the values are read, so "nodes" in a version 1 file is
    // reported as unknown and not as a missing "matrix".
    for (const auto& [key, value] : root.items()) {
        if (!(second ? kRequiredKeys2 : kRequiredKeys).contains(key) &&
            !(second ? kOptionalKeys2 : kOptionalKeys).contains(key))
            throw FileProblem("Неизвестный ключ " + key_name(key));
    }

    TNetworkFile contents;
    if (second) {
        read_nodes_and_ties(root, contents.network);
        // A network that version 1 holds is kept as its matrix reads it, so
        // that it writes and reads back the same whatever its ties' order.
        if (fits_version1(contents.network)) {
            try {
                // So far the ends of the ties are only known to be integers, so the model's own
                // check comes before they are laid out as a matrix.
                check_network(contents.network);
            } catch (const ModelError& e) {
                throw FileProblem(e.what());
            }
            // The ties may be numbered anew here. That cannot upset a group, which holds ties by
            // index, because fits_version1 is false for a network with groups.
            contents.network = *contents.network.matrix_network();
            // Taken from the root once more, so that the rate kept is the file's own, whatever the
            // conversion put there.
            contents.network.frtie = real_number(value_of(root, "tie_rate"), "Значение «tie_rate» должно");
        }
        // Ties given as ties fail at their rates unless the file keeps the
        // rules of the matrix the network came from.
        contents.network.matrix_rules = false;
        if (const auto it = root.find("matrix_rules"); it != root.end()) {
            if (!it->is_boolean()) throw FileProblem("Значение «matrix_rules» должно быть true или false");
            // For a network that is not a ten-node one a true value is accepted but has no effect:
            // the flag stays false and nothing is refused.
            contents.network.matrix_rules = it->get<bool>() && is_ten_node(contents.network);
        }
    } else {
        read_matrix(root, contents.network);
    }
    TRunSettings& settings = contents.settings;
    // From here on both versions are read alike. The readers check only the type and the 32-bit
    // range; whether the numbers make sense together is left to check_contents.
    settings.jstart = whole_number(value_of(root, "start"), "Значение «start» должно");
    settings.jend = whole_number(value_of(root, "end"), "Значение «end» должно");
    settings.ntests = whole_number(value_of(root, "trials"), "Значение «trials» должно");
    settings.nbars = whole_number(value_of(root, "intervals"), "Значение «intervals» должно");
    const json& repair = value_of(root, "repair");
    if (!repair.is_boolean()) throw FileProblem("Значение «repair» должно быть true или false");
    settings.with_repair = repair.get<bool>();
    settings.repair_speed = real_number(value_of(root, "repair_speed"), "Значение «repair_speed» должно");

    // Both keys are optional. A missing one leaves the text as it is by default, and the writer in
    // turn leaves out a text that is empty.
    for (const auto& [key, target] : {std::pair<const char*, std::string*>{"name", &contents.name},
                                      std::pair<const char*, std::string*>{"notes", &contents.notes}}) {
        const auto it = root.find(key);
        if (it == root.end()) continue;
        if (!it->is_string()) throw FileProblem("Значение " + key_name(key) + " должно быть текстом");
        *target = it->get<std::string>();
    }
    if (const auto it = root.find("positions"); it != root.end()) {
        // The count comes from the network just read, so the positions have to follow it. Their
        // range is checked in check_contents, not here.
        const std::size_t n = contents.network.nodes.size();
        const json& positions = array_of(*it, n, "Значение «positions» должно", "пар [x, y]");
        TNodePositions places(n);
        for (std::size_t v = 0; v < n; ++v) {
            const std::string what = "Положение вершины " + std::to_string(v) + " должно";
            const json& pair = array_of(positions[v], 2, what, "чисел [x, y]");
            places[v] = {real_number(pair[0], what), real_number(pair[1], what)};
        }
        contents.positions = places;
    }

    check_contents(contents);
    return contents;
}

// What load_network_file gives for a file whose text has been read already.
TNetworkFile network_file_of(const std::filesystem::path& file, std::string_view text) {
    try {
        // The text may come from load_any_network_file, which reads up to the larger of two
        // limits, so the size is tested here and not left to the read.
        if (text.size() > kMaxNetworkFileSize)
            throw FileProblem("Файл больше " + std::to_string(kMaxNetworkFileSize / (1024 * 1024)) + " МБ");
        return contents_of(text);
    } catch (const FileProblem& problem) {
        throw ModelError("Файл " + quoted_file(file) + " не принят. " + problem.what());
    }
}

}  // namespace

// True when a matrix, the node rates and one tie rate say all there is to say about the network.
// The writer chooses its version by this, so whatever else a network comes to hold and version 1
// has no key for must be tested here, or it would be dropped on saving without a word.
bool fits_version1(const TNetwork& network) {
    // A matrix read back applies its rule to a tie held above the diagonal
    // only: a network whose ties are ties must not have one.
    const bool rules_agree =
        network.matrix_rules || std::all_of(network.ties.begin(), network.ties.end(), [&](const TTie& t) {
            // A one-way tie 2→5 lies above the diagonal and calls for version 2, while 5→2 lies
            // below it and does not.
            return !(t.one_way && t.a < t.b);
        });
    // A life shape of exactly 1 is what a version 1 file stands for, having no key for it; any
    // other value needs version 2.
    return network.n() == kNodes && rules_agree &&
           std::none_of(network.ties.begin(), network.ties.end(), [](const TTie& t) { return t.rate.has_value(); }) &&
           std::none_of(network.nodes.begin(), network.nodes.end(),
                        [](const TNode& node) { return !node.name.empty() || node.place || node.shape; }) &&
           std::none_of(network.ties.begin(), network.ties.end(), [](const TTie& t) { return t.shape.has_value(); }) &&
           !network.has_repair_rates() && network.groups.empty() && network.life_shape == 1;
}

TNetworkFile load_network_file(const std::filesystem::path& file) {
    // One byte more than the limit is asked for, so that a file that is too large shows itself by
    // its size without being read whole. Cut at the limit itself, it would look like broken JSON.
    return network_file_of(file, read_regular_file(file, kMaxNetworkFileSize + 1));
}

TLoadedNetwork load_any_network_file(const std::filesystem::path& file) {
    // Read once, as large as either kind of file may be.
    const std::string text = read_regular_file(file, std::max(kMaxNetworkFileSize, kMaxGraphFileSize) + 1);
    // The first character that is not blank decides the kind: a brace means a network file,
    // anything else goes to the graph reader, and so does a file of blanks alone. Text in a wide
    // encoding that begins with a brace is sent to the network reader as well, which refuses it
    // with a message about the encoding.
    const std::string_view body = without_utf8_bom(text);
    const std::size_t first = body.find_first_not_of(" \t\r\n");
    const auto wide = wide_text(text);
    TLoadedNetwork loaded;
    if ((first != std::string_view::npos && body[first] == '{') || (wide && wide->first == '{')) {
        loaded.file = network_file_of(file, text);
        return loaded;
    }
    const TGraphFile graph = graph_file_of(file, text);
    loaded.graph = true;
    loaded.merged_ties = graph.merged_ties;
    loaded.dropped_loops = graph.dropped_loops;
    TNetwork& network = loaded.file.network;
    network = TNetwork{};
    for (const TGraphNode& node : graph.nodes) {
        TNode& out = network.nodes.emplace_back();
        // No rate is taken from a graph file: each node gets the default one, and the ties are
        // added below without a rate of their own.
        out.rate = kDefaultNodeRate;
        out.name = node.name;
        if (node.place) out.place = TPlace{node.place->latitude, node.place->longitude};
    }
    // A directed graph's a→b and b→a are one tie both ways here: the model
    // takes one tie between two nodes.
    std::map<std::pair<int, int>, std::size_t> tie_of_pair;
    for (const TGraphTie& tie : graph.ties) {
        // The type is spelled out because minmax returns a pair of references; this makes it a
        // pair of values that can be kept as a key.
        const std::pair<int, int> pair = std::minmax(tie.from, tie.to);
        if (const auto it = tie_of_pair.find(pair); it != tie_of_pair.end()) {
            // After 1→2 has been added, 2→1 finds the pair (1, 2), opens that tie both ways and
            // counts as one more merged tie instead of adding a second.
            network.ties[it->second].one_way = false;
            ++loaded.merged_ties;
            continue;
        }
        // The index is kept and not a pointer, since the push_back below may move the ties. It is
        // taken before the tie is added, so it is the index the tie will get.
        tie_of_pair.emplace(pair, network.ties.size());
        network.ties.push_back({tie.from, tie.to, graph.directed, {}});
    }
    // What the model takes is checked here, so that a refusal names the file.
    try {
        check_network(network);
    } catch (const ModelError& problem) {
        throw ModelError("Файл " + quoted_file(file) + " не принят. " + problem.what());
    }
    // Nodes are numbered from 0, so for 25 nodes the end is 24, the last one.
    loaded.file.settings.jend = network.n() - 1;
    return loaded;
}

// Gives a group as one line of JSON in the form read_groups takes. Its tie indices must be valid
// for this network. A name that is not UTF-8 makes dump throw a json::type_error, which is left to
// the caller.
std::string group_text(const TNetwork& network, const TGroup& group) {
    json object = {{"name", group.name}, {"rate", group.rate}, {"nodes", group.nodes}};
    // Ties by their ends, ascending.
    std::vector<std::pair<int, int>> ends;
    for (const int t : group.ties) ends.emplace_back(network.ties[t].a, network.ties[t].b);
    // Sorted by ends, the text does not depend on how the ties are numbered. Each pair keeps the
    // tie's own order, so a tie from 7 to 3 is written [7, 3], which the reader finds either way.
    std::sort(ends.begin(), ends.end());
    json ties = json::array();
    for (const auto& [a, b] : ends) ties.push_back({a, b});
    object["ties"] = std::move(ties);
    return object.dump();
}

std::string network_file_text(const TNetworkFile& contents) {
    try {
        // The reader ends with the same check, so contents it would turn down on reading back are
        // refused here, before any text is formed.
        check_contents(contents);
    } catch (const FileProblem& problem) {
        throw ModelError(std::string("Сеть не записана. ") + problem.what());
    }

    // One key to a line and one matrix row to a line, so that the file reads
    // and compares well as text; every value is nlohmann's, so doubles read
    // back exactly.
    const auto line = [](std::string_view key, const json& value) {
        // Each line ends in a comma and a newline, even the one that turns out to be last; the
        // erase at the end counts on exactly these two bytes.
        return "  \"" + std::string(key) + "\": " + value.dump() + ",\n";
    };
    std::string text = "{\n";
    text += line("format", kNetworkFileFormat);
    text += line("version", fits_version1(contents.network) ? kNetworkFileVersion : kNetworkFileVersion2);
    // dump throws a type_error for bytes that are not UTF-8. Each block that writes the user's own
    // texts catches it separately, so that the message can say which of them is at fault.
    try {
        if (!contents.name.empty()) text += line("name", contents.name);
        if (!contents.notes.empty()) text += line("notes", contents.notes);
    } catch (const json::type_error&) {
        throw ModelError("Сеть не записана. Название и заметки должны быть текстом в кодировке UTF-8");
    }
    const TNetwork& network = contents.network;
    if (fits_version1(network)) {
        // fits_version1 has just confirmed ten nodes, which is what the matrix needs in order to
        // exist, so the optional is dereferenced without a test.
        const TConnMatrix matrix = *network.matrix();
        text += "  \"matrix\": [\n";
        for (int r = 0; r < kNodes; ++r) {
            json row = json::array();
            for (int c = 0; c < kNodes; ++c) row.push_back(matrix[cell(r, c)]);
            // JSON allows no comma after the last item, so the last row goes without one; the one
            // after the closing bracket separates the keys.
            text += "    " + row.dump() + (r + 1 < kNodes ? ",\n" : "\n");
        }
        text += "  ],\n";
        json rates = json::array();
        for (const TNode& node : network.nodes) rates.push_back(node.rate);
        text += line("node_rates", rates);
    } else {
        // One node and one tie to a line.
        try {
            text += "  \"nodes\": [\n";
            for (std::size_t v = 0; v < network.nodes.size(); ++v) {
                const TNode& node = network.nodes[v];
                // The rate is the one key of a node that the reader insists on. The others are
                // added only when they are set, so a plain node stays short and reads back with
                // the same gaps.
                json object = {{"rate", node.rate}};
                if (!node.name.empty()) object["name"] = node.name;
                if (node.place) object["place"] = {node.place->latitude, node.place->longitude};
                if (node.repair_rate) object["repair_rate"] = *node.repair_rate;
                if (node.shape) object["shape"] = *node.shape;
                text += "    " + object.dump() + (v + 1 < network.nodes.size() ? ",\n" : "\n");
            }
            text += "  ],\n";
        } catch (const json::type_error&) {
            throw ModelError("Сеть не записана. Названия вершин должны быть текстом в кодировке UTF-8");
        }
        // The comma goes before each tie but the first, together with the newline. With no ties
        // nothing follows the bracket, and the key closes on the same line as [].
        text += "  \"ties\": [";
        for (std::size_t t = 0; t < network.ties.size(); ++t) {
            const TTie& tie = network.ties[t];
            json object = {{"a", tie.a}, {"b", tie.b}};
            if (tie.rate) object["rate"] = *tie.rate;
            if (tie.one_way) object["one_way"] = true;
            if (tie.repair_rate) object["repair_rate"] = *tie.repair_rate;
            if (tie.shape) object["shape"] = *tie.shape;
            text += std::string(t == 0 ? "\n" : ",\n") + "    " + object.dump();
        }
        text += network.ties.empty() ? "],\n" : "\n  ],\n";
        // Left out when false, because a missing key is read as false.
        if (network.matrix_rules) text += line("matrix_rules", true);
        if (network.life_shape != 1) text += line("life_shape", network.life_shape);
        if (!network.groups.empty()) {
            // One group to a line, its ties by their ends.
            try {
                text += "  \"groups\": [";
                for (std::size_t g = 0; g < network.groups.size(); ++g)
                    text += std::string(g == 0 ? "\n" : ",\n") + "    " + group_text(network, network.groups[g]);
                text += "\n  ],\n";
            } catch (const json::type_error&) {
                throw ModelError("Сеть не записана. Названия групп должны быть текстом в кодировке UTF-8");
            }
        }
        // Only version 2 has this key. A cell in row 3, column 4 with the value 2 is written as
        // the triple [3, 4, 2], the order in which the reader takes it apart.
        if (!network.kept_cells.empty()) {
            json cells = json::array();
            for (const TKeptCell& c : network.kept_cells) cells.push_back({c.row, c.column, c.value});
            text += line("kept_cells", cells);
        }
    }
    text += line("tie_rate", network.frtie);
    // The reader requires each of these settings in both versions, so they are written even when
    // they hold their defaults. The thread count is not written.
    const TRunSettings& settings = contents.settings;
    text += line("start", settings.jstart);
    text += line("end", settings.jend);
    text += line("trials", settings.ntests);
    text += line("intervals", settings.nbars);
    text += line("repair", settings.with_repair);
    text += line("repair_speed", settings.repair_speed);
    if (contents.positions) {
        json places = json::array();
        for (const TNodePosition& p : *contents.positions) places.push_back({p.x, p.y});
        text += line("positions", places);
    }
    // The text ends in a comma and a newline whichever key came last, so the comma is the second
    // byte from the end. Removing that one byte keeps the newline before the closing brace.
    text.erase(text.size() - 2, 1);  // the last comma
    text += "}\n";
    return text;
}

void save_network_file(const std::filesystem::path& file, const TNetworkFile& contents) {
    // The text is complete before the writing starts, so contents that are refused leave an
    // earlier file untouched.
    write_file_atomically(file, network_file_text(contents));
}

}  // namespace netrel
