#include "network_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "atomic_file.h"
#include "file_text.h"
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

const std::set<std::string, std::less<>> kRequiredKeys = {
    "format", "version", "matrix", "node_rates", "tie_rate", "start", "end",
    "trials", "intervals", "repair", "repair_speed",
};
const std::set<std::string, std::less<>> kOptionalKeys = {"name", "notes", "positions"};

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

const json& value_of(const json& root, std::string_view key) {
    const auto it = root.find(key);
    if (it == root.end()) throw FileProblem("Нет ключа " + key_name(key));
    return *it;
}

std::int32_t whole_number(const json& value, const std::string& what) {
    const auto wrong = [&what] {
        return FileProblem(what + " быть целым числом от " +
                           std::to_string(std::numeric_limits<std::int32_t>::min()) + " до " +
                           std::to_string(std::numeric_limits<std::int32_t>::max()));
    };
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > std::uint64_t{std::numeric_limits<std::int32_t>::max()}) throw wrong();
        return static_cast<std::int32_t>(value.get<std::uint64_t>());
    }
    if (!value.is_number_integer()) throw wrong();
    const std::int64_t number = value.get<std::int64_t>();
    if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
        throw wrong();
    return static_cast<std::int32_t>(number);
}

double real_number(const json& value, const std::string& what) {
    if (!value.is_number()) throw FileProblem(what + " быть числом");
    return value.get<double>();
}

const json& array_of(const json& value, std::size_t size, const std::string& what, const std::string& items) {
    if (!value.is_array() || value.size() != size)
        throw FileProblem(what + " быть массивом из " + std::to_string(size) + " " + items);
    return value;
}

void check_positions(const TNodePositions& positions) {
    for (int v = 0; v < kNodes; ++v) {
        const TNodePosition& p = positions[static_cast<std::size_t>(v)];
        for (const double c : {p.x, p.y}) {
            if (!(c >= 0 && c <= 1))
                throw FileProblem("Положение вершины " + std::to_string(v) +
                                  " должно лежать в единичном квадрате: координаты от 0 до 1");
        }
    }
}

// What a run would refuse, the file refuses too: the model's own checks.
void check_contents(const TNetworkFile& contents) {
    try {
        check_run_parameters(contents.network, contents.start, contents.end, contents.trials, contents.intervals,
                             contents.repair_speed);
    } catch (const ModelError& e) {
        throw FileProblem(e.what());
    }
    if (contents.positions) check_positions(*contents.positions);
}

// The deepest the format nests: the root object, the matrix, its rows (and
// the positions, their pairs). Anything deeper is refused while it is read,
// so that no value is ever deeper than this.
constexpr int kMaxDepth = 3;

// A value as a message may show it: its JSON text, cut after some 40
// characters without forming more of it than that.
void append_short_dump(const json& value, std::string& out) {
    constexpr std::size_t kEnough = 41;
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
        if (out.size() < kEnough) out += value.is_array() ? ']' : '}';
    } else if (value.is_string()) {
        // Enough bytes for the characters shown; a sequence cut at the end
        // becomes a replacement character, past what is shown.
        const std::string& text = value.get_ref<const std::string&>();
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
    const std::size_t nul = std::min(text.find('\0'), text.size());
    std::vector<std::set<std::string, std::less<>>> keys(kMaxDepth + 1);
    const json::parser_callback_t check = [&keys](int depth, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) {
            if (depth >= kMaxDepth)
                throw FileProblem("Значения вложены глубже " + std::to_string(kMaxDepth) +
                                  " уровней: в файле сети таких нет");
            if (event == json::parse_event_t::object_start) keys[static_cast<std::size_t>(depth) + 1].clear();
        } else if (event == json::parse_event_t::key) {
            const std::string& key = parsed.get_ref<const std::string&>();
            if (!keys[static_cast<std::size_t>(depth)].insert(key).second)
                throw FileProblem("Ключ " + key_name(key) + " повторяется");
        }
        return true;
    };
    json root;
    try {
        root = json::parse(text.substr(0, nul), check);
    } catch (const json::parse_error& e) {
        throw FileProblem("Это не JSON: ошибка в " + place_of(text, e.byte == 0 ? 0 : e.byte - 1));
    } catch (const json::out_of_range&) {
        throw FileProblem("Число в файле слишком велико для программы");
    }
    if (nul < text.size()) throw FileProblem("Это не JSON: ошибка в " + place_of(text, nul));
    return root;
}

