#include "cli_app.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <limits>
#include <locale>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "matrix_file.h"
#include "modeling.h"
#include "network.h"
#include "number_format.h"
#include "pathes.h"
#include "report.h"
#include "random.h"
#include "thread_pool.h"
#include "trials.h"

namespace netrel {

namespace {

constexpr std::string_view kProgram = "netrel-cli";

constexpr std::string_view kUsage =
    "Usage: netrel-cli [--matrix FILE] [--start N] [--end N] [--trials N] [--bars N]\n"
    "                  [--repair] [--repair-speed X] [--tie-rate X] [--node-rates X,X,...]\n"
    "                  [--seed N] [--threads N] [--paths] [--json]\n";

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HelpFormatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App*, std::string) const override { return std::string(kUsage); }
};

// The option values as typed; numbers are read by the program itself so that
// they are decimal whatever the locale, with '.' as the separator.
struct CommandLine {
    std::string matrix;
    std::string start;
    std::string end;
    std::string trials;
    std::string bars;
    std::string repair_speed;
    std::string tie_rate;
    std::string node_rates;
    std::string seed;
    std::string threads;
    bool repair = false;
    bool paths = false;
    bool json = false;
};

struct Settings {
    std::optional<std::filesystem::path> matrix_file;
    int start = 0;
    int end = 0;
    int trials = 0;
    int bars = 0;
    bool with_repair = false;
    double repair_speed = 0;
    double tie_rate = kDefaultFrtie;
    std::array<double, kNodes> node_rates = default_jfr();
    std::optional<std::uint32_t> seed;
    int threads = 1;
    bool paths_only = false;
    bool json = false;
};

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

template <typename Int>
Int parse_whole(std::string_view option, std::string_view text) {
    Int value{};
    const char* last = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), last, value);
    if (error == std::errc{} && stop == last) return value;
    throw UsageError(std::string(option) + ": " + quoted(text) + " is not a whole number from " +
                     std::to_string(std::numeric_limits<Int>::min()) + " to " +
                     std::to_string(std::numeric_limits<Int>::max()));
}

double parse_real(std::string_view option, std::string_view text) {
    double value = 0;
    const char* last = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), last, value);
    if (error == std::errc::invalid_argument || stop != last)
        throw UsageError(std::string(option) + ": " + quoted(text) + " is not a number (the decimal separator is '.')");
    if (error == std::errc::result_out_of_range)
        throw UsageError(std::string(option) + ": " + quoted(text) + " is out of range");
    if (!std::isfinite(value)) throw UsageError(std::string(option) + ": " + quoted(text) + " is not a finite number");
    return value;
}

std::array<double, kNodes> parse_node_rates(std::string_view text) {
    constexpr std::string_view option = "--node-rates";
    const auto count = static_cast<int>(std::count(text.begin(), text.end(), ',')) + 1;
    if (count != kNodes)
        throw UsageError(std::string(option) + ": expected " + std::to_string(kNodes) +
                         " values separated by commas, got " + std::to_string(count));
    std::array<double, kNodes> rates{};
    for (double& rate : rates) {
        const std::size_t comma = std::min(text.find(','), text.size());
        rate = parse_real(option, text.substr(0, comma));
        text.remove_prefix(std::min(comma + 1, text.size()));
    }
    return rates;
}

void describe_options(CLI::App& app, CommandLine& line, const TNetModel& defaults) {
    const auto default_whole = [](int value) { return " (default " + std::to_string(value) + ")"; };
    const auto default_real = [](double value) { return " (default " + format_general(value, '.') + ")"; };

    app.formatter(std::make_shared<HelpFormatter>());
    app.add_option("--matrix", line.matrix, "Connection matrix file to use instead of the built-in network")
        ->type_name("FILE");
    app.add_option("--start", line.start, "Start node, 0 to 9" + default_whole(defaults.jstart))->type_name("N");
    app.add_option("--end", line.end, "End node, 0 to 9" + default_whole(defaults.jend))->type_name("N");
    app.add_option("--trials", line.trials, "Number of trials" + default_whole(defaults.ntests))->type_name("N");
    app.add_option("--bars", line.bars, "Number of histogram intervals" + default_whole(defaults.nbars))
        ->type_name("N");
    app.add_flag("--repair", line.repair, "Repair failed elements during a trial");
    app.add_option("--repair-speed", line.repair_speed,
                   "Repair intensity, held to " + format_general(kMinRepairSpeed, '.') + " to " +
                       format_general(kMaxRepairSpeed, '.') + default_real(defaults.repair_speed))
        ->type_name("X");
    app.add_option("--tie-rate", line.tie_rate, "Failure rate of every tie" + default_real(kDefaultFrtie))
        ->type_name("X");
    app.add_option("--node-rates", line.node_rates, "Failure rates of the ten nodes (default: the built-in ones)")
        ->type_name("X,X,...");
    app.add_option("--seed", line.seed, "Random seed, 0 to 4294967295 (default: from the clock)")->type_name("N");
    app.add_option("--threads", line.threads,
                   "Threads to run the trials on, 1 to " + std::to_string(kMaxThreads) +
                       "; same figures for any (default: all, " + std::to_string(hardware_threads()) + " here)")
        ->type_name("N");
    app.add_flag("--paths", line.paths, "Only list the paths and the failure elements, run no trials");
    app.add_flag("--json", line.json, "Print one JSON object instead of the text report");
}

