/*
 * Turns a command line into one modeling run, its report and, on request, a saved network file.
 * run_cli calls run_program, where CLI11 first fills CommandLine with raw text, read_options turns
 * that text into typed Options, and settings_of lays these over the built-in defaults or a loaded
 * network file. run then passes the result to run_network, while a ProgressLine may write to the
 * error stream from a thread of its own. Mistakes in the command line travel as UsageError or
 * CLI11's ParseError and end in kExitUsage; other failures end in kExitFailure. The end has a
 * fixed order: the network file is prepared, the report is written, and only then is the file
 * committed.
 */
#include "cli_app.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstdint>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iomanip>
#include <locale>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "atomic_file.h"
#include "design_study.h"
#include "matrix_file.h"
#include "memory_reserve.h"
#include "model_error.h"
#include "modeling.h"
#include "network.h"
#include "network_file.h"
#include "number_format.h"
#include "pathes.h"
#include "report.h"
#include "run.h"
#include "random.h"
#include "thread_pool.h"
#include "trials.h"

namespace netrel {

namespace {

constexpr std::string_view kProgram = "netrel-cli";

// HelpFormatter prints this text as it stands, so nothing here is derived from describe_options:
// an option added or renamed there has to be changed here by hand.
constexpr std::string_view kUsage =
    "Usage: netrel-cli [FILE | --network FILE | --matrix FILE] [--start NODE] [--end NODE] [--trials N]\n"
    "                  [--bars N] [--repair | --no-repair] [--repair-speed X] [--tie-rate X]\n"
    "                  [--node-rates X,X,...] [--life-shape B] [--regional R --regional-rate X]\n"
    "                  [--seed N] [--threads N] [--paths]\n"
    "                  [--exact [--at T] [--terminals N,N,... | --all-terminal]\n"
    "                  [--element-repair-rate X]\n"
    "                  [--rank-ties] [--add-ties K] [--candidate-ties hops:H | km:D] [--candidate-rate X]\n"
    "                  [--all-pairs] [--shard I/N]] [--json] [--save-network FILE]\n";

// Marks a mistake in the command line, as opposed to a failure of the run. It is itself a
// std::exception, so a catch clause for it has to come before the general one, or the exit status
// would be kExitFailure.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces two pieces of CLI11's help layout and inherits the rest; describe_options installs it
// on the app.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App*, std::string) const override { return std::string(kUsage); }
    // The value's name only: the usage line shows which options exclude each other.
    std::string make_option_opts(const CLI::Option* option) const override {
        // A flag takes no value and has type size 0, so nothing follows its name; for the others
        // the name set by type_name() is shown, as in "--trials N".
        return option->get_type_size() != 0 ? " " + option->get_type_name() : "";
    }
};

// The option values as typed; numbers are read by the program itself so that
// they are decimal whatever the locale, with '.' as the separator.
struct CommandLine {
    // Each string is filled by app.parse through the reference given to add_option. An empty
    // string does not tell whether the option was given; read_options asks app.count for that.
    std::string network;
    std::string network_argument;  // the same file given without --network
    std::string matrix;
    std::string start;
    std::string end;
    std::string trials;
    std::string bars;
    std::string repair_speed;
    std::string tie_rate;
    std::string node_rates;
    std::string life_shape;
    std::string regional;
    std::string regional_rate;
    std::string seed;
    std::string threads;
    std::string at;
    std::string terminals;
    std::string element_repair_rate;
    std::string add_ties;
    std::string candidate_ties;
    std::string candidate_rate;
    std::string shard;
    std::string save_network;
    // Two flags rather than one, because three states matter: on, off, and not given, which leaves
    // the network file's setting alone.
    bool repair = false;
    bool no_repair = false;
    bool paths = false;
    bool exact = false;
    bool all_terminal = false;
    bool rank_ties = false;
    bool all_pairs = false;
    bool json = false;
};

// The options read as values; an option that was not given is empty and
// leaves the network file's value or the default as it is.
struct Options {
    std::optional<std::filesystem::path> network_file;
    std::optional<std::filesystem::path> matrix_file;
    std::optional<std::filesystem::path> save_network;
    std::optional<std::string> start;  // a node's number or name
    std::optional<std::string> end;
    std::optional<int> trials;
    std::optional<int> bars;
    // Empty when neither --repair nor --no-repair was given.
    std::optional<bool> with_repair;
    std::optional<double> repair_speed;
    std::optional<double> tie_rate;
    std::optional<double> life_shape;
    std::optional<double> regional;  // km
    std::optional<double> regional_rate;
    std::optional<std::vector<double>> node_rates;  // one for every node, or one per node
    std::optional<std::uint32_t> seed;
    // Unlike its neighbours not optional: read_options always sets it, to hardware_threads() when
    // the option is missing, so a thread count in the network file is never used.
    int threads = 1;
    bool paths_only = false;
    bool exact = false;
    std::optional<double> at;  // the time of the importance figures; the model's default without it
    std::optional<std::string> terminals;  // numbers or names, separated by commas
    bool all_terminal = false;
    std::optional<double> element_repair_rate;
    TDesignRequest design;
    bool json = false;
};

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A whole number; the message names the range the option takes, which the
// model checks once the number is read.
template <typename Int>
Int parse_whole(std::string_view option, std::string_view text, std::string_view range) {
    // std::from_chars ignores the locale and skips neither blanks nor a leading '+'. An empty text
    // or a number too large for Int comes back as an error, and for an unsigned Int so does a
    // minus sign. Comparing stop with last refuses trailing text: "12x" reads 12 but stops one
    // character early.
    Int value{};
    const char* last = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), last, value);
    if (error == std::errc{} && stop == last) return value;
    throw UsageError(std::string(option) + ": " + quoted(text) + " is not a whole number from " + std::string(range));
}

