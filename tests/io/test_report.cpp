#include <gtest/gtest.h>

#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "exact_analysis.h"
#include "network.h"
#include "pathes.h"
#include "report.h"

namespace netrel {
namespace {

using nlohmann::json;

constexpr double kInf = std::numeric_limits<double>::infinity();

// The built-in network's one path, listed as a run leaves it.
class Report : public ::testing::Test {
protected:
    void SetUp() override { find_pathes(model_.pathes, model_.jstart, model_.jend, *network_.matrix()); }

    TRunOutcome outcome(std::optional<TChartData> chart = {}) {
        return run_outcome(model_, network_, 7, std::move(chart), std::nullopt);
    }

    TNetwork network_ = default_network();
    TNetModel model_;
};

// Two elements whose figures take every form a report must show: a ratio
// that does not exist, an infinite mean and a cut set of two.
TExactOutcome hand_made_analysis() {
    TExactOutcome exact;
    TExactAnalysis& a = exact.analysis;
    a.n_paths = 1;
    a.mttf = kInf;
    a.at = 2;
    a.R_at = 0.75;
    TElementImportance node;
    node.element = {kNodeElement, 0, 0, 0.5};
    node.birnbaum = 0.25;
    node.criticality = 0.125;
    node.raw = 2;
    node.mttf_if_perfect = kInf;
    TElementImportance tie;
    tie.element = {kTieElement, 1, 0, 0};
    tie.mttf_if_perfect = 4;
    a.elements = {node, tie};
    a.cut_sets = {{{0}, 0.5}, {{0, 1}, 0.0625}};
    a.method = TExactMethod::frontier;
    a.width = 3;
    a.terminals = two_terminal(0, 9);
    exact.curve = {{0, 1}, {2, 0.75}};
    exact.lives.b10 = 0.5;
    return exact;
}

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
    TRunOutcome o = outcome();
    o.exact = hand_made_analysis();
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
    EXPECT_EQ(text_report(model_, network_, o), kPathListing +
                                                    "Exact analysis, without repair\n"
                                                    "MTTF  0\n"
                                                    "t     0\n"
                                                    "R(t)  0\n"
                                                    "Importance at t: 0\n"
                                                    "Minimal cut sets of up to 3 elements: 0\n"
                                                    "Seed  7\n");
}

TEST_F(Report, IntervalLineFollowsTheFiguresOrSaysThereIsNone) {
    model_.Tc = 3;
    model_.Tmin = 1;
    model_.Tmax = 5;
    model_.Trep = 0.5;
    model_.Kr = 0.25;
    const std::string figures = "Tc    3\nTmin  1\nTmax  5\nTrep  0.5\nKr    0.25\n";
    const struct {
        std::optional<TInterval> ci95;
        std::string line;
    } cases[] = {
        {TInterval{2.5, 3.5}, "Tc95  2.5 … 3.5\n"},
        {TInterval{1e-5, 2e20}, "Tc95  1E-5 … 2E20\n"},
        {std::nullopt, "Tc95  —\n"},
    };
    for (const auto& c : cases) {
        model_.Tc_ci95 = c.ci95;
        EXPECT_EQ(text_report(model_, network_, outcome(TChartData{})), kPathListing + figures + c.line + "Seed  7\n");
    }
}

TEST_F(Report, JsonGivesNullForWhatDoesNotExistOrIsInfinite) {
    // One trial: no spread of the times.
    model_.survival = {{0, 1, 0.5, 1}, {4, 0, 0, 0.5}};
    TRunOutcome o = outcome(TChartData{});
    o.exact = hand_made_analysis();
    const json report = json::parse(json_report(model_, network_, o));
    EXPECT_EQ(report.at("Tc_sd"), nullptr);
    EXPECT_EQ(report.at("Tc_se"), nullptr);
    EXPECT_EQ(report.at("Tc_ci95"), nullptr);
    EXPECT_EQ(report.at("survival"), json::parse("[[0.0, 1.0, 0.5, 1.0], [4.0, 0.0, 0.0, 0.5]]"));

    EXPECT_EQ(report.at("exact"), json::parse(R"({
        "mttf": null, "at": 2.0, "R_at": 0.75, "curve": [[0.0, 1.0], [2.0, 0.75]],
        "importance": [
            {"kind": "node", "j": 0, "k": 0, "rate": 0.5, "birnbaum": 0.25, "criticality": 0.125, "raw": 2.0,
             "rrw": null, "mttf_if_perfect": null},
            {"kind": "tie", "j": 1, "k": 0, "rate": 0.0, "birnbaum": 0.0, "criticality": null, "raw": null,
             "rrw": null, "mttf_if_perfect": 4.0}],
        "cut_sets": [
            {"elements": [{"kind": "node", "j": 0, "k": 0}], "probability": 0.5},
            {"elements": [{"kind": "node", "j": 0, "k": 0}, {"kind": "tie", "j": 1, "k": 0}], "probability": 0.0625}],
        "method": "frontier", "width": 3, "lives": {"b10": 0.5, "median": null, "b90": null},
        "kind": "two-terminal", "terminals": [0, 9]
    })"));

    // Availability that never fails has no mean up or down time.
    o.exact->analysis.availability = TExactAvailability{1.0, 1.0, 0.0, std::nullopt, std::nullopt};
    EXPECT_EQ(json::parse(json_report(model_, network_, o)).at("exact").at("availability"),
              json::parse(R"({"steady": 1.0, "at": 1.0, "frequency": 0.0, "mean_up": null, "mean_down": null})"));
    o.exact->analysis.availability.reset();

    model_.Tc_sd = 2;
    model_.Tc_se = 0.5;
    model_.Tc_ci95 = TInterval{1.5, 2.5};
    const json spread = json::parse(json_report(model_, network_, o));
    EXPECT_EQ(spread.at("Tc_sd"), 2.0);
    EXPECT_EQ(spread.at("Tc_se"), 0.5);
    EXPECT_EQ(spread.at("Tc_ci95"), json::parse("[1.5, 2.5]"));

    // A path listing has neither, nor an exact object unless asked.
    const json listing = json::parse(json_report(model_, network_, outcome()));
    for (const char* key : {"Tc_sd", "Tc_se", "Tc_ci95", "survival", "exact"}) {
        EXPECT_FALSE(listing.contains(key)) << key;
    }
}

// The curve of a path listing spans three exact means; without a time scale
// there is none. After a run it is at the chart's line points.
TEST(ExactCurveTimes, StepsOverThreeMeansOrTheChartsPoints) {
    TExactAnalysis analysis;
    analysis.mttf = 10;
    const std::vector<double> times = exact_curve_times(analysis, std::nullopt);
    ASSERT_EQ(times.size(), static_cast<std::size_t>(kExactCurveSteps + 1));
    EXPECT_EQ(times.front(), 0.0);
    EXPECT_EQ(times[1], 0.3);
    EXPECT_EQ(times[50], 15.0);
    EXPECT_EQ(times.back(), 30.0);

    for (double mttf : {kInf, 0.0}) {
        analysis.mttf = mttf;
        EXPECT_TRUE(exact_curve_times(analysis, std::nullopt).empty()) << mttf;
    }

    TChartData chart;
    chart.line_points = {{0, 1, ""}, {2.5, 0.5, ""}, {7, 0.25, ""}};
    EXPECT_EQ(exact_curve_times(analysis, chart), (std::vector<double>{0, 2.5, 7}));
}

// run_outcome brings the exact R at the curve's times of the network it is given.
TEST_F(Report, RunOutcomeAddsTheExactCurveAtThoseTimes) {
    const TExactAnalysis analysis = analyse_exact(network_, 0, 9);
    const TRunOutcome o = run_outcome(model_, network_, 7, std::nullopt, analysis);
    ASSERT_TRUE(o.exact);
    EXPECT_EQ(o.exact->analysis.mttf, analysis.mttf);
    const std::vector<double> times = exact_curve_times(analysis, std::nullopt);
    const std::vector<double> R = exact_reliability(network_, 0, 9, times);
    ASSERT_EQ(o.exact->curve.size(), times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        EXPECT_EQ(o.exact->curve[i], (TReliabilityPoint{times[i], R[i]})) << i;
    }
    const TLives lives = exact_lives(network_, 0, 9);
    EXPECT_EQ(o.exact->lives.b10, lives.b10);
    EXPECT_EQ(o.exact->lives.median, lives.median);
    EXPECT_EQ(o.exact->lives.b90, lives.b90);
    EXPECT_FALSE(run_outcome(model_, network_, 7, std::nullopt, std::nullopt).exact);
}

}  // namespace
}  // namespace netrel
