/*
 * Builds the CSV texts of a run's chart and analysis by appending to one string, row by row. The
 * helpers write single fields or batches of points, while the exported functions write the headers
 * and fix the column order. analysis_csv starts from the output of curves_csv, so a change to the
 * curve rows shows in both.
 */
#include "csv_export.h"

#include <array>
#include <charconv>
#include <string_view>

namespace netrel {

namespace {

// The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so 32
// suffice and the error code needs no check.
void append_number(std::string& text, double value) {
    std::array<char, 32> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    text.append(digits.data(), written.ptr);
}

// A quote inside a quoted field is doubled: a;"b" becomes "a;""b""".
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

// The series name goes in unquoted, so it must hold no separator, quote or line break.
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

// Writes its own separator first, so an undefined figure still takes up its column.
void append_optional(std::string& text, const std::optional<double>& value) {
    text += ';';
    if (value) append_number(text, *value);
}

}  // namespace

std::string curves_csv(const TAnalysisCurves& curves) {
    std::string text = "series;t;P;low;high\n";
    // Stops at the shorter vector: a time without a value gives no row.
    for (std::size_t i = 0; i < curves.exact_times.size() && i < curves.exact.size(); ++i) {
        text += "exact;";
        append_number(text, curves.exact_times[i]);
        text += ';';
        append_number(text, curves.exact[i]);
        text += ";;\n";
    }
    for (const TSurvivalPoint& p : curves.trials) {
        text += "trials;";
        append_number(text, p.t);
        for (const double value : {p.S, p.low, p.high}) {
            text += ';';
            append_number(text, value);
        }
        text += '\n';
    }
    for (const TChartPoint& p : curves.independent) {
        text += "independent;";
        append_number(text, p.x);
        text += ';';
        append_number(text, p.y);
        text += ";;\n";
    }
    return text;
}

std::string analysis_csv(const TAnalysisCurves& curves, const TExactAnalysis& analysis,
                         const std::vector<std::string>& names) {
    std::string text = curves_csv(curves);
    // A list of the wrong length drops the whole name column instead of pairing names with the
    // wrong elements.
    const bool named = names.size() == analysis.elements.size() && !names.empty();
    // The curves end with a line break, so this one makes the blank line between the parts.
    text += "\nimportance_at;";
    append_number(text, analysis.at);
    text += "\nelement;rate;birnbaum;criticality;raw;rrw;mttf_if_perfect";
    text += named ? ";name\n" : "\n";
    for (std::size_t i = 0; i < analysis.elements.size(); ++i) {
        const TElementImportance& e = analysis.elements[i];
        append_field(text, element_name(e.element));
        text += ';';
        append_number(text, e.element.rate);
        text += ';';
        append_number(text, e.birnbaum);
        append_optional(text, e.criticality);
        append_optional(text, e.raw);
        append_optional(text, e.rrw);
        text += ';';
        append_number(text, e.mttf_if_perfect);
        if (named) {
            text += ';';
            append_field(text, names[i]);
        }
        text += '\n';
    }
    return text;
}

std::string chart_csv(const TChartData& chart) {
    std::string text = "series;x;y;label\n";
    append_rows(text, "line", chart.line_points);
    append_rows(text, "bar", chart.bar_points);
    return text;
}

}  // namespace netrel