// A real number as the window reads it, with '.' as the separator: a value
// too small for a double reads as 0. Zero is always +0, so that it prints as
// 0 and never as -0.
double parse_real(std::string_view option, std::string_view text) {
    try {
        // Adding 0.0 turns -0.0 into +0.0 and changes no other value. The netrel:: is needed: a
        // plain parse_real would find this function, which hides the one of the enclosing
        // namespace.
        return netrel::parse_real(text, '.') + 0.0;
    } catch (const ModelError&) {
        throw UsageError(std::string(option) + ": " + quoted(text) +
                         " is not a finite number (the decimal separator is '.')");
    }
}

// The time of --at: a finite number of at least 0, whatever is wrong with
// the text given refused alike.
double parse_time(std::string_view text) {
    constexpr std::string_view option = "--at";
    double time = 0;
    try {
        time = netrel::parse_real(text, '.') + 0.0;
    } catch (const ModelError&) {
        time = -1;
    }
    // Written as a negation so that NaN, for which every comparison is false, would be refused
    // too.
    if (!(time >= 0))
        throw UsageError(std::string(option) + ": " + quoted(text) +
                         " is not a finite number of at least 0 (the decimal separator is '.')");
    return time;
}

std::vector<double> parse_node_rates(std::string_view text) {
    constexpr std::string_view option = "--node-rates";
    std::vector<double> rates;
    for (;;) {
        // find gives npos when no comma is left, and min turns that into the end of the text,
        // which marks the last item. For "1e-4,2e-4" the first comma is at 4, so "1e-4" is read
        // and 5 characters are dropped; then comma equals the size, "2e-4" is read and the loop
        // ends. An empty item, as after a trailing comma, is passed to parse_real and not skipped.
        const std::size_t comma = std::min(text.find(','), text.size());
        rates.push_back(parse_real(option, text.substr(0, comma)));
        if (comma == text.size()) break;
        text.remove_prefix(comma + 1);
    }
    return rates;
}