TNetworkFile contents_of(std::string_view text) {
    const json root = parse_file_text(text);
    if (!root.is_object()) throw FileProblem("Файл должен содержать объект JSON");

    const json& format = value_of(root, "format");
    if (format != kNetworkFileFormat)
        throw FileProblem(std::string("Это не файл сети: ключ «format» должен быть \"") + kNetworkFileFormat + "\"");
    const json& version = value_of(root, "version");
    if (version != kNetworkFileVersion) {
        const std::string given = version.is_number() ? version.dump() : short_text(version);
        throw FileProblem("Версия файла " + given + " не поддерживается: программа читает версию " +
                          std::to_string(kNetworkFileVersion));
    }
    for (const auto& [key, value] : root.items()) {
        if (!kRequiredKeys.contains(key) && !kOptionalKeys.contains(key))
            throw FileProblem("Неизвестный ключ " + key_name(key));
    }

    TNetworkFile contents;
    const json& matrix = array_of(value_of(root, "matrix"), kNodes, "Значение «matrix» должно", "строк");
    for (int r = 0; r < kNodes; ++r) {
        const std::string row_name = "Строка " + std::to_string(r) + " матрицы должна";
        const json& row = array_of(matrix[static_cast<std::size_t>(r)], kNodes, row_name, "целых чисел");
        for (int c = 0; c < kNodes; ++c) {
            contents.network.conn_matrix[cell(r, c)] =
                whole_number(row[static_cast<std::size_t>(c)],
                             "Ячейка матрицы в строке " + std::to_string(r) + ", столбце " + std::to_string(c) +
                                 " должна");
        }
    }
    const json& rates = array_of(value_of(root, "node_rates"), kNodes, "Значение «node_rates» должно", "чисел");
    for (int v = 0; v < kNodes; ++v) {
        contents.network.jfr[static_cast<std::size_t>(v)] =
            real_number(rates[static_cast<std::size_t>(v)],
                        "Интенсивность отказов вершины " + std::to_string(v) + " должна");
    }
    contents.network.frtie = real_number(value_of(root, "tie_rate"), "Значение «tie_rate» должно");
    contents.start = whole_number(value_of(root, "start"), "Значение «start» должно");
    contents.end = whole_number(value_of(root, "end"), "Значение «end» должно");
    contents.trials = whole_number(value_of(root, "trials"), "Значение «trials» должно");
    contents.intervals = whole_number(value_of(root, "intervals"), "Значение «intervals» должно");
    const json& repair = value_of(root, "repair");
    if (!repair.is_boolean()) throw FileProblem("Значение «repair» должно быть true или false");
    contents.repair = repair.get<bool>();
    contents.repair_speed = real_number(value_of(root, "repair_speed"), "Значение «repair_speed» должно");

    for (const auto& [key, target] : {std::pair<const char*, std::string*>{"name", &contents.name},
                                      std::pair<const char*, std::string*>{"notes", &contents.notes}}) {
        const auto it = root.find(key);
        if (it == root.end()) continue;
        if (!it->is_string()) throw FileProblem("Значение " + key_name(key) + " должно быть текстом");
        *target = it->get<std::string>();
    }
    if (const auto it = root.find("positions"); it != root.end()) {
        const json& positions = array_of(*it, kNodes, "Значение «positions» должно", "пар [x, y]");
        TNodePositions places{};
        for (int v = 0; v < kNodes; ++v) {
            const std::string what = "Положение вершины " + std::to_string(v) + " должно";
            const json& pair = array_of(positions[static_cast<std::size_t>(v)], 2, what, "чисел [x, y]");
            places[static_cast<std::size_t>(v)] = {real_number(pair[0], what), real_number(pair[1], what)};
        }
        contents.positions = places;
    }

    check_contents(contents);
    return contents;
}

}  // namespace

TNetworkFile load_network_file(const std::filesystem::path& file) {
    const std::string text = read_regular_file(file, kMaxNetworkFileSize + 1);
    try {
        if (text.size() > kMaxNetworkFileSize) throw FileProblem("Файл больше 1 МБ");
        return contents_of(text);
    } catch (const FileProblem& problem) {
        throw ModelError("Файл " + quoted_file(file) + " не принят. " + problem.what());
    }
}

std::string network_file_text(const TNetworkFile& contents) {
    try {
        check_contents(contents);
    } catch (const FileProblem& problem) {
        throw ModelError(std::string("Сеть не записана. ") + problem.what());
    }

    // One key to a line and one matrix row to a line, so that the file reads
    // and compares well as text; every value is nlohmann's, so doubles read
    // back exactly.
    const auto line = [](std::string_view key, const json& value) {
        return "  \"" + std::string(key) + "\": " + value.dump() + ",\n";
    };
    std::string text = "{\n";
    text += line("format", kNetworkFileFormat);
    text += line("version", kNetworkFileVersion);
    try {
        if (!contents.name.empty()) text += line("name", contents.name);
        if (!contents.notes.empty()) text += line("notes", contents.notes);
    } catch (const json::type_error&) {
        throw ModelError("Сеть не записана. Название и заметки должны быть текстом в кодировке UTF-8");
    }
    text += "  \"matrix\": [\n";
    for (int r = 0; r < kNodes; ++r) {
        json row = json::array();
        for (int c = 0; c < kNodes; ++c) row.push_back(contents.network.conn_matrix[cell(r, c)]);
        text += "    " + row.dump() + (r + 1 < kNodes ? ",\n" : "\n");
    }
    text += "  ],\n";
    text += line("node_rates", contents.network.jfr);
    text += line("tie_rate", contents.network.frtie);
    text += line("start", contents.start);
    text += line("end", contents.end);
    text += line("trials", contents.trials);
    text += line("intervals", contents.intervals);
    text += line("repair", contents.repair);
    text += line("repair_speed", contents.repair_speed);
    if (contents.positions) {
        json places = json::array();
        for (const TNodePosition& p : *contents.positions) places.push_back({p.x, p.y});
        text += line("positions", places);
    }
    text.erase(text.size() - 2, 1);  // the last comma
    text += "}\n";
    return text;
}

void save_network_file(const std::filesystem::path& file, const TNetworkFile& contents) {
    write_file_atomically(file, network_file_text(contents));
}

}  // namespace netrel
