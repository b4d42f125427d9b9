#include "csv_export.h"

#include <array>
#include <charconv>
#include <string_view>

namespace netrel {

namespace {

void append_number(std::string& text, double value) {
    std::array<char, 32> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    text.append(digits.data(), written.ptr);
}

void append_field(std::string& text, std::string_view field) {
    if (field.find_first_of(";\"\r\n") == std::string_view::npos) {
        text += field;
        return;
    }
    text += '"';
    for (const char c : field) {
        if (c == '"') text += '"';
        text += c;
    }
    text += '"';
}

void append_rows(std::string& text, std::string_view series, const std::vector<TChartPoint>& points) {
    for (const TChartPoint& p : points) {
        text += series;
        text += ';';
        append_number(text, p.x);
        text += ';';
        append_number(text, p.y);
        text += ';';
        append_field(text, p.label);
        text += '\n';
    }
}

}  // namespace

std::string chart_csv(const TChartData& chart) {
    std::string text = "series;x;y;label\n";
    append_rows(text, "line", chart.line_points);
    append_rows(text, "bar", chart.bar_points);
    return text;
}

}  // namespace netrel