std::string lower_ascii(std::string text) {
    // The cast to unsigned char is required: std::tolower is undefined for the negative values
    // that bytes above 127 have where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A node given by its number or its name. An unknown name is refused with
// the names that hold it, an ambiguous one with the numbers of its nodes.
int node_of(std::string_view option, const std::string& text, const TNetwork& network) {
    // Text made only of digits is taken as a number even in a network with names, so a node whose
    // name is "12" has to be given by its number.
    const bool digits =
        !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
    // Without names any text is read as a number, so that a typing error is answered with the
    // range of numbers and not with a search for names.
    if (digits || !network.has_names()) return parse_whole<int>(option, text, "0 to " + std::to_string(network.n() - 1));
    std::vector<int> named;
    // The match is exact, including case, and goes through all nodes, since nothing here assumes
    // that names are unique.
    for (int v = 0; v < network.n(); ++v)
        if (network.nodes[v].name == text) named.push_back(v);
    if (named.size() == 1) return named.front();
    std::string list;
    if (named.size() > 1) {
        for (const int v : named) list += (list.empty() ? "" : ", ") + std::to_string(v);
        throw UsageError(std::string(option) + ": " + netrel::quoted(text) + " names several nodes: " + list +
                         "; give the node's number");
    }
    // The suggestions are looser than the match above: case is ignored and the text may stand
    // anywhere in the name, so "york" finds "New York". The loop ends after ten hits, which keeps
    // the message short on a large network.
    const std::string wanted = lower_ascii(text);
    int shown = 0;
    for (int v = 0; v < network.n() && shown < 10; ++v) {
        const std::string& name = network.nodes[v].name;
        if (!name.empty() && lower_ascii(name).find(wanted) != std::string::npos) {
            list += (list.empty() ? "" : ", ") + netrel::quoted(name) + " (" + std::to_string(v) + ")";
            ++shown;
        }
    }
    throw UsageError(std::string(option) + ": no node is named " + netrel::quoted(text) +
                     (list.empty() ? std::string() : "; similar names: " + list));
}

// Declares every option and the rules between them that CLI11 can check itself; read_options
// checks the rest. The app keeps references to the fields of `line`, which therefore has to
// outlive the parsing. `defaults` only supplies figures for the help text: nothing is written to
// `line` from it, so an option left out stays recognisable as such.
void describe_options(CLI::App& app, CommandLine& line, const TNetworkFile& defaults) {
    const auto default_whole = [](int value) { return " (default " + std::to_string(value) + ")"; };
    const auto default_real = [](double value) { return " (default " + format_general(value, '.') + ")"; };

    app.formatter(std::make_shared<HelpFormatter>());
    // The pointer is kept because excludes() and needs() name other options by it; an option has
    // to be declared before the ones that refer to it.
    CLI::Option* network =
        app.add_option("--network", line.network,
                       "Network file (.nrl.json, GraphML or GML, told apart by the content) to start from: its "
                       "network and settings, which the other options override")
            ->type_name("FILE");
    CLI::Option* matrix =
        app.add_option("--matrix", line.matrix, "Connection matrix file to use instead of the built-in network")
            ->type_name("FILE")
            ->excludes(network);
    app.add_option("file", line.network_argument, "The network file, as with --network")
        ->type_name("FILE")
        ->excludes(network)
        ->excludes(matrix);
    app.add_option("--start", line.start, "Start node: its number or its name" + default_whole(defaults.settings.jstart))
        ->type_name("NODE");
    app.add_option("--end", line.end, "End node: its number or its name" + default_whole(defaults.settings.jend))
        ->type_name("NODE");
    app.add_option("--trials", line.trials, "Number of trials, 0 to " + std::to_string(kMaxTrials) + default_whole(defaults.settings.ntests))
        ->type_name("N");
    app.add_option("--bars", line.bars, "Number of histogram intervals, 0 to " + std::to_string(kMaxBars) + default_whole(defaults.settings.nbars))
        ->type_name("N");
    CLI::Option* repair = app.add_flag("--repair", line.repair,
                                       "Repair mode: an event whose repair time is shorter than its failure "
                                       "interval fails nothing; failed elements stay failed (default off)");
    app.add_flag("--no-repair", line.no_repair, "Repair mode off, whatever the network file says")
        ->excludes(repair);
    app.add_option("--repair-speed", line.repair_speed,
                   "Repair intensity, held to " + format_general(kMinRepairSpeed, '.') + " to " +
                       format_general(kMaxRepairSpeed, '.') + default_real(defaults.settings.repair_speed))
        ->type_name("X");
    app.add_option("--tie-rate", line.tie_rate,
                   "Failure rate of every tie without a rate of its own" + default_real(kDefaultFrtie))
        ->type_name("X");
    app.add_option("--life-shape", line.life_shape,
                   "Weibull shape of every element's life without one of its own, with the mean of its rate's "
                   "exponential life (default 1, the exponential life)")
        ->type_name("B");
    CLI::Option* regional =
        app.add_option("--regional", line.regional,
                       "Add a regional group around every node with a place: what lies within R km of it, struck at "
                       "--regional-rate")
            ->type_name("R");
    CLI::Option* regional_rate =
        app.add_option("--regional-rate", line.regional_rate, "The rate of a disaster in each region")
            ->type_name("X");
    // needs() works in one direction only, so it is stated both ways: either option alone is
    // refused. read_options relies on this when it reads --regional-rate without asking whether it
    // was given.
    regional->needs(regional_rate);
    regional_rate->needs(regional);
    app.add_option("--node-rates", line.node_rates, "Failure rates of the nodes: one for every node, or one per node (default: the network's)")
        ->type_name("X,X,...");
    app.add_option("--seed", line.seed, "Random seed, 0 to 4294967295 (default: from the clock)")->type_name("N");
    app.add_option("--threads", line.threads,
                   "Threads to run the trials on, 1 to " + std::to_string(kMaxThreads) +
                       "; same figures for any (default: all, " + std::to_string(hardware_threads()) + " here)")
        ->type_name("N");
    app.add_flag("--paths", line.paths,
                 "Only list the paths (all of them) and the failure elements, run no trials (--exact still adds its "
                 "analysis)");
    CLI::Option* exact = app.add_flag(
        "--exact", line.exact,
        "Add the exact analysis, without repair: mean time to failure, R(t), importance, minimal cut sets");
    app.add_option("--at", line.at,
                   "Time of the importance figures and the cut sets' probabilities (default: the exact mean "
                   "time to failure)")
        ->type_name("T")
        ->needs(exact);
    CLI::Option* terminals =
        app.add_option("--terminals", line.terminals,
                       "Exact analysis of these nodes all working and joined (k-terminal) instead of the start and "
                       "the end; the trials still run between the start and the end, which must be among them")
            ->type_name("N,N,...")
            ->needs(exact);
    app.add_flag("--all-terminal", line.all_terminal,
                 "Exact analysis of every node working and all joined (all-terminal) instead of the start and the "
                 "end; the trials still run between the start and the end")
        ->needs(exact)
        ->excludes(terminals);
    app.add_option("--element-repair-rate", line.element_repair_rate,
                   "Add the exact availability when every node and tie is repaired at this rate, independently; "
                   "one with a repair_rate of its own in the network file keeps that "
                   "(steady state, at the time of --at, failure frequency, mean up and down times)")
        ->type_name("X")
        ->needs(exact);
    app.add_flag("--rank-ties", line.rank_ties,
                 "Rank every candidate tie by the exact mean time to failure of the start-to-end question with it "
                 "added, and R at the analysis time")
        ->needs(exact);
    app.add_option("--add-ties", line.add_ties, "A greedy plan of K new ties, each the best given the ones before")
        ->type_name("K")
        ->needs(exact);
    // No needs(exact) here: read_options accepts this option only beside --rank-ties or
    // --add-ties, and both of those need --exact.
    app.add_option("--candidate-ties", line.candidate_ties,
                   "The candidate ties: node pairs not yet tied at most H ties apart (hops:H) or at most D km apart "
                   "by great circle, nodes with places only (km:D) (default hops:2)")
        ->type_name("RULE");
    app.add_option("--candidate-rate", line.candidate_rate,
                   "Failure rate of every new tie (default: the network's tie rate)")
        ->type_name("X");
    app.add_flag("--all-pairs", line.all_pairs,
                 "The exact R at the analysis time and mean time to failure of every pair of nodes, and their mean R "
                 "(the average two-terminal reliability)")
        ->needs(exact);
    app.add_option("--shard", line.shard,
                   "Only the candidates or pairs whose index in their fixed order is I modulo N, for N "
                   "independent processes")
        ->type_name("I/N");
    app.add_flag("--json", line.json, "Print one JSON object instead of the text report");
    app.add_option("--save-network", line.save_network,
                   "Also write the network and the settings used to a network file (.nrl.json)")
        ->type_name("FILE");
}

// A flag is on when it is given: CLI11 would take "--json=0" or
// "--exact=false" as the flag turned off, quietly.
void refuse_flag_values(const CLI::App& app, int argc, const char* const* argv) {
    // Goes over the raw arguments before CLI11 sees them, as after the parsing a flag turned off
    // by its value could not be told from one not given. The count starts at 1 to pass over the
    // program's name.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // What follows a bare "--" is positional, so a file called "--json=0" can still be named
        // there.
        if (arg == "--") break;
        const std::size_t equals = arg.find('=');
        if (!arg.starts_with("--") || equals == std::string_view::npos) continue;
        // Leaves out the two dashes and everything from the equals sign: for "--json=0" the sign
        // is at 6 and the name is the 4 characters "json".
        const std::string name(arg.substr(2, equals - 2));
        for (const CLI::Option* option : app.get_options()) {
            // A minimum of 0 expected values is what sets a flag apart here; "--trials=5" belongs
            // to an option that takes a value and passes.
            if (option->get_expected_min() == 0 && option->check_lname(name))
                throw UsageError("--" + name + " takes no value (given " + quoted(arg) + ")");
        }
    }
}

