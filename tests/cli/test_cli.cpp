/*
 * Drives the command-line program in process: arguments go in as strings, the exit status and both
 * output streams come back as values, and the checks compare them with figures computed directly
 * by the library. Most expected values are recomputed with the same seed, network and settings
 * instead of being written down, so a check holds when the two routes agree, often bit for bit.
 * Shared helpers compare the element list and the exact analysis, and fixtures prepare temporary
 * network files that are removed when a test ends. Some checks depend on order: a baseline is
 * taken before the C locale changes, and a saved file must exist before a later command reads it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <filesystem>
#include <numeric>
#include <set>
#include <streambuf>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_app.h"
#include "exact_model.h"
#include "frontier_reliability.h"
#include "frontier_graph.h"
#include "matrix_file.h"
#include "network_file.h"
#include "modeling.h"
#include "network.h"
#include "number_format.h"
#include "random.h"
#include "russian_locale.h"
#include "thread_pool.h"

namespace netrel {
namespace {

using nlohmann::json;

// What one run left behind. The members are filled by brace initialization in this order, so
// moving one would mix up the two streams without a compile error. The initial -1 marks a result
// that no run has filled in yet.
struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Builds an argument array as main would get it, with the program's name first, and captures both
// streams in memory. The pointers borrow the characters of `args`, which outlives the call. No
// null pointer closes the array, so the count passed along is its one bound. `progress` defaults
// to an empty object, and tests that don't pass one expect a standard error free of progress text.
CliResult run_program(const std::vector<std::string>& args, const TCliProgress& progress = {}) {
    std::vector<const char*> argv{"netrel-cli"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_cli(static_cast<int>(argv.size()), argv.data(), out, err, progress);
    return {status, out.str(), err.str()};
}

// Runs the program and parses its JSON, failing the test on anything else.
json run_json(std::vector<std::string> args) {
    // The list is taken by value, so the added flag stays out of the caller's own copy, which
    // several tests go on extending for the next run.
    args.push_back("--json");
    const CliResult result = run_program(args);
    // EXPECT is used because the ASSERT macros return without a value and so don't compile in a
    // function that returns something. After a failed run the parse below still happens; on empty
    // output it throws, which the test framework reports as a failure of the calling test.
    EXPECT_EQ(result.status, kExitSuccess) << result.err;
    EXPECT_EQ(result.err, "");
    return json::parse(result.out);
}

// Collects the names at the top level alone, without descending into nested objects. Comparing
// whole sets makes both a missing and an unexpected key fail, so a new key in the report must also
// be entered in one of the two lists below.
std::set<std::string> keys_of(const json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.insert(key);
    return keys;
}

// Keys a report has whether or not trials were run; a plain path listing has these and no others.
// An exact analysis adds "exact" to them, and settings such as the node names or the merge counts
// of a graph file come on top only for networks that have them.
const std::set<std::string> kSettingKeys = {"seed",       "start",   "end",   "trials",   "bars",
                                            "with_repair", "repair_speed", "tie_rate", "node_rates", "threads",
                                            "paths",      "elements", "nodes", "ties", "path_count", "paths_complete"};
// Keys that come with trials. A full run on the built-in network has exactly these together with
// the setting keys, so the two lists must stay disjoint in meaning: a figure that a listing also
// reports belongs in the first one.
const std::set<std::string> kRunKeys = {"Tc",         "Tmin",     "Tmax",        "Trep",       "Kr",
                                        "hist_count", "axis_max", "line_points", "bar_points", "Tc_sd",
                                        "Tc_se",      "Tc_ci95",  "survival",    "capped_intervals"};

// One row of the "elements" array. A node puts its number in `j` and 0 in `k`. In the rows
// expected here a tie has its larger end in `j`, so the tie between 0 and 1 is written 1, 0.
struct ExpectedElement {
    const char* kind;
    int j;
    int k;
    double rate;
};

// Compares whole JSON objects, so an extra key inside an element fails too, and the order of the
// elements counts. The rate is compared as an exact double. A size mismatch ends this helper
// alone: the calling test goes on with its next statement.
void expect_elements(const json& elements, const std::vector<ExpectedElement>& expected) {
    ASSERT_EQ(elements.size(), expected.size()) << elements;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ExpectedElement& e = expected[i];
        EXPECT_EQ(elements[i], (json{{"kind", e.kind}, {"j", e.j}, {"k", e.k}, {"rate", e.rate}})) << i;
    }
}

// JSON has no notation for infinity or NaN, so a report holds null for them. Mapping the expected
// value the same way lets an infinite mean and its null compare equal.
json nullable(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }
// An absent ratio and one that is present but not finite both become null, so the comparison can't
// tell the two apart.
json nullable(const std::optional<double>& value) { return value ? nullable(*value) : json(nullptr); }

// The three fields that identify an element, without its rate. Cut sets list their elements in
// just this form, while the importance rows add the rate and the figures to it.
json element_json(const TFailElement& e) {
    return {{"kind", e.kind == kNodeElement ? "node" : "tie"}, {"j", e.j}, {"k", e.k}};
}

// A report's "exact" object against the model's own analysis and its R at `times`.
void expect_exact(const json& exact, const TExactAnalysis& analysis, const TNetwork& network, int start, int end,
                  const std::vector<double>& times) {
    // Figures are compared with == and without a tolerance: the library must give the same doubles
    // when called twice, and the report must print enough digits for each to read back unchanged.
    // The mean goes through nullable() since it may be infinite.
    EXPECT_EQ(exact.at("mttf"), nullable(analysis.mttf));
    EXPECT_EQ(exact.at("at").get<double>(), analysis.at);
    EXPECT_EQ(exact.at("R_at").get<double>(), analysis.R_at);

    // The curve is recomputed at the caller's times, so this overload also pins where the points
    // lie and how many there are. The loop uses ASSERT to stop at the first bad point instead of
    // printing a failure for each of a hundred or more. A braced pair of numbers becomes a JSON
    // array, not an object.
    const std::vector<double> R = exact_reliability(network, start, end, times);
    const json& curve = exact.at("curve");
    ASSERT_EQ(curve.size(), times.size());
    for (std::size_t i = 0; i < times.size(); ++i) ASSERT_EQ(curve[i], (json{times[i], R[i]})) << i;

    const json& importance = exact.at("importance");
    ASSERT_EQ(importance.size(), analysis.elements.size());
    // The order of the rows is part of the check: row i must describe element i of the analysis.
    // The finished object is compared whole, so a figure added to the report has to be added here
    // as well.
    for (std::size_t i = 0; i < importance.size(); ++i) {
        const TElementImportance& e = analysis.elements[i];
        json expected = element_json(e.element);
        expected["rate"] = e.element.rate;
        expected["birnbaum"] = e.birnbaum;
        expected["criticality"] = nullable(e.criticality);
        expected["raw"] = nullable(e.raw);
        expected["rrw"] = nullable(e.rrw);
        expected["mttf_if_perfect"] = nullable(e.mttf_if_perfect);
        EXPECT_EQ(importance[i], expected) << i;
    }

    const json& cut_sets = exact.at("cut_sets");
    ASSERT_EQ(cut_sets.size(), analysis.cut_sets.size());
    for (std::size_t c = 0; c < cut_sets.size(); ++c) {
        // Starting from an explicit array keeps an empty set as [] where a default JSON value
        // would stay null. A cut set stores indices into the analysis' element list, not the
        // elements themselves, so each is looked up before it is written out.
        json elements = json::array();
        for (int i : analysis.cut_sets[c].elements) elements.push_back(element_json(analysis.elements[i].element));
        EXPECT_EQ(cut_sets[c], (json{{"elements", elements}, {"probability", analysis.cut_sets[c].probability}})) << c;
    }

    EXPECT_EQ(exact.at("method"), analysis.method == TExactMethod::frontier ? "frontier" : "recursion");
    EXPECT_EQ(exact.at("width"), analysis.width);
    // The three lives are not part of the analysis object and need a call of their own. Each may
    // be missing or infinite, which the report gives as null.
    const TLives lives = exact_lives(network, start, end);
    EXPECT_EQ(exact.at("lives"), (json{{"b10", nullable(lives.b10)},
                                       {"median", nullable(lives.median)},
                                       {"b90", nullable(lives.b90)}}));
}

// The same for any terminals, with the curve at the report's own times and
// the kind and terminals it names.
void expect_exact(const json& exact, const TExactAnalysis& analysis, const TNetwork& network,
                  const TTerminals& terminals, const char* kind, const std::vector<int>& nodes) {
    // Unlike the two-terminal overload, this one takes the times from the report itself. It
    // therefore proves that the values are right at those times, but not how many points there are
    // or how they are spaced; a test that cares checks the curve's size separately.
    EXPECT_EQ(exact.at("kind"), kind);
    EXPECT_EQ(exact.at("terminals"), json(nodes));
    EXPECT_EQ(exact.at("mttf"), nullable(analysis.mttf));
    EXPECT_EQ(exact.at("at").get<double>(), analysis.at);
    EXPECT_EQ(exact.at("R_at").get<double>(), analysis.R_at);
    std::vector<double> times;
    for (const json& point : exact.at("curve")) times.push_back(point[0].get<double>());
    const std::vector<double> R = exact_reliability(network, terminals, times);
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_EQ(exact.at("curve")[i][1].get<double>(), R[i]) << i;
    const json& importance = exact.at("importance");
    ASSERT_EQ(importance.size(), analysis.elements.size());
    // Field by field instead of as one object, so keys that this loop does not mention may be
    // present without failing.
    for (std::size_t i = 0; i < importance.size(); ++i) {
        const TElementImportance& e = analysis.elements[i];
        EXPECT_EQ(importance[i].at("kind"), e.element.kind == kNodeElement ? "node" : "tie") << i;
        EXPECT_EQ(importance[i].at("j"), e.element.j) << i;
        EXPECT_EQ(importance[i].at("k"), e.element.k) << i;
        EXPECT_EQ(importance[i].at("birnbaum").get<double>(), e.birnbaum) << i;
        EXPECT_EQ(importance[i].at("raw"), nullable(e.raw)) << i;
        EXPECT_EQ(importance[i].at("mttf_if_perfect"), nullable(e.mttf_if_perfect)) << i;
    }
    ASSERT_EQ(exact.at("cut_sets").size(), analysis.cut_sets.size());
    for (std::size_t c = 0; c < analysis.cut_sets.size(); ++c)
        EXPECT_EQ(exact.at("cut_sets")[c].at("probability").get<double>(), analysis.cut_sets[c].probability) << c;
    const TLives lives = exact_lives(network, terminals);
    EXPECT_EQ(exact.at("lives"), (json{{"b10", nullable(lives.b10)},
                                       {"median", nullable(lives.median)},
                                       {"b90", nullable(lives.b90)}}));
}

// The horizontal positions of the simulated curve. When trials have run, the exact curve is drawn
// at these same times, so they serve as the expected times for expect_exact().
std::vector<double> line_times(const json& report) {
    std::vector<double> times;
    for (const json& point : report.at("line_points")) times.push_back(point[0].get<double>());
    return times;
}

// Carries no state. It gives the tests a common suite name and serves as the base of the fixtures
// that do prepare files.
class Cli : public ::testing::Test {};

// The command line speaks English with '.' as the separator even when the
// C library's locale is the users' Russian one: every output, the network
// file it writes and the one it reads are those of the C locale.
TEST_F(Cli, RussianCLocaleChangesNothing) {
    // The process number keeps two test processes running at once from writing to each other's
    // file, which matters here because the contents of the saved file are compared after each
    // command.
    const auto folder = std::filesystem::temp_directory_path() / ("netrel-cli-locale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string saved = (folder / "saved.nrl.json").string();
    // The order matters twice. The fourth command writes the file that the fifth one reads, and
    // the checks at the end pick commands by index: 2 for the large rate, 4 for the reading back,
    // 5 for the comma that must be refused. Insert new commands at the end or adjust those
    // indices.
    const std::vector<std::vector<std::string>> lines = {
        {"--seed", "1"},
        {"--seed", "2", "--repair", "--repair-speed", "0.0025", "--json"},
        {"--seed", "3", "--trials", "300", "--exact", "--at", "1500.5", "--tie-rate", "3e-7", "--node-rates",
         "1e6,0.5,3E-7,0.25,1,2,3,4,5,6"},
        {"--seed", "4", "--trials", "200", "--exact", "--json", "--tie-rate", "3E-7", "--save-network", saved},
        {"--network", saved, "--seed", "5", "--trials", "100", "--json"},
        {"--tie-rate", "0,5"},
        {"--help"},
    };
    // The baseline has to be recorded before the locale changes. The file is read after each
    // command, not just after the one that writes it: a file that doesn't exist yet reads as an
    // empty string, so the first three entries are empty and the later ones hold the saved
    // network.
    std::vector<CliResult> in_c_locale;
    std::vector<std::string> saved_in_c_locale;
    for (const auto& args : lines) {
        in_c_locale.push_back(run_program(args));
        std::ifstream in(saved);
        saved_in_c_locale.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // setlocale acts on the whole process, so a Russian locale left behind would reach the tests
    // that run afterwards. The guard is declared before the switch, so its destructor also runs
    // when the ASSERT on the next statement leaves the test early.
    struct RestoreCLocale {
        ~RestoreCLocale() { std::setlocale(LC_ALL, "C"); }
    } restore;
    ASSERT_EQ(test::use_russian_c_locale(), "");
    // Puts the folder back to its state before the first pass. Otherwise the first three commands
    // would find the file left by the baseline where the recorded contents are empty.
    std::filesystem::remove(saved);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(std::accumulate(lines[i].begin(), lines[i].end(), std::string()));
        const CliResult result = run_program(lines[i]);
        EXPECT_EQ(result.status, in_c_locale[i].status);
        EXPECT_EQ(result.out, in_c_locale[i].out);
        EXPECT_EQ(result.err, in_c_locale[i].err);
        std::ifstream in(saved);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                  saved_in_c_locale[i]);
    }
    // Equal outputs alone would also pass if both passes went wrong in the same way, so three
    // commands are anchored to what they should do. The rate of 1e6 must appear as plain digits
    // without grouping marks, the saved network must load, and "0,5" must be refused in either
    // locale.
    EXPECT_NE(in_c_locale[2].out.find("1000000"), std::string::npos);
    EXPECT_EQ(in_c_locale[4].status, kExitSuccess) << in_c_locale[4].err;
    EXPECT_NE(in_c_locale[5].status, kExitSuccess);
    std::filesystem::remove_all(folder);
}

TEST_F(Cli, SeededJsonRunCarriesTheModelsExactResults) {
    const json report = run_json({"--seed", "1"});

    // The reference run: a generator with the seed given on the command line, and a model left at
    // its default settings. Since the program was given nothing but the seed, this also proves
    // that its defaults are the model's defaults.
    TRandom random(1);
    TNetModel model;
    const TChartData chart = run_modeling(model, default_network(), {}, random);

    // Set equality here means that neither list may miss a key or hold one too many for a plain
    // run on the built-in network.
    std::set<std::string> all_keys = kSettingKeys;
    all_keys.insert(kRunKeys.begin(), kRunKeys.end());
    EXPECT_EQ(keys_of(report), all_keys);

    EXPECT_EQ(report.at("seed"), 1);
    EXPECT_EQ(report.at("start"), 0);
    EXPECT_EQ(report.at("end"), 9);
    EXPECT_EQ(report.at("trials"), 5000);
    EXPECT_EQ(report.at("bars"), 26);
    EXPECT_EQ(report.at("with_repair"), false);
    EXPECT_EQ(report.at("repair_speed").get<double>(), 0.0005);
    EXPECT_EQ(report.at("tie_rate").get<double>(), kDefaultFrtie);
    const auto rates = default_jfr();
    EXPECT_EQ(report.at("node_rates").get<std::vector<double>>(), std::vector<double>(rates.begin(), rates.end()));

    // The built-in network has a single path between its default ends. The elements that can break
    // it are its four nodes and three ties, in that order; nodes off the path are left out.
    EXPECT_EQ(report.at("paths"), json::parse("[[0, 1, 4, 9]]"));
    expect_elements(report.at("elements"), {{"node", 0, 0, rates[0]},
                                            {"node", 1, 0, rates[1]},
                                            {"node", 4, 0, rates[4]},
                                            {"node", 9, 0, rates[9]},
                                            {"tie", 1, 0, kDefaultFrtie},
                                            {"tie", 4, 1, kDefaultFrtie},
                                            {"tie", 9, 4, kDefaultFrtie}});

    // Every double must read back bit for bit.
    EXPECT_EQ(report.at("Tc").get<double>(), model.results.Tc);
    EXPECT_EQ(report.at("Tmin").get<double>(), model.results.Tmin);
    EXPECT_EQ(report.at("Tmax").get<double>(), model.results.Tmax);
    EXPECT_EQ(report.at("Trep").get<double>(), model.results.Trep);
    EXPECT_EQ(report.at("Kr").get<double>(), model.results.Kr);
    EXPECT_EQ(report.at("axis_max").get<double>(), model.results.Tmax);

    // With 26 bars the histogram has 27 counts, one more than the bars, and the model's own
    // storage may be longer, hence the slice. Each trial falls into one count, so they add up to
    // the 5000 trials.
    const auto hist_count = report.at("hist_count").get<std::vector<std::int32_t>>();
    EXPECT_EQ(hist_count, std::vector<std::int32_t>(model.results.hist_count.begin(), model.results.hist_count.begin() + 27));
    EXPECT_EQ(std::accumulate(hist_count.begin(), hist_count.end(), 0), 5000);

    const json& line = report.at("line_points");
    // Either size is accepted as plausible, and the next check then ties it to the size the chart
    // really has. The ASSERT protects the indexing in the loop below.
    EXPECT_TRUE(line.size() == 130 || line.size() == 131) << line.size();
    ASSERT_EQ(line.size(), chart.line_points.size());
    EXPECT_EQ(line[0], json::parse("[0.0, 1.0]"));
    for (std::size_t i = 0; i < line.size(); ++i) {
        ASSERT_EQ(line[i], (json{chart.line_points[i].x, chart.line_points[i].y})) << i;
    }

    const json& bars = report.at("bar_points");
    ASSERT_EQ(bars.size(), 26u);
    // The third entry of a bar is text, not a number. The type is checked separately because a
    // test that parses labels relies on it being a string.
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const TChartPoint& p = chart.bar_points[i];
        ASSERT_EQ(bars[i], (json{p.x, p.y, p.label})) << i;
        ASSERT_TRUE(bars[i][2].is_string());
    }

    // These figures are optional in the model. The check comes before the dereferences below,
    // which would be undefined on an empty value.
    ASSERT_TRUE(model.results.Tc_sd && model.results.Tc_se && model.results.Tc_ci95);
    EXPECT_EQ(report.at("Tc_sd").get<double>(), *model.results.Tc_sd);
    EXPECT_EQ(report.at("Tc_se").get<double>(), *model.results.Tc_se);
    EXPECT_EQ(report.at("Tc_ci95"), (json{model.results.Tc_ci95->low, model.results.Tc_ci95->high}));
    const json& survival = report.at("survival");
    ASSERT_EQ(survival.size(), model.results.survival.size());
    ASSERT_GT(survival.size(), 2u);
    // A point is written as time, estimate, lower bound and upper bound, in that order. Requiring
    // more than two points beforehand keeps the loop from passing on a trivial curve.
    for (std::size_t i = 0; i < survival.size(); ++i) {
        const TSurvivalPoint& p = model.results.survival[i];
        ASSERT_EQ(survival[i], (json{p.t, p.S, p.low, p.high})) << i;
    }
}

TEST_F(Cli, TextReportShowsNumbersInTheProgramsFormat) {
    const CliResult result = run_program({"--seed", "1"});
    ASSERT_EQ(result.status, kExitSuccess) << result.err;
    EXPECT_EQ(result.err, "");

    // Same seed and defaults as the command above, so the simulated figures can be formatted here
    // instead of being written out as literals that would change with the generator.
    TRandom random(1);
    TNetModel model;
    run_modeling(model, default_network(), {}, random);
    ASSERT_TRUE(model.results.Tc_ci95);

    // The whole report is compared, down to the spacing. The element rates are fixed literals
    // because they belong to the built-in network, while the simulated figures are formatted with
    // an explicit '.', independent of any locale. The column of rates is aligned to the longest
    // element name, which is why "node 0" is followed by three spaces and "tie 1-0" by two.
    const std::string expected = "Paths from node 0 to node 9: 1\n"
                                 "  0 1 4 9\n"
                                 "Failure elements: 7\n"
                                 "  node 0   6.77718E-5\n"
                                 "  node 1   6.64203E-5\n"
                                 "  node 4   8.6483E-5\n"
                                 "  node 9   3.72877E-5\n"
                                 "  tie 1-0  2E-7\n"
                                 "  tie 4-1  2E-7\n"
                                 "  tie 9-4  2E-7\n"
                                 "Tc    " + format_general(model.results.Tc, '.') + "\n"
                                 "Tmin  " + format_general(model.results.Tmin, '.') + "\n"
                                 "Tmax  " + format_general(model.results.Tmax, '.') + "\n"
                                 "Trep  " + format_general(model.results.Trep, '.') + "\n"
                                 "Kr    " + format_general(model.results.Kr, '.') + "\n"
                                 "Tc95  " + format_general(model.results.Tc_ci95->low, '.') + " … " +
                                 format_general(model.results.Tc_ci95->high, '.') + "\n"
                                 "Seed  1\n";
    EXPECT_EQ(result.out, expected);
}

// A draw of 32767 gives the shortest interval, 0; on the built-in network a
// trial is one interval, so some seed gives a Tmin of 0, never below.
TEST_F(Cli, ShortestIntervalGivesATminOfZero) {
    // 0 stands for "not found yet", which works because the search starts at seed 1. It stops at
    // the first seed whose shortest trial is 0, and checks along the way that none tried goes
    // below 0. If a change to the generator moves such seeds past 399, the assertion after the
    // loop reports it.
    std::uint32_t seed = 0;
    for (std::uint32_t s = 1; s < 400 && seed == 0; ++s) {
        TRandom random(s);
        TNetModel model;
        run_modeling(model, default_network(), {}, random);
        ASSERT_GE(model.results.Tmin, 0.0) << s;
        if (model.results.Tmin == 0) seed = s;
    }
    ASSERT_NE(seed, 0u) << "no seed gave a Tmin of 0";

    // The same seed must give the zero through the program too, as a number in the JSON and as a
    // bare "0" in the text, with neither a sign nor an exponent.
    const json report = run_json({"--seed", std::to_string(seed)});
    EXPECT_EQ(report.at("Tmin").get<double>(), 0.0);
    const CliResult text = run_program({"--seed", std::to_string(seed)});
    EXPECT_NE(text.out.find("\nTmin  0\n"), std::string::npos) << text.out;
}

TEST_F(Cli, SameSeedRepeatsTheOutputAndAnotherSeedChangesIt) {
    const std::vector<std::vector<std::string>> commands = {
        {},
        {"--json"},
        {"--repair", "--trials", "400", "--json"},
    };
    for (const auto& command : commands) {
        // Copies the command before appending, so three runs start from the same list. The second
        // run with seed 7 guards against state that one run leaves for the next, since both happen
        // in the same process.
        auto with_seed = [&command](const char* seed) {
            std::vector<std::string> args = command;
            args.insert(args.end(), {"--seed", seed});
            return run_program(args);
        };
        const CliResult first = with_seed("7");
        const CliResult again = with_seed("7");
        const CliResult other = with_seed("8");
        ASSERT_EQ(first.status, kExitSuccess) << first.err;
        EXPECT_EQ(first.out, again.out) << ::testing::PrintToString(command);
        EXPECT_NE(first.out, other.out) << ::testing::PrintToString(command);
    }
}

TEST_F(Cli, PathsOnlyListsPathsAndElementsOfTheLoadedMatrix) {
    // A tie that works both ways takes two cells of the matrix, one for each direction. Adding the
    // direct tie between 0 and 9 gives a second path beside the built-in one.
    TConnMatrix matrix = default_conn_matrix();
    matrix[cell(0, 9)] = 1;
    matrix[cell(9, 0)] = 1;
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "cli_paths_matrix.bin";
    save_matrix_file(file, matrix);

    const json report = run_json({"--matrix", file.string(), "--paths", "--seed", "3"});
    // Removed right after the run, before the checks, so that a failing ASSERT can't leave the
    // file behind.
    std::filesystem::remove(file);

    EXPECT_EQ(keys_of(report), kSettingKeys);
    EXPECT_EQ(report.at("seed"), 3);
    EXPECT_EQ(report.at("paths"), json::parse("[[0, 1, 4, 9], [0, 9]]"));
    const auto rates = default_jfr();
    // Both paths end at the same nodes, yet each element is listed once. The new tie 9-0 stands
    // between 4-1 and 9-4: the ties go by their first number, then by their second.
    expect_elements(report.at("elements"), {{"node", 0, 0, rates[0]},
                                            {"node", 1, 0, rates[1]},
                                            {"node", 4, 0, rates[4]},
                                            {"node", 9, 0, rates[9]},
                                            {"tie", 1, 0, kDefaultFrtie},
                                            {"tie", 4, 1, kDefaultFrtie},
                                            {"tie", 9, 0, kDefaultFrtie},
                                            {"tie", 9, 4, kDefaultFrtie}});

    // The text form of a listing, on the built-in network. It must hold no line of simulated
    // figures and still close with the seed, which the listing itself does not use.
    const CliResult text = run_program({"--paths", "--seed", "3"});
    ASSERT_EQ(text.status, kExitSuccess) << text.err;
    EXPECT_EQ(text.out.find("Tc"), std::string::npos) << text.out;
    EXPECT_TRUE(text.out.ends_with("\nSeed  3\n")) << text.out;
}

TEST_F(Cli, GivenRatesReachTheElementsAndLaterRunsStartFromTheDefaults) {
    const json given = run_json({"--paths", "--seed", "1", "--tie-rate", "0.5", "--node-rates",
                                 "0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1"});
    EXPECT_EQ(given.at("tie_rate").get<double>(), 0.5);
    EXPECT_EQ(given.at("node_rates").get<std::vector<double>>(),
              (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1}));
    // The rates are given in node order, so the path 0, 1, 4, 9 picks the first, second, fifth and
    // tenth values: 0.1, 0.2, 0.5 and 1. The single tie rate goes to all three ties.
    expect_elements(given.at("elements"), {{"node", 0, 0, 0.1},
                                           {"node", 1, 0, 0.2},
                                           {"node", 4, 0, 0.5},
                                           {"node", 9, 0, 1.0},
                                           {"tie", 1, 0, 0.5},
                                           {"tie", 4, 1, 0.5},
                                           {"tie", 9, 4, 0.5}});

    // No reset here: a run without the options must not inherit them.
    const json plain = run_json({"--paths", "--seed", "1"});
    EXPECT_EQ(plain.at("tie_rate").get<double>(), kDefaultFrtie);
    EXPECT_EQ(plain.at("elements")[0].at("rate").get<double>(), default_jfr()[0]);
}

TEST_F(Cli, RepairSpeedIsHeldToTheWindowsRange) {
    // Values outside 0.0001 to 0.005 are moved to the nearer limit without an error: 0.01 becomes
    // 0.005, while 0.00001 and even -1 become 0.0001. The two limits themselves and 0.002 between
    // them pass unchanged.
    const struct {
        const char* given;
        double used;
    } cases[] = {
        {"0.01", 0.005}, {"0.005", 0.005}, {"0.002", 0.002}, {"0.0001", 0.0001}, {"0.00001", 0.0001}, {"-1", 0.0001},
    };
    for (const auto& c : cases) {
        const json report = run_json({"--paths", "--seed", "1", "--repair-speed", c.given});
        EXPECT_EQ(report.at("repair_speed").get<double>(), c.used) << c.given;
    }

    // The run itself uses the held value, not the given one.
    const json report = run_json({"--seed", "5", "--repair", "--trials", "300", "--repair-speed", "0.01"});
    // The reference model is given the limit 0.005, whereas the command asked for 0.01. Equal
    // results show that the value reported is also the value simulated with.
    TRandom random(5);
    TNetModel model;
    model.settings.with_repair = true;
    model.settings.ntests = 300;
    model.settings.repair_speed = 0.005;
    run_modeling(model, default_network(), {}, random);
    EXPECT_EQ(report.at("with_repair"), true);
    EXPECT_EQ(report.at("Trep").get<double>(), model.results.Trep);
    EXPECT_EQ(report.at("Tc").get<double>(), model.results.Tc);
}

TEST_F(Cli, SeedTakesTheWholeUnsignedRangeAndDefaultsToTheClock) {
    // 0 is an ordinary seed and must not be taken for "not given". The other value is 2^32 - 1,
    // the largest that fits; one more is refused, as the error cases show.
    EXPECT_EQ(run_json({"--paths", "--seed", "0"}).at("seed"), 0u);
    EXPECT_EQ(run_json({"--paths", "--seed", "4294967295"}).at("seed"), 4294967295u);

    // The default seed is the current time in seconds cut to 32 bits. Reading the clock on both
    // sides of the run brackets it, so the check holds even if a second passes in between.
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    const json report = run_json({"--paths"});
    const auto after = static_cast<std::uint32_t>(std::time(nullptr));
    ASSERT_TRUE(report.at("seed").is_number_unsigned()) << report.at("seed");
    EXPECT_GE(report.at("seed").get<std::uint32_t>(), before);
    EXPECT_LE(report.at("seed").get<std::uint32_t>(), after);
}

// The trials go in blocks with streams of their own, so the thread count
// changes no figure; without the option a run uses every hardware thread.
TEST_F(Cli, FiguresAreTheSameForAnyNumberOfThreads) {
    const std::vector<std::vector<std::string>> commands = {
        {"--seed", "7", "--trials", "3000"},
        {"--seed", "8", "--trials", "2500", "--repair", "--repair-speed", "0.005", "--start", "2", "--end", "7"},
    };
    // The first run leaves out the thread option and so uses the hardware's count, which then
    // serves as the reference for the fixed counts. The whole report is compared, not a few
    // figures, so "threads" is erased on both sides as the one key that may differ. Counts that
    // don't divide the work evenly, such as 7, are the likely ones to expose a result that depends
    // on how it is split.
    for (std::vector<std::string> command : commands) {
        json by_default = run_json(command);
        EXPECT_EQ(by_default.at("threads"), hardware_threads());
        by_default.erase("threads");
        for (const char* threads : {"1", "2", "7"}) {
            std::vector<std::string> args = command;
            args.insert(args.end(), {"--threads", threads});
            json report = run_json(args);
            EXPECT_EQ(report.at("threads"), std::stoi(threads));
            report.erase("threads");
            EXPECT_EQ(report, by_default) << threads << " threads";
        }
    }
}

// Rates that once ended with NaN, garbage figures or no end at all: each run
// is refused with its message, or succeeds with finite, sound figures.
TEST_F(Cli, HostileRatesAreRefusedOrGiveSoundFigures) {
    // Writes a matrix to the temporary folder and hands back its path, ready to be used as an
    // argument.
    const auto file = [](const char* name, const TConnMatrix& matrix) {
        const std::string path = (std::filesystem::path(::testing::TempDir()) / name).string();
        save_matrix_file(path, matrix);
        return path;
    };
    TConnMatrix upper{};  // one-sided ties 0 -> 1 -> 2 -> 9
    upper[cell(0, 1)] = upper[cell(1, 2)] = upper[cell(2, 9)] = 1;
    // Every node is tied to every other and none to itself, which gives a great many paths between
    // the ends. It stresses the path handling together with extreme rates.
    TConnMatrix full{};
    for (int r = 0; r < kNodes; ++r)
        for (int c = 0; c < kNodes; ++c) full[cell(r, c)] = r == c ? 0 : 1;
    const std::string upper_file = file("cli_upper.nmx", upper);
    const std::string full_file = file("cli_full.nmx", full);
    const std::string tiny = "1e-300,1e-300,1e-300,1e-300,1e-300,1e-300,1e-300,1e-300,1e-300,1e-300";

    // A case either names part of the message it must be refused with or holds a null pointer,
    // which means the run must succeed. The first case overflows because the path 0, 1, 2, 9 has
    // three ties: 3 times 1.5e308 is far beyond the largest double, about 1.8e308. In the others,
    // rates as small as 5e-324, the smallest positive double, stand beside ordinary ones or zeros.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* refusal;  // none for a run that must succeed
    } cases[] = {
        {"path rate overflows", {"--matrix", upper_file, "--tie-rate", "1.5e308", "--trials", "200"},
         "Интенсивность отказов пути не является конечным числом"},
        {"mixed magnitudes",
         {"--matrix", full_file, "--start", "3", "--end", "5", "--trials", "34", "--bars", "40", "--tie-rate", "0",
          "--node-rates", "1e-17,1e-14,1,5e-324,0,1e-17,0.3,5e-324,1e-17,1e-20"},
         nullptr},
        {"one rate among tiny ones",
         {"--matrix", full_file, "--tie-rate", "0", "--trials", "200", "--node-rates",
          "1e-20,1e-20,1e-20,1e-20,1e-20,1,1e-20,1e-20,1e-20,1e-20"},
         nullptr},
        {"tiny rates",
         {"--tie-rate", "0", "--trials", "200", "--node-rates",
          "1e-14,1e-14,1e-14,1e-14,1e-14,1e-14,1e-14,1e-14,1e-14,1e-14"},
         nullptr},
        {"rates far below the bound", {"--tie-rate", "1e-300", "--trials", "20000", "--node-rates", tiny}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--seed", "1", "--json"});
        const CliResult result = run_program(args);
        // A refusal must leave standard output empty, so that a program reading the JSON can't
        // mistake a partial report for a result.
        if (c.refusal) {
            EXPECT_EQ(result.status, kExitFailure);
            EXPECT_EQ(result.out, "");
            EXPECT_NE(result.err.find(c.refusal), std::string::npos) << result.err;
            continue;
        }
        ASSERT_EQ(result.status, kExitSuccess) << result.err;
        const json report = json::parse(result.out);
        // The JSON writer turns NaN and infinity into null, so asking for a number is what catches
        // them here. After parsing there would be no NaN left to look for.
        for (const char* key : {"Tc", "Tmin", "Tmax", "Trep", "Kr"}) ASSERT_TRUE(report.at(key).is_number()) << key;
        // Relations that hold for any sample whatever the rates are: the shortest time is not
        // negative, the mean lies between the shortest and the longest, and Kr stays within 0 and
        // 1. They need no reference run, which suits inputs with extreme rates.
        EXPECT_GE(report.at("Tmin").get<double>(), 0.0);
        EXPECT_LE(report.at("Tmin").get<double>(), report.at("Tc").get<double>());
        EXPECT_LE(report.at("Tc").get<double>(), report.at("Tmax").get<double>());
        const double Kr = report.at("Kr").get<double>();
        EXPECT_TRUE(Kr >= 0 && Kr <= 1) << Kr;
        for (const json& bar : report.at("bar_points")) {
            ASSERT_TRUE(bar[1].is_number()) << bar;
            // A bar's label is a count of trials written as text. Parsing it checks that it is a
            // whole number at all, since stoll throws otherwise, and the range check catches a
            // count that came from a bad conversion.
            const long long label = std::stoll(bar[2].get<std::string>());
            ASSERT_TRUE(label >= 0 && label <= report.at("trials").get<long long>()) << bar;
        }
    }
}

// Intervals drawn below their bound change the mean: the report says how
// many, and the text says what the trials then describe.
TEST_F(Cli, IntervalsDrawnBelowTheBoundAreReported) {
    const std::string tiny = "1e-10,1e-10,1e-10,1e-10,1e-10,1e-10,1e-10,1e-10,1e-10,1e-10";
    const std::vector<std::string> bounded = {"--tie-rate", "1e-10", "--node-rates", tiny, "--trials", "300",
                                              "--seed", "1"};
    // A copy with a name of its own, while `bounded` is kept unchanged for the text run further
    // down.
    std::vector<std::string> args = bounded;
    EXPECT_EQ(run_json(args).at("capped_intervals"), 300);  // one event per trial, every one below the floor
    EXPECT_EQ(run_json({"--seed", "1"}).at("capped_intervals"), 0);

    const CliResult text = run_program(bounded);
    ASSERT_EQ(text.status, kExitSuccess) << text.err;
    // The warning is expected as a whole line directly before the seed. Matching the "\nSeed" that
    // follows fixes its place in the report as well as its wording.
    EXPECT_NE(text.out.find("\nWarning: 300 failure intervals were drawn conditioned on staying below 1E10: the "
                            "trials describe that bounded model, not the network's exact mean time to failure\nSeed"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(run_program({"--seed", "1"}).out.find("Warning"), std::string::npos);
}

TEST_F(Cli, HelpGoesToStandardOutput) {
    const CliResult result = run_program({"--help"});
    EXPECT_EQ(result.status, kExitSuccess);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("Usage: netrel-cli [FILE | --network FILE | --matrix FILE]"), std::string::npos) << result.out;
    // An option has to open a help line, after two spaces, and be followed by a space. A mention
    // inside another option's description therefore doesn't count, and "--repair" isn't satisfied
    // by the line for "--repair-speed".
    for (const char* option : {"--network", "--matrix", "--start", "--end", "--trials", "--bars", "--repair",
                               "--no-repair", "--repair-speed", "--tie-rate", "--node-rates", "--seed", "--threads", "--paths",
                               "--exact", "--at", "--json", "--save-network"}) {
        EXPECT_NE(result.out.find(std::string("\n  ") + option + " "), std::string::npos) << option;
    }
    // Repair in this model only holds a failure back; nothing failed comes back.
    EXPECT_NE(result.out.find("failed elements stay failed"), std::string::npos) << result.out;
}

// A stream whose every write fails, as standard output does on a full disk.
class FailingBuffer : public std::streambuf {
protected:
    // No buffer area is set up, so each single character arrives here and end-of-file tells the
    // stream that the write failed. Blocks of text go through xsputn() instead, where 0 written
    // characters means the same. Both are needed, because the stream picks one or the other
    // depending on how the text is written.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST_F(Cli, AFailedWriteOfTheHelpOrTheReportExitsWithFailure) {
    // One array serves both commands: the help takes two of its three arguments and the seed takes
    // all three. The expected start of the message fits both "help" and "report", so it does not
    // depend on which of the two was being written.
    for (const char* option : {"--help", "--seed"}) {
        FailingBuffer buffer;
        std::ostream out(&buffer);
        std::ostringstream err;
        const std::vector<const char*> argv{"netrel-cli", option, "1"};
        EXPECT_EQ(run_cli(option == std::string("--help") ? 2 : 3, argv.data(), out, err), kExitFailure) << option;
        EXPECT_TRUE(err.str().starts_with("netrel-cli: Cannot write the ")) << err.str();
    }
}

// A path listing needs the ends and the rates; trials, intervals and the
// repair intensity play no part in it and are not checked.
TEST_F(Cli, PathsOnlyChecksOnlyWhatItUses) {
    // A full run refuses both of these values. The listing accepts them and even reports the -5 as
    // given, so a reader of the JSON can't assume that the settings in a listing are fit for a
    // run.
    const json report = run_json({"--paths", "--seed", "1", "--trials", "-5", "--bars", "100000"});
    EXPECT_EQ(report.at("paths"), json::parse("[[0, 1, 4, 9]]"));
    EXPECT_EQ(report.at("trials"), -5);
}

// Reals are read as the window reads them: a value below the smallest
// double is 0, and a zero of either sign is reported as 0.
TEST_F(Cli, TinyAndNegativeZeroRatesReadAsZero) {
    // 1e-400 is too small for a double and becomes 0, and its negative becomes -0. Neither may be
    // refused as negative, although a rate of -1 is.
    for (const char* rate : {"1e-400", "-0", "-1e-400", "0"}) {
        const CliResult result = run_program({"--paths", "--seed", "1", "--json", "--tie-rate", rate});
        ASSERT_EQ(result.status, kExitSuccess) << rate << ": " << result.err;
        EXPECT_EQ(json::parse(result.out).at("tie_rate").get<double>(), 0.0) << rate;
        // The comparison above can't see a minus sign, because -0.0 equals 0.0. The raw text is
        // searched instead, where a negative zero would be written as -0.0.
        EXPECT_NE(result.out.find("\"tie_rate\":0.0"), std::string::npos) << rate << ": " << result.out;
        const CliResult text = run_program({"--paths", "--seed", "1", "--tie-rate", rate});
        EXPECT_NE(text.out.find("  tie 1-0  0\n"), std::string::npos) << rate << ": " << text.out;
    }
    // A subnormal number: smaller than the normal range of doubles but still representable, so it
    // must be kept and not rounded down to 0.
    EXPECT_EQ(run_json({"--paths", "--seed", "1", "--tie-rate", "1e-310"}).at("tie_rate").get<double>(), 1e-310);
}

// Without trials the curve spans three exact means in a hundred even steps.
TEST_F(Cli, ExactWithPathsRunsNoTrials) {
    const json report = run_json({"--paths", "--exact", "--seed", "1"});
    std::set<std::string> keys = kSettingKeys;
    keys.insert("exact");
    EXPECT_EQ(keys_of(report), keys);

    const TExactAnalysis analysis = analyse_exact(default_network(), 0, 9);
    // When no time is asked for, the importance figures are taken at the mean itself. The equality
    // is exact, since the same double is meant to be stored in both places.
    EXPECT_EQ(analysis.at, analysis.mttf);
    std::vector<double> times;
    // The factors are multiplied and divided in the order that gives the report's own times: the
    // curve is compared exactly, and computing 3 * mttf * (i / 100.0) could differ in the last
    // bit. With i from 0 to 100 this makes 101 points, the last one at three means.
    for (int i = 0; i <= 100; ++i) times.push_back(3 * analysis.mttf * i / 100);
    EXPECT_EQ(times.back(), 3 * analysis.mttf);
    expect_exact(report.at("exact"), analysis, default_network(), 0, 9, times);
    // The built-in network is one chain: every element alone cuts it.
    EXPECT_EQ(report.at("exact").at("cut_sets").size(), 7u);
}

TEST_F(Cli, AtSetsTheTimeOfTheImportanceFigures) {
    // The text of the option and the value it should be read as are kept apart, because "1e-400"
    // must arrive as 0. The last case runs trials, so it also covers a curve placed by the run
    // while the figures are taken at the given time.
    const struct {
        std::vector<std::string> args;
        const char* at;
        double value;
    } cases[] = {
        {{"--paths"}, "2500.5", 2500.5},
        {{"--paths"}, "0", 0},
        {{"--paths"}, "1e-400", 0},
        {{"--trials", "500"}, "1000", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--exact", "--at", c.at, "--seed", "2"});
        const json report = run_json(args);
        const TExactAnalysis analysis = analyse_exact(default_network(), 0, 9, c.value);
        // The curve stays where the run or the mean puts it; only the figures move.
        std::vector<double> times;
        // The report tells which rule placed the curve: with line points the exact curve follows
        // them, without them it spans three means. Neither depends on the time given with --at.
        if (report.contains("line_points")) {
            times = line_times(report);
        } else {
            for (int i = 0; i <= 100; ++i) times.push_back(3 * analysis.mttf * i / 100);
        }
        expect_exact(report.at("exact"), analysis, default_network(), 0, 9, times);
    }

    // At 0 nothing can have failed, so no ratio has a denominator.
    const json at_zero = run_json({"--paths", "--exact", "--at", "0"}).at("exact");
    // R is 1 at time 0. The ratios divide by the probability of having failed, which is 0 there,
    // and so they are null instead of an arbitrary number.
    EXPECT_EQ(at_zero.at("R_at").get<double>(), 1.0);
    for (const json& e : at_zero.at("importance")) {
        for (const char* key : {"criticality", "raw", "rrw"}) EXPECT_TRUE(e.at(key).is_null()) << key << ": " << e;
    }
}

// A path with nothing on it that can fail: R never falls, so the mean and
// every mean if perfect are infinite, and a path listing has no time scale
// for a curve.
TEST_F(Cli, PathThatCannotFailGivesInfiniteMeans) {
    // The zeros are at positions 0, 1, 4 and 9, the nodes of the built-in network's one path, and
    // the ties can't fail either. The other nodes keep a rate of 1, which must not matter as they
    // lie off that path.
    const std::vector<std::string> args = {"--paths", "--exact", "--seed", "1", "--tie-rate", "0",
                                           "--node-rates", "0,0,1,1,0,1,1,1,1,0"};
    TNetwork network = default_network();
    network.frtie = 0;
    const std::array<double, kNodes> rates = {0, 0, 1, 1, 0, 1, 1, 1, 1, 0};
    for (int v = 0; v < kNodes; ++v) network.nodes[v].rate = rates[v];

    const json exact = run_json(args).at("exact");
    EXPECT_TRUE(exact.at("mttf").is_null());
    // The usual time of the figures, the mean, is infinite here, so they are taken at 0. For the
    // same reason there is no scale to spread the curve over, and it is an empty array, not null.
    EXPECT_EQ(exact.at("at").get<double>(), 0.0);
    EXPECT_EQ(exact.at("curve"), json::array());
    for (const json& e : exact.at("importance")) EXPECT_TRUE(e.at("mttf_if_perfect").is_null()) << e;
    expect_exact(exact, analyse_exact(network, 0, 9), network, 0, 9, {});

    // A time given explicitly still counts when the mean is infinite, and R is 1 there as at any
    // other time.
    std::vector<std::string> later = args;
    later.insert(later.end(), {"--at", "5"});
    const json at_five = run_json(later).at("exact");
    EXPECT_TRUE(at_five.at("mttf").is_null());
    EXPECT_EQ(at_five.at("R_at").get<double>(), 1.0);

    const CliResult text = run_program(args);
    ASSERT_EQ(text.status, kExitSuccess) << text.err;
    // The text writes an infinite mean as a sign of its own and a ratio that doesn't exist as a
    // dash, where the JSON has null for both. Node 4 shows it in one row: its rate is 0, its three
    // ratios are dashes and its mean if perfect is infinite.
    EXPECT_NE(text.out.find("\nMTTF  ∞\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\n  node 4   0     1         —            —    —    ∞\n"), std::string::npos)
        << text.out;
}

// The text report keeps every line it prints without the analysis and adds
// the section before the seed.
TEST_F(Cli, ExactTextAddsItsSectionBeforeTheSeed) {
    const TExactAnalysis analysis = analyse_exact(default_network(), 0, 9);
    for (const std::vector<std::string>& command : {std::vector<std::string>{"--paths"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(::testing::PrintToString(command));
        std::vector<std::string> args = command;
        args.insert(args.end(), {"--seed", "1"});
        // The report without the analysis is taken first and then used as the expected beginning
        // of the one with it. That holds just because the same seed repeats the trials exactly.
        const CliResult plain = run_program(args);
        args.push_back("--exact");
        const CliResult exact = run_program(args);
        ASSERT_EQ(exact.status, kExitSuccess) << exact.err;

        const std::string seed = "Seed  1\n";
        ASSERT_TRUE(plain.out.ends_with(seed)) << plain.out;
        // Cutting the seed line off the plain report leaves the part that must open the longer
        // one. What lies between that part and the seed line is then the exact section alone, so
        // the later searches can't match a line from elsewhere in the report.
        const std::string before = plain.out.substr(0, plain.out.size() - seed.size());
        ASSERT_TRUE(exact.out.starts_with(before)) << exact.out;
        ASSERT_TRUE(exact.out.ends_with("\n" + seed)) << exact.out;
        const std::string section = exact.out.substr(before.size(), exact.out.size() - before.size() - seed.size());

        EXPECT_TRUE(section.starts_with("Exact analysis, without repair\n"
                                        "MTTF  " + format_general(analysis.mttf) + "\n"
                                        "t     " + format_general(analysis.at) + "\n"
                                        "R(t)  " + format_general(analysis.R_at) + "\n"
                                        "Importance at t: 7\n"
                                        "  element  rate        Birnbaum           criticality  "))
            << section;
        // One row per element with its figures, in the analysis' order.
        std::size_t at = 0;
        for (const TElementImportance& e : analysis.elements) {
            at = section.find("\n  " + element_name(e.element) + " ", at);
            ASSERT_NE(at, std::string::npos) << element_name(e.element);
            // The position points at the line break before the row, so the row starts one
            // character later and runs up to the next break.
            const std::string row = section.substr(at + 1, section.find('\n', at + 1) - at - 1);
            // The ratios are optional and are dereferenced without a check, which holds here
            // because the time is the mean of a network that can fail. The two spaces before a
            // figure keep it from matching the tail of a longer number.
            for (double figure : {e.birnbaum, *e.criticality, *e.raw, *e.rrw, e.mttf_if_perfect})
                EXPECT_NE(row.find("  " + format_general(figure)), std::string::npos) << row;
        }
        // The cut sets by probability: node 4 fails most often.
        EXPECT_NE(section.find("Minimal cut sets of up to 3 elements: 7\n"
                               "  node 4   " + format_general(analysis.cut_sets[0].probability) + "\n"),
                  std::string::npos)
            << section;
    }
}

// A mesh of two-way ties: nodes 0..6, a ring with chords.
TMatrixNetwork mesh_matrix_network() {
    // Eleven ties: the ring 0 to 6, the chords 3-0 and 5-2, and node 9 hung on nodes 6 and 3.
    // Nodes 7 and 8 get no tie at all, which the tests of the all-terminal question rely on:
    // nothing can join them to the rest. Both directions are set for each tie, since the
    // k-terminal and all-terminal questions refuse one-way ties.
    TMatrixNetwork network = default_matrix_network();
    network.conn_matrix = {};
    const int ties[][2] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {6, 0}, {3, 0}, {5, 2}, {9, 6}, {9, 3}};
    for (const auto& [j, k] : ties) network.conn_matrix[cell(j, k)] = network.conn_matrix[cell(k, j)] = 1;
    network.frtie = 1e-3;
    return network;
}

// The same mesh as a general network, converted from the matrix form on return. Tests use the
// matrix to write a file for the program and this form to call the library, so the two must come
// from one source.
TNetwork mesh_network() { return mesh_matrix_network(); }

// The matrix file holds no rates, so they are passed as options. Results are later compared
// exactly with those of mesh_network(), so the printed rates have to read back as the same
// doubles. The node rates are the built-in ones.
std::vector<std::string> mesh_args() {
    const TMatrixNetwork network = mesh_matrix_network();
    std::string rates;
    for (double rate : network.jfr) rates += (rates.empty() ? "" : ",") + format_general(rate, '.');
    return {"--tie-rate", "0.001", "--node-rates", rates};
}

// k-terminal and all-terminal figures are the frontier's, on the same
// elements and times, and the trials still run between the start and the end.
TEST_F(Cli, OtherTerminalsGiveEveryFigureOfTheirReliability) {
    const TNetwork network = mesh_network();
    const std::filesystem::path matrix = std::filesystem::path(::testing::TempDir()) / "terminals-mesh.nmx";
    save_matrix_file(matrix, mesh_matrix_network().conn_matrix);
    // The second case gives the terminals as 9, 0 and expects them back in that order, not sorted.
    // The first and the third leave the start out of the terminals; that is accepted because the
    // ends are the defaults, whereas a --start given explicitly must be one of them.
    const struct {
        std::vector<std::string> args;
        TTerminals terminals;
        const char* kind;
        std::vector<int> nodes;
    } cases[] = {
        {{"--terminals", "2,5,9"}, k_terminal({2, 5, 9}), "k-terminal", {2, 5, 9}},
        {{"--terminals", "9,0", "--start", "0", "--end", "9"}, k_terminal({9, 0}), "k-terminal", {9, 0}},
        {{"--terminals", "4"}, k_terminal({4}), "k-terminal", {4}},
        // Nodes 7 and 8 have no ties: all of them are never joined.
        {{"--all-terminal"}, all_terminal(), "all-terminal", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind + ::testing::PrintToString(c.args));
        // Run once as a listing and once with trials. The exact figures must be the same either
        // way, and "Tc" shows which of the two took place.
        for (const bool paths : {true, false}) {
            std::vector<std::string> args = mesh_args();
            args.insert(args.end(), {"--matrix", matrix.string(), "--exact", "--seed", "3", "--trials", "200"});
            args.insert(args.end(), c.args.begin(), c.args.end());
            if (paths) args.push_back("--paths");
            const json report = run_json(args);
            const TExactAnalysis analysis = analyse_exact(network, c.terminals);
            expect_exact(report.at("exact"), analysis, network, c.terminals, c.kind, c.nodes);
            EXPECT_EQ(report.at("exact").at("method"), "frontier");
            EXPECT_FALSE(report.at("exact").contains("availability"));
            EXPECT_EQ(report.at("start"), 0);
            EXPECT_EQ(report.at("end"), 9);
            EXPECT_EQ(report.contains("Tc"), !paths);
            // A second, independent route to the same figure: the frontier is built directly and
            // asked for R at the report's time. A small tolerance is allowed here because the two
            // calculations need not round alike.
            const TFrontierReliability f(reliability_graph_of(network), c.terminals);
            EXPECT_NEAR(report.at("exact").at("R_at").get<double>(), f.figures_at(analysis.at).R, 1e-15);
        }
    }
    // With nodes that never join, R is 0 from the start.
    const json all = run_json({"--matrix", matrix.string(), "--exact", "--paths", "--all-terminal"}).at("exact");
    EXPECT_EQ(all.at("R_at").get<double>(), 0.0);
    EXPECT_EQ(all.at("mttf").get<double>(), 0.0);

    // The text names the question and keeps the trials' paths between the ends.
    const CliResult text = run_program({"--matrix", matrix.string(), "--exact", "--paths", "--terminals", "2,5,9"});
    ASSERT_EQ(text.status, kExitSuccess) << text.err;
    EXPECT_NE(text.out.find("\nExact analysis of nodes 2, 5, 9 joined (k-terminal), without repair; the trials are "
                            "between the start and the end\nMTTF  "),
              std::string::npos)
        << text.out;
    EXPECT_TRUE(text.out.starts_with("Paths from node 0 to node 9: ")) << text.out;
    std::filesystem::remove(matrix);
}

// A command keeps what it computed: what the exact methods refuse is said
// beside the listing, and trials that cannot run beside the exact figures,
// with exit 0; exit 1 only when nothing asked could be computed.
TEST_F(Cli, KeepsWhatItComputedBesideWhatWasRefused) {
    // Three ties at the largest double, or two nodes at 1e308 each, add up to more than a double
    // can hold, and the exact methods refuse an infinite sum; the listing is unaffected. In the
    // third case the roles are reversed: equal ends stop the trials but not the exact analysis.
    // The empty message accepts any reason.
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* error_key;
        const char* message;
    } cases[] = {
        {"largest tie rate", {"--paths", "--exact", "--tie-rate", "1.7976931348623157e308"}, "exact_error",
         "Суммарная интенсивность отказов элементов не является конечным числом"},
        {"overflowing node rates", {"--paths", "--exact", "--tie-rate", "0", "--node-rates", "1e308,1e308,0,0,0,0,0,0,0,0"},
         "exact_error", "Суммарная интенсивность отказов элементов не является конечным числом"},
        {"start = end", {"--exact", "--start", "3", "--end", "3"}, "trials_error", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--seed", "1", "--trials", "100"});
        // The text run comes first, while the arguments are still without the JSON flag. Standard
        // error must be empty, since a part that was refused is reported inside the output when
        // another part succeeded.
        const CliResult text = run_program(args);
        EXPECT_EQ(text.status, kExitSuccess) << text.err;
        EXPECT_EQ(text.err, "");
        args.push_back("--json");
        const json report = run_json(args);
        ASSERT_TRUE(report.contains(c.error_key)) << report.dump();
        EXPECT_NE(report.at(c.error_key).get<std::string>().find(c.message), std::string::npos);
        // With the start equal to the end the exact figures are all 0, and the key for the trials'
        // results is absent rather than null. In the other two cases the analysis is absent as a
        // whole and the paths are present.
        if (std::string_view(c.error_key) == "trials_error") {
            EXPECT_FALSE(report.contains("Tc"));
            EXPECT_EQ(report.at("exact").at("R_at"), 0.0);
            EXPECT_EQ(report.at("exact").at("mttf"), 0.0);
            EXPECT_NE(text.out.find("\nTrials not run: "), std::string::npos) << text.out;
        } else {
            EXPECT_FALSE(report.contains("exact"));
            EXPECT_FALSE(report.at("paths").empty());
        }
    }
}

// The network file may come as the only argument; a whole run with the
// exact analysis builds its exact method once.
TEST_F(Cli, TakesTheNetworkFileAsItsArgumentAndBuildsTheExactMethodOnce) {
    // The macro is a string literal joined to the file name at compile time. The two argument
    // lists differ solely in how the file is named, so their outputs can be compared as whole
    // texts.
    const std::string file = NETREL_TEST_NETWORKS "/Geant2012.gml";
    const std::vector<std::string> rest = {"--exact", "--trials", "300", "--seed", "5", "--end", "33", "--json"};
    std::vector<std::string> with_option = {"--network", file};
    with_option.insert(with_option.end(), rest.begin(), rest.end());
    std::vector<std::string> as_argument = {file};
    as_argument.insert(as_argument.end(), rest.begin(), rest.end());
    // The counter runs for the whole process and earlier tests have already raised it, so the
    // difference is what counts. The reading after the run comes before any other run that would
    // build the method again.
    const std::int64_t before = TExactModel::builds();
    const CliResult given = run_program(as_argument);
    EXPECT_EQ(TExactModel::builds() - before, 1);
    ASSERT_EQ(given.status, kExitSuccess) << given.err;
    EXPECT_EQ(given.out, run_program(with_option).out);
    // A bare file argument counts as the network, so adding a matrix is the same conflict as
    // giving both options, and the command line is refused before either file matters.
    EXPECT_EQ(run_program({file, "--matrix", "m.nmx"}).status, kExitUsage);
}

// k-terminal and all-terminal take ties that work both ways only: the
// listing (or the trials) is still reported, with the reason.
TEST_F(Cli, OtherTerminalsRefuseAOneWayTie) {
    // Clearing one of the two cells leaves a tie that works from 7 to 4 but not back, which is the
    // direction the message must name.
    TConnMatrix matrix = default_conn_matrix();
    matrix[cell(4, 7)] = 0;
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "terminals-one-way.nmx";
    save_matrix_file(file, matrix);
    for (const char* option : {"--all-terminal", "--terminals"}) {
        // One of the two options needs a value and the other takes none, so the value is added in
        // a separate step. The listing makes the command succeed although the analysis was
        // refused.
        std::vector<std::string> args = {"--matrix", file.string(), "--exact", "--paths", option};
        if (std::string_view(option) == "--terminals") args.push_back("0,9");
        const CliResult result = run_program(args);
        EXPECT_EQ(result.status, kExitSuccess) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_NE(result.out.find("\nExact analysis not done: Связь 7→4 односторонняя: метод фронта считает только "
                                  "связи в обе стороны\n"),
                  std::string::npos)
            << result.out;
        args.push_back("--json");
        const json report = run_json(args);
        EXPECT_FALSE(report.contains("exact"));
        EXPECT_EQ(report.at("exact_error"), "Связь 7→4 односторонняя: метод фронта считает только связи в обе стороны");
    }
    // Two-terminal takes it, availability too.
    const json exact =
        run_json({"--matrix", file.string(), "--exact", "--paths", "--element-repair-rate", "0.01"}).at("exact");
    EXPECT_EQ(exact.at("kind"), "two-terminal");
    EXPECT_TRUE(exact.contains("availability"));
    std::filesystem::remove(file);
}

// Availability with every element repaired: on a chain (the built-in
// network, start 0, end 9, one-way ties or not) it has a closed form; on a
// mesh the recursion's figures are the frontier's.
TEST_F(Cli, ElementRepairGivesTheAvailability) {
    // The rate and the time appear here as numbers and below as text in the arguments; both forms
    // must be changed together.
    const double mu = 0.01;
    const double at = 250;
    {
        SCOPED_TRACE("chain");
        const TMatrixNetwork network = default_matrix_network();
        const json exact =
            run_json({"--exact", "--paths", "--at", "250", "--element-repair-rate", "0.01"}).at("exact");
        // In a chain the elements fail and are repaired independently and all must work, so the
        // availability is the product over the elements. For node 0, with a failure rate of
        // 6.77718E-5 and a repair rate of 0.01, the long-run factor is 0.01 / 0.0100677718, about
        // 0.99327. The factor at a given time adds a term that starts at rate / (rate + repair
        // rate) and dies away, so that it is 1 at time 0.
        double steady = 1;
        double point = 1;
        double total = 0;
        // Nodes 0, 1, 4 and 9 and three times the common tie rate: the seven elements of the
        // built-in network's single path.
        for (double rate : {network.jfr[0], network.jfr[1], network.jfr[4], network.jfr[9], network.frtie,
                            network.frtie, network.frtie}) {
            steady *= mu / (rate + mu);
            point *= mu / (rate + mu) + rate / (rate + mu) * std::exp(-(rate + mu) * at);
            total += rate;
        }
        const json& a = exact.at("availability");
        EXPECT_NEAR(a.at("steady").get<double>(), steady, 1e-15);
        EXPECT_NEAR(a.at("at").get<double>(), point, 1e-15);
        // In series every element is critical while all others work.
        EXPECT_NEAR(a.at("frequency").get<double>(), steady * total, 1e-18);
        // A chain that works fails at the sum of its rates, so its mean time up is the inverse of
        // that sum. The mean time down follows from the share of time it is down divided by how
        // often it goes down. The tolerance is scaled to the value because these times are large.
        EXPECT_NEAR(a.at("mean_up").get<double>(), 1 / total, 1e-9 / total);
        EXPECT_NEAR(a.at("mean_down").get<double>(), (1 - steady) / (steady * total), 1e-9);
        EXPECT_EQ(keys_of(a), (std::set<std::string>{"steady", "at", "frequency", "mean_up", "mean_down"}));
    }
    const TNetwork network = mesh_network();
    const std::filesystem::path matrix = std::filesystem::path(::testing::TempDir()) / "availability-mesh.nmx";
    save_matrix_file(matrix, mesh_matrix_network().conn_matrix);
    const TReliabilityGraph graph = reliability_graph_of(network);
    // The three questions share one network and one command, and the options are added by kind.
    // The two-terminal case adds none: it relies on the default ends 0 and 9.
    for (const TTerminals& terminals : {two_terminal(0, 9), k_terminal({1, 4, 9}), all_terminal()}) {
        SCOPED_TRACE(::testing::PrintToString(terminals.nodes));
        std::vector<std::string> args = mesh_args();
        args.insert(args.end(), {"--matrix", matrix.string(), "--exact", "--paths", "--at", "250",
                                 "--element-repair-rate", "0.01"});
        if (terminals.kind == TTerminals::TKind::k) args.insert(args.end(), {"--terminals", "1,4,9"});
        if (terminals.kind == TTerminals::TKind::all) args.push_back("--all-terminal");
        const json exact = run_json(args).at("exact");
        const json& a = exact.at("availability");
        // The mean time up doesn't exist for a network that is never up, hence null. The
        // comparison is left here, before the optional means of the frontier are dereferenced
        // further down.
        if (terminals.kind == TTerminals::TKind::all) {
            // Nodes without ties part the network for good.
            EXPECT_EQ(a.at("steady").get<double>(), 0.0);
            EXPECT_EQ(a.at("frequency").get<double>(), 0.0);
            EXPECT_TRUE(a.at("mean_up").is_null());
            continue;
        }
        // The frontier takes one repair rate per element, nodes and ties together, so the single
        // rate of the option is spread over a vector of the graph's size. The frequency and the
        // two means are compared with a relative tolerance, the probabilities with an absolute
        // one.
        const TFrontierReliability f(graph, terminals);
        const std::vector<double> repair(graph.n_elements(), mu);
        const auto steady = f.steady_availability(repair);
        EXPECT_NEAR(a.at("steady").get<double>(), steady.availability, 1e-14);
        EXPECT_NEAR(a.at("at").get<double>(), f.point_availability(repair, {at})[0], 1e-14);
        EXPECT_NEAR(a.at("frequency").get<double>(), steady.failure_frequency, 1e-12 * steady.failure_frequency);
        EXPECT_NEAR(a.at("mean_up").get<double>(), *steady.mean_up_time, 1e-9 * *steady.mean_up_time);
        EXPECT_NEAR(a.at("mean_down").get<double>(), *steady.mean_down_time, 1e-9 * *steady.mean_down_time);
        // All elements work at the start and the availability falls from 1 towards its steady
        // value, so at time 250 it is still above it.
        EXPECT_LT(a.at("steady").get<double>(), a.at("at").get<double>());
    }
    // The text report gives the same figures in a few lines.
    std::vector<std::string> args = mesh_args();
    // No time is given here, so the figures are at the mean. The text and the JSON come from two
    // runs with the same arguments, and the text is compared with the JSON's numbers in the
    // program's own format.
    args.insert(args.end(), {"--matrix", matrix.string(), "--exact", "--paths", "--element-repair-rate", "0.01"});
    const CliResult text = run_program(args);
    const json exact = run_json(args).at("exact");
    ASSERT_EQ(text.status, kExitSuccess) << text.err;
    const json& a = exact.at("availability");
    EXPECT_NE(text.out.find("Availability with repair of every element\n"
                            "A     " + format_general(a.at("steady").get<double>()) + "\n"
                            "A(t)  " + format_general(a.at("at").get<double>()) + "\n"
                            "Freq  " + format_general(a.at("frequency").get<double>()) + "\n"
                            "Tup   " + format_general(a.at("mean_up").get<double>()) + "\n"
                            "Tdown " + format_general(a.at("mean_down").get<double>()) + "\n"
                            "Seed  "),
              std::string::npos)
        << text.out;
    std::filesystem::remove(matrix);
}

// Weibull lives: the steady figures are those of exponential lives of the
// same means, A(t) is not given (null, and a dash in the text); with a
// group the availability is refused, and so is the trials' repair mode,
// said beside the exact figures.
TEST_F(Cli, WearOutKeepsTheSteadyAvailabilityAndGroupsRefuseIt) {
    const std::vector<std::string> base = {"--exact", "--paths", "--element-repair-rate", "0.01"};
    const json plain = run_json(base).at("exact").at("availability");
    std::vector<std::string> worn = base;
    worn.insert(worn.end(), {"--life-shape", "2.5"});
    const json a = run_json(worn).at("exact").at("availability");
    // The long-run figures depend on the mean life and the repair rate, not on the form of the
    // life distribution. A shape of 2.5 therefore changes none of them beyond rounding, provided
    // that it leaves the means as they were.
    for (const char* key : {"steady", "frequency", "mean_up", "mean_down"})
        EXPECT_NEAR(a.at(key).get<double>(), plain.at(key).get<double>(), 1e-12 * plain.at(key).get<double>()) << key;
    EXPECT_TRUE(a.at("at").is_null());
    const CliResult text = run_program(worn);
    ASSERT_EQ(text.status, kExitSuccess) << text.err;
    EXPECT_NE(text.out.find("A(t)  —\n"), std::string::npos) << text.out;

    // The two regional options give the network groups of elements that fail together. The list is
    // kept as a base: one copy adds repair of the elements and the other the repair mode of the
    // trials, and the two are refused in different ways.
    const std::vector<std::string> grouped = {NETREL_TEST_NETWORKS "/Abilene.gml", "--regional", "300",
                                              "--regional-rate", "1e-5", "--exact"};
    std::vector<std::string> args = grouped;
    args.insert(args.end(), {"--element-repair-rate", "0.01"});
    const CliResult refused = run_program(args);
    // The refused availability fails the whole command, with no report. The repair mode further
    // down, by contrast, ends in success with the reason printed, because the exact figures could
    // still be computed.
    EXPECT_EQ(refused.status, kExitFailure);
    EXPECT_EQ(refused.err, "netrel-cli: Готовность с восстановлением считается только для элементов, которые "
                           "отказывают каждый сам по себе: в сети есть группы общих отказов\n");
    args = grouped;
    args.insert(args.end(), {"--repair", "--seed", "3"});
    const CliResult repair = run_program(args);
    ASSERT_EQ(repair.status, kExitSuccess) << repair.err;
    EXPECT_NE(repair.out.find("Trials not run: Опыты с восстановлением не моделируют группы общих отказов: "
                              "восстановление задерживает отказ одного элемента, а группа выводит из строя сразу все "
                              "свои элементы и только один раз\n"),
              std::string::npos)
        << repair.out;
}

// Repair rates kept in the network file: every element at mu gives what
// --element-repair-rate mu gives, and an element's own rate wins over the
// option's; one tie repaired slower changes the figures as the frontier's
// functions say, by the recursion (two-terminal) and the frontier (k-terminal).
TEST_F(Cli, RepairRatesOfTheFileAreEachElementsOwn) {
    const double mu = 0.01;
    const std::filesystem::path dir(::testing::TempDir());
    // Two files of one network: one leaves the repair rates unset, the other gives each node and
    // tie the same rate. The copy is taken before the rates are filled in, so the first stays
    // without them.
    TNetworkFile plain;
    plain.network = mesh_network();
    plain.network.frtie = 0.001;
    TNetworkFile own = plain;
    for (TNode& node : own.network.nodes) node.repair_rate = mu;
    for (TTie& tie : own.network.ties) tie.repair_rate = mu;
    save_network_file(dir / "repair-plain.nrl.json", plain);
    save_network_file(dir / "repair-own.nrl.json", own);
    // Runs one file and keeps just its availability object, so that files can be compared without
    // the parts of the report that differ for other reasons.
    const auto availability = [](const std::filesystem::path& file, const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--network", file.string(), "--exact", "--paths", "--at", "250"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_json(args).at("exact").at("availability");
    };
    for (const std::vector<std::string>& terminals : {std::vector<std::string>{}, {"--terminals", "1,4,9"}}) {
        SCOPED_TRACE(terminals.size());
        std::vector<std::string> by_option = terminals;
        by_option.insert(by_option.end(), {"--element-repair-rate", "0.01"});
        // The option's 0.5 is fifty times the rate in the file. If it reached any element, the
        // figures would differ from the expected ones, so exact equality shows that the file's own
        // rate wins for all of them.
        std::vector<std::string> overridden = terminals;
        overridden.insert(overridden.end(), {"--element-repair-rate", "0.5"});
        const json expected = availability(dir / "repair-plain.nrl.json", by_option);
        EXPECT_EQ(availability(dir / "repair-own.nrl.json", terminals), expected);
        EXPECT_EQ(availability(dir / "repair-own.nrl.json", overridden), expected);
    }

    // A tie at the end, repaired five times slower than the rest.
    TNetworkFile slow = plain;
    // Any tie that touches node 9 will do: 9 is a terminal in both questions asked below, so the
    // tie carries weight in the result.
    const auto at_end = std::find_if(slow.network.ties.begin(), slow.network.ties.end(),
                                     [](const TTie& tie) { return tie.a == 9 || tie.b == 9; });
    ASSERT_NE(at_end, slow.network.ties.end());
    at_end->repair_rate = mu / 5;
    save_network_file(dir / "repair-slow.nrl.json", slow);
    const TReliabilityGraph graph = reliability_graph_of(slow.network);
    std::vector<double> repair(graph.n_elements(), mu);
    // The graph numbers its elements with the nodes first and then the ties in the network's
    // order. With 10 nodes the tie at index 3 is element 13. The iterator's distance from the
    // start gives that index, so the slow rate lands on the same tie as in the file.
    repair[static_cast<std::size_t>(graph.n + (at_end - slow.network.ties.begin()))] = mu / 5;
    // Without --terminals the program answers for the default ends 0 and 9, with it for 1, 4 and
    // 9. The expected figures come from the frontier in both cases, even where the program itself
    // used the recursion.
    for (const TTerminals& terminals : {two_terminal(0, 9), k_terminal({1, 4, 9})}) {
        SCOPED_TRACE(::testing::PrintToString(terminals.nodes));
        std::vector<std::string> extra = {"--element-repair-rate", "0.01"};
        if (terminals.kind == TTerminals::TKind::k) extra.insert(extra.end(), {"--terminals", "1,4,9"});
        const json a = availability(dir / "repair-slow.nrl.json", extra);
        const TFrontierReliability f(graph, terminals);
        const auto steady = f.steady_availability(repair);
        EXPECT_NEAR(a.at("steady").get<double>(), steady.availability, 1e-14);
        EXPECT_NEAR(a.at("at").get<double>(), f.point_availability(repair, {250.0})[0], 1e-14);
        EXPECT_NEAR(a.at("frequency").get<double>(), steady.failure_frequency, 1e-12 * steady.failure_frequency);
        EXPECT_NEAR(a.at("mean_up").get<double>(), *steady.mean_up_time, 1e-9 * *steady.mean_up_time);
        EXPECT_NEAR(a.at("mean_down").get<double>(), *steady.mean_down_time, 1e-9 * *steady.mean_down_time);
        // Slower repair of an element that matters lowers the availability.
        EXPECT_LT(a.at("steady").get<double>(), availability(dir / "repair-plain.nrl.json", extra).at("steady"));
    }

    // Some elements with a rate and no rate for the rest: refused, naming
    // the first left without; so is a rate of 0, which repairs nothing.
    TNetworkFile partial = plain;
    // The same object is saved twice. First only node 0 has a rate, so node 1 is the first without
    // one. Then node 1 gets a rate of 0, and the option added in that case can't help, because the
    // element's own value takes precedence and is refused.
    partial.network.nodes[0].repair_rate = mu;
    save_network_file(dir / "repair-missing.nrl.json", partial);
    partial.network.nodes[1].repair_rate = 0.0;
    save_network_file(dir / "repair-zero.nrl.json", partial);
    const struct {
        const char* file;
        std::vector<std::string> extra;
        std::string message;
    } refusals[] = {
        {"repair-missing.nrl.json", {}, "У вершины 1 нет интенсивности восстановления"},
        {"repair-zero.nrl.json", {"--element-repair-rate", "0.01"},
         "Интенсивность восстановления вершины 1 должна быть положительным конечным числом (задано 0)"},
    };
    for (const auto& refusal : refusals) {
        std::vector<std::string> args = {"--network", (dir / refusal.file).string(), "--exact", "--paths"};
        args.insert(args.end(), refusal.extra.begin(), refusal.extra.end());
        const CliResult result = run_program(args);
        EXPECT_EQ(result.status, kExitFailure) << refusal.file;
        EXPECT_NE(result.err.find(refusal.message), std::string::npos) << result.err;
    }
    for (const char* name : {"repair-plain", "repair-own", "repair-slow", "repair-missing", "repair-zero"})
        std::filesystem::remove(dir / (std::string(name) + ".nrl.json"));
}

// A Zoo network through the command line: the all-terminal reference value,
// terminals by name, and availability against the frontier's own functions.
// The design questions on a real network: the candidates ranked in the
// JSON and the best named in the text, a plan whose first step is the best
// candidate, every pair with its mean R, and shards that merge into the
// whole study.
TEST_F(Cli, RanksCandidateTiesAndStudiesEveryPairOfGeant) {
    const std::string file = NETREL_TEST_NETWORKS "/Geant2012.graphml";
    const std::vector<std::string> common = {file, "--exact", "--trials", "200", "--seed", "3", "--end", "33"};
    // Each call starts from a fresh copy of the common options. The reference capture is valid
    // because the lambda isn't used after `common` is gone.
    auto args_with = [&](std::initializer_list<std::string> more) {
        std::vector<std::string> args = common;
        args.insert(args.end(), more);
        return args;
    };
    const json ranked = run_json(args_with({"--rank-ties", "--add-ties", "2", "--json"}));
    const json& exact = ranked.at("exact");
    // The reported count must match the length of the list, so the JSON holds every candidate,
    // whereas the text below stops at the best 20. More than 20 are required to make that cut
    // visible.
    const json& added = exact.at("added_ties");
    ASSERT_EQ(added.size(), exact.at("candidate_count").get<std::size_t>());
    ASSERT_GT(added.size(), 20u);
    // Sorted from the largest gain to the smallest, with ties in value allowed. The gain must also
    // be the difference between the mean with the new tie and the mean without it, checked on the
    // first row.
    for (std::size_t i = 1; i < added.size(); ++i)
        EXPECT_GE(added[i - 1].at("mttf_gain").get<double>(), added[i].at("mttf_gain").get<double>());
    EXPECT_NEAR(added[0].at("mttf").get<double>() - exact.at("mttf").get<double>(),
                added[0].at("mttf_gain").get<double>(), 1e-9 * exact.at("mttf").get<double>());
    // The plan adds ties one after another. Before the first step the network is the original one,
    // so that step must pick the top row of the ranking, with the same mean.
    ASSERT_EQ(exact.at("added_plan").size(), 2u);
    EXPECT_EQ(exact.at("added_plan")[0].at("ends"), added[0].at("ends"));
    EXPECT_EQ(exact.at("added_plan")[0].at("mttf"), added[0].at("mttf"));

    const CliResult text = run_program(args_with({"--rank-ties"}));
    ASSERT_EQ(text.status, kExitSuccess) << text.err;
    EXPECT_NE(text.out.find("Candidate ties: " + std::to_string(added.size()) + ", the best 20 by the mean's gain\n"),
              std::string::npos)
        << text.out;

    const json pairs = run_json(args_with({"--all-pairs", "--json"}));
    // The network has 40 nodes, so there are 40 * 39 / 2 = 780 unordered pairs. The product starts
    // with an unsigned factor to match the type of size().
    ASSERT_EQ(pairs.at("pairs").size(), 40u * 39 / 2);
    double sum = 0;
    for (const json& pair : pairs.at("pairs")) sum += pair.at("R_at").get<double>();
    EXPECT_NEAR(pairs.at("attr").get<double>(), sum / (40 * 39 / 2), 1e-15);
    // Keyed by the two ends, so the parts may come in any order. If the three shards missed a pair
    // the size would fall short of 780, and the lookup at the end compares the values exactly: a
    // pair must not depend on the shard it was computed in.
    std::map<std::vector<int>, double> merged;
    for (const char* shard : {"0/3", "1/3", "2/3"}) {
        const json part = run_json(args_with({"--all-pairs", "--shard", shard, "--json"}));
        for (const json& pair : part.at("pairs")) merged[pair.at("ends").get<std::vector<int>>()] = pair.at("R_at");
    }
    ASSERT_EQ(merged.size(), pairs.at("pairs").size());
    for (const json& pair : pairs.at("pairs"))
        EXPECT_EQ(merged.at(pair.at("ends").get<std::vector<int>>()), pair.at("R_at").get<double>());
}

TEST_F(Cli, AbileneAnswersOtherTerminalsAndAvailability) {
    const std::string file = NETREL_TEST_NETWORKS "/Abilene.graphml";
    // A single node rate is enough for the whole network. The list is a base that the cases below
    // copy and extend.
    const std::vector<std::string> rates = {"--network", file, "--node-rates", "1e-5", "--tie-rate", "1e-4",
                                            "--exact", "--paths"};
    std::vector<std::string> args = rates;
    args.insert(args.end(), {"--all-terminal", "--at", "100", "--element-repair-rate", "0.01"});
    const json exact = run_json(args).at("exact");
    EXPECT_EQ(exact.at("kind"), "all-terminal");
    EXPECT_EQ(exact.at("terminals"), json({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // A fixed reference number instead of one recomputed by the library, so an error shared by the
    // program and the library would show here.
    EXPECT_NEAR(exact.at("R_at").get<double>(), 0.9879742289306158, 1e-14);
    EXPECT_EQ(exact.at("method"), "frontier");

    // The file is loaded as the program loads it, and then the two rates from the command line are
    // applied by hand. Without this step the reference would be computed with the file's own
    // rates.
    TNetwork network = load_any_network_file(file).file.network;
    for (TNode& node : network.nodes) node.rate = 1e-5;
    network.frtie = 1e-4;
    const TReliabilityGraph graph = reliability_graph_of(network);
    const std::vector<double> repair(graph.n_elements(), 0.01);
    const TFrontierReliability all(graph, all_terminal());
    const auto steady = all.steady_availability(repair);
    const json& a = exact.at("availability");
    EXPECT_NEAR(a.at("steady").get<double>(), steady.availability, 1e-14);
    EXPECT_NEAR(a.at("at").get<double>(), all.point_availability(repair, {100.0})[0], 1e-14);
    EXPECT_NEAR(a.at("frequency").get<double>(), steady.failure_frequency, 1e-12 * steady.failure_frequency);
    EXPECT_NEAR(a.at("mean_up").get<double>(), *steady.mean_up_time, 1e-9 * *steady.mean_up_time);
    EXPECT_NEAR(a.at("mean_down").get<double>(), *steady.mean_down_time, 1e-9 * *steady.mean_down_time);
    // Repair keeps the network up longer than it would last without it.
    EXPECT_GT(a.at("at").get<double>(), exact.at("R_at").get<double>());
    // Long after the start the point availability is the steady one.
    args = rates;
    // At time 1e6 with a repair rate of 0.01 the remaining transient is smaller than e^-10000,
    // which is 0 in a double. What is left is the steady value, up to rounding.
    args.insert(args.end(), {"--all-terminal", "--at", "1e6", "--element-repair-rate", "0.01"});
    const json late = run_json(args).at("exact").at("availability");
    EXPECT_NEAR(late.at("at").get<double>(), late.at("steady").get<double>(), 1e-14);

    // Two-terminal availability goes by the recursion or the frontier, whichever
    // the network takes; both agree with the frontier's k-terminal of the two ends.
    args = rates;
    args.insert(args.end(), {"--start", "0", "--end", "10", "--element-repair-rate", "0.01"});
    const json two = run_json(args).at("exact").at("availability");
    // The two-terminal question is posed to the frontier as a k-terminal one with k = 2. For ties
    // that work both ways the two are the same question.
    const auto two_steady = TFrontierReliability(graph, k_terminal({0, 10})).steady_availability(repair);
    EXPECT_NEAR(two.at("steady").get<double>(), two_steady.availability, 1e-14);
    EXPECT_NEAR(two.at("frequency").get<double>(), two_steady.failure_frequency, 1e-12 * two_steady.failure_frequency);

    // Terminals by name, as --start and --end take them.
    std::vector<int> named;
    std::string names;
    // The nodes are picked out of numeric order and their names joined with commas. The report
    // must give back the numbers in the order the names were given, so each name has to resolve to
    // its own node.
    for (const int v : {4, 0, 8}) {
        named.push_back(v);
        names += (names.empty() ? "" : ",") + network.nodes[static_cast<std::size_t>(v)].name;
    }
    args = rates;
    args.insert(args.end(), {"--terminals", names});
    const json k = run_json(args).at("exact");
    EXPECT_EQ(k.at("terminals"), json(named));
    EXPECT_EQ(k.at("R_at").get<double>(), analyse_exact(network, k_terminal(named)).R_at);
}

// A network beyond the recursion goes to the frontier for the start and the
// end too, with its curve, lives and availability.
TEST_F(Cli, ALargeNetworksStartAndEndGetEveryFigure) {
    const std::string file = NETREL_TEST_NETWORKS "/Geant2012.graphml";
    const json exact =
        run_json({"--network", file, "--exact", "--paths", "--end", "20", "--element-repair-rate", "0.01"}).at("exact");
    EXPECT_EQ(exact.at("kind"), "two-terminal");
    EXPECT_EQ(exact.at("terminals"), json({0, 20}));
    EXPECT_EQ(exact.at("method"), "frontier");
    // Loaded separately from the program's run and left as the file has it: the command changes
    // neither a rate nor a tie, so both sides work on the same network.
    const TNetwork network = load_any_network_file(file).file.network;
    const TExactAnalysis analysis = analyse_exact(network, 0, 20);
    expect_exact(exact, analysis, network, two_terminal(0, 20), "two-terminal", {0, 20});
    // Checked on its own because the helper above takes its times from the report and would accept
    // a curve of any length. 101 points are a hundred even steps and the start.
    EXPECT_EQ(exact.at("curve").size(), 101u);
    const TReliabilityGraph graph = reliability_graph_of(network);
    const auto steady = TFrontierReliability(graph, k_terminal({0, 20}))
                            .steady_availability(std::vector<double>(graph.n_elements(), 0.01));
    EXPECT_NEAR(exact.at("availability").at("steady").get<double>(), steady.availability, 1e-14);
}

// Runs with a network file: the file's network and settings, then the options.
class CliNetworkFile : public Cli {
protected:
    // Runs before each test. The folder carries the test's name, so tests running side by side
    // don't meet, and it is cleared first in case an earlier run was stopped before it could clean
    // up. Nearly all settings are given values other than the defaults, so a test can tell a value
    // read from the file from one that was never read.
    void SetUp() override {
        Cli::SetUp();
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("cli-network-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);

        TMatrixNetwork m = default_matrix_network();
        m.conn_matrix[cell(3, 8)] = 1;
        m.conn_matrix[cell(8, 3)] = 1;
        m.jfr = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0};
        m.frtie = study_.network.frtie;
        // The assignment replaces the whole network, tie rate included, so the rate of 0.05 has to
        // be set after it. In the other order it would be overwritten.
        study_.network = m;
        study_.network.frtie = 0.05;
        study_.settings.jstart = 3;
        study_.settings.jend = 8;
        study_.settings.ntests = 300;
        study_.settings.nbars = 10;
        study_.settings.with_repair = true;
        study_.settings.repair_speed = 0.002;
        study_.name = "Учебная сеть";
        study_.notes = "заметки";
        // One place for each node, of which only node 3 gets coordinates. The saved and the loaded
        // object are compared later, so places have to survive the round trip along with the name
        // and the notes.
        TNodePositions places(kNodes);
        places[3] = {0.25, 0.75};
        study_.positions = places;
        save_network_file(path("study.nrl.json"), study_);
    }
    // Removes the folder with whatever a test wrote into it, a FIFO included, so the tests of this
    // fixture need no cleanup of their own.
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        Cli::TearDown();
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
    // The same content as the file on disk. Tests run the library on it, or change a copy and
    // compare that with what the program saved, so it must not be altered before such a
    // comparison.
    TNetworkFile study_;
};

// A chain of 14 named nodes with a second way round the middle, and two
// nodes that share a name.
TNetworkFile named_chain() {
    // Nodes 0 to 13 in a row make 13 ties, and the tie between 2 and 6 is the fourteenth. It gives
    // two ways through the middle, so any pair of ends with both 2 and 6 between them has two
    // paths. The rates differ slightly from node to node. The shared name stands at 5 and 10, and
    // the end is set to 13, the last node.
    TNetworkFile f;
    f.network = TNetwork{};
    const char* names[] = {"Москва", "Тверь", "Клин", "Новгород", "Псков",  "Луга",  "Пушкин",
                           "Гатчина", "Кингисепп", "Выборг", "Луга", "Тосно", "Колпино", "Петербург"};
    for (int v = 0; v < 14; ++v) f.network.nodes.push_back({1e-4 + 1e-6 * v, names[v], {}});
    for (int v = 0; v + 1 < 14; ++v) f.network.ties.push_back({v, v + 1, false, {}});
    f.network.ties.push_back({2, 6, false, {}});
    f.settings.ntests = 400;
    f.settings.jend = 13;
    return f;
}

class CliNamedNodes : public CliNetworkFile {
protected:
    // The base comes first: it creates the folder and sets the path that this file is written to.
    void SetUp() override {
        CliNetworkFile::SetUp();
        save_network_file(path("chain.nrl.json"), named_chain());
    }
};

TEST_F(CliNamedNodes, EndsAreGivenByNumberOrName) {
    // The whole reports are compared, so apart from how the ends are typed the two commands must
    // be identical, with the same seed and the same number of threads.
    const json by_name = run_json({"--network", path("chain.nrl.json"), "--start", "Тверь", "--end", "Выборг",
                                   "--seed", "2", "--threads", "1"});
    const json by_number =
        run_json({"--network", path("chain.nrl.json"), "--start", "1", "--end", "9", "--seed", "2", "--threads", "1"});
    EXPECT_EQ(by_name, by_number);
    EXPECT_EQ(by_name.at("start"), 1);
    EXPECT_EQ(by_name.at("start_name"), "Тверь");
    EXPECT_EQ(by_name.at("end_name"), "Выборг");
    EXPECT_EQ(by_name.at("nodes"), 14);
    EXPECT_EQ(by_name.at("ties"), 14);
    // More than ten nodes: the count without the list, unless --paths asks.
    EXPECT_EQ(by_name.at("path_count"), 2);
    EXPECT_FALSE(by_name.contains("paths"));
    // The end isn't given and comes from the file, so the paths run on to node 13. One goes
    // through nodes 3, 4 and 5 and the other takes the short cut from 2 to 6.
    const json listing = run_json({"--network", path("chain.nrl.json"), "--start", "Тверь", "--paths"});
    EXPECT_EQ(listing.at("paths"), json::parse("[[1,2,3,4,5,6,7,8,9,10,11,12,13],[1,2,6,7,8,9,10,11,12,13]]"));
}

TEST_F(CliNamedNodes, UnknownOrAmbiguousNamesAreRefusedWithTheCandidates) {
    // An ambiguous name lists the numbers of the nodes that bear it; an unknown one lists similar
    // names if there are any, and none otherwise. The upper limit of a node number follows the
    // loaded network, 13 here, not the 9 of the built-in one.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--start", "Луга"}, "--start: \"Луга\" names several nodes: 5, 10; give the node's number"},
        {{"--end", "Петер"}, "--end: no node is named \"Петер\"; similar names: \"Петербург\" (13)"},
        {{"--end", "Рим"}, "--end: no node is named \"Рим\""},
        {{"--start", "14"}, "Начальная вершина должна быть от 0 до 13 (задано 14)"},
        {{"--node-rates", "1,2,3"}, "--node-rates: expected 1 value or 14 values separated by commas, got 3"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--network", path("chain.nrl.json")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult result = run_program(args);
        // The message is compared whole. The status is just required to be a failure, because some
        // of these are errors of the command line and others are values refused later.
        EXPECT_EQ(result.err, "netrel-cli: " + c.message + "\n") << c.args[0];
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.status, kExitSuccess);
    }
}

TEST_F(CliNamedNodes, OneNodeRateServesEveryNode) {
    const json report = run_json({"--network", path("chain.nrl.json"), "--node-rates", "2e-5", "--paths"});
    // One value is spread over all 14 nodes. The error case with three values shows that any other
    // count than 1 or 14 is refused.
    EXPECT_EQ(report.at("node_rates"), json(std::vector<double>(14, 2e-5)));
}

// A text report of a large network lists its first hundred paths, and says
// how many more there are.
// A network file's groups and shapes: the report lists the groups as the
// file holds them, the critical ones by rate, and each one's importance;
// the exact figures are the model's for that network.
TEST_F(CliNetworkFile, GroupsAndWearOutReachTheReport) {
    TNetworkFile file;
    // Two ways lead from 0 to 4: through node 1, and through nodes 2 and 3. The rates are one to
    // five times 1e-5, so no two nodes are alike.
    file.network = TNetwork{};
    file.network.nodes.resize(5);
    for (int v = 0; v < 5; ++v) file.network.nodes[v].rate = 1e-5 * (v + 1);
    file.network.ties = {{0, 1, false, {}}, {1, 4, false, {}}, {0, 2, false, {}}, {2, 3, false, {}}, {3, 4, false, {}}};
    file.network.frtie = 1e-4;
    file.network.life_shape = 2;
    // A group holds its name, its rate, its nodes and its ties, the ties as indices into the list
    // above: 0 and 2 are the ties 0-1 and 0-2. Each group alone parts the ends. The first cuts
    // both ties of node 0, the second takes out node 4, and the third takes out a node on each
    // way.
    file.network.groups = {{"duct A", 1e-5, {}, {0, 2}}, {"power", 3e-5, {4}, {}}, {"site", 2e-6, {1, 2}, {}}};
    file.settings.jstart = 0;
    file.settings.jend = 4;
    save_network_file(dir_ / "groups.nrl.json", file);
    const json report = run_json({(dir_ / "groups.nrl.json").string(), "--exact", "--at", "3000", "--json"});
    ASSERT_EQ(report.at("groups").size(), 3u);
    EXPECT_EQ(report.at("groups")[0],
              json::parse(R"({"name": "duct A", "rate": 1e-05, "nodes": [], "ties": [[0, 1], [0, 2]]})"));
    // By falling rate: 3e-5, 1e-5, 2e-6. The list before it and the importance of the groups keep
    // the file's order instead, which is why "power" is looked up at index 1 below.
    EXPECT_EQ(report.at("critical_groups"), json::parse(R"(["power", "duct A", "site"])"));
    const TExactAnalysis expected = analyse_exact(file.network, two_terminal(0, 4), 3000.0);
    EXPECT_EQ(report.at("exact").at("R_at").get<double>(), expected.R_at);
    ASSERT_EQ(report.at("exact").at("groups").size(), 3u);
    EXPECT_EQ(report.at("exact").at("groups")[1].at("name"), "power");
    EXPECT_EQ(report.at("exact").at("groups")[1].at("birnbaum").get<double>(), expected.groups[1].birnbaum);
    const CliResult text = run_program({(dir_ / "groups.nrl.json").string(), "--exact"});
    ASSERT_EQ(text.status, kExitSuccess) << text.err;
    EXPECT_NE(text.out.find("Groups whose strike alone parts the terminals: 3\n  power   3E-5\n"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\nImportance of the groups at t: 3\n"), std::string::npos) << text.out;
}

TEST_F(CliNetworkFile, LargeNetworksListAHundredPathsUnlessAsked) {
    TNetworkFile ladder;
    ladder.network = TNetwork{};
    // A ladder of 12 rungs between two rails: 12 ties across and 11 along each side, 34 in all.
    // From one corner to the opposite one a path can cross or not at each rung, with the last
    // choice forced, which makes 2^11 = 2048 paths. The test needs no more than that there are
    // over a hundred.
    for (int v = 0; v < 24; ++v) ladder.network.nodes.push_back({1e-4, {}, {}});
    for (int r = 0; r < 12; ++r) {
        ladder.network.ties.push_back({2 * r, 2 * r + 1, false, {}});
        if (r < 11) {
            ladder.network.ties.push_back({2 * r, 2 * r + 2, false, {}});
            ladder.network.ties.push_back({2 * r + 1, 2 * r + 3, false, {}});
        }
    }
    ladder.settings.jend = 23;
    ladder.settings.ntests = 200;
    save_network_file(path("ladder.nrl.json"), ladder);
    const CliResult text = run_program({"--network", path("ladder.nrl.json"), "--seed", "1"});
    ASSERT_EQ(text.status, kExitSuccess) << text.err;
    const std::string& out = text.out;
    const std::size_t first = out.find('\n');
    // The count is the last word of the first line, so the search goes backwards from the line
    // break to the space before it. The substring may run past the line; stoi stops at the first
    // character that isn't a digit.
    const int paths = std::stoi(out.substr(out.rfind(' ', first) + 1, first));
    EXPECT_GT(paths, 100);
    EXPECT_NE(out.find("\n  … " + std::to_string(paths - 100) + " more (--paths lists them all)\n"), std::string::npos);
    // Line breaks before the element list: one for the heading, a hundred for the paths and one
    // for the line that says how many were left out. With --paths that last line is gone, and the
    // count is that of the paths plus the heading.
    EXPECT_EQ(std::count(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(out.find("Failure elements")), '\n'),
              102);
    const CliResult all = run_program({"--network", path("ladder.nrl.json"), "--paths"});
    EXPECT_EQ(std::count(all.out.begin(), all.out.begin() + static_cast<std::ptrdiff_t>(all.out.find("Failure elements")), '\n'),
              paths + 1);
}

// A graph file of the Internet Topology Zoo runs as it is: its nodes, their
// names, its ties with the repeated records merged; the report says what the
// reading changed, and the network saved from it runs alike.
TEST_F(CliNetworkFile, GraphFilesRunByTheirContent) {
    const std::string airtel = NETREL_TEST_NETWORKS "/Airtel.graphml";
    // The thread count is fixed for reproducible settings, and the network is saved in the
    // program's own format in the same run. By default the end is the last node, number 15 of 16.
    const json report = run_json({"--network", airtel, "--seed", "3", "--trials", "500", "--threads", "2",
                                  "--save-network", path("airtel.nrl.json")});
    EXPECT_EQ(report.at("nodes"), 16);
    EXPECT_EQ(report.at("merged_ties"), 11);
    EXPECT_EQ(report.at("dropped_loops"), 0);
    EXPECT_EQ(report.at("end"), 15);
    EXPECT_TRUE(report.contains("start_name"));
    // The trials are not given again: the 500 must come from the saved file, otherwise the
    // simulated figures would differ. The merge counts are absent this time, because the saved
    // file already holds the merged ties and nothing was changed on reading it.
    const json again = run_json({"--network", path("airtel.nrl.json"), "--seed", "3", "--threads", "2"});
    for (const char* key : {"Tc", "Tmax", "Kr", "path_count", "elements", "node_rates"}) EXPECT_EQ(again.at(key), report.at(key)) << key;
    EXPECT_FALSE(again.contains("merged_ties"));

    const CliResult text = run_program({"--network", NETREL_TEST_NETWORKS "/Airtel.gml", "--paths"});
    EXPECT_NE(text.out.find("\nGraph file: 11 repeated ties merged, 0 loops dropped\n"), std::string::npos);
}

TEST_F(CliNetworkFile, RunUsesTheFilesNetworkAndSettings) {
    const json report = run_json({"--network", path("study.nrl.json"), "--seed", "4"});
    EXPECT_EQ(report.at("start"), 3);
    EXPECT_EQ(report.at("end"), 8);
    EXPECT_EQ(report.at("trials"), 300);
    EXPECT_EQ(report.at("bars"), 10);
    EXPECT_EQ(report.at("with_repair"), true);
    EXPECT_EQ(report.at("repair_speed").get<double>(), 0.002);
    EXPECT_EQ(report.at("tie_rate").get<double>(), 0.05);
    EXPECT_EQ(report.at("paths"), json::parse("[[3, 1, 4, 7, 8], [3, 8]]"));

    // The settings are typed out again rather than copied from the study, so the test states what
    // the run is expected to use. The ties between 3 and 8 added by the fixture give a direct path
    // beside the one through nodes 1, 4 and 7.
    TRandom random(4);
    TNetModel model;
    model.settings.jstart = 3;
    model.settings.jend = 8;
    model.settings.ntests = 300;
    model.settings.nbars = 10;
    model.settings.with_repair = true;
    model.settings.repair_speed = 0.002;
    run_modeling(model, study_.network, {}, random);
    EXPECT_EQ(report.at("Tc").get<double>(), model.results.Tc);
    EXPECT_EQ(report.at("Kr").get<double>(), model.results.Kr);
}

// The exact analysis ignores repair, which the file turns on, and changes
// no other figure of the run; its curve is at the run's line points.
TEST_F(CliNetworkFile, ExactAnalysisComesWithTheRunAndChangesNothingElse) {
    // Not const, because the analysis is taken out of it so that the rest can be compared with the
    // plain report. The analysis is copied before it is erased; a reference would dangle.
    json report = run_json({"--network", path("study.nrl.json"), "--seed", "4", "--exact"});
    const json plain = run_json({"--network", path("study.nrl.json"), "--seed", "4"});
    ASSERT_TRUE(report.contains("exact"));
    const json exact = report.at("exact");
    report.erase("exact");
    EXPECT_EQ(report, plain);

    const TExactAnalysis analysis = analyse_exact(study_.network, 3, 8);
    expect_exact(exact, analysis, study_.network, 3, 8, line_times(report));
    // Both paths go through the ends only: a pair, one from each, cuts them.
    const json& cut_sets = exact.at("cut_sets");
    // The two paths share nothing but their ends, so cutting both takes one element from each. The
    // test asks for at least one such pair among the cut sets rather than for a fixed number.
    EXPECT_TRUE(std::any_of(cut_sets.begin(), cut_sets.end(), [](const json& c) { return c.at("elements").size() == 2; }))
        << cut_sets;
}

TEST_F(CliNetworkFile, OptionsOverrideTheFile) {
    // Each case changes one setting and names the key that shows it. The values differ from those
    // in the file, except for --repair, which restates what the file already has. A repair speed
    // of 1 is also held to the limit, whichever source the other settings come from.
    const struct {
        std::vector<std::string> args;
        const char* key;
        json value;
    } cases[] = {
        {{"--start", "0"}, "start", 0},
        {{"--end", "9"}, "end", 9},
        {{"--trials", "20"}, "trials", 20},
        {{"--bars", "5"}, "bars", 5},
        {{"--no-repair"}, "with_repair", false},
        {{"--repair"}, "with_repair", true},
        {{"--repair-speed", "0.003"}, "repair_speed", 0.003},
        {{"--repair-speed", "1"}, "repair_speed", 0.005},
        {{"--tie-rate", "0.25"}, "tie_rate", 0.25},
        {{"--node-rates", "1,1,1,1,1,1,1,1,1,2"}, "node_rates", json::parse("[1, 1, 1, 1, 1, 1, 1, 1, 1, 2]")},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--network", path("study.nrl.json"), "--paths", "--seed", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const json report = run_json(args);
        EXPECT_EQ(report.at(c.key), c.value) << ::testing::PrintToString(c.args);
        // Everything else stays the file's.
        EXPECT_EQ(report.at("trials"), c.key == std::string("trials") ? c.value : json(300));
        EXPECT_EQ(report.at("tie_rate"), c.key == std::string("tie_rate") ? c.value : json(0.05));
    }
}

TEST_F(CliNetworkFile, SaveNetworkWritesTheSettingsUsed) {
    const CliResult result = run_program({"--network", path("study.nrl.json"), "--paths", "--seed", "1", "--start",
                                          "0", "--tie-rate", "0.25", "--repair-speed", "9",
                                          "--save-network", path("out.nrl.json")});
    ASSERT_EQ(result.status, kExitSuccess) << result.err;
    EXPECT_TRUE(result.out.starts_with("Paths from node 0 to node 8")) << result.out;

    TNetworkFile expected = study_;  // the name, the notes and the places come along
    // Starts from what the fixture wrote and changes what the options changed. The repair speed is
    // expected at its limit, not at the 9 that was given: the file holds the values used. The end
    // stays 8, from the file.
    expected.settings.jstart = 0;
    expected.network.frtie = 0.25;
    expected.settings.repair_speed = kMaxRepairSpeed;
    EXPECT_EQ(load_network_file(path("out.nrl.json")), expected);

    // Without a network file: the defaults and the options.
    ASSERT_EQ(run_program({"--paths", "--end", "5", "--save-network", path("plain.nrl.json")}).status, kExitSuccess);
    // A default-constructed file object stands for the built-in network with default settings, so
    // a saved file without --network must equal it apart from the end.
    TNetworkFile plain;
    plain.settings.jend = 5;
    EXPECT_EQ(load_network_file(path("plain.nrl.json")), plain);
}

TEST_F(CliNetworkFile, RefusedCommandsWriteNothing) {
    json text = json::parse(network_file_text(study_));
    text["node_rates"][3] = -1;
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the program reads it. The file can't be made by saving a changed study, as the point
    // is a file that breaks the rules.
    std::ofstream(path("bad.nrl.json")) << text.dump();

    const std::string out = path("out.nrl.json");
    // The cases fail at different stages: reading the file, starting the run, writing a setting
    // that the listing itself accepts, computing the figures, and creating the file. For the
    // fourth, three ties at 6e307 add up to 1.8e308, just above the largest double of about
    // 1.7977e308.
    const struct {
        const char* label;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"bad network file",
         {"--network", path("bad.nrl.json"), "--save-network", out},
         "Файл «" + path("bad.nrl.json") +
             "» не принят. Интенсивность отказов вершины 3 должна быть неотрицательным конечным числом"},
        {"failed run", {"--start", "4", "--end", "4", "--save-network", out},
         "Начальная и конечная вершины совпадают: вершина 4"},
        {"settings a run refuses", {"--paths", "--trials", "-5", "--save-network", out},
         "Сеть не записана. Количество опытов должно быть от 0 до 1000000 (задано -5)"},
        {"refused exact analysis", {"--exact", "--tie-rate", "6e307", "--save-network", out},
         "Интенсивность отказов пути не является конечным числом"},
        {"missing folder", {"--trials", "50", "--save-network", path("no/such.nrl.json")},
         "не удалось создать временный файл в папке «" + path("no") + "»"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--seed", "1"});
        const CliResult result = run_program(args);
        EXPECT_EQ(result.status, kExitFailure) << c.label << ": " << result.err;
        // Empty even where the listing or the trials could have been computed: a command that is
        // asked to save and can't prints no report.
        EXPECT_EQ(result.out, "") << c.label;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.label << ": " << result.err;
        // The two files are the study from the fixture and the bad file written above. Any more
        // would be the output itself or a temporary file left from writing it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 2)
            << c.label;
    }
}

// The network file is written only once the report is out.
TEST_F(CliNetworkFile, AReportThatCannotBeWrittenSavesNoNetwork) {
    FailingBuffer buffer;
    std::ostream out(&buffer);
    std::ostringstream err;
    const std::string saved = path("f.nrl.json");
    const std::vector<const char*> argv{"netrel-cli", "--seed", "1", "--save-network", saved.c_str()};
    EXPECT_EQ(run_cli(static_cast<int>(argv.size()), argv.data(), out, err), kExitFailure);
    // The failed report is the one error mentioned. Nothing may be saved after it, so the file
    // must not exist, not even empty.
    EXPECT_EQ(err.str(), "netrel-cli: Cannot write the report\n");
    EXPECT_FALSE(std::filesystem::exists(saved));
}

// Opening a FIFO for reading would wait for a writer for ever.
TEST_F(CliNetworkFile, FifosAreRefusedWithoutBlocking) {
    // Nothing ever writes to this FIFO, so a program that opened it would hang the test and not
    // merely fail it. The mode gives the owner both rights, so the refusal isn't a matter of
    // permissions.
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    for (const char* option : {"--matrix", "--network"}) {
        const CliResult result = run_program({option, path("pipe"), "--paths"});
        EXPECT_EQ(result.status, kExitFailure) << option;
        EXPECT_EQ(result.err, "netrel-cli: Файл «" + path("pipe") + "» не является обычным файлом\n") << option;
    }
    // Nor is a FIFO (or a device) replaced by the saved file.
    const CliResult saved = run_program({"--paths", "--save-network", path("pipe")});
    EXPECT_EQ(saved.status, kExitFailure);
    EXPECT_EQ(saved.err, "netrel-cli: Не удалось записать файл «" + path("pipe") + "»: это не обычный файл\n");
    // The type is asked of the entry itself, without following links. It shows that the refused
    // save neither removed the FIFO nor put a regular file in its place.
    EXPECT_EQ(std::filesystem::symlink_status(path("pipe")).type(), std::filesystem::file_type::fifo);
}

// One refused command. The name becomes part of the test's name, so it must be unique and made of
// letters and digits. `whole` stays false when left out, and the message is then just searched
// for.
struct ErrorCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string message;  // a part of the message, or all of it when `whole`
    bool whole = false;
};

// A failing case is named by its name, not by the bytes of its object.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// The folder doesn't exist either, so the path can't be opened whatever else lies in the temporary
// folder.
std::string missing_file() { return (std::filesystem::path(::testing::TempDir()) / "no-such-dir" / "m.bin").string(); }

// Builds the list when asked, so that paths which depend on the temporary folder can be part of
// it. The status separates two kinds of error: kExitUsage when the command line itself can't be
// understood, as in "--trials 1.5", and kExitFailure when it is understood but the value or the
// network is refused, as in "--trials 2000000". A few options, such as --at, count a value out of
// range as a usage error too.
std::vector<ErrorCase> error_cases() {
    // Messages from the reading of the command line are in English and those from the library in
    // Russian, so changing where a value is checked changes the language and the status together.
    // Several values sit just past a limit: 257 threads where 256 are allowed, or the seed
    // 4294967296, which is 2^32. Adding a check that runs earlier may alter which message a case
    // with two faults gets.
    return {
        {"StartOutOfRange", {"--start", "12"}, kExitFailure, "Начальная вершина должна быть от 0 до 9 (задано 12)", true},
        {"TooManyTrials", {"--trials", "2000000"}, kExitFailure, "Количество опытов"},
        {"StartOutOfRangeForPathsOnly", {"--paths", "--start", "10"}, kExitFailure, "Начальная вершина"},
        {"NegativeNodeRateForPathsOnly", {"--paths", "--node-rates", "1,1,1,1,1,1,-1,1,1,1"}, kExitFailure,
         "вершины 6"},
        {"FractionalTrials", {"--trials", "1.5"}, kExitUsage,
         "--trials: \"1.5\" is not a whole number from 0 to 1000000", true},
        {"FractionalBars", {"--bars", "2.5"}, kExitUsage, "--bars: \"2.5\" is not a whole number from 0 to 499", true},
        {"FractionalStart", {"--start", "0.5"}, kExitUsage, "--start: \"0.5\" is not a whole number from 0 to 9",
         true},
        {"NetworkWithMatrix", {"--network", "a.nrl.json", "--matrix", "b.nmx"}, kExitUsage, "--matrix"},
        {"RepairWithNoRepair", {"--repair", "--no-repair"}, kExitUsage, "--no-repair"},
        {"MissingNetworkFile", {"--network", missing_file()}, kExitFailure, missing_file()},
        {"MissingMatrixFile", {"--matrix", missing_file()}, kExitFailure, missing_file()},
        {"NegativeTieRate", {"--tie-rate", "-1"}, kExitFailure, "Интенсивность отказов связей"},
        {"NegativeNodeRate", {"--node-rates", "1,1,1,-1,1,1,1,1,1,1"}, kExitFailure, "вершины 3"},
        {"NoPath", {"--start", "3", "--end", "3"}, kExitFailure, "Начальная и конечная вершины совпадают: вершина 3",
         true},
        // A Zoo network whose node 0 has no tie, from it to the last node by default.
        {"EndsApart", {"--network", NETREL_TEST_NETWORKS "/DialtelecomCz.gml"}, kExitFailure,
         "Вершины 0 («Havifov») и 192 («Kralice») не соединены ни одним путём: сеть разделена", true},
        {"EndsApartByName", {"--network", NETREL_TEST_NETWORKS "/DialtelecomCz.graphml", "--start", "Kasejovice",
                             "--end", "0", "--repair"},
         kExitFailure, "Вершины 20 («Kasejovice») и 0 («Havifov») не соединены ни одним путём: сеть разделена", true},
        {"EndsOneNodeByName", {"--network", NETREL_TEST_NETWORKS "/DialtelecomCz.gml", "--start", "5", "--end",
                               "Tranovice"},
         kExitFailure, "Начальная и конечная вершины совпадают: вершина 5 («Tranovice»)", true},
        {"NineNodeRates", {"--node-rates", "1,2,3,4,5,6,7,8,9"}, kExitUsage, "--node-rates"},
        {"ElevenNodeRates", {"--node-rates", "1,2,3,4,5,6,7,8,9,10,11"}, kExitUsage, "--node-rates"},
        {"EmptyNodeRate", {"--node-rates", "1,2,3,4,,6,7,8,9,10"}, kExitUsage, "--node-rates"},
        {"UnknownOption", {"--frobnicate"}, kExitUsage, "--frobnicate"},
        {"StrayArgument", {"net.gml", "extra"}, kExitUsage, "extra"},
        {"MissingValue", {"--trials"}, kExitUsage, "--trials"},
        {"NotANumber", {"--start", "one"}, kExitUsage, "--start"},
        {"CommaAsDecimalSeparator", {"--tie-rate", "2,5e-7"}, kExitUsage, "--tie-rate"},
        {"NanTieRate", {"--tie-rate", "nan"}, kExitUsage, "--tie-rate"},
        {"InfiniteRepairSpeed", {"--repair-speed", "inf"}, kExitUsage, "--repair-speed"},
        {"InfiniteNodeRate", {"--node-rates", "1,1,1,1,1,1,1,1,1,inf"}, kExitUsage, "--node-rates"},
        {"OverflowingRate", {"--tie-rate", "1e400"}, kExitUsage, "--tie-rate"},
        {"SeedTooLarge", {"--seed", "4294967296"}, kExitUsage, "--seed"},
        {"NegativeSeed", {"--seed", "-1"}, kExitUsage, "--seed"},
        {"NoThreads", {"--threads", "0"}, kExitFailure, "Количество потоков должно быть от 1 до 256 (задано 0)", true},
        {"TooManyThreads", {"--threads", "257"}, kExitFailure, "Количество потоков должно быть от 1 до 256"},
        {"NegativeThreads", {"--threads", "-4"}, kExitFailure, "Количество потоков"},
        {"ThreadsNotANumber", {"--threads", "all"}, kExitUsage, "--threads"},
        {"FractionalThreads", {"--threads", "2.5"}, kExitUsage, "--threads"},
        // Whatever is wrong with the time, one rule: a bad command line.
        {"AtNotANumber", {"--exact", "--at", "soon"}, kExitUsage,
         "--at: \"soon\" is not a finite number of at least 0 (the decimal separator is '.')", true},
        {"AtCommaAsDecimalSeparator", {"--exact", "--at", "2,5"}, kExitUsage, "--at: \"2,5\""},
        {"AtInfinite", {"--exact", "--at", "inf"}, kExitUsage, "--at: \"inf\""},
        {"AtNan", {"--exact", "--at", "nan"}, kExitUsage,
         "--at: \"nan\" is not a finite number of at least 0 (the decimal separator is '.')", true},
        {"AtOverflowing", {"--exact", "--at", "1e400"}, kExitUsage, "--at: \"1e400\""},
        {"AtMissingValue", {"--exact", "--at"}, kExitUsage, "--at"},
        {"AtWithoutExact", {"--paths", "--at", "5"}, kExitUsage, "--at requires --exact", true},
        {"AtNegative", {"--exact", "--at", "-1"}, kExitUsage,
         "--at: \"-1\" is not a finite number of at least 0 (the decimal separator is '.')", true},
        {"AtNegativeForPathsOnly", {"--paths", "--exact", "--at", "-0.5"}, kExitUsage,
         "--at: \"-0.5\" is not a finite number of at least 0 (the decimal separator is '.')", true},
        // A flag is on when given, and takes no value that could turn it off.
        {"FlagWithZero", {"--json=0"}, kExitUsage, "--json takes no value (given \"--json=0\")", true},
        {"FlagWithTrue", {"--json=true"}, kExitUsage, "--json takes no value"},
        {"FlagWithMinusOne", {"--json=-1"}, kExitUsage, "--json"},
        {"FlagWithFalse", {"--paths=false"}, kExitUsage, "--paths"},
        {"ExactWithZero", {"--paths", "--exact=0"}, kExitUsage, "--exact"},
        {"RepairWithZero", {"--repair=0"}, kExitUsage, "--repair"},
        {"NoRepairWithZero", {"--no-repair=0"}, kExitUsage, "--no-repair"},
        // A folder is never replaced by the network file, and the reason is given in Russian.
        {"SaveNetworkOntoTheCurrentFolder", {"--paths", "--save-network", "."}, kExitFailure,
         "Не удалось записать файл «.»: это папка", true},
        {"SaveNetworkOntoAFolderName", {"--paths", "--save-network", "/tmp/"}, kExitFailure,
         "Не удалось записать файл «/tmp/»: это папка", true},
        // What a run refuses is refused as it is without the analysis.
        {"ExactWithTooManyTrials", {"--exact", "--trials", "2000000"}, kExitFailure, "Количество опытов"},
        {"ExactWithStartOutOfRange", {"--exact", "--start", "12"}, kExitFailure,
         "Начальная вершина должна быть от 0 до 9 (задано 12)", true},
        // Rates that the trials refuse as well as the exact analysis: nothing asked is computed.
        {"ExactWithOverflowingTieRates", {"--exact", "--tie-rate", "6e307"}, kExitFailure,
         "Интенсивность отказов пути не является конечным числом: интенсивности его элементов слишком велики", true},
        // Other terminals: the question must be one, and the trials' ends among its nodes.
        {"TerminalsWithoutExact", {"--terminals", "1,2"}, kExitUsage, "--terminals requires --exact", true},
        {"AllTerminalWithoutExact", {"--all-terminal"}, kExitUsage, "--all-terminal requires --exact", true},
        {"TerminalsWithAllTerminal", {"--exact", "--terminals", "1,2", "--all-terminal"}, kExitUsage,
         "--terminals excludes --all-terminal", true},
        {"StartNotATerminal", {"--exact", "--terminals", "1,4,9", "--start", "0"}, kExitUsage,
         "--start 0 is not one of --terminals 1,4,9: the trials run between the start and the end", true},
        {"EndNotATerminal", {"--exact", "--terminals", "0,4", "--start", "0", "--end", "9"}, kExitUsage,
         "--end 9 is not one of --terminals 0,4: the trials run between the start and the end", true},
        {"TerminalTwice", {"--exact", "--terminals", "1,4,1"}, kExitUsage, "--terminals: node 1 is given twice",
         true},
        {"TerminalNotANumber", {"--exact", "--terminals", "1,x"}, kExitUsage,
         "--terminals: \"x\" is not a whole number from 0 to 9", true},
        {"TerminalsEmpty", {"--exact", "--terminals", ""}, kExitUsage, "--terminals: \"\" is not a whole number"},
        {"TerminalsTrailingComma", {"--exact", "--terminals", "1,2,"}, kExitUsage,
         "--terminals: \"\" is not a whole number"},
        {"TerminalOutOfRange", {"--exact", "--paths", "--terminals", "1,12"}, kExitFailure, "Вершина 12 вне 0..9",
         true},
        {"ElementRepairWithoutExact", {"--element-repair-rate", "0.01"}, kExitUsage,
         "--element-repair-rate requires --exact", true},
        {"ElementRepairZero", {"--exact", "--paths", "--element-repair-rate", "0"}, kExitFailure,
         "Интенсивность восстановления элементов должна быть положительным конечным числом (задано 0)", true},
        {"ElementRepairNegative", {"--exact", "--paths", "--all-terminal", "--element-repair-rate", "-1"},
         kExitFailure, "Интенсивность восстановления элементов должна быть положительным конечным числом (задано -1)",
         true},
        {"ElementRepairNotANumber", {"--exact", "--element-repair-rate", "fast"}, kExitUsage,
         "--element-repair-rate: \"fast\" is not a finite number"},
        {"ElementRepairInfinite", {"--exact", "--element-repair-rate", "inf"}, kExitUsage,
         "--element-repair-rate: \"inf\""},
        {"AllTerminalWithValue", {"--exact", "--all-terminal=1"}, kExitUsage, "--all-terminal takes no value"},
        // Design questions.
        {"RankTiesWithoutExact", {"--rank-ties"}, kExitUsage, "--rank-ties requires --exact", true},
        {"AllPairsWithoutExact", {"--all-pairs"}, kExitUsage, "--all-pairs requires --exact", true},
        {"CandidateRuleUnknown", {"--exact", "--rank-ties", "--candidate-ties", "near:3"}, kExitUsage,
         "--candidate-ties: \"near:3\" is neither hops:H nor km:D", true},
        {"CandidateHopsOne", {"--exact", "--rank-ties", "--candidate-ties", "hops:1"}, kExitUsage,
         "--candidate-ties: \"hops:1\" is not hops:H with H from 2 to 4096", true},
        {"CandidateKmZero", {"--exact", "--rank-ties", "--candidate-ties", "km:0"}, kExitUsage,
         "--candidate-ties: \"km:0\" is not km:D with D above 0", true},
        {"CandidateKmWithoutPlaces", {"--exact", "--rank-ties", "--candidate-ties", "km:500", "--trials", "10"},
         kExitFailure, "У вершин сети нет координат: связи-кандидаты по расстоянию не найти", true},
        {"CandidateRuleAlone", {"--exact", "--candidate-ties", "hops:2"}, kExitUsage,
         "--candidate-ties and --candidate-rate need --rank-ties or --add-ties", true},
        {"CandidateRateNegative", {"--exact", "--rank-ties", "--candidate-rate", "-1"}, kExitUsage,
         "--candidate-rate: \"-1\" is below 0", true},
        {"AddTiesZero", {"--exact", "--add-ties", "0"}, kExitUsage,
         "--add-ties: \"0\" is not a whole number from 1 to 1000", true},
        {"ShardOutOfRange", {"--exact", "--all-pairs", "--shard", "3/3"}, kExitUsage,
         "--shard: \"3/3\" is not I/N with 0 <= I < N <= 1000000", true},
        {"ShardWithoutStudy", {"--exact", "--shard", "0/2"}, kExitUsage, "--shard needs --rank-ties or --all-pairs",
         true},
        {"ShardOfAPlan", {"--exact", "--rank-ties", "--add-ties", "2", "--shard", "0/2"}, kExitUsage,
         "--shard does not split --add-ties, whose steps build on each other", true},
        {"RankTiesOfTerminals", {"--exact", "--rank-ties", "--all-terminal"}, kExitUsage,
         "--rank-ties and --add-ties rank ties for the start and the end, not for --terminals or --all-terminal",
         true},
        {"RankTiesOverOneWayTies", {"--matrix", NETREL_TEN_NODE_DATA "/directed.nmx", "--exact", "--rank-ties",
                                    "--start", "9", "--end", "0", "--trials", "10"},
         kExitFailure,
         "Новые связи работают в обе стороны, а в сети есть односторонние: варианты связей не рассматриваются", true},
    };
}

class CliErrors : public Cli, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CliErrors, PrintOneLineOnStandardErrorAndNothingElse) {
    const ErrorCase& c = GetParam();
    const CliResult result = run_program(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("netrel-cli: ")) << result.err;
    // Exactly one line break, and it is the last character: no usage text follows the message and
    // it isn't left without an end. Scripts can rely on one line for one error.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(result.err.ends_with("\n")) << result.err;
    if (c.whole) {
        // The comparison is with the full line, prefix and line break included, so nothing may be
        // added before or after the message. For the other cases a part is enough, which leaves
        // room for details such as a system's own reason.
        EXPECT_EQ(result.err, "netrel-cli: " + c.message + "\n");
    } else {
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

// The progress line is for a terminal: the report stays as it is, and the
// line is cleared before the report or the error is written.
TEST(CliProgress, ALongRunShowsOneRewrittenLineAndClearsIt) {
    // Enough trials for the progress to be reported on during the run, and several threads, so
    // that it is gathered from more than one. The plain run comes first, to give the output that
    // progress must not change.
    const std::vector<std::string> args{"--seed", "7", "--trials", "200000", "--threads", "3"};
    const CliResult plain = run_program(args);
    ASSERT_EQ(plain.status, kExitSuccess) << plain.err;
    EXPECT_EQ(plain.err, "");

    TCliProgress progress;
    progress.shown = true;
    // With no delay the line is allowed from the first report on, so the test doesn't depend on
    // how fast the machine is.
    progress.delay = std::chrono::milliseconds(0);
    const CliResult shown = run_program(args, progress);
    EXPECT_EQ(shown.status, kExitSuccess);
    EXPECT_EQ(shown.out, plain.out);
    // A search backwards from position 0 can match nowhere else, so this tests how the text
    // begins. The line starts with a carriage return and holds no line break, so each update
    // overwrites the one before it.
    EXPECT_EQ(shown.err.rfind("\rTrials: ", 0), 0u) << shown.err;
    EXPECT_NE(shown.err.find(" of 200000 ("), std::string::npos) << shown.err;
    EXPECT_EQ(shown.err.find('\n'), std::string::npos);
    // A carriage return followed by the terminal sequence that erases to the end of the line. It
    // has to come last, or the remains of the progress would stay on the screen beside the report.
    EXPECT_TRUE(shown.err.ends_with("\r\033[K")) << shown.err;

    const CliResult failed = run_program({"--trials", "20", "--start", "3", "--end", "3"}, progress);
    EXPECT_EQ(failed.status, kExitFailure);
    const std::string message = "netrel-cli: Начальная и конечная вершины совпадают: вершина 3\n";
    // The message must stand at the very end, after any progress text. Whether that text appears
    // at all before such an early refusal is left open, but if it does, it has to be cleared
    // first.
    ASSERT_TRUE(failed.err.ends_with(message)) << failed.err;
    const std::string before = failed.err.substr(0, failed.err.size() - message.size());
    EXPECT_TRUE(before.empty() || before.ends_with("\r\033[K")) << failed.err;

    // A run that ends within the delay shows nothing.
    progress.delay = std::chrono::hours(1);
    const CliResult quick = run_program(args, progress);
    EXPECT_EQ(quick.out, plain.out);
    EXPECT_EQ(quick.err, "");
}

// Makes one test per case and names it after the case, so a failure or a filter shows what is
// tested instead of an index.
INSTANTIATE_TEST_SUITE_P(Cases, CliErrors, ::testing::ValuesIn(error_cases()),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

}  // namespace
}  // namespace netrel
