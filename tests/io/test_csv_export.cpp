/*
 * Compares the CSV text of charts, reliability curves and element tables with expected text,
 * mostly as whole strings. The inputs are chart and analysis structures filled in by hand, so no
 * network is solved and no file is written. Where exact numbers are the subject, the text is split
 * into rows and the x field is parsed back instead. Field order, the blank line between tables and
 * the final line break are thus part of what is checked.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "csv_export.h"

namespace netrel {
namespace {

// The line break is dropped and a final one adds no empty entry, so a header and n rows give n + 1
// lines. A quoted label with a line break inside would come out as two.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(ChartCsv, HeaderThenTheLineThenTheBars) {
    TChartData chart;
    chart.axis_max = 3;
    chart.line_points = {{0, 1, ""}, {1.5, 0.25, ""}};
    chart.bar_points = {{0, 1, "120"}, {1.5, 0.5, "7"}};
    EXPECT_EQ(chart_csv(chart),
              "series;x;y;label\n"
              "line;0;1;\n"
              "line;1.5;0.25;\n"
              "bar;0;1;120\n"
              "bar;1.5;0.5;7\n");
    EXPECT_EQ(chart_csv(TChartData{}), "series;x;y;label\n");
}

// Every double reads back as itself with a '.' and no group separator.
TEST(ChartCsv, NumbersReadBackExactly) {
    // 1/3 has no finite decimal form, and the last two are the largest double and the smallest
    // positive one.
    const std::vector<double> values{0.1,  1.0 / 3, 2e-7, 0.000172968122433733, 123456789012.5,
                                     -0.0, std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()};
    TChartData chart;
    for (const double v : values) chart.line_points.push_back({v, v, ""});
    const std::vector<std::string> lines = lines_of(chart_csv(chart));
    ASSERT_EQ(lines.size(), values.size() + 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string& row = lines[i + 1];
        EXPECT_EQ(row.find(','), std::string::npos) << row;
        // In "line;0.1;0.1;" the x field starts at 5 and the separator that closes it is at 8.
        const std::size_t first = row.find(';') + 1;
        const std::size_t second = row.find(';', first);
        double x = 0;
        const auto parsed = std::from_chars(row.data() + first, row.data() + second, x);
        EXPECT_EQ(parsed.ec, std::errc()) << row;
        // from_chars stops at the first character outside the number, so ending at the separator
        // shows that the whole field was read.
        EXPECT_EQ(parsed.ptr, row.data() + second) << row;
        EXPECT_EQ(x, values[i]) << row;
        // -0.0 == 0.0 holds, so the sign is compared apart.
        EXPECT_EQ(std::signbit(x), std::signbit(values[i])) << row;
    }
}

TEST(ChartCsv, LabelsThatWouldBreakTheColumnsAreQuoted) {
    TChartData chart;
    // Quotes inside a quoted field are doubled, so the second label ends in three: two for the
    // inner quote, one closing the field.
    chart.bar_points = {{1, 0.5, "a;b"}, {2, 0.5, "say \"hi\""}, {3, 0.5, "two\nlines"}};
    EXPECT_EQ(chart_csv(chart),
              "series;x;y;label\n"
              "bar;1;0.5;\"a;b\"\n"
              "bar;2;0.5;\"say \"\"hi\"\"\"\n"
              "bar;3;0.5;\"two\nlines\"\n");
}

TEST(AnalysisCsv, CurvesThenTheElementTableWithUndefinedAndInfiniteFigures) {
    TAnalysisCurves curves;
    curves.exact_times = {0, 2};
    curves.exact = {1, 0.5};
    curves.trials = {{0, 1, 0.9, 1}, {1.5, 0.25, 0.125, 0.375}};
    curves.independent = {{0, 1, ""}};
    TExactAnalysis analysis;
    analysis.at = 2;
    TElementImportance node;
    node.element = {kNodeElement, 3, 0, 0.25};
    node.birnbaum = 0.5;
    node.criticality = 0.75;
    node.raw = 2;
    node.rrw = 1.5;
    node.mttf_if_perfect = std::numeric_limits<double>::infinity();
    // The tie leaves four figures unset: birnbaum comes out as 0, while criticality, raw and rrw
    // become empty fields.
    TElementImportance tie;
    tie.element = {kTieElement, 4, 1, 0.125};
    tie.mttf_if_perfect = 8;
    analysis.elements = {node, tie};
    EXPECT_EQ(analysis_csv(curves, analysis),
              "series;t;P;low;high\n"
              "exact;0;1;;\n"
              "exact;2;0.5;;\n"
              "trials;0;1;0.9;1\n"
              "trials;1.5;0.25;0.125;0.375\n"
              "independent;0;1;;\n"
              "\n"
              "importance_at;2\n"
              "element;rate;birnbaum;criticality;raw;rrw;mttf_if_perfect\n"
              "node 3;0.25;0.5;0.75;2;1.5;inf\n"
              "tie 4-1;0.125;0;;;;8\n");

    // The window's names in a column of their own, quoted where they hold
    // the separator; the curves alone are the first part.
    EXPECT_EQ(analysis_csv(curves, analysis, {"вершина Praha (3)", "связь A;B (4) – C (1)"}),
              curves_csv(curves) +
                  "\n"
                  "importance_at;2\n"
                  "element;rate;birnbaum;criticality;raw;rrw;mttf_if_perfect;name\n"
                  "node 3;0.25;0.5;0.75;2;1.5;inf;вершина Praha (3)\n"
                  "tie 4-1;0.125;0;;;;8;\"связь A;B (4) – C (1)\"\n");
    EXPECT_EQ(curves_csv(curves),
              "series;t;P;low;high\n"
              "exact;0;1;;\n"
              "exact;2;0.5;;\n"
              "trials;0;1;0.9;1\n"
              "trials;1.5;0.25;0.125;0.375\n"
              "independent;0;1;;\n");
}

}  // namespace
}  // namespace netrel