// hops:H, a whole number of at least 2, or km:D, a positive distance.
TCandidateRule parse_candidate_rule(std::string_view text) {
    constexpr std::string_view option = "--candidate-ties";
    TCandidateRule rule;
    if (text.starts_with("hops:")) {
        rule.kind = TCandidateRule::TKind::hops;
        // The prefix "hops:" has 5 characters, so "hops:3" gives the bound 3. Both kinds share the
        // field `bound`, and `kind` tells whether it counts ties or kilometres.
        rule.bound = parse_whole<int>(option, text.substr(5), "2 to 4096");
        // The limit tested is kMaxNodes, while the messages spell out 4096: the two have to be
        // changed together.
        if (rule.bound < 2 || rule.bound > kMaxNodes)
            throw UsageError(std::string(option) + ": " + quoted(text) + " is not hops:H with H from 2 to 4096");
        return rule;
    }
    if (text.starts_with("km:")) {
        rule.kind = TCandidateRule::TKind::km;
        rule.bound = parse_real(option, text.substr(3));
        if (!(rule.bound > 0)) throw UsageError(std::string(option) + ": " + quoted(text) + " is not km:D with D above 0");
        return rule;
    }
    throw UsageError(std::string(option) + ": " + quoted(text) + " is neither hops:H nor km:D");
}

// I/N with 0 <= I < N.
constexpr int kMaxShards = 1'000'000;
TShard parse_shard(std::string_view text) {
    constexpr std::string_view option = "--shard";
    // Only the first slash splits the text, so in "1/2/3" the count would be "2/3", which
    // parse_whole refuses.
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) throw UsageError(std::string(option) + ": " + quoted(text) + " is not I/N");
    TShard shard;
    shard.index = parse_whole<int>(option, text.substr(0, slash), "0 to N - 1");
    shard.count = parse_whole<int>(option, text.substr(slash + 1), "1 to " + std::to_string(kMaxShards));
    // The index counts from 0: "0/3", "1/3" and "2/3" are the three parts of a split into 3, and
    // "3/3" is refused.
    if (shard.count < 1 || shard.count > kMaxShards || shard.index < 0 || shard.index >= shard.count)
        throw UsageError(std::string(option) + ": " + quoted(text) + " is not I/N with 0 <= I < N <= " +
                         std::to_string(kMaxShards));
    return shard;
}

