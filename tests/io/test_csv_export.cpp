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
    const std::vector<double> values{0.1,  1.0 / 3, 2e-7, 0.000172968122433733, 123456789012.5,
                                     -0.0, std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()};
    TChartData chart;
    for (const double v : values) chart.line_points.push_back({v, v, ""});
    const std::vector<std::string> lines = lines_of(chart_csv(chart));
    ASSERT_EQ(lines.size(), values.size() + 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string& row = lines[i + 1];
        EXPECT_EQ(row.find(','), std::string::npos) << row;
        const std::size_t first = row.find(';') + 1;
        const std::size_t second = row.find(';', first);
        double x = 0;
        const auto parsed = std::from_chars(row.data() + first, row.data() + second, x);
        EXPECT_EQ(parsed.ec, std::errc()) << row;
        EXPECT_EQ(parsed.ptr, row.data() + second) << row;
        EXPECT_EQ(x, values[i]) << row;
        EXPECT_EQ(std::signbit(x), std::signbit(values[i])) << row;
    }
}

TEST(ChartCsv, LabelsThatWouldBreakTheColumnsAreQuoted) {
    TChartData chart;
    chart.bar_points = {{1, 0.5, "a;b"}, {2, 0.5, "say \"hi\""}, {3, 0.5, "two\nlines"}};
    EXPECT_EQ(chart_csv(chart),
              "series;x;y;label\n"
              "bar;1;0.5;\"a;b\"\n"
              "bar;2;0.5;\"say \"\"hi\"\"\"\n"
              "bar;3;0.5;\"two\nlines\"\n");
}

}  // namespace
}  // namespace netrel
