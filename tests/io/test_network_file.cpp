/*
 * Checks the JSON network file in both of its versions: what is written, what is read back and the
 * exact words of each refusal. Two builders, every_field for a ten-node matrix network (version 1)
 * and large_study for 25 nodes (version 2), give the valid data. Round trips save and load them,
 * while refusal tests parse the writer's text, change one thing and load the result. Expected
 * messages are compared whole, so a change of wording in the reader or writer must be made here
 * too. Tests of failed saves also check that the earlier file survives.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "file_text.h"
#include "network.h"
#include "network_file.h"
#include "temp_folder.h"

namespace netrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A file in which every field differs from the defaults, with values that
// are easy to get wrong: cells other than 0 and 1, the extremes of 32 bits,
// doubles that have no short decimal form, and text beyond ASCII.
TNetworkFile every_field() {
    TNetworkFile f;
    // The network is built as a matrix and converted below, so it stays within what version 1 can
    // hold; a name or a rate on one tie would move it to version 2.
    TMatrixNetwork m;
    m.conn_matrix = default_conn_matrix();
    m.conn_matrix[cell(0, 0)] = -1;
    m.conn_matrix[cell(2, 5)] = 2;
    m.conn_matrix[cell(8, 9)] = std::numeric_limits<std::int32_t>::max();
    m.conn_matrix[cell(9, 8)] = std::numeric_limits<std::int32_t>::min();
    // 5e-324 is the smallest positive double and 1.0 / 3 has no finite binary or decimal form, so
    // any rounding on the way to text or back shows up as an inequality.
    m.jfr = {0.1, 1.0 / 3, 5e-324, 0, 1e300, 2.5, 6.77718e-05, 7, 8e-9, 0.9};
    // The sum is 0.30000000000000004 as a double, not 0.3, so it needs all 17 digits to survive.
    m.frtie = 0.1 + 0.2;
    f.network = m;
    f.settings.start = 3;
    f.settings.end = 8;
    // The number of trials and the 499 intervals are the largest accepted; one more of either is
    // refused in bad_files.
    f.settings.trials = 1000000;
    f.settings.intervals = 499;
    f.settings.repair = true;
    f.settings.repair_speed = 0.0042;
    f.name = "Сеть «Север»";
    // The line break, tab, quotes and backslash all have to be escaped in JSON.
    f.notes = "Строка 1\nстрока 2 \"в кавычках\"\t\\";
    TNodePositions places(kNodes);
    // Places the nodes on the diagonal of the unit square, from (0, 1) for node 0 to (1, 0) for
    // node 9, mostly with coordinates that have no short form.
    for (int v = 0; v < kNodes; ++v) places[static_cast<std::size_t>(v)] = {v / 9.0, 1 - v / 9.0};
    // Takes node 4 off the diagonal to a corner, as both bounds of the square are allowed values.
    places[4] = {0, 1};
    f.positions = places;
    return f;
}

class NetworkFile : public TempFolder {
protected:
    // Writes all bytes of the string, NUL bytes included, and closes the temporary stream at the
    // end of the statement, so the file can be loaded at once.
    void write_text(const std::string& name, const std::string& text) const {
        std::ofstream(file(name), std::ios::binary) << text;
    }
    // The start that content refusals by the loader share; a test appends the particular problem.
    // Failures to open, and files that are not regular, have sentences of their own.
    std::string refusal(const std::string& name) const { return "Файл " + quoted_file(file(name)) + " не принят. "; }
};

TEST_F(NetworkFile, RoundTripKeepsEveryField) {
    const TNetworkFile saved = every_field();
    save_network_file(file("net.nrl.json"), saved);
    EXPECT_EQ(load_network_file(file("net.nrl.json")), saved);
    EXPECT_EQ(files_in_dir(), 1u);

    // Parses the file without the loader, since a writer and a reader that share the same mistake
    // would still pass the round trip.
    const json text = json::parse(std::ifstream(file("net.nrl.json")));
    EXPECT_EQ(text.at("format"), "netrel-network");
    EXPECT_EQ(text.at("version"), 1);
    // The outer index is the row: cell (8, 9) holds the maximum and (9, 8) the minimum, so a
    // transposed matrix would fail here.
    EXPECT_EQ(text.at("matrix")[8][9], std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(text.at("positions")[4], json::parse("[0.0, 1.0]"));
}

TEST_F(NetworkFile, OptionalFieldsAreLeftOutWhenAbsent) {
    const TNetworkFile defaults;
    save_network_file(file("plain.nrl.json"), defaults);
    EXPECT_EQ(load_network_file(file("plain.nrl.json")), defaults);

    const json text = json::parse(std::ifstream(file("plain.nrl.json")));
    std::vector<std::string> keys;
    for (const auto& [key, value] : text.items()) keys.push_back(key);
    // nlohmann's default object keeps its keys sorted, so this list is alphabetical whatever their
    // order in the file. The keys name, notes and positions are missing because they are unset.
    EXPECT_EQ(keys, (std::vector<std::string>{"end", "format", "intervals", "matrix", "node_rates", "repair",
                                              "repair_speed", "start", "tie_rate", "trials", "version"}));
}

// A valid file's JSON, changed by one edit.
std::string edited(const std::function<void(json&)>& edit) {
    // The text is changed after it is written, so the edit can hold values that the writer itself
    // would refuse.
    json text = json::parse(network_file_text(every_field()));
    edit(text);
    return text.dump(2);
}

// The label only shows in a failure report; the problem is the part of the message after the
// common start made by refusal.
struct BadFile {
    const char* label;
    std::string text;
    std::string problem;
};

std::vector<BadFile> bad_files() {
    // Starts at the verb because the word before it changes with the noun: должно for a value,
    // должна for a cell.
    const std::string int_range = " быть целым числом от -2147483648 до 2147483647";
    return {
        {"not JSON", "{\n  \"format\": \"netrel-network\",\n  \"version\": 1,,",
         "Это не JSON: ошибка в строке 3, столбце 16"},
        {"empty", "", "Это не JSON: ошибка в строке 1, столбце 1"},
        {"array", "[1, 2]", "Файл должен содержать объект JSON"},
        {"no format", edited([](json& j) { j.erase("format"); }), "Нет ключа «format»"},
        {"other format", edited([](json& j) { j["format"] = "netrel-matrix"; }),
         "Это не файл сети: ключ «format» должен быть \"netrel-network\""},
        {"version 3", edited([](json& j) { j["version"] = 3; }),
         "Версия файла 3 не поддерживается: программа читает версии 1 и 2"},
        {"version 2 with a matrix", edited([](json& j) { j["version"] = 2; }), "Неизвестный ключ «matrix»"},
        {"version as text", edited([](json& j) { j["version"] = "1"; }),
         "Версия файла «\"1\"» не поддерживается: программа читает версии 1 и 2"},
        {"version as a long array", edited([](json& j) { j["version"] = std::vector<int>(100, 1); }),
         "Версия файла «[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1…» не поддерживается: программа читает версии 1 и 2"},
        {"version 1.0", edited([](json& j) { j["version"] = 1.0; }),
         "Версия файла 1.0 не поддерживается: программа читает версии 1 и 2"},
        {"version 2.0", edited([](json& j) { j["version"] = 2.0; }),
         "Версия файла 2.0 не поддерживается: программа читает версии 1 и 2"},
        {"unknown key", edited([](json& j) { j["repiar"] = true; }), "Неизвестный ключ «repiar»"},
        // The message is one whole line, whatever the key holds.
        {"key with a NUL", edited([](json& j) { j[std::string("re\0pair", 7)] = true; }),
         "Неизвестный ключ «re\\u0000pair»"},
        {"key with a line break", edited([](json& j) { j["re\npair\t"] = true; }), "Неизвестный ключ «re\\npair\\t»"},
        {"long unknown key", edited([](json& j) { j[std::string(30, 'k') + "ключключключ"] = 1; }),
         "Неизвестный ключ «" + std::string(30, 'k') + "ключключкл…»"},
        {"missing trials", edited([](json& j) { j.erase("trials"); }), "Нет ключа «trials»"},
        {"missing matrix", edited([](json& j) { j.erase("matrix"); }), "Нет ключа «matrix»"},
        {"trials as text", edited([](json& j) { j["trials"] = "5000"; }), "Значение «trials» должно" + int_range},
        {"fractional trials", edited([](json& j) { j["trials"] = 1.5; }), "Значение «trials» должно" + int_range},
        {"huge start", edited([](json& j) { j["start"] = 4294967296ULL; }), "Значение «start» должно" + int_range},
        {"repair as number", edited([](json& j) { j["repair"] = 1; }), "Значение «repair» должно быть true или false"},
        {"nine rows", edited([](json& j) { j["matrix"].erase(9); }),
         "Значение «matrix» должно быть массивом из 10 строк"},
        {"short row", edited([](json& j) { j["matrix"][4].erase(0); }),
         "Строка 4 матрицы должна быть массивом из 10 целых чисел"},
        {"fractional cell", edited([](json& j) { j["matrix"][2][7] = 0.5; }),
         "Ячейка матрицы в строке 2, столбце 7 должна" + int_range},
        {"cell beyond 32 bits", edited([](json& j) { j["matrix"][0][1] = 2147483648LL; }),
         "Ячейка матрицы в строке 0, столбце 1 должна" + int_range},
        {"nine node rates", edited([](json& j) { j["node_rates"].erase(0); }),
         "Значение «node_rates» должно быть массивом из 10 чисел"},
        {"node rate as text", edited([](json& j) { j["node_rates"][6] = "0.1"; }),
         "Интенсивность отказов вершины 6 должна быть числом"},
        {"tie rate null", edited([](json& j) { j["tie_rate"] = nullptr; }), "Значение «tie_rate» должно быть числом"},
        {"number beyond a double", "{\"format\": \"netrel-network\", \"tie_rate\": 1e400}",
         "Число в файле слишком велико для программы"},
        {"negative node rate", edited([](json& j) { j["node_rates"][3] = -1e-9; }),
         "Интенсивность отказов вершины 3 должна быть неотрицательным конечным числом"},
        {"negative tie rate", edited([](json& j) { j["tie_rate"] = -1; }),
         "Интенсивность отказов связей должна быть неотрицательным конечным числом"},
        {"end 10", edited([](json& j) { j["end"] = 10; }), "Конечная вершина должна быть от 0 до 9 (задано 10)"},
        {"too many trials", edited([](json& j) { j["trials"] = 1000001; }),
         "Количество опытов должно быть от 0 до 1000000 (задано 1000001)"},
        {"500 intervals", edited([](json& j) { j["intervals"] = 500; }),
         "Количество интервалов должно быть от 0 до 499 (задано 500)"},
        {"negative repair speed", edited([](json& j) { j["repair_speed"] = -0.5; }),
         "Интенсивность восстановления должна быть положительным конечным числом"},
        {"name as number", edited([](json& j) { j["name"] = 5; }), "Значение «name» должно быть текстом"},
        {"nine positions", edited([](json& j) { j["positions"].erase(0); }),
         "Значение «positions» должно быть массивом из 10 пар [x, y]"},
        {"position of three numbers", edited([](json& j) { j["positions"][2] = {0.1, 0.2, 0.3}; }),
         "Положение вершины 2 должно быть массивом из 2 чисел [x, y]"},
        {"position outside the square", edited([](json& j) { j["positions"][7][1] = 1.5; }),
         "Положение вершины 7 должно лежать в единичном квадрате: координаты от 0 до 1"},
        // nlohmann alone stops at a NUL byte as at the end of the text.
        {"garbage after a NUL", network_file_text(every_field()) + std::string(1, '\0') + "garbage",
         "Это не JSON: ошибка в строке 28, столбце 1"},
        {"text after the object", network_file_text(every_field()) + "{}",
         "Это не JSON: ошибка в строке 28, столбце 1"},
        {"key twice", "{\"format\": \"netrel-network\", \"version\": 1, \"trials\": 5, \"trials\": 6}",
         "Ключ «trials» повторяется"},
        {"key twice in an inner object", "{\"notes\": [{\"a\": 1}, {\"a\": 1, \"b\": 2, \"b\": 3}]}",
         "Ключ «b» повторяется"},
        {"nested 100,000 deep",
         "{\"format\":\"netrel-network\",\"version\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
         "Значения вложены глубже 5 уровней: в файле сети таких нет"},
        {"version six deep", edited([](json& j) { j["version"] = json::parse("[[[[[1]]]]]"); }),
         "Значения вложены глубже 5 уровней: в файле сети таких нет"},
        {"version as a long text", edited([](json& j) { j["version"] = std::string(1000, 'v'); }),
         "Версия файла «\"" + std::string(39, 'v') + "…» не поддерживается: программа читает версии 1 и 2"},
        {"over 32 MB", edited([](json& j) { j["notes"] = std::string(kMaxNetworkFileSize, 'x'); }),
         "Файл больше 32 МБ"},
    };
}

TEST_F(NetworkFile, BadFilesAreRefusedWholeWithTheFirstProblem) {
    // Several of these texts have more than one fault, so the order of checks is part of what is
    // tested. A repeated key is reported though required keys are absent too, excess depth comes
    // before a bad version, and the size limit before the length of the notes. Each pass
    // overwrites the same file.
    for (const BadFile& bad : bad_files()) {
        write_text("bad.nrl.json", bad.text);
        EXPECT_EQ(error_message([&] { load_network_file(file("bad.nrl.json")); }), refusal("bad.nrl.json") + bad.problem)
            << bad.label;
    }
}

TEST_F(NetworkFile, OnlyRegularFilesAreRead) {
    fs::create_directories(file("folder.nrl.json"));
    // An assertion, because without the pipe the loop would meet a missing file instead. A loader
    // that opened the pipe before looking at its type would hang here, not fail.
    ASSERT_EQ(::mkfifo(file("pipe.nrl.json").c_str(), 0600), 0);
    for (const char* name : {"folder.nrl.json", "pipe.nrl.json"}) {
        EXPECT_EQ(error_message([&] { load_network_file(file(name)); }),
                  "Файл " + quoted_file(file(name)) + " не является обычным файлом");
    }
    EXPECT_EQ(error_message([&] { load_network_file(file("missing.nrl.json")); }),
              "Не удалось открыть файл " + quoted_file(file("missing.nrl.json")) + ": нет такого файла или папки");
}

// What the reader would refuse is never written, and an earlier file stays.
TEST_F(NetworkFile, SaveRefusesWhatLoadWouldRefuse) {
    // The file that every refused save below aims at; its content is compared at the end.
    save_network_file(file("kept.nrl.json"), TNetworkFile{});
    TNetworkFile bad = every_field();
    bad.network.nodes[2].rate = -1;
    EXPECT_EQ(error_message([&] { save_network_file(file("kept.nrl.json"), bad); }),
              "Сеть не записана. Интенсивность отказов вершины 2 должна быть неотрицательным конечным числом");
    // Starts again from a valid file so that each save meets one fault only.
    bad = every_field();
    bad.network.ties[1].repair_rate = std::numeric_limits<double>::infinity();
    // The ends are taken from the tie itself because the order of ties comes from the matrix
    // conversion; the arrow marks a one-way tie and the dash a two-way one.
    EXPECT_EQ(error_message([&] { save_network_file(file("kept.nrl.json"), bad); }),
              "Сеть не записана. Интенсивность восстановления связи " + std::to_string(bad.network.ties[1].a) +
                  (bad.network.ties[1].one_way ? "→" : "–") + std::to_string(bad.network.ties[1].b) + " должна быть неотрицательным конечным числом");
    bad = every_field();
    // The bytes 0xFF and 0xFE never occur in valid UTF-8, and JSON text cannot carry them.
    bad.name = "\xFF\xFE";
    EXPECT_EQ(error_message([&] { save_network_file(file("kept.nrl.json"), bad); }),
              "Сеть не записана. Название и заметки должны быть текстом в кодировке UTF-8");
    EXPECT_EQ(load_network_file(file("kept.nrl.json")), TNetworkFile{});
    // No partly written file may stay beside the kept one.
    EXPECT_EQ(files_in_dir(), 1u);
}

// The README shows the file the writer makes for the built-in network; it
// must stay the writer's text, and read back.
TEST_F(NetworkFile, ReadmeExampleIsWhatTheWriterWrites) {
    // NETREL_README is a macro that must be defined as the path of the README when the tests are
    // built.
    std::ifstream in(NETREL_README);
    const std::string readme{std::istreambuf_iterator<char>(in), {}};
    const std::string marker = "<!-- example: network file -->\n```json\n";
    const std::size_t at = readme.find(marker);
    // Stops the test here, since an offset computed from npos would be meaningless.
    ASSERT_NE(at, std::string::npos) << "the README has no example of a network file";
    const std::size_t begin = at + marker.size();
    // The line break before the closing fence belongs to the example, which matches the one that
    // ends the writer's text.
    const std::string example = readme.substr(begin, readme.find("```", begin) - begin);

    // A default TNetworkFile already holds the built-in network, so only the name is set.
    TNetworkFile expected;
    expected.name = "Built-in network";
    EXPECT_EQ(network_file_text(expected), example);
    write_text("example.nrl.json", example);
    EXPECT_EQ(load_network_file(file("example.nrl.json")), expected);
}

// A network of 25 nodes with everything version 2 holds: names beyond
// ASCII, places, ties one way and with rates of their own.
TNetworkFile large_study() {
    TNetworkFile f;
    // Replaces the built-in network with an empty one; otherwise the 25 nodes would be added to
    // its ten.
    f.network = TNetwork{};
    f.network.frtie = 3e-6;
    for (int v = 0; v < 25; ++v) {
        TNode node;
        node.rate = 1e-5 * (v + 1) + 1.0 / 3;
        // Every third node from 0 has no name and every fourth has a place, so the nodes cover all
        // four combinations: node 12 has a place only, node 1 a name only, node 4 both and node 3
        // neither.
        if (v % 3 != 0) node.name = "Узел " + std::to_string(v);
        if (v % 4 == 0) node.place = TPlace{55.75 - v, 37.62 + 2 * v};
        f.network.nodes.push_back(node);
    }
    // Makes ties 0 to 23, tie v joining v and v + 1; ties 2, 7, 12, 17 and 22 are one way. Later
    // tests rely on this numbering.
    for (int v = 0; v + 1 < 25; ++v) f.network.ties.push_back({v, v + 1, v % 5 == 2, {}});
    // Tie 24 closes the ring and has a rate of its own that needs 17 digits.
    f.network.ties.push_back({24, 0, false, 0.1 + 0.2});
    // A rate of 0 set on a tie is not the same as no rate: it must be written and come back as
    // set. The zero repair rate of node 8 checks the same for nodes.
    f.network.ties.push_back({3, 17, true, 0.0});
    f.network.nodes[7].repair_rate = 0.01 / 3;
    f.network.nodes[8].repair_rate = 0.0;
    f.network.ties[5].repair_rate = 2e-3;
    f.settings.start = 2;
    f.settings.end = 19;
    f.settings.trials = 777;
    f.name = "Большая сеть";
    TNodePositions places(25);
    for (int v = 0; v < 25; ++v) places[static_cast<std::size_t>(v)] = {v / 24.0, 1 - v / 24.0};
    f.positions = places;
    return f;
}

TEST_F(NetworkFile, VersionTwoKeepsNodesAndTiesOfAnyNetwork) {
    const TNetworkFile saved = large_study();
    save_network_file(file("large.nrl.json"), saved);
    EXPECT_EQ(load_network_file(file("large.nrl.json")), saved);
    const json text = json::parse(std::ifstream(file("large.nrl.json")));
    EXPECT_EQ(text.at("version"), 2);
    EXPECT_FALSE(text.contains("matrix"));
    EXPECT_EQ(text.at("nodes").size(), 25u);
    // Whole objects are compared, so a key written for an unset field would fail as well as a
    // wrong value.
    EXPECT_EQ(text.at("nodes")[1], (json{{"rate", saved.network.nodes[1].rate}, {"name", "Узел 1"}}));
    // Node 12 lies at 55.75 - 12 = 43.75 and 37.62 + 24 = 61.62, and has no name as 12 divides by
    // 3.
    EXPECT_EQ(text.at("nodes")[12], (json{{"rate", saved.network.nodes[12].rate}, {"place", {43.75, 61.62}}}));
    EXPECT_EQ(text.at("ties")[2], json::parse(R"({"a": 2, "b": 3, "one_way": true})"));
    // A two-way tie is written without the key one_way; only tie 2 above carries it.
    EXPECT_EQ(text.at("ties")[24], json::parse(R"({"a": 24, "b": 0, "rate": 0.30000000000000004})"));
    EXPECT_EQ(text.at("nodes")[7], (json{{"rate", saved.network.nodes[7].rate}, {"name", "Узел 7"},
                                         {"repair_rate", 0.01 / 3}}));
    EXPECT_EQ(text.at("ties")[5], json::parse(R"({"a": 5, "b": 6, "repair_rate": 0.002})"));
    EXPECT_FALSE(text.at("nodes")[6].contains("repair_rate"));
}

// Editors on Windows put a byte order mark before UTF-8; a file in UTF-16
// is refused for its encoding, not as a graph file it is not.
TEST_F(NetworkFile, AByteOrderMarkIsSkippedAndWideTextsAreRefusedForTheirEncoding) {
    // The text has Cyrillic names, so the bytes after the mark must still be read as UTF-8.
    const std::string text = network_file_text(large_study());
    write_text("bom.nrl.json", "\xEF\xBB\xBF" + text);
    EXPECT_EQ(load_network_file(file("bom.nrl.json")), large_study());
    // The general loader must recognise the same file as a network file and not as a graph, mark
    // or no mark.
    const TLoadedNetwork any = load_any_network_file(file("bom.nrl.json"));
    EXPECT_FALSE(any.graph);
    EXPECT_EQ(any.file, large_study());

    for (const bool big_endian : {false, true}) {
        std::string wide = big_endian ? "\xFE\xFF" : "\xFF\xFE";
        // Pads each byte to two, with the zero first for big-endian. That is true UTF-16 for the
        // ASCII part only, which is enough as the file must be refused for its encoding. The
        // braces list two characters; parentheses would mean a count and a character.
        for (const char c : text) wide += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
        write_text("wide.nrl.json", wide);
        const std::string problem = "Текст в кодировке UTF-16: файл сети читается только в UTF-8";
        EXPECT_EQ(error_message([&] { load_network_file(file("wide.nrl.json")); }), refusal("wide.nrl.json") + problem);
        EXPECT_EQ(error_message([&] { load_any_network_file(file("wide.nrl.json")); }),
                  refusal("wide.nrl.json") + problem);
    }
}

// Every file the program saves opens again: the largest network, with every
// text at its longest and every character one that the file writes as
// \u0001, every number at its longest and every key that a node and a tie
// may have, is written beyond 8 MB and read back as it was.
TEST_F(NetworkFile, TheLongestFileTheWriterGivesReadsBack) {
    // A sign, 17 significant digits and a three-digit exponent make the longest text of a double.
    // Rates and positions may not be negative, so they use the opposite value; a place may, and
    // takes this one.
    const double longest = -1.2345678901234567e-300;
    TNetworkFile f;
    f.network = TNetwork{};
    f.network.frtie = -longest;
    for (int v = 0; v < kMaxNodes; ++v)
        f.network.nodes.push_back({-longest, std::string(kMaxNameLength, '\x01'), TPlace{longest, longest}, -longest});
    // Tie ends are drawn from node 1000 up, because a four-digit number takes the most room in the
    // file.
    const int span = kMaxNodes - 1000;
    for (int t = 0; t < kMaxTies; ++t) {
        const int a = 1000 + t % span;
        // The distance from a to b grows by one each time a has gone through the whole span: tie 0
        // is 1000 to 1001, and with 4096 nodes tie 3096 is 1000 to 1002. For 65536 ties the
        // distance stays at 22 or less, far below half the span, so no pair comes twice in either
        // direction.
        const int b = 1000 + (t % span + 1 + t / span) % span;
        f.network.ties.push_back({a, b, true, -longest, -longest});
    }
    f.settings = {0, kMaxNodes - 1, kMaxTrials, kMaxBars, true, -longest, 1};
    f.name = std::string(kMaxNameLength, '\x01');
    f.notes = std::string(kMaxNotesLength, '\x01');
    f.positions = TNodePositions(kMaxNodes, TNodePosition{-longest, -longest});

    save_network_file(file("largest.nrl.json"), f);
    const auto size = fs::file_size(file("largest.nrl.json"));
    // 8u << 20 is 8388608 bytes; the check shows that the case is large enough to mean something.
    EXPECT_GT(size, 8u << 20);
    // The writer's longest text here must fit the reader's limit, or a saved file could not be
    // opened again.
    EXPECT_LE(size, kMaxNetworkFileSize);
    EXPECT_EQ(load_network_file(file("largest.nrl.json")), f);
}

// Names and notes are bounded, in the file and in what is written.
TEST_F(NetworkFile, TextsBeyondTheirBoundsAreRefused) {
    std::string longest_name;
    // The letter takes two bytes in UTF-8, so a limit counted in bytes would refuse this name at
    // half its length.
    for (std::size_t c = 0; c < kMaxNameLength; ++c) longest_name += "ж";
    TNetworkFile f = large_study();
    f.network.nodes[7].name = longest_name;
    f.name = longest_name;
    f.notes = std::string(kMaxNotesLength, 'n');
    save_network_file(file("longest.nrl.json"), f);
    EXPECT_EQ(load_network_file(file("longest.nrl.json")), f);

    // Edits the text of f, whose texts are exactly at their limits, so one more character in a
    // case is the first length refused.
    const auto with = [&f](const std::function<void(json&)>& edit) {
        json text = json::parse(network_file_text(f));
        edit(text);
        return text.dump(2);
    };
    const BadFile cases[] = {
        {"node name", with([&](json& j) { j["nodes"][7]["name"] = longest_name + "!"; }),
         "Название вершины 7 длиннее 256 знаков"},
        {"network name", with([&](json& j) { j["name"] = longest_name + "!"; }), "Название сети длиннее 256 знаков"},
        {"notes", with([](json& j) { j["notes"] = std::string(kMaxNotesLength + 1, 'n'); }),
         "Заметки длиннее 65536 знаков"},
    };
    for (const BadFile& bad : cases) {
        write_text("bad.nrl.json", bad.text);
        EXPECT_EQ(error_message([&] { load_network_file(file("bad.nrl.json")); }), refusal("bad.nrl.json") + bad.problem)
            << bad.label;
    }
    // The same bound on the writing side: 257 letters are refused before the file that was saved
    // above is touched.
    TNetworkFile longer = f;
    longer.network.nodes[3].name = longest_name + "ж";
    EXPECT_EQ(error_message([&] { save_network_file(file("longest.nrl.json"), longer); }),
              "Сеть не записана. Название вершины 3 длиннее 256 знаков");
    EXPECT_EQ(load_network_file(file("longest.nrl.json")), f);
}

// A graph file holds more ties than a network takes: the refusal names it.
TEST_F(NetworkFile, AGraphFileWithTooManyTiesIsRefusedNamingTheFile) {
    std::string gml = "graph [\n";
    // 400 nodes have 400 * 399 / 2 = 79800 pairs, enough to pass the limit of 65536 without
    // repeating a tie.
    for (int v = 0; v < 400; ++v) gml += "  node [ id " + std::to_string(v) + " ]\n";
    int ties = 0;
    // Both loops stop once ties is one above the limit, so 65537 different edges are written and
    // their number is the only fault.
    for (int a = 0; a < 400 && ties <= kMaxTies; ++a)
        for (int b = a + 1; b < 400 && ties <= kMaxTies; ++b, ++ties)
            gml += "  edge [ source " + std::to_string(b) + " target " + std::to_string(a) + " ]\n";
    write_text("dense.gml", gml + "]\n");
    EXPECT_EQ(error_message([&] { load_any_network_file(file("dense.gml")); }),
              refusal("dense.gml") + "В сети должно быть не больше 65536 связей");
}

// Only a ten-node network that a matrix holds whole is written as version
// 1; a name or a tie's own rate takes version 2, odd cells and all.
TEST_F(NetworkFile, TenNodeNetworksStayVersionOneUnlessTheyNeedMore) {
    TNetworkFile plain = every_field();
    EXPECT_EQ(json::parse(network_file_text(plain)).at("version"), 1);
    // Each pass adds one thing that version 1 has no key for: a node's name, a tie's rate, a
    // node's repair rate or a tie's repair rate.
    for (int variant = 0; variant < 4; ++variant) {
        TNetworkFile more = every_field();
        if (variant == 0) more.network.nodes[4].name = "Москва";
        else if (variant == 1) more.network.ties[3].rate = 1e-3;
        else if (variant == 2) more.network.nodes[6].repair_rate = 0.02;
        else more.network.ties[2].repair_rate = 0.5;
        save_network_file(file("more.nrl.json"), more);
        const json text = json::parse(std::ifstream(file("more.nrl.json")));
        EXPECT_EQ(text.at("version"), 2) << variant;
        // Cells such as -1 and 2 cannot be told by ties, so version 2 lists them under kept_cells.
        EXPECT_EQ(text.at("kept_cells").size(), more.network.kept_cells.size());
        const TNetworkFile loaded = load_network_file(file("more.nrl.json"));
        EXPECT_EQ(loaded, more) << variant;
        // The matrix rebuilt from the loaded ties and kept cells must match too, odd cells
        // included.
        EXPECT_EQ(loaded.network.matrix(), more.network.matrix());
    }
}

// Groups (their ties by their ends, in either order), shapes of their own
// and the life shape of the rest write and read back as they were.
TEST_F(NetworkFile, GroupsAndShapesWriteAndReadBack) {
    TNetworkFile saved = large_study();
    saved.network.life_shape = 1.5;
    saved.network.nodes[4].shape = 0.8;
    saved.network.ties[6].shape = 3;
    // A group holds its nodes and its ties as indices. Tie 6 is in both groups, which is allowed.
    saved.network.groups.push_back({"duct", 2e-5, {}, {0, 6}});
    saved.network.groups.push_back({"район Узел 7", 1e-6, {6, 7, 8}, {5, 6, 7}});
    save_network_file(file("groups.nrl.json"), saved);
    EXPECT_EQ(load_network_file(file("groups.nrl.json")), saved);
    const json text = json::parse(std::ifstream(file("groups.nrl.json")));
    EXPECT_EQ(text.at("version"), 2);
    EXPECT_EQ(text.at("life_shape"), 1.5);
    // In the file a tie is named by its ends, so indices 0 and 6 become [0, 1] and [6, 7]. An
    // empty list of nodes is still written.
    EXPECT_EQ(text.at("groups")[0], json::parse(R"({"name": "duct", "rate": 2e-05, "nodes": [], "ties": [[0, 1], [6, 7]]})"));
    // Ties named the other way round are the same ties.
    json reversed = text;
    // The ends are swapped and the pairs are in the other order as well; the loaded group must
    // still list ties 0 and 6 as saved.
    reversed["groups"][0]["ties"] = json::parse("[[7, 6], [1, 0]]");
    write_text("reversed.nrl.json", reversed.dump());
    EXPECT_EQ(load_network_file(file("reversed.nrl.json")).network.groups, saved.network.groups);
}

TEST_F(NetworkFile, BadVersionTwoFilesAreRefusedWhole) {
    // Does what edited does, but starts from the 25-node network, because the text of every_field
    // is version 1 and has no nodes, ties or groups to change.
    const auto with = [](const std::function<void(json&)>& edit) {
        json text = json::parse(network_file_text(large_study()));
        edit(text);
        return text.dump(2);
    };
    // Nodes run from 0 to 24, so 25 is the first number out of range for a tie's end or the start.
    // A tie 1–0 counts as a second one beside 0–1, and a group's tie 0–7 fails though both nodes
    // exist, as nothing joins them. A value of the wrong type names its tie by index (связи 3), a
    // value out of range by the ends (связи 4–5 or 2→3). Even -1e-300 is refused as negative.
    const BadFile cases[] = {
        {"one node", with([](json& j) { j["nodes"] = json::parse(R"([{"rate": 1}])"); }),
         "Значение «nodes» должно быть массивом из 2…4096 вершин"},
        {"node without rate", with([](json& j) { j["nodes"][3].erase("rate"); }), "Нет ключа «rate»"},
        {"node key unknown", with([](json& j) { j["nodes"][3]["colour"] = 1; }),
         "Неизвестный ключ «colour» у вершины 3"},
        {"negative node rate", with([](json& j) { j["nodes"][5]["rate"] = -1; }),
         "Интенсивность отказов вершины 5 должна быть неотрицательным конечным числом"},
        {"place off the Earth", with([](json& j) { j["nodes"][4]["place"] = {91, 0}; }),
         "Место вершины 4 должно иметь широту от −90 до 90 и долготу от −180 до 180"},
        {"tie to no node", with([](json& j) { j["ties"][0]["b"] = 25; }),
         "Связь 0–25 соединяет вершины, которых нет в сети"},
        {"second tie", with([](json& j) { j["ties"].push_back({{"a", 1}, {"b", 0}}); }),
         "Между вершинами 0 и 1 больше одной связи"},
        {"one_way not boolean", with([](json& j) { j["ties"][1]["one_way"] = 1; }),
         "Значение «one_way» связи 1 должно быть true или false"},
        {"start beyond the nodes", with([](json& j) { j["start"] = 25; }),
         "Начальная вершина должна быть от 0 до 24 (задано 25)"},
        {"positions of ten", with([](json& j) { j["positions"].erase(10); }),
         "Значение «positions» должно быть массивом из 25 пар [x, y]"},
        {"negative node repair rate", with([](json& j) { j["nodes"][9]["repair_rate"] = -0.01; }),
         "Интенсивность восстановления вершины 9 должна быть неотрицательным конечным числом"},
        {"node repair rate not a number", with([](json& j) { j["nodes"][2]["repair_rate"] = "0.01"; }),
         "Интенсивность восстановления вершины 2 должна быть числом"},
        {"negative tie repair rate", with([](json& j) { j["ties"][4]["repair_rate"] = -1e-300; }),
         "Интенсивность восстановления связи 4–5 должна быть неотрицательным конечным числом"},
        {"negative one-way tie repair rate", with([](json& j) { j["ties"][2]["repair_rate"] = -2; }),
         "Интенсивность восстановления связи 2→3 должна быть неотрицательным конечным числом"},
        {"tie repair rate not a number", with([](json& j) { j["ties"][3]["repair_rate"] = nullptr; }),
         "Интенсивность восстановления связи 3 должна быть числом"},
        {"matrix in version 2", with([](json& j) { j["matrix"] = json::array(); }), "Неизвестный ключ «matrix»"},
        // Groups and shapes.
        {"group of an unknown node", with([](json& j) { j["groups"] = json::parse(R"([{"name": "A", "rate": 1e-4, "nodes": [30]}])"); }),
         "В группе «A» вершина 30, которой нет в сети"},
        {"group of an unknown tie", with([](json& j) { j["groups"] = json::parse(R"([{"name": "B", "rate": 1e-4, "ties": [[0, 7]]}])"); }),
         "В группе «B» связь 0–7, которой нет в сети"},
        {"group without a rate", with([](json& j) { j["groups"] = json::parse(R"([{"name": "C", "nodes": [1]}])"); }),
         "Нет ключа «rate»"},
        {"group at rate 0", with([](json& j) { j["groups"] = json::parse(R"([{"name": "D", "rate": 0, "nodes": [1]}])"); }),
         "Интенсивность группы «D» должна быть положительным конечным числом"},
        {"empty group", with([](json& j) { j["groups"] = json::parse(R"([{"name": "E", "rate": 1e-4}])"); }),
         "В группе «E» нет ни одного элемента"},
        {"node twice in a group", with([](json& j) { j["groups"] = json::parse(R"([{"name": "F", "rate": 1e-4, "nodes": [2, 2]}])"); }),
         "Вершина 2 названа в группе «F» дважды"},
        {"group key unknown", with([](json& j) { j["groups"] = json::parse(R"([{"name": "G", "rate": 1e-4, "nodes": [1], "radius": 3}])"); }),
         "Неизвестный ключ «radius» у группы «G»"},
        {"shape 0", with([](json& j) { j["nodes"][3]["shape"] = 0; }),
         "Параметр формы распределения Вейбулла вершины 3 должен быть положительным конечным числом"},
        {"life shape negative", with([](json& j) { j["life_shape"] = -2; }),
         "Параметр формы распределения Вейбулла для всех элементов должен быть положительным конечным числом"},
    };
    for (const BadFile& bad : cases) {
        write_text("bad.nrl.json", bad.text);
        // The expected text is the whole message, so a second problem added to it would fail as
        // well.
        EXPECT_EQ(error_message([&] { load_network_file(file("bad.nrl.json")); }), refusal("bad.nrl.json") + bad.problem)
            << bad.label;
    }
}

}  // namespace
}  // namespace netrel