// Converts the typed text in a fixed order, so with several mistakes the first one in this order
// is reported. It opens no file and knows no network: node names and the number of node rates are
// left to settings_of and terminals_of.
Options read_options(const CLI::App& app, const CommandLine& line) {
    const auto given = [&app](const char* name) { return app.count(name) > 0; };

    Options o;
    if (given("--network")) o.network_file = line.network;
    // Cannot overwrite the line above: the positional file and --network exclude each other in
    // describe_options.
    if (given("file")) o.network_file = line.network_argument;
    if (given("--matrix")) o.matrix_file = line.matrix;
    if (given("--save-network")) o.save_network = line.save_network;
    if (given("--start")) o.start = line.start;
    if (given("--end")) o.end = line.end;
    if (given("--trials")) o.trials = parse_whole<int>("--trials", line.trials, "0 to " + std::to_string(kMaxTrials));
    if (given("--bars")) o.bars = parse_whole<int>("--bars", line.bars, "0 to " + std::to_string(kMaxBars));
    // At most one of the two flags is set, since they exclude each other; with neither,
    // with_repair stays empty.
    if (line.repair) o.with_repair = true;
    if (line.no_repair) o.with_repair = false;
    if (given("--repair-speed")) o.repair_speed = parse_real("--repair-speed", line.repair_speed);
    if (given("--tie-rate")) o.tie_rate = parse_real("--tie-rate", line.tie_rate);
    if (given("--life-shape")) {
        o.life_shape = parse_real("--life-shape", line.life_shape);
        if (!(*o.life_shape > 0)) throw UsageError("--life-shape: " + quoted(std::string_view(line.life_shape)) + " is not above 0");
    }
    if (given("--regional")) {
        o.regional = parse_real("--regional", line.regional);
        if (!(*o.regional > 0)) throw UsageError("--regional: " + quoted(std::string_view(line.regional)) + " is not above 0");
        o.regional_rate = parse_real("--regional-rate", line.regional_rate);
        if (!(*o.regional_rate > 0))
            throw UsageError("--regional-rate: " + quoted(std::string_view(line.regional_rate)) + " is not above 0");
    }
    if (given("--node-rates")) o.node_rates = parse_node_rates(line.node_rates);
    if (given("--seed")) o.seed = parse_whole<std::uint32_t>("--seed", line.seed, "0 to 4294967295");
    o.threads = given("--threads")
                    ? parse_whole<int>("--threads", line.threads, "1 to " + std::to_string(kMaxThreads))
                    : hardware_threads();
    o.paths_only = line.paths;
    o.exact = line.exact;
    if (given("--at")) o.at = parse_time(line.at);
    if (given("--terminals")) o.terminals = line.terminals;
    o.all_terminal = line.all_terminal;
    if (given("--element-repair-rate"))
        o.element_repair_rate = parse_real("--element-repair-rate", line.element_repair_rate);
    o.design.rank_ties = line.rank_ties;
    o.design.all_pairs = line.all_pairs;
    if (given("--add-ties")) o.design.add_ties = parse_whole<int>("--add-ties", line.add_ties, "1 to 1000");
    // Checked here and not left to the model because 0 is what stands for "no plan" below:
    // "--add-ties 0" would otherwise be dropped without a word.
    if (given("--add-ties") && (o.design.add_ties < 1 || o.design.add_ties > 1000))
        throw UsageError("--add-ties: " + quoted(std::string_view(line.add_ties)) + " is not a whole number from 1 to 1000");
    // True when a question about new ties is asked. --all-pairs does not count, as it looks at the
    // network as it is and has no candidates.
    const bool study = o.design.rank_ties || o.design.add_ties > 0;
    if (given("--candidate-ties") || given("--candidate-rate")) {
        if (!study) throw UsageError("--candidate-ties and --candidate-rate need --rank-ties or --add-ties");
    }
    if (given("--candidate-ties")) o.design.candidates = parse_candidate_rule(line.candidate_ties);
    if (given("--candidate-rate")) {
        const double rate = parse_real("--candidate-rate", line.candidate_rate);
        if (!(rate >= 0)) throw UsageError("--candidate-rate: " + quoted(std::string_view(line.candidate_rate)) + " is below 0");
        o.design.candidate_rate = rate;
    }
    if (given("--shard")) {
        // A shard picks by index from a fixed list, so it needs a question that has one: the
        // candidates of --rank-ties or the pairs of --all-pairs.
        if (!o.design.rank_ties && !o.design.all_pairs)
            throw UsageError("--shard needs --rank-ties or --all-pairs");
        if (o.design.add_ties > 0) throw UsageError("--shard does not split --add-ties, whose steps build on each other");
        o.design.shard = parse_shard(line.shard);
    }
    if (study && (line.all_terminal || given("--terminals")))
        throw UsageError("--rank-ties and --add-ties rank ties for the start and the end, not for --terminals or "
                         "--all-terminal");
    o.json = line.json;
    return o;
}

