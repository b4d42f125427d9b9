/*
 * Checks the text and the JSON that text_report and json_report make from a model, a network and a
 * run's outcome. Text is compared with literal strings; JSON is compared with parsed literals and,
 * byte for byte, with a second report that tree_json_report builds as an nlohmann::ordered_json
 * tree. The fixture finds the built-in network's paths first, since outcome() derives the failure
 * elements from them, and tests then set results in model_ and optional parts in the outcome. One
 * test instead drives run_network over several networks and passes the model and outcome it leaves
 * to both JSON writers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "exact_model.h"
#include "modeling.h"
#include "network.h"
#include "pathes.h"
#include "random.h"
#include "report.h"
#include "run.h"

namespace netrel {
namespace {

using nlohmann::json;

// The text report shows an infinite mean as ∞; the JSON, which has no infinity, shows it as null.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The built-in network's one path, listed as a run leaves it.
class Report : public ::testing::Test {
protected:
    // Runs before each test body, so outcome() can hand the paths to fail_elements. The matrix is
    // dereferenced without a check: the built-in network must have one.
    void SetUp() override { find_pathes(model_.pathes, model_.settings.jstart, model_.settings.jend, *network_.matrix()); }

    // What a run of the built-in network from 0 to 9 leaves for its report.
    TRunOutcome outcome(std::optional<TChartData> chart = {}) {
        // An outcome without a chart reads as a path listing. With one, even an empty TChartData,
        // the reports also give the figures in model_.results, so a test chooses between the two
        // by the argument alone.
        TRunOutcome o;
        o.seed = 7;
        o.elements = fail_elements(network_, model_.settings.jstart, model_.settings.jend, model_.pathes);
        o.chart = std::move(chart);
        return o;
    }

    // gtest makes a new fixture for each test, so changes to these two do not reach the next one.
    // The expected listing from node 0 to node 9 rests on the default jstart and jend of
    // model_.settings.
    TNetwork network_ = default_network();
    TNetModel model_;
};

// Two elements whose figures take every form a report must show: a ratio
// that does not exist, an infinite mean and a cut set of two.
TExactOutcome hand_made_analysis() {
    // The figures are set by hand, not computed, and are sums of powers of two where they are
    // fractions, so they print exactly and the expected strings need no rounding.
    TExactOutcome exact;
    TExactAnalysis& a = exact.analysis;
    a.n_paths = 1;
    a.mttf = kInf;
    a.at = 2;
    a.R_at = 0.75;
    a.Q_at = 0.25;
    TElementImportance node;
    // The order is kind, j, k, rate: node 0 with rate 0.5, and below it tie 1-0 with rate 0.
    node.element = {kNodeElement, 0, 0, 0.5};
    // rrw stays unset here, and the tie leaves criticality and raw unset too. These are the ratios
    // that do not exist: "—" in the text, null in the JSON. The tie's birnbaum is a plain number
    // and shows as 0.
    node.birnbaum = 0.25;
    node.criticality = 0.125;
    node.raw = 2;
    node.mttf_if_perfect = kInf;
    TElementImportance tie;
    tie.element = {kTieElement, 1, 0, 0};
    tie.mttf_if_perfect = 4;
    a.elements = {node, tie};
    // A cut set holds positions in a.elements, not node numbers: {0, 1} is node 0 with tie 1-0.
    // Reordering the elements above would change what these sets mean.
    a.cut_sets = {{{0}, 0.5}, {{0, 1}, 0.0625}};
    a.method = TExactMethod::frontier;
    a.width = 3;
    a.terminals = two_terminal(0, 9);
    // Points are t and R; the second repeats at = 2 and R_at = 0.75. The curve, the lives, the
    // method and the width appear in the JSON report but not in the text.
    exact.curve = {{0, 1}, {2, 0.75}};
    // Only b10 is given, so the JSON must show median and b90 as null.
    exact.lives.b10 = 0.5;
    return exact;
}

// The start of each text report expected below. The path 0 1 4 9 gives 4 nodes and 3 ties, hence 7
// elements: nodes in path order, then ties in path order with the larger number first. Exponents
// are written without padding, as E-5 and not E-05.
const std::string kPathListing = "Paths from node 0 to node 9: 1\n"
                                 "  0 1 4 9\n"
                                 "Failure elements: 7\n"
                                 "  node 0   6.77718E-5\n"
                                 "  node 1   6.64203E-5\n"
                                 "  node 4   8.6483E-5\n"
                                 "  node 9   3.72877E-5\n"
                                 "  tie 1-0  2E-7\n"
                                 "  tie 4-1  2E-7\n"
                                 "  tie 9-4  2E-7\n";

// The columns are as wide as their widest cells in characters, "—" and "∞"
// one each, whatever their bytes.
TEST_F(Report, TextOfTheExactAnalysisFollowsThePathsAndPrecedesTheSeed) {
    // No chart here, so the exact section comes straight after the path listing, with no Tc
    // figures between them.
    TRunOutcome o = outcome();
    o.exact = hand_made_analysis();
    // For example, "criticality" is 11 characters, so a "—" under it is followed by 10 spaces of
    // padding and 2 of gap. Padding by its 3 UTF-8 bytes would leave 10 in all. The last column is
    // not padded, so lines have no trailing spaces.
    EXPECT_EQ(text_report(model_, network_, o), kPathListing +
                                                    "Exact analysis, without repair\n"
                                                    "MTTF  ∞\n"
                                                    "t     2\n"
                                                    "R(t)  0.75\n"
                                                    "Importance at t: 2\n"
                                                    "  element  rate  Birnbaum  criticality  RAW  RRW  MTTF if perfect\n"
                                                    "  node 0   0.5   0.25      0.125        2    —    ∞\n"
                                                    "  tie 1-0  0     0         —            —    —    4\n"
                                                    "Minimal cut sets of up to 3 elements: 2\n"
                                                    "  node 0           0.5\n"
                                                    "  node 0, tie 1-0  0.0625\n"
                                                    "Seed  7\n");

    // Nothing to analyse: the counts alone.
    o.exact = TExactOutcome{};
    // With no elements and no cut sets the column headings go as well. The limit of 3 is the
    // default of cut_sets_up_to, which hand_made_analysis does not set either.
    EXPECT_EQ(text_report(model_, network_, o), kPathListing +
                                                    "Exact analysis, without repair\n"
                                                    "MTTF  0\n"
                                                    "t     0\n"
                                                    "R(t)  0\n"
                                                    "Importance at t: 0\n"
                                                    "Minimal cut sets of up to 3 elements: 0\n"
                                                    "Seed  7\n");

    // A part that was asked and has no figures says why, where its figures
    // would stand; the frontier may list its cut sets up to pairs.
    o.exact->analysis.cut_sets_up_to = 2;
    // The message must come through unchanged, Cyrillic included, and stand before the exact
    // section, which is still printed from its empty analysis.
    o.trials_error = "Вершины 0 и 9 не соединены ни одним путём: сеть разделена";
    EXPECT_EQ(text_report(model_, network_, o), kPathListing +
                                                    "Trials not run: Вершины 0 и 9 не соединены ни одним путём: "
                                                    "сеть разделена\n"
                                                    "Exact analysis, without repair\n"
                                                    "MTTF  0\n"
                                                    "t     0\n"
                                                    "R(t)  0\n"
                                                    "Importance at t: 0\n"
                                                    "Minimal cut sets of up to 2 elements: 0\n"
                                                    "Seed  7\n");
    // An empty message means no error, so clearing it removes the "Trials not run" line.
    o.trials_error.clear();
    o.exact.reset();
    o.exact_error = "Связь 7→4 односторонняя";
    EXPECT_EQ(text_report(model_, network_, o),
              kPathListing + "Exact analysis not done: Связь 7→4 односторонняя\nSeed  7\n");
}

TEST_F(Report, IntervalLineFollowsTheFiguresOrSaysThereIsNone) {
    model_.results.Tc = 3;
    model_.results.Tmin = 1;
    model_.results.Tmax = 5;
    model_.results.Trep = 0.5;
    model_.results.Kr = 0.25;
    // Labels are padded to 4 characters plus a gap of 2, which also fits the "Tc95" line that
    // follows.
    const std::string figures = "Tc    3\nTmin  1\nTmax  5\nTrep  0.5\nKr    0.25\n";
    // An ordinary interval, one whose ends need exponents, and none at all. The missing interval
    // still gets its line, with "—" in place of the figures.
    const struct {
        std::optional<TInterval> ci95;
        std::string line;
    } cases[] = {
        {TInterval{2.5, 3.5}, "Tc95  2.5 … 3.5\n"},
        {TInterval{1e-5, 2e20}, "Tc95  1E-5 … 2E20\n"},
        {std::nullopt, "Tc95  —\n"},
    };
    // Each pass overwrites Tc_ci95, with nullopt in the last case, so no interval carries over
    // from the pass before.
    for (const auto& c : cases) {
        model_.results.Tc_ci95 = c.ci95;
        // The empty chart is enough to bring in the figures: the text needs the chart to be
        // present, not to have points.
        EXPECT_EQ(text_report(model_, network_, outcome(TChartData{})), kPathListing + figures + c.line + "Seed  7\n");
    }
}

TEST_F(Report, JsonGivesNullForWhatDoesNotExistOrIsInfinite) {
    // One trial: no spread of the times.
    model_.results.survival = {{0, 1, 0.5, 1}, {4, 0, 0, 0.5}};
    TRunOutcome o = outcome(TChartData{});
    o.exact = hand_made_analysis();
    // Parsing compares values only, so key order and spacing do not count here. The byte
    // comparisons with tree_json_report cover those.
    const json report = json::parse(json_report(model_, network_, o));
    // at() throws when a key is missing, so these lines tell a null that was written from a key
    // that was left out.
    EXPECT_EQ(report.at("Tc_sd"), nullptr);
    EXPECT_EQ(report.at("Tc_se"), nullptr);
    EXPECT_EQ(report.at("Tc_ci95"), nullptr);
    EXPECT_EQ(report.at("survival"), json::parse("[[0.0, 1.0, 0.5, 1.0], [4.0, 0.0, 0.0, 0.5]]"));

    // Equality of whole objects also rules out extra keys, so this shows that "availability" is
    // absent when the analysis has none. The node's rrw is null because it is unset, its
    // mttf_if_perfect because it is infinite: a reader of the JSON cannot tell the two apart.
    EXPECT_EQ(report.at("exact"), json::parse(R"({
        "mttf": null, "at": 2.0, "R_at": 0.75, "Q_at": 0.25, "curve": [[0.0, 1.0], [2.0, 0.75]],
        "importance": [
            {"kind": "node", "j": 0, "k": 0, "rate": 0.5, "birnbaum": 0.25, "criticality": 0.125, "raw": 2.0,
             "rrw": null, "mttf_if_perfect": null},
            {"kind": "tie", "j": 1, "k": 0, "rate": 0.0, "birnbaum": 0.0, "criticality": null, "raw": null,
             "rrw": null, "mttf_if_perfect": 4.0}],
        "cut_sets": [
            {"elements": [{"kind": "node", "j": 0, "k": 0}], "probability": 0.5},
            {"elements": [{"kind": "node", "j": 0, "k": 0}, {"kind": "tie", "j": 1, "k": 0}], "probability": 0.0625}],
        "cut_set_count": 2, "cut_sets_listed": 2, "cut_sets_up_to": 3,
        "method": "frontier", "width": 3, "lives": {"b10": 0.5, "median": null, "b90": null},
        "kind": "two-terminal", "terminals": [0, 9]
    })"));

    // Availability that never fails has no mean up or down time.
    o.exact->analysis.availability = TExactAvailability{1.0, 1.0, 0.0, std::nullopt, std::nullopt};
    EXPECT_EQ(json::parse(json_report(model_, network_, o)).at("exact").at("availability"),
              json::parse(R"({"steady": 1.0, "at": 1.0, "frequency": 0.0, "mean_up": null, "mean_down": null})"));
    o.exact->analysis.availability.reset();

    // The same three keys again, now with values, to show that the nulls above came from the unset
    // fields.
    model_.results.Tc_sd = 2;
    model_.results.Tc_se = 0.5;
    model_.results.Tc_ci95 = TInterval{1.5, 2.5};
    const json spread = json::parse(json_report(model_, network_, o));
    EXPECT_EQ(spread.at("Tc_sd"), 2.0);
    EXPECT_EQ(spread.at("Tc_se"), 0.5);
    EXPECT_EQ(spread.at("Tc_ci95"), json::parse("[1.5, 2.5]"));

    // A path listing has neither, nor an exact object unless asked.
    const json listing = json::parse(json_report(model_, network_, outcome()));
    // model_.results still holds the spread and the survival points set above, yet the keys must
    // be absent and not null: it is the missing chart that leaves them out.
    for (const char* key : {"Tc_sd", "Tc_se", "Tc_ci95", "survival", "exact"}) {
        EXPECT_FALSE(listing.contains(key)) << key;
    }
}

// The report as one tree of nlohmann::json values dumped at once, as the
// program once built it: the text that json_report writes as it goes must
// be this, byte for byte.
nlohmann::ordered_json tree_of(double value) {
    // JSON has no notation for infinity or NaN, so such values become null explicitly.
    return std::isfinite(value) ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json tree_of(const std::optional<double>& value) {
    // Null therefore has two sources: no value, or a value that is not finite.
    return value ? tree_of(*value) : nlohmann::ordered_json(nullptr);
}

const char* tree_kind(const TFailElement& e) { return e.kind == kNodeElement ? "node" : "tie"; }

// ordered_json keeps keys in the order they are first assigned, so the order of these statements
// is the order in the text. A key added to or moved in json_report's exact object must change here
// in the same way.
nlohmann::ordered_json tree_exact(const TExactOutcome& exact) {
    const TExactAnalysis& analysis = exact.analysis;
    nlohmann::ordered_json json;
    json["mttf"] = tree_of(analysis.mttf);
    json["at"] = analysis.at;
    json["R_at"] = analysis.R_at;
    json["Q_at"] = analysis.Q_at;
    // The reference must be used up before the next key is added: ordered_json stores its pairs in
    // a vector, and a new key may move them. That is why each array is filled right after it is
    // made, here and in tree_json_report.
    auto& curve = json["curve"] = nlohmann::ordered_json::array();
    for (const TReliabilityPoint& p : exact.curve) curve.push_back({p.t, p.R});
    auto& importance = json["importance"] = nlohmann::ordered_json::array();
    for (const TElementImportance& e : analysis.elements) {
        // A braced list of pairs that each begin with a string becomes an object, while a list
        // such as {p.t, p.R} becomes an array.
        importance.push_back({{"kind", tree_kind(e.element)},
                              {"j", e.element.j},
                              {"k", e.element.k},
                              {"rate", e.element.rate},
                              {"birnbaum", e.birnbaum},
                              {"criticality", tree_of(e.criticality)},
                              {"raw", tree_of(e.raw)},
                              {"rrw", tree_of(e.rrw)},
                              {"mttf_if_perfect", tree_of(e.mttf_if_perfect)}});
    }
    auto& cut_sets = json["cut_sets"] = nlohmann::ordered_json::array();
    for (const TCutSet& cut : analysis.cut_sets) {
        auto elements = nlohmann::ordered_json::array();
        for (const int i : cut.elements) {
            // Turns the stored position into the element itself; the index is not checked, so it
            // must lie within analysis.elements. Only kind, j and k are repeated, as the rate is
            // already under "importance".
            const TFailElement& e = analysis.elements[i].element;
            elements.push_back({{"kind", tree_kind(e)}, {"j", e.j}, {"k", e.k}});
        }
        cut_sets.push_back({{"elements", std::move(elements)}, {"probability", cut.probability}});
    }
    // The count may exceed the sets listed, and the larger of the two is written.
    // hand_made_analysis leaves cut_set_count alone and lists 2 sets, which gives 2. The explicit
    // type is needed because the arguments differ in type.
    json["cut_set_count"] = std::max<std::int64_t>(analysis.cut_set_count, analysis.cut_sets.size());
    json["cut_sets_listed"] = analysis.cut_sets.size();
    json["cut_sets_up_to"] = analysis.cut_sets_up_to;
    json["method"] = analysis.method == TExactMethod::frontier ? "frontier" : "recursion";
    json["width"] = analysis.width;
    json["lives"] = {{"b10", tree_of(exact.lives.b10)},
                     {"median", tree_of(exact.lives.median)},
                     {"b90", tree_of(exact.lives.b90)}};
    const TTerminals& t = analysis.terminals;
    json["kind"] = t.kind == TTerminals::TKind::two ? "two-terminal"
                   : t.kind == TTerminals::TKind::k ? "k-terminal"
                                                    : "all-terminal";
    json["terminals"] = t.nodes;
    // Without availability the key is left out altogether; inside it, a missing mean is null.
    if (const auto& a = analysis.availability) {
        json["availability"] = {{"steady", tree_of(a->steady)},
                                {"at", tree_of(a->at)},
                                {"frequency", tree_of(a->frequency)},
                                {"mean_up", tree_of(a->mean_up)},
                                {"mean_down", tree_of(a->mean_down)}};
    }
    return json;
}


// Must give the same keys in the same order as json_report, so a change to one needs the same
// change in the other. Parts that a run may lack, such as names, chart figures, errors and the
// exact object, are added only when present.
std::string tree_json_report(const TNetModel& model, const TNetwork& network, const TRunOutcome& outcome) {
    // Keys in the order of the text report rather than sorted.
    nlohmann::ordered_json report;
    report["seed"] = outcome.seed;
    report["start"] = model.settings.jstart;
    report["end"] = model.settings.jend;
    report["trials"] = model.settings.ntests;
    report["bars"] = model.settings.nbars;
    report["with_repair"] = model.settings.with_repair;
    report["repair_speed"] = model.settings.repair_speed;
    report["tie_rate"] = network.frtie;
    auto& node_rates = report["node_rates"] = nlohmann::ordered_json::array();
    for (const TNode& node : network.nodes) node_rates.push_back(node.rate);
    report["threads"] = model.settings.threads;
    report["nodes"] = network.n();
    report["ties"] = network.ties.size();
    if (network.has_names()) {
        // jstart and jend index the nodes unchecked, so they must be valid node numbers whenever
        // the network has names.
        report["start_name"] = network.nodes[static_cast<std::size_t>(model.settings.jstart)].name;
        report["end_name"] = network.nodes[static_cast<std::size_t>(model.settings.jend)].name;
    }

    // For more than kNodes nodes the paths are listed only if all_paths asks for them. path_count
    // is written either way, and comes from pathes.found, not from the number listed.
    if (outcome.all_paths || network.n() <= kNodes) {
        auto& paths = report["paths"] = nlohmann::ordered_json::array();
        for (int p = 0; p < model.pathes.count(); ++p) {
            const std::int32_t* nodes = model.pathes.path(p);
            paths.push_back(std::vector<std::int32_t>(nodes, nodes + model.pathes.length(p)));
        }
    }
    if (const auto& graph = outcome.merged_ties_and_dropped_loops) {
        report["merged_ties"] = graph->first;
        report["dropped_loops"] = graph->second;
    }
    report["path_count"] = model.pathes.found;
    report["paths_complete"] = model.pathes.complete;

    auto& elements = report["elements"] = nlohmann::ordered_json::array();
    for (const TFailElement& e : outcome.elements)
        elements.push_back({{"kind", tree_kind(e)}, {"j", e.j}, {"k", e.k}, {"rate", e.rate}});

    // The chart decides whether the trial figures are written at all, whatever model.results
    // holds.
    if (outcome.chart) {
        const TChartData& chart = *outcome.chart;
        report["Tc"] = model.results.Tc;
        report["Tmin"] = model.results.Tmin;
        report["Tmax"] = model.results.Tmax;
        report["Trep"] = model.results.Trep;
        report["Kr"] = model.results.Kr;
        report["capped_intervals"] = model.results.capped_intervals;
        // Slot nbars holds the trials that lasted exactly Tmax.
        report["hist_count"] =
            std::vector<std::int32_t>(model.results.hist_count.begin(), model.results.hist_count.begin() + model.settings.nbars + 1);
        report["axis_max"] = chart.axis_max;
        auto& line = report["line_points"] = nlohmann::ordered_json::array();
        // Line points leave out their label; bar points below carry it as a third item.
        for (const TChartPoint& p : chart.line_points) line.push_back({p.x, p.y});
        auto& bars = report["bar_points"] = nlohmann::ordered_json::array();
        for (const TChartPoint& p : chart.bar_points) bars.push_back({p.x, p.y, p.label});
        report["Tc_sd"] = tree_of(model.results.Tc_sd);
        report["Tc_se"] = tree_of(model.results.Tc_se);
        // Braces around two values make an array. An end that is not finite turns null by itself,
        // so {-∞, 1.5} gives [null,1.5], whereas a missing interval is a single null.
        report["Tc_ci95"] = model.results.Tc_ci95
                                ? nlohmann::ordered_json{tree_of(model.results.Tc_ci95->low), tree_of(model.results.Tc_ci95->high)}
                                : nlohmann::ordered_json(nullptr);
        auto& survival = report["survival"] = nlohmann::ordered_json::array();
        for (const TSurvivalPoint& p : model.results.survival) survival.push_back({p.t, p.S, p.low, p.high});
    }
    if (!outcome.trials_error.empty()) report["trials_error"] = outcome.trials_error;
    if (outcome.exact) report["exact"] = tree_exact(*outcome.exact);
    if (!outcome.exact_error.empty()) report["exact_error"] = outcome.exact_error;
    // dump() without arguments writes no spaces or line breaks and leaves UTF-8 text unescaped;
    // the final newline is added by hand.
    return report.dump() + "\n";
}


// Real runs, from the built-in network's one path to the fully tied
// network's 109,601, down to runs of two trials and listings of no path.
TEST(JsonReport, WritesWhatTheTreeDumpWrites) {
    // Each node is tied to each other one in both directions, with zeros on the diagonal so that
    // no node is tied to itself.
    const TConnMatrix full = [] {
        TConnMatrix m{};
        for (int r = 0; r < kNodes; ++r)
            for (int c = 0; c < kNodes; ++c) m[cell(r, c)] = r == c ? 0 : 1;
        return m;
    }();
    // Both directions of each tie are set, and the remainder closes the last node back to node 0.
    // Two nodes are thus joined by two paths, one each way round.
    const TConnMatrix ring = [] {
        TConnMatrix m{};
        for (int v = 0; v < kNodes; ++v) m[cell(v, (v + 1) % kNodes)] = m[cell((v + 1) % kNodes, v)] = 1;
        return m;
    }();
    // In the cases with run false, ntests and nbars are 0 and only paths, or paths and the exact
    // analysis, are asked for. The seeds include 0 and 4294967295, the largest 32-bit value, which
    // a signed conversion would turn negative.
    const struct {
        const char* name;
        TConnMatrix matrix;
        int start, end, ntests, nbars;
        bool with_repair, run, exact;
        std::uint32_t seed;
    } cases[] = {
        {"built-in, exact", default_conn_matrix(), 0, 9, 5000, 26, false, true, true, 1},
        {"built-in, repair", default_conn_matrix(), 0, 9, 3000, 499, true, true, false, 4294967295u},
        {"two trials, one bar", default_conn_matrix(), 0, 9, 2, 1, false, true, false, 3},
        {"ring, exact", ring, 2, 7, 4000, 10, true, true, true, 0},
        {"fully tied", full, 0, 9, 20000, 26, false, true, false, 17},
        {"fully tied, listing", full, 4, 5, 0, 0, false, false, false, 2},
        {"no path, exact", TConnMatrix{}, 0, 9, 0, 0, false, false, true, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, so paths and results of one network cannot leak into the
        // next.
        auto model = std::make_unique<TNetModel>();
        const TNetwork network = TMatrixNetwork{c.matrix, default_jfr(), kDefaultFrtie};
        model->settings.jstart = c.start;
        model->settings.jend = c.end;
        model->settings.ntests = c.ntests;
        model->settings.nbars = c.nbars;
        model->settings.with_repair = c.with_repair;
        model->settings.threads = 3;
        TRunRequest request;
        request.paths_only = !c.run;
        // The exact analysis gets the same two ends as the path search; cases without it leave the
        // request empty.
        if (c.exact) request.exact = TExactRequest{two_terminal(c.start, c.end), {}, {}};
        // The run leaves paths and figures in *model and the rest in the outcome, so both writers
        // must get the pair from the same run.
        const TRunOutcome outcome = run_network(*model, network, request, c.seed);
        // Compares the strings themselves, so a different key order, spacing or number notation
        // fails too.
        EXPECT_EQ(json_report(*model, network, outcome), tree_json_report(*model, network, outcome));
    }
}

// Numbers in every notation the library has, values that are not finite,
// and labels with characters to escape.
TEST_F(Report, JsonWritesEveryNumberAndTextAsTheTreeDumpDoes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TChartData chart;
    chart.axis_max = 1e300;
    // Includes a negative zero, whose sign must survive, and 5e-324, the smallest positive double.
    // 0.0001 and 1e-5 lie on either side of the point where the library changes from decimals to
    // an exponent.
    chart.line_points = {{0, 1, ""}, {-0.0, 5e-324, ""}, {1e15, 1e16, ""}, {123456789012345678.0, 0.1, ""},
                         {1e-5, 0.0001, ""}, {kInf, -kInf, ""}, {nan, 2.5e-7, ""}};
    // The quote, the backslash and the tab must be escaped, "— ∞" must not be, and "7" must stay a
    // string.
    chart.bar_points = {{1, 0.5, "7"}, {2, 1, "quote \" backslash \\ tab \t"}, {3, 0.25, "— ∞"}};
    model_.results.Tc = 1.0 / 3;
    model_.results.Tmin = -3.05e-10;
    model_.results.Tmax = 4e22;
    // The tree takes Trep and Kr without tree_of; dump() itself writes null for numbers that are
    // not finite.
    model_.results.Trep = nan;
    model_.results.Kr = kInf;
    // With 3 bars, slots 0 to 3 are written, so hist_count comes out as [12,0,0,1234567].
    model_.settings.nbars = 3;
    model_.results.hist_count = {};
    model_.results.hist_count[0] = 12;
    model_.results.hist_count[3] = 1234567;
    // Tc_sd is set while Tc_se stays unset, so a number and a null stand side by side.
    model_.results.Tc_sd = 2;
    model_.results.Tc_ci95 = TInterval{-kInf, 1.5};
    model_.results.survival = {{0, 1, 0.5, 1}, {4, nan, -0.0, kInf}};
    model_.settings.threads = 15;
    model_.settings.with_repair = true;
    // Too large for 32 bits, so a writer that narrowed it would show a different number.
    model_.results.capped_intervals = 12345678901;
    // Taken before the second path goes in: outcome() passes the paths to fail_elements, which
    // would otherwise be handed node 123456789, unknown to the network.
    TRunOutcome o = outcome(chart);
    // Node numbers of more than one digit, in a second path.
    for (const std::int32_t node : {0, 10, 123456789, 9}) model_.pathes.nodes.push_back(node);
    // A path's end is the size of the flat node list once its nodes are in, so the nodes must be
    // pushed first.
    model_.pathes.ends.push_back(static_cast<std::int64_t>(model_.pathes.nodes.size()));
    o.seed = 4294967295u;
    o.exact = hand_made_analysis();
    // A curve point with neither value finite must come out as [null,null].
    o.exact->curve.push_back({nan, -kInf});
    // First without errors or availability, then below with both, so these optional keys are
    // compared absent and present.
    EXPECT_EQ(json_report(model_, network_, o), tree_json_report(model_, network_, o));
    o.trials_error = "Вершины 0 и 9 не соединены";
    o.exact_error = "quote \" backslash \\";
    o.exact->analysis.terminals = k_terminal({3, 12, 7});
    // mean_up is infinite and mean_down is missing; both must be written as null.
    o.exact->analysis.availability = TExactAvailability{0.5, 1.0 / 3, 2.5e-7, kInf, std::nullopt};
    EXPECT_EQ(json_report(model_, network_, o), tree_json_report(model_, network_, o));
}

}  // namespace
}  // namespace netrel
