#include "report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "number_format.h"
#include "trials.h"

namespace netrel {

namespace {

template <typename Visit>
void for_each_path(const TPathList& pathes, int count, Visit visit) {
    for (int p = 0; p < count; ++p) visit(pathes.path(p), pathes.length(p));
}

// How many paths a report lists.
int listed_count(const TNetwork& network, const TNetModel& model, const TRunOutcome& outcome) {
    if (outcome.all_paths || network.n() <= kNodes) return model.pathes.count();
    return std::min(model.pathes.count(), kReportedPaths);
}

constexpr std::string_view kNone = "—";
constexpr std::string_view kInfinite = "∞";

std::string text_of(double value) {
    return std::isinf(value) && value > 0 ? std::string(kInfinite) : format_general(value, '.');
}

std::string text_of(const std::optional<double>& value) { return value ? text_of(*value) : std::string(kNone); }

// Rows of cells, indented by two and each column as wide as its widest
// cell, two spaces apart; no blanks at the ends of the lines.
void write_table(std::ostringstream& text, const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    // Code points, so that "—" and "∞" take one column each: every byte
    // but the continuation bytes 10xxxxxx of UTF-8.
    const auto width_of = [](const std::string& cell) {
        return static_cast<std::size_t>(std::count_if(
            cell.begin(), cell.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    };
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], width_of(row[c]));
    }
    for (const auto& row : rows) {
        text << ' ';
        for (std::size_t c = 0; c < row.size(); ++c) {
            text << ' ' << row[c];
            if (c + 1 < row.size()) text << std::string(widths[c] - width_of(row[c]) + 1, ' ');
        }
        text << '\n';
    }
}

std::string cut_set_name(const TCutSet& cut, const TExactAnalysis& analysis) {
    std::string name;
    for (const int i : cut.elements) {
        if (!name.empty()) name += ", ";
        name += element_name(analysis.elements[i].element);
    }
    return name;
}

const char* kind_name(const TFailElement& e) { return e.kind == kNodeElement ? "node" : "tie"; }

const char* kind_name(const TTerminals& terminals) {
    switch (terminals.kind) {
        case TTerminals::TKind::k: return "k-terminal";
        case TTerminals::TKind::all: return "all-terminal";
        case TTerminals::TKind::two: break;
    }
    return "two-terminal";
}

// What the exact figures are of, when it is not the trials' start and end.
std::string exact_heading(const TTerminals& terminals) {
    if (terminals.kind == TTerminals::TKind::all)
        return "Exact analysis of all nodes joined (all-terminal), without repair; the trials are between the start "
               "and the end\n";
    if (terminals.kind == TTerminals::TKind::k) {
        std::string nodes;
        for (const int v : terminals.nodes) nodes += (nodes.empty() ? "" : ", ") + std::to_string(v);
        return "Exact analysis of nodes " + nodes +
               " joined (k-terminal), without repair; the trials are between the start and the end\n";
    }
    return "Exact analysis, without repair\n";
}

nlohmann::ordered_json json_of(double value) {
    return std::isfinite(value) ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json json_of(const std::optional<double>& value) {
    return value ? json_of(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json exact_json(const TExactOutcome& exact) {
    const TExactAnalysis& analysis = exact.analysis;
    nlohmann::ordered_json json;
    json["mttf"] = json_of(analysis.mttf);
    json["at"] = analysis.at;
    json["R_at"] = analysis.R_at;
    auto& curve = json["curve"] = nlohmann::ordered_json::array();
    for (const TReliabilityPoint& p : exact.curve) curve.push_back({p.t, p.R});
    auto& importance = json["importance"] = nlohmann::ordered_json::array();
    for (const TElementImportance& e : analysis.elements) {
        importance.push_back({{"kind", kind_name(e.element)},
                              {"j", e.element.j},
                              {"k", e.element.k},
                              {"rate", e.element.rate},
                              {"birnbaum", e.birnbaum},
                              {"criticality", json_of(e.criticality)},
                              {"raw", json_of(e.raw)},
                              {"rrw", json_of(e.rrw)},
                              {"mttf_if_perfect", json_of(e.mttf_if_perfect)}});
    }
    auto& cut_sets = json["cut_sets"] = nlohmann::ordered_json::array();
    for (const TCutSet& cut : analysis.cut_sets) {
        auto elements = nlohmann::ordered_json::array();
        for (const int i : cut.elements) {
            const TFailElement& e = analysis.elements[i].element;
            elements.push_back({{"kind", kind_name(e)}, {"j", e.j}, {"k", e.k}});
        }
        cut_sets.push_back({{"elements", std::move(elements)}, {"probability", cut.probability}});
    }
    json["method"] = analysis.method == TExactMethod::frontier ? "frontier" : "recursion";
    json["width"] = analysis.width;
    json["lives"] = {{"b10", json_of(exact.lives.b10)},
                     {"median", json_of(exact.lives.median)},
                     {"b90", json_of(exact.lives.b90)}};
    json["kind"] = kind_name(analysis.terminals);
    json["terminals"] = analysis.terminals.nodes;
    if (const auto& a = analysis.availability) {
        json["availability"] = {{"steady", a->steady},
                                {"at", a->at},
                                {"frequency", a->frequency},
                                {"mean_up", json_of(a->mean_up)},
                                {"mean_down", json_of(a->mean_down)}};
    }
    return json;
}

}  // namespace

std::vector<double> exact_curve_times(const TExactAnalysis& analysis, const std::optional<TChartData>& chart) {
    std::vector<double> times;
    if (chart) {
        for (const TChartPoint& p : chart->line_points) times.push_back(p.x);
        return times;
    }
    const double span = 3 * analysis.mttf;
    if (!std::isfinite(span) || !(span > 0)) return times;
    for (int i = 0; i <= kExactCurveSteps; ++i) times.push_back(span * i / kExactCurveSteps);
    return times;
}

TRunOutcome run_outcome(const TNetModel& model, const TNetwork& network, std::uint32_t seed,
                        std::optional<TChartData> chart, std::optional<TExactAnalysis> exact) {
    TRunOutcome outcome;
    outcome.seed = seed;
    outcome.elements = fail_elements(network, model.jstart, model.jend, model.pathes);
    outcome.chart = std::move(chart);
    if (exact) {
        const std::vector<double> times = exact_curve_times(*exact, outcome.chart);
        const std::vector<double> R = exact_reliability(network, exact->terminals, times);
        TExactOutcome& e = outcome.exact.emplace();
        e.analysis = std::move(*exact);
        for (std::size_t i = 0; i < times.size(); ++i) e.curve.push_back({times[i], R[i]});
        e.lives = exact_lives(network, e.analysis.terminals);
    }
    return outcome;
}

std::string text_report(const TNetModel& model, const TNetwork& network, const TRunOutcome& outcome) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    const auto figure = [&text](std::string_view label, const std::string& value) {
        text << std::left << std::setw(6) << label << value << '\n';
    };

    const TPathList& pathes = model.pathes;
    text << "Paths from node " << model.jstart << " to node " << model.jend << ": ";
    if (pathes.complete) text << pathes.count() << '\n';
    else text << "at least " << pathes.found << " (the list stops there)\n";
    // A network can have a million paths; a stream insertion per node would
    // cost more than the whole run, so the lines are built as plain text.
    const int listed = listed_count(network, model, outcome);
    std::string lines;
    lines.reserve(static_cast<std::size_t>(listed) * (2 * kNodes + 2));
    char digits[16];
    for_each_path(pathes, listed, [&](const std::int32_t* nodes, int length) {
        lines += ' ';
        for (int i = 0; i < length; ++i) {
            lines += ' ';
            if (nodes[i] < 10) {
                lines += static_cast<char>('0' + nodes[i]);
            } else {
                const auto [end, error] = std::to_chars(digits, digits + sizeof digits, nodes[i]);
                lines.append(digits, end);
            }
        }
        lines += '\n';
    });
    text << lines;
    if (listed < pathes.count())
        text << "  … " << pathes.count() - listed << " more (--paths lists them all)\n";

    if (const auto& graph = outcome.merged_ties_and_dropped_loops)
        text << "Graph file: " << graph->first << " repeated ties merged, " << graph->second << " loops dropped\n";
    text << "Failure elements: " << outcome.elements.size() << '\n';
    for (const TFailElement& e : outcome.elements) {
        const std::string name = element_name(e);
        text << "  " << std::left << std::setw(9) << name << format_general(e.rate, '.') << '\n';
    }

    if (outcome.chart) {
        figure("Tc", format_general(model.Tc, '.'));
        figure("Tmin", format_general(model.Tmin < 0 ? 0.0 : model.Tmin, '.'));
        figure("Tmax", format_general(model.Tmax, '.'));
        figure("Trep", format_general(model.Trep, '.'));
        figure("Kr", format_general(model.Kr, '.'));
        figure("Tc95", model.Tc_ci95 ? format_general(model.Tc_ci95->low, '.') + " … " +
                                           format_general(model.Tc_ci95->high, '.')
                                     : std::string(kNone));
        if (model.capped_intervals > 0)
            text << "Warning: " << model.capped_intervals << " failure intervals were drawn conditioned on staying "
                 << "below " << kMaxIntervalText
                 << ": the trials describe that bounded model, not the network's exact mean time to failure\n";
    }
    if (outcome.exact) {
        const TExactAnalysis& analysis = outcome.exact->analysis;
        text << exact_heading(analysis.terminals);
        figure("MTTF", text_of(analysis.mttf));
        figure("t", format_general(analysis.at, '.'));
        figure("R(t)", format_general(analysis.R_at, '.'));
        text << "Importance at t: " << analysis.elements.size() << '\n';
        if (!analysis.elements.empty()) {
            std::vector<std::vector<std::string>> rows = {
                {"element", "rate", "Birnbaum", "criticality", "RAW", "RRW", "MTTF if perfect"}};
            for (const TElementImportance& e : analysis.elements) {
                rows.push_back({element_name(e.element), format_general(e.element.rate, '.'),
                                format_general(e.birnbaum, '.'), text_of(e.criticality), text_of(e.raw),
                                text_of(e.rrw), text_of(e.mttf_if_perfect)});
            }
            write_table(text, rows);
        }
        text << "Minimal cut sets of up to " << kMaxCutSetSize << " elements: " << analysis.cut_sets.size() << '\n';
        std::vector<std::vector<std::string>> rows;
        for (const TCutSet& cut : analysis.cut_sets)
            rows.push_back({cut_set_name(cut, analysis), format_general(cut.probability, '.')});
        write_table(text, rows);
        if (const auto& a = analysis.availability) {
            text << "Availability with repair of every element\n";
            figure("A", format_general(a->steady, '.'));
            figure("A(t)", format_general(a->at, '.'));
            figure("Freq", format_general(a->frequency, '.'));
            figure("Tup", text_of(a->mean_up));
            figure("Tdown", text_of(a->mean_down));
        }
    }
    figure("Seed", std::to_string(outcome.seed));
    return text.str();
}

std::string json_report(const TNetModel& model, const TNetwork& network, const TRunOutcome& outcome) {
    // Keys in the order of the text report rather than sorted.
    nlohmann::ordered_json report;
    report["seed"] = outcome.seed;
    report["start"] = model.jstart;
    report["end"] = model.jend;
    report["trials"] = model.ntests;
    report["bars"] = model.nbars;
    report["with_repair"] = model.with_repair;
    report["repair_speed"] = model.repair_speed;
    report["tie_rate"] = network.frtie;
    auto& node_rates = report["node_rates"] = nlohmann::ordered_json::array();
    for (const TNode& node : network.nodes) node_rates.push_back(node.rate);
    report["threads"] = model.threads;
    report["nodes"] = network.n();
    report["ties"] = network.ties.size();
    if (network.has_names()) {
        report["start_name"] = network.nodes[static_cast<std::size_t>(model.jstart)].name;
        report["end_name"] = network.nodes[static_cast<std::size_t>(model.jend)].name;
    }

    if (outcome.all_paths || network.n() <= kNodes) {
        auto& paths = report["paths"] = nlohmann::ordered_json::array();
        for_each_path(model.pathes, model.pathes.count(), [&paths](const std::int32_t* nodes, int length) {
            paths.push_back(std::vector<std::int32_t>(nodes, nodes + length));
        });
    }
    if (const auto& graph = outcome.merged_ties_and_dropped_loops) {
        report["merged_ties"] = graph->first;
        report["dropped_loops"] = graph->second;
    }
    report["path_count"] = model.pathes.found;
    report["paths_complete"] = model.pathes.complete;

    auto& elements = report["elements"] = nlohmann::ordered_json::array();
    for (const TFailElement& e : outcome.elements)
        elements.push_back({{"kind", kind_name(e)}, {"j", e.j}, {"k", e.k}, {"rate", e.rate}});

    if (outcome.chart) {
        const TChartData& chart = *outcome.chart;
        report["Tc"] = model.Tc;
        report["Tmin"] = model.Tmin;
        report["Tmax"] = model.Tmax;
        report["Trep"] = model.Trep;
        report["Kr"] = model.Kr;
        report["capped_intervals"] = model.capped_intervals;
        // Slot nbars holds the trials that lasted exactly Tmax.
        report["hist_count"] =
            std::vector<std::int32_t>(model.hist_count.begin(), model.hist_count.begin() + model.nbars + 1);
        report["axis_max"] = chart.axis_max;
        auto& line = report["line_points"] = nlohmann::ordered_json::array();
        for (const TChartPoint& p : chart.line_points) line.push_back({p.x, p.y});
        auto& bars = report["bar_points"] = nlohmann::ordered_json::array();
        for (const TChartPoint& p : chart.bar_points) bars.push_back({p.x, p.y, p.label});
        report["Tc_sd"] = json_of(model.Tc_sd);
        report["Tc_se"] = json_of(model.Tc_se);
        report["Tc_ci95"] = model.Tc_ci95
                                ? nlohmann::ordered_json{json_of(model.Tc_ci95->low), json_of(model.Tc_ci95->high)}
                                : nlohmann::ordered_json(nullptr);
        auto& survival = report["survival"] = nlohmann::ordered_json::array();
        for (const TSurvivalPoint& p : model.survival) survival.push_back({p.t, p.S, p.low, p.high});
    }
    if (outcome.exact) report["exact"] = exact_json(*outcome.exact);
    return report.dump() + "\n";
}

}  // namespace netrel