// The network and the settings of the run: the network file's or the
// defaults, then every option given.
TNetworkFile settings_of(const Options& o, const TNetworkFile& defaults, TLoadedNetwork& loaded) {
    // `loaded` belongs to the caller, which later reads from it how many ties were merged and
    // loops dropped. The changes below go to a copy, so the loaded file stays as it was read.
    if (o.network_file) loaded = load_any_network_file(*o.network_file);
    else loaded.file = defaults;
    TNetworkFile file = loaded.file;
    if (o.matrix_file) {
        // The dereference relies on --matrix excluding both ways of giving a network file: `file`
        // holds the built-in network here. Its other values are kept and only the connections are
        // replaced.
        TMatrixNetwork m = *file.network.matrix_network();
        m.conn_matrix = load_matrix_file(*o.matrix_file);
        file.network = m;
    }
    TNetwork& network = file.network;
    TRunSettings& s = file.settings;
    // Follows the loading of the network and the matrix, because names and the range of numbers
    // are looked up in the network that will be used.
    if (o.start) s.jstart = node_of("--start", *o.start, network);
    if (o.end) s.jend = node_of("--end", *o.end, network);
    if (o.trials) s.ntests = *o.trials;
    if (o.bars) s.nbars = *o.bars;
    if (o.with_repair) s.with_repair = *o.with_repair;
    if (o.repair_speed) s.repair_speed = *o.repair_speed;
    if (o.tie_rate) network.frtie = *o.tie_rate;
    if (o.life_shape) network.life_shape = *o.life_shape;
    // One value is spread over all nodes; otherwise the count has to match exactly. For a network
    // of 5 nodes, 1 or 5 values are accepted, and 3 are refused, because it would be unclear which
    // nodes they belong to.
    if (o.node_rates) {
        const std::vector<double>& rates = *o.node_rates;
        if (rates.size() != 1 && rates.size() != network.nodes.size())
            throw UsageError("--node-rates: expected 1 value or " + std::to_string(network.n()) +
                             " values separated by commas, got " + std::to_string(rates.size()));
        for (std::size_t v = 0; v < network.nodes.size(); ++v)
            network.nodes[v].rate = rates.size() == 1 ? rates.front() : rates[v];
    }
    if (o.regional) {
        // The network is checked before the groups are built from it, so that a faulty one is
        // reported as such first. The new groups are added to those the network file already has.
        check_network(network);
        for (TGroup& group : regional_groups(network, *o.regional, *o.regional_rate))
            network.groups.push_back(std::move(group));
    }
    // Placed after the override so that a speed from the network file is clamped as well. The
    // model, the report and a saved network file then all see the same value.
    s.repair_speed = clamp_repair_speed(s.repair_speed);
    s.threads = o.threads;
    return file;
}

// The progress of a long run on one line, rewritten in place: from `delay`
// after the start, a few times a second, the trials done of the trials
// asked and the time so far. A run that ends sooner shows nothing; a shown
// line is cleared at the end, so that only the report or the error remains.
class ProgressLine {
public:
    // What the line tells of: the trials done, the listing of the paths, or
    // the exact analysis and the candidates or pairs of its design questions.
    enum class TPhase { trials, paths, exact };

    // `asked` and `phase` are set before the ticker starts, so that its
    // first line already tells them.
    ProgressLine(std::ostream& err, std::chrono::milliseconds delay, int asked, TPhase phase)
        : err_(err), delay_(delay), started_(Clock::now()), asked_(asked), phase_(phase), ticker_([this] { tick(); }) {}
    // The flag is set under the mutex so that the ticker cannot test it, find it false and miss
    // the notification before it starts to wait. After join() no other thread is left, so shown_
    // and err_ can be used without the lock. The escape sequence returns to the start of the line
    // and erases it.
    ~ProgressLine() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        woken_.notify_one();
        ticker_.join();
        if (shown_) err_ << "\r\033[K" << std::flush;
    }
    // The running thread holds `this`, so the object must not be copied or moved.
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // From any thread.
    void update(int done, int asked) {
        // `done` only grows within a phase: a report that arrives late from another thread is
        // ignored. With 300 stored, an update of 200 ends the loop at once; with 400 the exchange
        // is tried until it succeeds or another thread has stored at least 400, as each failed try
        // reloads `seen`. Relaxed order is enough because the figures are only displayed.
        asked_.store(asked, std::memory_order_relaxed);
        int seen = done_.load(std::memory_order_relaxed);
        while (seen < done && !done_.compare_exchange_weak(seen, done, std::memory_order_relaxed)) {
        }
    }
    // From now on the line tells of `phase`, counting anew.
    void set_phase(TPhase phase) {
        // The reset is necessary because update() never lowers the count: after 100000 trials,
        // candidate 5 of 40 would otherwise be ignored and the line would show 100000 of 40.
        done_.store(0, std::memory_order_relaxed);
        asked_.store(0, std::memory_order_relaxed);
        phase_.store(phase, std::memory_order_relaxed);
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kEvery{250};

    // The body of the ticker thread. It holds the mutex except while it waits, so the destructor
    // cannot set stopping_ in the middle of a line being written.
    void tick() {
        std::unique_lock lock(mutex_);
        // The deadline counts from the construction of the object. The wait returns true only if
        // the run has ended before it, and then nothing is ever written; the predicate also covers
        // spurious wakeups.
        if (woken_.wait_until(lock, started_ + delay_, [this] { return stopping_; })) return;
        do {
            const int done = done_.load(std::memory_order_relaxed);
            const int asked = asked_.load(std::memory_order_relaxed);
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_).count();
            // The line is put together in a string of its own and sent in one piece, which also
            // leaves the formatting state of err_ untouched.
            std::ostringstream line;
            // Keeps '.' as the decimal separator and the counts free of digit grouping, whatever
            // the global locale is.
            line.imbue(std::locale::classic());
            switch (phase_.load(std::memory_order_relaxed)) {
                case TPhase::trials: line << "\rTrials: " << done << " of " << asked; break;
                case TPhase::paths: line << "\rListing the paths"; break;
                case TPhase::exact:
                    line << "\rExact analysis";
                    if (asked > 0) line << ": " << done << " of " << asked;
                    break;
            }
            // The test avoids a division by zero while no total is known. 250 of 1000 gives 25.0
            // %; starting with 100.0 makes the whole calculation floating-point.
            if (asked > 0) line << " (" << std::fixed << std::setprecision(1) << 100.0 * done / asked << " %)";
            line << ", " << seconds << " s\033[K";
            err_ << line.str() << std::flush;
            // Only a line that was really written has to be cleared by the destructor.
            shown_ = true;
        } while (!woken_.wait_for(lock, kEvery, [this] { return stopping_; }));
    }

    std::ostream& err_;
    const std::chrono::milliseconds delay_;
    // Taken from the steady clock, so that a change of the system time neither shifts the delay
    // nor distorts the seconds shown.
    const Clock::time_point started_;
    std::atomic<int> done_{0};
    std::atomic<int> asked_{0};
    std::atomic<TPhase> phase_{TPhase::trials};
    std::mutex mutex_;
    std::condition_variable woken_;
    // Guarded by mutex_: written by the destructor, read by the ticker as the condition of both
    // its waits.
    bool stopping_ = false;
    // Written by the ticker alone and read by the destructor only after join(), so it needs no
    // atomic.
    bool shown_ = false;
    std::thread ticker_;  // last: it starts once everything above exists
};

