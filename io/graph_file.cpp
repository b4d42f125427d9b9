#include "graph_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <igraph.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "file_text.h"
#include "model_error.h"

namespace netrel {

namespace {

// ---- Text helpers ----

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// A number as a file writes it, in any locale: the whole text but the blanks
// around it.
std::optional<double> number_in(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string number_text(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// GML's own character set is ISO 8859-1; files from newer tools use UTF-8.
std::string utf8_name(std::string_view text) {
    if (valid_utf8(text)) return std::string(text);
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string node_named(int index, const std::string& name) {
    return "вершины " + std::to_string(index) + (name.empty() ? "" : " (" + quoted_text(name) + ")");
}

ModelError not_a_number(std::string_view attribute, int index, const std::string& name, std::string_view given) {
    return ModelError("Значение " + quoted_text(attribute) + " " + node_named(index, name) +
                      " должно быть числом: в файле " + quoted_text(trimmed(given)));
}

void check_node_count(std::size_t count) {
    if (count < 2 || count > static_cast<std::size_t>(kMaxGraphNodes))
        throw ModelError("Число вершин в файле: " + std::to_string(count) + "; сеть должна иметь от 2 до " +
                         std::to_string(kMaxGraphNodes) + " вершин");
}

// The number after "line " in a library's message, when it gives one.
std::optional<long> line_in(std::string_view reason) {
    const auto at = reason.find("line ");
    if (at == std::string_view::npos) return std::nullopt;
    long line = 0;
    const char* first = reason.data() + at + 5;
    const auto [end, error] = std::from_chars(first, reason.data() + reason.size(), line);
    if (error != std::errc() || end == first) return std::nullopt;
    return line;
}

std::string in_line(std::optional<long> line) { return line ? " в строке " + std::to_string(*line) : ""; }

// ---- igraph ----

// igraph keeps its handlers, attribute table and messages in globals: one
// reading at a time, each with handlers that record the message and return
// instead of ending the process, and the C locale for igraph's own number
// parsing on this thread (a window runs in the user's locale, which may
// write 0,5). Everything is put back as it was afterwards.
std::mutex& igraph_mutex() {
    static std::mutex mutex;
    return mutex;
}

struct IgraphMessage {
    std::string reason;
    igraph_error_t code = IGRAPH_SUCCESS;
};

std::vector<IgraphMessage>& igraph_messages() {
    static std::vector<IgraphMessage> messages;
    return messages;
}

void record_igraph_error(const char* reason, const char*, int, igraph_error_t code) {
    try {
        igraph_messages().push_back({reason ? reason : "", code});
    } catch (...) {  // no exception may cross igraph's C frames; the failure itself is still reported
    }
    IGRAPH_FINALLY_FREE();
}

// What igraph 0.10's GML and GraphML readers say, in the program's language:
// a text that igraph's message holds, and ours, where {line} stands for the
// line igraph names and {value} for the value it quotes.
struct IgraphText {
    const char* igraph;
    const char* ours;
};

constexpr IgraphText kIgraphTexts[] = {
    {"Parse error", "Текст GML повреждён или оборван: ошибка{line}"},
    {"Unknown source node id", "Ребро{line} ссылается на вершину, которой нет в файле"},
    {"Unknown target node id", "Ребро{line} ссылается на вершину, которой нет в файле"},
    {"Duplicate node id", "Номер вершины{line} уже есть у другой вершины"},
    {"No 'graph' object", "В тексте GML нет списка «graph»"},
    {"Invalid type for 'graph' object", "Значение «graph»{line} должно быть списком"},
    {"'node' is not a list", "Значение «node»{line} должно быть списком"},
    {"'edge' is not a list", "Значение «edge»{line} должно быть списком"},
    {"Node has multiple 'id' fields", "У вершины{line} больше одного номера «id»"},
    {"Non-integer node id", "Номер вершины «id»{line} должен быть целым числом"},
    {"Duplicate 'source'", "У ребра{line} больше одного конца «source»"},
    {"Duplicate 'target'", "У ребра{line} больше одного конца «target»"},
    {"Non-integer 'source'", "Конец ребра «source»{line} должен быть целым числом"},
    {"Non-integer 'target'", "Конец ребра «target»{line} должен быть целым числом"},
    {"No 'source' for edge", "У ребра{line} нет конца «source»"},
    {"No 'target' for edge", "У ребра{line} нет конца «target»"},
    {"as Boolean value", "Логическое значение должно быть true или false: в файле {value}"},
    {"Unknown attribute type", "Неизвестный тип ключа: {value}"},
    {"Attribute types do not match", "Ключи с одним именем объявлены с разными типами"},
    {"in the 'for' attribute", "Неизвестное значение атрибута «for» у ключа: {value}"},
    {"<key> tag with no 'id'", "У ключа нет атрибута «id»"},
    {"Unknown XML entity", "Сущность XML {value} не объявлена"},
    {"while parsing real number", "Число в файле не прочитано"},
    {"while parsing integer", "Число в файле не прочитано"},
};

// The first value a message quotes between apostrophes.
std::string quoted_in(std::string_view reason) {
    const auto open = reason.find('\'');
    const auto close = open == std::string_view::npos ? open : reason.find('\'', open + 1);
    return close == std::string_view::npos ? std::string() : std::string(reason.substr(open + 1, close - open - 1));
}

// igraph's refusal in the program's language: the first message it gave
// that is known, else that the text was not read, naming the line if
// igraph did.
std::string igraph_problem(std::string_view format) {
    for (const IgraphMessage& m : igraph_messages())
        if (m.code == IGRAPH_ENOMEM) return "Нет памяти для чтения графа";
    std::optional<long> line;
    for (const IgraphMessage& m : igraph_messages()) {
        if (!line) line = line_in(m.reason);
        for (const IgraphText& text : kIgraphTexts) {
            if (m.reason.find(text.igraph) == std::string::npos) continue;
            std::string ours = text.ours;
            if (const auto at = ours.find("{line}"); at != std::string::npos)
                ours.replace(at, 6, in_line(line_in(m.reason)));
            if (const auto at = ours.find("{value}"); at != std::string::npos)
                ours.replace(at, 7, quoted_text(quoted_in(m.reason)));
            return ours;
        }
    }
    return "Текст " + std::string(format) + " не прочитан" + (line ? ": ошибка" + in_line(line) : std::string());
}

void ignore_igraph_warning(const char*, const char*, int) {}

class IgraphSession {
public:
    IgraphSession() : lock_(igraph_mutex()) {
        igraph_messages().clear();
        old_error_ = igraph_set_error_handler(record_igraph_error);
        old_warning_ = igraph_set_warning_handler(ignore_igraph_warning);
        old_table_ = igraph_set_attribute_table(&igraph_cattribute_table);
        if (igraph_enter_safelocale(&locale_) != IGRAPH_SUCCESS) {
            restore_handlers();
            throw ModelError("Нет памяти для чтения графа");
        }
    }
    IgraphSession(const IgraphSession&) = delete;
    IgraphSession& operator=(const IgraphSession&) = delete;
    ~IgraphSession() {
        igraph_exit_safelocale(&locale_);
        restore_handlers();
    }

private:
    void restore_handlers() {
        igraph_set_attribute_table(old_table_);
        igraph_set_warning_handler(old_warning_);
        igraph_set_error_handler(old_error_);
    }

    std::unique_lock<std::mutex> lock_;
    igraph_error_handler_t* old_error_ = nullptr;
    igraph_warning_handler_t* old_warning_ = nullptr;
    igraph_attribute_table_t* old_table_ = nullptr;
    igraph_safelocale_t locale_ = nullptr;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A graph that igraph has read, destroyed with its attributes at the end.
class Graph {
public:
    Graph() = default;
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;
    ~Graph() {
        if (read_) igraph_destroy(&graph_);
    }

    // Reads the text with `reader`; false when igraph refuses it.
    template <typename Reader>
    bool read(std::string& text, Reader reader) {
        const std::unique_ptr<std::FILE, FileCloser> in(fmemopen(text.data(), text.size(), "r"));
        if (!in) throw ModelError("Не удалось прочитать текст графа: нет памяти");
        read_ = reader(&graph_, in.get()) == IGRAPH_SUCCESS;
        return read_;
    }

    const igraph_t* get() const { return &graph_; }

    // The types of the vertex attributes, by name.
    std::unordered_map<std::string, int> vertex_attributes() const {
        igraph_strvector_t names;
        igraph_vector_int_t types;
        if (igraph_strvector_init(&names, 0) != IGRAPH_SUCCESS) throw ModelError("Нет памяти для чтения графа");
        if (igraph_vector_int_init(&types, 0) != IGRAPH_SUCCESS) {
            igraph_strvector_destroy(&names);
            throw ModelError("Нет памяти для чтения графа");
        }
        std::unordered_map<std::string, int> result;
        const bool listed =
            igraph_cattribute_list(&graph_, nullptr, nullptr, &names, &types, nullptr, nullptr) == IGRAPH_SUCCESS;
        if (listed) {
            for (igraph_integer_t i = 0; i < igraph_strvector_size(&names); ++i)
                result.emplace(igraph_strvector_get(&names, i), static_cast<int>(VECTOR(types)[i]));
        }
        igraph_vector_int_destroy(&types);
        igraph_strvector_destroy(&names);
        if (!listed) throw ModelError("Нет памяти для чтения графа");
        return result;
    }

private:
    igraph_t graph_{};
    bool read_ = false;
};

// A vertex attribute's value as text: the text itself, or a number or truth
// value written out; empty for a missing one (igraph gives NaN for those).
std::string attribute_text(const igraph_t* graph, const char* name, int type, igraph_integer_t v) {
    switch (type) {
    case IGRAPH_ATTRIBUTE_STRING: return VAS(graph, name, v);
    case IGRAPH_ATTRIBUTE_NUMERIC: {
        const double value = VAN(graph, name, v);
        return std::isnan(value) ? std::string() : number_text(value);
    }
    case IGRAPH_ATTRIBUTE_BOOLEAN: return VAB(graph, name, v) ? "true" : "false";
    default: return {};
    }
}

// Coordinates that a file gives as NaN, by node in the file's order, with
// the file's text: igraph reads them as missing values, which they are not.
struct NanCoordinates {
    std::unordered_map<std::size_t, std::string> latitude, longitude;
};

// A coordinate of a vertex: nullopt when it has none. `nan_given` is the
// file's text when the file gives it as NaN.
std::optional<double> coordinate(const igraph_t* graph, const char* name, int type, igraph_integer_t v, int index,
                                 const std::string& node_name, double limit,
                                 const std::unordered_map<std::size_t, std::string>& nan_given) {
    std::optional<double> value;
    std::string given;
    if (type == IGRAPH_ATTRIBUTE_NUMERIC) {
        const double number = VAN(graph, name, v);
        if (std::isnan(number)) {
            const auto it = nan_given.find(static_cast<std::size_t>(index));
            if (it != nan_given.end()) throw not_a_number(name, index, node_name, it->second);
            return std::nullopt;
        }
        value = number;
        given = number_text(number);
    } else {
        given = attribute_text(graph, name, type, v);
        if (trimmed(given).empty()) return std::nullopt;
        value = number_in(given);
        if (!value || std::isnan(*value)) throw not_a_number(name, index, node_name, given);
    }
    if (!(std::fabs(*value) <= limit))
        throw ModelError("Значение " + quoted_text(name) + " " + node_named(index, node_name) + " должно лежать от -" +
                         number_text(limit) + " до " + number_text(limit) + ": в файле " +
                         quoted_text(trimmed(given)));
    return value;
}

// The network of a graph that igraph has read; `file_index` numbers its
// vertices in the order of the file.
TGraphFile network_of(const Graph& read, TGraphFormat format, const std::vector<int>& file_index,
                      const NanCoordinates& nan) {
    const igraph_t* graph = read.get();
    const auto count = static_cast<std::size_t>(igraph_vcount(graph));
    check_node_count(count);

    TGraphFile result;
    result.format = format;
    result.directed = igraph_is_directed(graph);
    result.nodes.resize(count);

    const auto attributes = read.vertex_attributes();
    const auto type_of = [&attributes](const char* name) {
        const auto it = attributes.find(name);
        return it == attributes.end() ? -1 : it->second;
    };
    const int label = type_of("label");
    const int latitude = type_of("Latitude");
    const int longitude = type_of("Longitude");
    // In the file's order, so that the first problem reported is the file's first.
    std::vector<igraph_integer_t> vertex_of(count);
    for (std::size_t v = 0; v < count; ++v)
        vertex_of[static_cast<std::size_t>(file_index[v])] = static_cast<igraph_integer_t>(v);
    for (int index = 0; index < static_cast<int>(count); ++index) {
        const igraph_integer_t v = vertex_of[static_cast<std::size_t>(index)];
        TGraphNode& node = result.nodes[static_cast<std::size_t>(index)];
        if (label >= 0) node.name = utf8_name(attribute_text(graph, "label", label, v));
        if (utf8_length(node.name) > kMaxNameLength)
            throw ModelError("Название " + node_named(index, node.name) + " длиннее " +
                             std::to_string(kMaxNameLength) + " знаков");
        if (latitude < 0 || longitude < 0) continue;
        const auto north = coordinate(graph, "Latitude", latitude, v, index, node.name, 90, nan.latitude);
        const auto east = coordinate(graph, "Longitude", longitude, v, index, node.name, 180, nan.longitude);
        if (north && east) node.place = TGraphPlace{*north, *east};
    }

    const auto edges = igraph_ecount(graph);
    std::unordered_set<std::uint32_t> seen;
    for (igraph_integer_t e = 0; e < edges; ++e) {
        int from = file_index[static_cast<std::size_t>(IGRAPH_FROM(graph, e))];
        int to = file_index[static_cast<std::size_t>(IGRAPH_TO(graph, e))];
        if (from == to) {
            ++result.dropped_loops;
            continue;
        }
        if (!result.directed && from > to) std::swap(from, to);
        if (!seen.insert(static_cast<std::uint32_t>(from) * kMaxGraphNodes + static_cast<std::uint32_t>(to)).second) {
            ++result.merged_ties;
            continue;
        }
        result.ties.push_back({from, to});
    }
    return result;
}

std::vector<int> identity(std::size_t count) {
    std::vector<int> index(count);
    for (std::size_t v = 0; v < count; ++v) index[v] = static_cast<int>(v);
    return index;
}

// ---- GML ----

// What a light look at a GML text finds before igraph builds anything from
// it, reading its tokens as igraph's scanner does: strings run from quote to
// quote, a comment is a line that begins with '#', and a list is a key
// followed by '['. It finds whether there is a `graph [` list, how many
// `node [` lists the first one at the top holds (so that a huge file is
// refused early), and which nodes give a coordinate as NaN, which igraph
// reads as a missing value; it refuses a token longer than
// kMaxGraphValueBytes, and gives igraph the text without its comments:
// igraph's scanner takes time that grows with the square of a token's
// length, comments included.
struct GmlOutline {
    bool has_graph = false;
    std::size_t nodes = 0;
    NanCoordinates nan;
    std::string for_igraph;
};

bool is_nan_text(std::string_view token) {
    if (!token.empty() && (token.front() == '+' || token.front() == '-')) token.remove_prefix(1);
    return token.size() == 3 && (token[0] | 0x20) == 'n' && (token[1] | 0x20) == 'a' && (token[2] | 0x20) == 'n';
}

GmlOutline gml_outline(std::string_view text) {
    GmlOutline outline;
    outline.for_igraph.reserve(text.size());
    std::size_t kept_from = 0;         // the text from here on goes to igraph as it is
    long line = 1;
    std::size_t depth = 0;             // lists open
    bool in_graph = false;             // inside the first `graph [` at the top
    bool in_node = false;              // directly inside one of its `node [` lists
    bool first_graph_seen = false;
    std::string_view key;              // the key whose value comes next, if any
    bool value_next = false;
    const auto bounded = [&line](std::size_t length) {
        if (length > kMaxGraphValueBytes)
            throw ModelError("Запись в строке " + std::to_string(line) + " длиннее " +
                             std::to_string(kMaxGraphValueBytes) + " байт");
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (is_space(c)) {
            line += c == '\n';
            ++i;
        } else if (c == '#' && (i == 0 || text[i - 1] == '\n')) {
            outline.for_igraph.append(text.substr(kept_from, i - kept_from));
            while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
            kept_from = i;
        } else if (c == '"') {
            const auto close = std::min(text.find('"', i + 1), text.size());
            bounded(close - i - 1);
            const std::string_view quoted = text.substr(i, close - i);
            line += std::count(quoted.begin(), quoted.end(), '\n');
            i = close == text.size() ? close : close + 1;
            value_next = false;
        } else if (c == '[') {
            ++i;
            const std::string_view list = value_next ? key : std::string_view();
            value_next = false;
            if (list == "graph") outline.has_graph = true;
            if (depth == 0 && list == "graph" && !first_graph_seen) {
                first_graph_seen = true;
                in_graph = true;
            } else if (in_graph && depth == 1 && list == "node") {
                in_node = true;
                ++outline.nodes;
            }
            ++depth;
        } else if (c == ']') {
            ++i;
            value_next = false;
            if (depth == 0) continue;
            --depth;
            if (depth <= 1) in_node = false;
            if (depth == 0) in_graph = false;
        } else {
            const std::size_t start = i;
            while (i < text.size() && !is_space(text[i]) && text[i] != '[' && text[i] != ']' && text[i] != '"') ++i;
            const std::string_view token = text.substr(start, i - start);
            bounded(token.size());
            if (!value_next) {
                key = token;
                value_next = true;
                continue;
            }
            value_next = false;
            if (in_node && depth == 2 && is_nan_text(token)) {
                if (key == "Latitude") outline.nan.latitude.emplace(outline.nodes - 1, token);
                if (key == "Longitude") outline.nan.longitude.emplace(outline.nodes - 1, token);
            }
        }
    }
    outline.for_igraph.append(text.substr(kept_from));
    return outline;
}

TGraphFile read_gml(std::string_view text) {
    GmlOutline outline = gml_outline(text);
    if (!outline.has_graph) throw ModelError("Это не файл GraphML или GML");
    if (outline.nodes > static_cast<std::size_t>(kMaxGraphNodes)) check_node_count(outline.nodes);

    const IgraphSession session;
    Graph graph;
    if (!graph.read(outline.for_igraph, igraph_read_graph_gml)) throw ModelError(igraph_problem("GML"));
    return network_of(graph, TGraphFormat::gml, identity(static_cast<std::size_t>(igraph_vcount(graph.get()))),
                      outline.nan);
}

// ---- GraphML ----

struct XmlFree {
    void operator()(xmlChar* p) const { xmlFree(p); }
    void operator()(xmlDoc* p) const { xmlFreeDoc(p); }
    void operator()(xmlParserCtxt* p) const { xmlFreeParserCtxt(p); }
};
using XmlText = std::unique_ptr<xmlChar, XmlFree>;

constexpr const char* kGraphmlNamespace = "http://graphml.graphdrawing.org/xmlns";

// An element of GraphML: in its namespace or in none, as igraph takes them;
// igraph passes over the elements of other namespaces (yEd's, for one).
bool named(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && (!node->ns || xmlStrEqual(node->ns->href, BAD_CAST kGraphmlNamespace)) &&
           xmlStrEqual(node->name, BAD_CAST name);
}

// The structured error handler's error, which is const from libxml2 2.12 on.
template <typename>
struct SecondArgument;
template <typename R, typename A, typename B>
struct SecondArgument<R (*)(A, B)> {
    using type = B;
};
using XmlErrorArgument = SecondArgument<xmlStructuredErrorFunc>::type;

// libxml2 reports some problems (a text not in the encoding it declares,
// for one) through its global handlers, which print on stderr. While a file
// is read, they are recorded here instead, for this thread, and the
// handlers are put back afterwards; igraph sets its own while it parses.
class XmlErrors {
public:
    struct Problem {
        int domain = 0, code = 0, line = 0;
        std::string message, name;
    };

    XmlErrors()
        : structured_(xmlStructuredError),
          structured_context_(xmlStructuredErrorContext),
          generic_(xmlGenericError),
          generic_context_(xmlGenericErrorContext) {
        xmlSetStructuredErrorFunc(this, record);
        xmlSetGenericErrorFunc(this, ignore);
    }
    XmlErrors(const XmlErrors&) = delete;
    XmlErrors& operator=(const XmlErrors&) = delete;
    ~XmlErrors() {
        xmlSetGenericErrorFunc(generic_context_, generic_);
        xmlSetStructuredErrorFunc(structured_context_, structured_);
    }

    // The problem of a text that libxml2 refused, in the program's language.
    std::string problem() const {
        std::optional<long> line;
        for (const Problem& p : problems_)
            if (!line && p.line > 0) line = p.line;
        const std::string where = ": ошибка" + in_line(line);
        if (problems_.empty()) return "Разметка XML повреждена или оборвана" + where;
        const Problem& first = problems_.front();
        // libxml2 converts a text in blocks: the line it gives is not that
        // of the bytes.
        if (first.domain == XML_FROM_I18N || first.code == XML_IO_ENCODER)
            return "Текст не в той кодировке, которую объявляет файл" + bytes_of(first.message);
        if (first.code == XML_ERR_INVALID_CHAR && first.message.starts_with("Input is not proper UTF-8"))
            return "Текст не в UTF-8, а другой кодировки файл не объявляет" + bytes_of(first.message) + where;
        if (first.code == XML_ERR_UNSUPPORTED_ENCODING)
            return "Кодировка, которую объявляет файл, программе неизвестна" + where;
        if (first.code == XML_ERR_UNDECLARED_ENTITY || first.code == XML_WAR_UNDECLARED_ENTITY)
            return "Сущность XML " + quoted_text(first.name) + " не объявлена" + where;
        if (first.code == XML_ERR_ENTITY_LOOP) return "Сущности XML ссылаются друг на друга по кругу" + where;
        return "Разметка XML повреждена или оборвана" + where;
    }

private:
    static void record(void* self, XmlErrorArgument error) {
        auto& problems = static_cast<XmlErrors*>(self)->problems_;
        if (!error || error->level < XML_ERR_ERROR || problems.size() >= 16) return;
        try {
            problems.push_back({error->domain, error->code, error->line, error->message ? error->message : "",
                                error->str1 ? error->str1 : ""});
        } catch (...) {  // no exception may cross libxml2's C frames; the parse fails all the same
        }
    }
    static void ignore(void*, const char*, ...) {}

    // The bytes that libxml2 names, as " (байты 0xFF 0xFE)".
    static std::string bytes_of(std::string_view message) {
        auto at = message.find("ytes ");
        if (at == std::string_view::npos) at = message.find("ytes: ");
        if (at == std::string_view::npos) return {};
        std::string_view bytes = message.substr(message.find(' ', at) + 1);
        bytes = trimmed(bytes.substr(0, bytes.find('\n')));
        return " (байты " + std::string(bytes) + ")";
    }

    std::vector<Problem> problems_;
    xmlStructuredErrorFunc structured_;
    void* structured_context_;
    xmlGenericErrorFunc generic_;
    void* generic_context_;
};

std::optional<std::string> attribute(const xmlNode* node, const char* name) {
    const XmlText value(xmlGetNoNsProp(node, BAD_CAST name));
    if (!value) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(value.get()));
}

std::string content(const xmlNode* node) {
    const XmlText value(xmlNodeGetContent(node));
    return value ? std::string(reinterpret_cast<const char*>(value.get())) : std::string();
}

// GraphML's own value types, and those that name a number.
bool numeric_type(std::string_view type) {
    return type == "int" || type == "long" || type == "float" || type == "double";
}

struct Key {
    std::string domain, name, type;

    bool applies_to(std::string_view element) const { return domain == element || domain == "all"; }
};

// The document as igraph is given it. Keys of the type "integer", which
// is not GraphML's but which files in the wild declare, become "long". A
// node key of the file named "id" is renamed, since igraph keeps the nodes'
// own GraphML ids under that name, and they number the nodes here.
// Every node's id is collected in the order of the file, every edge must
// join two of them, and every value of a numeric key must be a number, so
// that a refusal can name the node or edge that holds it.
struct GraphmlOutline {
    std::vector<std::string> ids;
    NanCoordinates nan;
};

constexpr const char* kRenamedIdKey = "netrel:file-id";

class GraphmlChecks {
public:
    explicit GraphmlChecks(xmlNode* root) {
        for (xmlNode* child = root->children; child; child = child->next) {
            if (named(child, "key")) {
                add_key(child);
            } else if (!graph_ && named(child, "graph")) {
                graph_ = child;
            }
        }
        if (!graph_) throw ModelError("В файле GraphML нет графа: элемента «graph»");
    }

    // Checks the graph, and takes out of the document the values that the
    // reader does not use: igraph then reads only the nodes' labels and
    // coordinates, which are bounded.
    GraphmlOutline outline() {
        check_numbers(graph_, "graph", [] { return std::string("графа"); });
        unused_values(graph_, nullptr);
        GraphmlOutline outline;
        std::unordered_map<std::string, int> index_of;
        for (xmlNode* child = graph_->children; child; child = child->next) {
            if (!named(child, "node")) continue;
            const int index = static_cast<int>(outline.ids.size());
            const auto id = attribute(child, "id");
            if (!id) throw ModelError("У вершины " + std::to_string(index) + " нет атрибута «id»");
            if (!index_of.emplace(*id, index).second)
                throw ModelError("Идентификатор вершины " + quoted_text(*id) + " повторяется");
            outline.ids.push_back(*id);
            if (outline.ids.size() > static_cast<std::size_t>(kMaxGraphNodes)) {
                std::size_t count = 0;
                for (const xmlNode* n = graph_->children; n; n = n->next) count += named(n, "node");
                check_node_count(count);
            }
            for (const xmlNode* inner = child->children; inner; inner = inner->next) {
                if (named(inner, "graph"))
                    throw ModelError("Вложенные графы не поддерживаются: вершина " + std::to_string(index) +
                                     " содержит граф");
            }
            check_numbers(child, "node", [&] { return node_named(index, label_of(child)); });
            find_nan_coordinates(child, static_cast<std::size_t>(index), outline.nan);
            unused_values(child, [&] { return node_named(index, label_of(child)); });
        }
        int edge = 0;
        for (xmlNode* child = graph_->children; child; child = child->next) {
            if (named(child, "hyperedge")) throw ModelError("Гиперрёбра не поддерживаются");
            if (!named(child, "edge")) continue;
            std::string ends[2];
            for (int e = 0; e < 2; ++e) {
                const char* end = e == 0 ? "source" : "target";
                const auto id = attribute(child, end);
                if (!id) throw ModelError(std::string("У ребра нет атрибута «") + end + "»");
                if (!index_of.contains(*id))
                    throw ModelError("Ребро ссылается на вершину " + quoted_text(*id) + ", которой нет в файле");
                ends[e] = *id;
            }
            check_numbers(child, "edge", [&] {
                return "ребра " + std::to_string(edge) + " (" + quoted_text(ends[0]) + " – " + quoted_text(ends[1]) +
                       ")";
            });
            unused_values(child, nullptr);
            ++edge;
        }
        check_node_count(outline.ids.size());
        for (xmlNode* data : unused_) {
            xmlUnlinkNode(data);
            xmlFreeNode(data);
        }
        unused_.clear();
        return outline;
    }

private:
    void add_key(xmlNode* key) {
        auto type = attribute(key, "attr.type");
        if (type == "integer") {
            xmlSetProp(key, BAD_CAST "attr.type", BAD_CAST "long");
            type = "long";
        }
        Key described{attribute(key, "for").value_or("all"), attribute(key, "attr.name").value_or(""),
                      type.value_or("string")};
        if (!numeric_type(described.type) && described.type != "string" && described.type != "boolean")
            throw ModelError("Ключ " + quoted_text(described.name) + " объявлен с типом " +
                             quoted_text(described.type) + ", которого нет в GraphML");
        for (const xmlNode* child = key->children; child; child = child->next) {
            if (!named(child, "default")) continue;
            const std::string value = content(child);
            if (value.size() > kMaxGraphValueBytes)
                throw ModelError("Значение по умолчанию ключа " + quoted_text(described.name) + " длиннее " +
                                 std::to_string(kMaxGraphValueBytes) + " байт");
            if (!numeric_type(described.type)) continue;
            if (!trimmed(value).empty() && !number_in(value))
                throw ModelError("Значение по умолчанию ключа " + quoted_text(described.name) +
                                 " должно быть числом: в файле " + quoted_text(trimmed(value)));
        }
        if (described.name == "id" && described.applies_to("node"))
            xmlSetProp(key, BAD_CAST "attr.name", BAD_CAST kRenamedIdKey);
        if (const auto id = attribute(key, "id")) keys_[*id] = std::move(described);
    }

    const Key* key_of(const xmlNode* data, std::string_view element) const {
        const auto it = keys_.find(attribute(data, "key").value_or(""));
        return it != keys_.end() && it->second.applies_to(element) ? &it->second : nullptr;
    }

    std::string label_of(const xmlNode* node) const {
        for (const xmlNode* data = node->children; data; data = data->next) {
            if (!named(data, "data")) continue;
            if (const Key* key = key_of(data, "node"); key && key->name == "label") return content(data);
        }
        return {};
    }

    void find_nan_coordinates(const xmlNode* node, std::size_t index, NanCoordinates& nan) const {
        for (const xmlNode* data = node->children; data; data = data->next) {
            if (!named(data, "data")) continue;
            const Key* key = key_of(data, "node");
            if (!key || !numeric_type(key->type) || (key->name != "Latitude" && key->name != "Longitude")) continue;
            const std::string value = content(data);
            if (const auto number = number_in(value); number && std::isnan(*number))
                (key->name == "Latitude" ? nan.latitude : nan.longitude).emplace(index, trimmed(value));
        }
    }

    // Notes the values of an element that the reader does not use; a node's
    // label and coordinates stay, and must be at most kMaxGraphValueBytes
    // long. `node` names the node for the message, or is null for an edge
    // or the graph.
    void unused_values(xmlNode* element, const std::function<std::string()>& node) {
        for (xmlNode* data = element->children; data; data = data->next) {
            if (!named(data, "data")) continue;
            const Key* key = node ? key_of(data, "node") : nullptr;
            if (!key || (key->name != "label" && key->name != "Latitude" && key->name != "Longitude")) {
                unused_.push_back(data);
                continue;
            }
            if (content(data).size() > kMaxGraphValueBytes)
                throw ModelError("Значение " + quoted_text(key->name) + " " + node() + " длиннее " +
                                 std::to_string(kMaxGraphValueBytes) + " байт");
        }
    }

    // `holder` says whose value it is, for the message.
    template <typename Holder>
    void check_numbers(const xmlNode* element, std::string_view kind, Holder holder) const {
        for (const xmlNode* data = element->children; data; data = data->next) {
            if (!named(data, "data")) continue;
            const Key* key = key_of(data, kind);
            if (!key || !numeric_type(key->type)) continue;
            const std::string value = content(data);
            if (!trimmed(value).empty() && !number_in(value))
                throw ModelError("Значение " + quoted_text(key->name) + " " + holder() +
                                 " должно быть числом: в файле " + quoted_text(trimmed(value)));
        }
    }

    std::unordered_map<std::string, Key> keys_;
    xmlNode* graph_ = nullptr;
    std::vector<xmlNode*> unused_;
};

GraphmlOutline prepare_graphml(xmlDoc* doc) {
    xmlNode* root = xmlDocGetRootElement(doc);
    if (root && root->ns && !named(root, "graphml") && xmlStrEqual(root->name, BAD_CAST "graphml"))
        throw ModelError("Это XML, но не GraphML: корневой элемент «graphml» из пространства имён " +
                         quoted_text(reinterpret_cast<const char*>(root->ns->href)));
    if (!root || !named(root, "graphml"))
        throw ModelError("Это XML, но не GraphML: корневой элемент " +
                         quoted_text(root ? reinterpret_cast<const char*>(root->name) : ""));
    return GraphmlChecks(root).outline();
}

TGraphFile read_graphml(std::string_view text) {
    static std::once_flag xml_ready;
    std::call_once(xml_ready, xmlInitParser);

    // The file is parsed here first, so that an error says where it is and
    // what is wrong in terms of the file, and nothing is taken from outside.
    const XmlErrors errors;
    const std::unique_ptr<xmlParserCtxt, XmlFree> parser(xmlNewParserCtxt());
    if (!parser) throw ModelError("Не удалось прочитать текст графа: нет памяти");
    const std::unique_ptr<xmlDoc, XmlFree> doc(
        xmlCtxtReadMemory(parser.get(), text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc || !parser->wellFormed) throw ModelError(errors.problem());
    const GraphmlOutline outline = prepare_graphml(doc.get());

    xmlChar* dumped = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc.get(), &dumped, &size, "UTF-8");
    const XmlText owned(dumped);
    if (!dumped || size < 0) throw ModelError("Не удалось прочитать текст графа: нет памяти");
    std::string prepared(reinterpret_cast<const char*>(dumped), static_cast<std::size_t>(size));

    const IgraphSession session;
    Graph graph;
    if (!graph.read(prepared, [](igraph_t* g, std::FILE* in) { return igraph_read_graph_graphml(g, in, 0); }))
        throw ModelError(igraph_problem("GraphML"));

    // igraph numbers the nodes as the file first names them, in an edge or
    // as a node; the file's order is that of the nodes themselves.
    std::unordered_map<std::string, int> index_of;
    for (std::size_t i = 0; i < outline.ids.size(); ++i) index_of.emplace(outline.ids[i], static_cast<int>(i));
    const auto count = static_cast<std::size_t>(igraph_vcount(graph.get()));
    const auto attributes = graph.vertex_attributes();
    const auto ids = attributes.find("id");
    if (count != outline.ids.size() || ids == attributes.end() || ids->second != IGRAPH_ATTRIBUTE_STRING)
        throw ModelError("Текст GraphML не прочитан: вершины файла не совпали с прочитанными");
    std::vector<int> file_index(count);
    for (std::size_t v = 0; v < count; ++v) {
        const auto it = index_of.find(VAS(graph.get(), "id", static_cast<igraph_integer_t>(v)));
        if (it == index_of.end())
            throw ModelError("Текст GraphML не прочитан: вершины файла не совпали с прочитанными");
        file_index[v] = it->second;
    }
    return network_of(graph, TGraphFormat::graphml, file_index, outline.nan);
}

}  // namespace

TGraphFile read_graph_text(std::string_view text) {
    // libxml2 reads XML in UTF-16 (and says so in the dump igraph reads);
    // igraph's GML reader takes single bytes only.
    if (const auto wide = wide_text(text)) {
        if (wide->encoding == "UTF-16" && wide->first == '<') return read_graphml(text);
        throw ModelError("Текст в кодировке " + std::string(wide->encoding) +
                         ": GraphML читается в UTF-8 или UTF-16, GML в UTF-8 или ISO 8859-1");
    }
    text = without_utf8_bom(text);
    std::size_t first = 0;
    while (first < text.size() && is_space(text[first])) ++first;
    if (first < text.size() && text[first] == '<') return read_graphml(text.substr(first));
    return read_gml(text);
}

TGraphFile load_graph_file(const std::filesystem::path& file) {
    return graph_file_of(file, read_regular_file(file, kMaxGraphFileSize + 1));
}

TGraphFile graph_file_of(const std::filesystem::path& file, std::string_view text) {
    try {
        if (text.size() > kMaxGraphFileSize)
            throw ModelError("Файл больше " + std::to_string(kMaxGraphFileSize / (1024 * 1024)) + " МБ");
        return read_graph_text(text);
    } catch (const ModelError& problem) {
        throw ModelError("Файл " + quoted_file(file) + " не принят. " + problem.what());
    }
}

}  // namespace netrel