Settings read_settings(const CLI::App& app, const CommandLine& line, const TNetModel& defaults) {
    const auto given = [&app](const char* name) { return app.count(name) > 0; };

    Settings s;
    if (given("--matrix")) s.matrix_file = line.matrix;
    s.start = given("--start") ? parse_whole<int>("--start", line.start) : defaults.jstart;
    s.end = given("--end") ? parse_whole<int>("--end", line.end) : defaults.jend;
    s.trials = given("--trials") ? parse_whole<int>("--trials", line.trials) : defaults.ntests;
    s.bars = given("--bars") ? parse_whole<int>("--bars", line.bars) : defaults.nbars;
    s.with_repair = line.repair;
    s.repair_speed = clamp_repair_speed(given("--repair-speed") ? parse_real("--repair-speed", line.repair_speed)
                                                                : defaults.repair_speed);
    if (given("--tie-rate")) s.tie_rate = parse_real("--tie-rate", line.tie_rate);
    if (given("--node-rates")) s.node_rates = parse_node_rates(line.node_rates);
    if (given("--seed")) s.seed = parse_whole<std::uint32_t>("--seed", line.seed);
    s.threads = given("--threads") ? parse_whole<int>("--threads", line.threads) : hardware_threads();
    s.paths_only = line.paths;
    s.json = line.json;
    return s;
}

// The network a run works on, read from the settings.
TNetwork network_of(const Settings& s) {
    return {s.matrix_file ? load_matrix_file(*s.matrix_file) : default_conn_matrix(), s.node_rates, s.tie_rate};
}

TRunOutcome run(const Settings& s, const TNetwork& network, TNetModel& model) {
    model.jstart = s.start;
    model.jend = s.end;
    model.ntests = s.trials;
    model.nbars = s.bars;
    model.with_repair = s.with_repair;
    model.repair_speed = s.repair_speed;
    model.threads = s.threads;

    const std::uint32_t seed = s.seed ? *s.seed : static_cast<std::uint32_t>(std::time(nullptr));
    TRandom random(seed);

    std::optional<TChartData> chart;
    if (s.paths_only) {
        check_run_parameters(network, model.jstart, model.jend, model.ntests, model.nbars, model.repair_speed);
        find_pathes(model.pathes, model.jstart, model.jend, network.conn_matrix);
    } else {
        chart = run_modeling(model, network, {}, random);
    }
    // A run leaves its paths in model.pathes, so the list is the one it used.
    return run_outcome(model, network, seed, std::move(chart));
}

int fail(std::ostream& err, std::string message, int status) {
    // A file name may hold a line break; the message stays on one line.
    std::replace_if(message.begin(), message.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    err << kProgram << ": " << message << '\n';
    return status;
}

}  // namespace

int run_cli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    TNetModel model;  // its initial run state holds the program's defaults

    CLI::App app{"Estimates the reliability of a ten-node network by Monte Carlo simulation.",
                 std::string(kProgram)};
    CommandLine line;
    describe_options(app, line, model);

    Settings settings;
    try {
        app.parse(argc, argv);
        settings = read_settings(app, line, model);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return kExitSuccess;
    } catch (const CLI::ParseError& e) {
        return fail(err, e.what(), kExitUsage);
    } catch (const UsageError& e) {
        return fail(err, e.what(), kExitUsage);
    }

    std::string report;
    try {
        const TNetwork network = network_of(settings);
        const TRunOutcome outcome = run(settings, network, model);
        report = settings.json ? json_report(model, network, outcome) : text_report(model, network, outcome);
    } catch (const std::exception& e) {
        return fail(err, e.what(), kExitFailure);
    }

    if (!out.write(report.data(), static_cast<std::streamsize>(report.size())).flush())
        return fail(err, "Cannot write the report", kExitFailure);
    return kExitSuccess;
}

}  // namespace netrel