// The question of the exact analysis: the start and the end, every node,
// or the nodes of --terminals, each by its number or its name and none
// twice. The trials run between the start and the end, so an end given
// beside --terminals that is not one of them asks two different questions.
TTerminals terminals_of(const Options& o, const TNetwork& network, int start, int end) {
    // Comes first without a conflict: CLI11 refuses --all-terminal together with --terminals.
    if (o.all_terminal) return all_terminal();
    if (!o.terminals) return two_terminal(start, end);
    constexpr std::string_view option = "--terminals";
    std::vector<int> nodes;
    std::string_view text = *o.terminals;
    while (true) {
        // The same splitting as in parse_node_rates: the last item ends at the size of the text.
        const std::size_t comma = std::min(text.find(','), text.size());
        const int node = node_of(option, std::string(text.substr(0, comma)), network);
        // Compares the numbers found, not the text, so a node given once by name and once by
        // number is also recognised as a duplicate.
        if (std::find(nodes.begin(), nodes.end(), node) != nodes.end())
            throw UsageError(std::string(option) + ": node " + std::to_string(node) + " is given twice");
        nodes.push_back(node);
        if (comma == text.size()) break;
        text.remove_prefix(comma + 1);
    }
    // -1 stands for an end that was not typed, and the loop passes over it. Ends that come from
    // the defaults or the network file are therefore not compared with the terminals; only an
    // explicit --start or --end can contradict them.
    const std::pair<const char*, int> ends[] = {{"--start", o.start ? start : -1}, {"--end", o.end ? end : -1}};
    for (const auto& [name, node] : ends) {
        if (node >= 0 && std::find(nodes.begin(), nodes.end(), node) == nodes.end())
            throw UsageError(std::string(name) + " " + std::to_string(node) + " is not one of --terminals " +
                             *o.terminals + ": the trials run between the start and the end");
    }
    return k_terminal(std::move(nodes));
}

// Builds the request and the progress callbacks for run_network. Node names in --terminals are
// resolved only here, so a UsageError can still arise after the network file has been loaded.
TRunOutcome run(const Options& o, const TNetworkFile& file, TNetModel& model, std::ostream& err,
                const TCliProgress& progress) {
    const TNetwork& network = file.network;
    model.settings = file.settings;
    // Without --seed the current time in seconds is used, cut to 32 bits.
    const std::uint32_t seed = o.seed ? *o.seed : static_cast<std::uint32_t>(std::time(nullptr));

    TRunRequest request;
    request.paths_only = o.paths_only;
    if (o.exact) {
        // An empty `at` is passed on as empty. The design questions are set only in this branch,
        // as each of them needs --exact.
        request.exact = TExactRequest{terminals_of(o, network, model.settings.jstart, model.settings.jend), o.at, o.element_repair_rate};
        request.design = o.design;
    }
    // A run that takes long shows its progress: the trials done, then its
    // exact analysis and the candidates or pairs of its design questions.
    std::optional<ProgressLine> line;
    TRunControl control;
    if (progress.shown) {
        // A listing of paths has no total, so 0 is passed and the line shows no percentage.
        if (o.paths_only) line.emplace(err, progress.delay, 0, ProgressLine::TPhase::paths);
        else line.emplace(err, progress.delay, model.settings.ntests, ProgressLine::TPhase::trials);
        // The callbacks refer to the local `line`, which outlives the call of run_network. It is
        // destroyed when this function returns, so the progress is cleared before run_program
        // writes a report or an error.
        control.progress = [&line](int done, int asked) { line->update(done, asked); };
        control.exact_started = [&line] { line->set_phase(ProgressLine::TPhase::exact); };
    }
    return run_network(model, network, request, seed, control);
}

// Returns the status it was given, so that a caller can report and leave in one statement. The
// message is taken by value because it is changed here.
int fail(std::ostream& err, std::string message, int status) {
    // A file name may hold a line break; the message stays on one line.
    std::replace_if(message.begin(), message.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    err << kProgram << ": " << message << '\n';
    return status;
}

// Runs in two stages, each with its own try block: first the command line alone, then everything
// that touches files and the model. Nothing is written to `out` until the whole report exists as a
// string, so an error on the way leaves no partial report.
int run_program(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                const TCliProgress& progress) {
    TNetModel model;
    const TNetworkFile defaults;  // the program's defaults, as a run state starts with them

    CLI::App app{"Estimates the reliability of a network by Monte Carlo simulation.",
                 std::string(kProgram)};
    CommandLine line;
    describe_options(app, line, defaults);

    Options options;
    try {
        refuse_flag_values(app, argc, argv);
        app.parse(argc, argv);
        options = read_options(app, line);
    } catch (const CLI::CallForHelp&) {
        // CLI11 announces the request for help as an exception derived from ParseError, which is
        // why it is caught before that one. The flush makes a full disk or a closed pipe show up
        // here instead of going unnoticed at exit.
        if (!(out << app.help()).flush()) return fail(err, "Cannot write the help", kExitFailure);
        return kExitSuccess;
    } catch (const CLI::ParseError& e) {
        return fail(err, e.what(), kExitUsage);
    } catch (const UsageError& e) {
        return fail(err, e.what(), kExitUsage);
    }

    std::string report;
    // The network file is written before the report, so that what can fail
    // in writing it fails first, and put in place only once the report is
    // out: a failed command leaves no network file.
    std::optional<TPreparedFile> network_file;
    try {
        TLoadedNetwork loaded;
        const TNetworkFile settings = settings_of(options, defaults, loaded);
        TRunOutcome outcome = run(options, settings, model, err, progress);
        // Only a graph format can have had ties merged or loops dropped; for other input the
        // outcome carries no such figures.
        if (loaded.graph) outcome.merged_ties_and_dropped_loops = std::pair{loaded.merged_ties, loaded.dropped_loops};
        report = options.json ? json_report(model, settings.network, outcome)
                              : text_report(model, settings.network, outcome);
        if (options.save_network) network_file.emplace(*options.save_network, network_file_text(settings));
    } catch (const std::bad_alloc&) {
        // Passed on to run_cli. As bad_alloc is a std::exception, the last clause would otherwise
        // take it and report e.what() in place of kOutOfMemoryMessage.
        throw;
    } catch (const UsageError& e) {
        return fail(err, e.what(), kExitUsage);
    } catch (const std::exception& e) {
        return fail(err, e.what(), kExitFailure);
    }

    if (!out.write(report.data(), static_cast<std::streamsize>(report.size())).flush())
        return fail(err, "Cannot write the report", kExitFailure);
    // Reached only after the report was flushed successfully. If the commit fails, the report is
    // already out, but the exit status still tells of the failure.
    if (network_file) {
        try {
            network_file->commit();
        } catch (const std::exception& e) {
            return fail(err, e.what(), kExitFailure);
        }
    }
    return kExitSuccess;
}

}  // namespace

void exit_with_message_when_out_of_memory() {
    // Static for two reasons: a lambda without captures, as set_terminate needs, can still use it,
    // and its initialisation runs once, so a second call does not install the handler again and
    // take it for the earlier one.
    static const std::terminate_handler earlier = std::set_terminate([] {
        // A destructor that allocates (nlohmann's do) cannot throw: memory
        // that runs out inside one ends the program here. The line is
        // written without allocating.
        try {
            // Throwing the current exception again is the way to learn its type. With no exception
            // active the block does nothing and control goes on to the earlier handler.
            if (const std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
            // The parts are views of constant text sent straight to the file descriptor, so
            // neither a string nor a stream buffer has to be allocated. A failed write ends the
            // loop, as there is nowhere left to report it.
            const std::string_view parts[] = {kProgram, ": ", kOutOfMemoryMessage, "\n"};
            for (const std::string_view part : parts) {
                if (::write(STDERR_FILENO, part.data(), part.size()) < 0) break;
            }
            // Ends the process at once, without running destructors or atexit functions, which
            // might allocate again.
            std::_Exit(kExitFailure);
        } catch (...) {
        }
        if (earlier) earlier();
        // A terminate handler must not return, so the program is aborted if the earlier one does
        // or if there was none.
        std::abort();
    });
}

int run_cli(int argc, const char* const* argv, std::ostream& out, std::ostream& err, const TCliProgress& progress) {
    // Done before anything else, while memory can still be had.
    reserve_memory_for_errors();
    try {
        return run_program(argc, argv, out, err, progress);
    } catch (const std::bad_alloc&) {
        // Wherever it ran out: the run, the report, or the parsing of the line.
        const int status = fail(err, kOutOfMemoryMessage, kExitFailure);
        // fail builds its message as a std::string, which may allocate. By then the stack of
        // run_program has been unwound and its model and report are freed. The reserve is set up
        // anew before returning, so that it is in place if the process goes on.
        reserve_memory_for_errors();
        return status;
    }
}

}  // namespace netrel
