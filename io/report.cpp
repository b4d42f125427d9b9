#include "report.h"

#include <algorithm>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "number_format.h"

namespace netrel {

namespace {

template <typename Visit>
void for_each_path(const TPathTable& pathes, Visit visit) {
    for (const TPathRow& row : pathes) {
        if (row[0] == -1) break;
        const auto length = std::find(row.begin(), row.end(), -1) - row.begin();
        visit(row.data(), static_cast<int>(length));
    }
}

int path_count(const TPathTable& pathes) {
    int count = 0;
    for_each_path(pathes, [&count](const std::int32_t*, int) { ++count; });
    return count;
}

}  // namespace

TRunOutcome run_outcome(TNetModel& model, const TNetwork& network, std::uint32_t seed,
                        std::optional<TChartData> chart) {
    TRunOutcome outcome;
    outcome.seed = seed;
    outcome.counts = prepare_fail_elements(model, network, outcome.elements);
    outcome.chart = std::move(chart);
    return outcome;
}

std::string text_report(const TNetModel& model, const TNetwork&, const TRunOutcome& outcome) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    const auto figure = [&text](std::string_view label, const std::string& value) {
        text << std::left << std::setw(6) << label << value << '\n';
    };

    text << "Paths from node " << model.jstart << " to node " << model.jend << ": " << path_count(model.pathes)
         << '\n';
    for_each_path(model.pathes, [&text](const std::int32_t* nodes, int length) {
        text << ' ';
        for (int i = 0; i < length; ++i) text << ' ' << nodes[i];
        text << '\n';
    });

    text << "Failure elements: " << outcome.counts.n_elements << '\n';
    for (int i = 0; i < outcome.counts.n_elements; ++i) {
        const TFailElement& e = outcome.elements[i];
        const std::string name = element_name(e);
        text << "  " << std::left << std::setw(9) << name << format_general(e.rate, '.') << '\n';
    }

    if (outcome.chart) {
        figure("Tc", format_general(model.Tc, '.'));
        figure("Tmin", format_general(model.Tmin < 0 ? 0.0 : model.Tmin, '.'));
        figure("Tmax", format_general(model.Tmax, '.'));
        figure("Trep", format_general(model.Trep, '.'));
        figure("Kr", format_general(model.Kr, '.'));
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
    report["node_rates"] = network.jfr;
    report["threads"] = model.threads;

    auto& paths = report["paths"] = nlohmann::ordered_json::array();
    for_each_path(model.pathes, [&paths](const std::int32_t* nodes, int length) {
        paths.push_back(std::vector<std::int32_t>(nodes, nodes + length));
    });

    auto& elements = report["elements"] = nlohmann::ordered_json::array();
    for (int i = 0; i < outcome.counts.n_elements; ++i) {
        const TFailElement& e = outcome.elements[i];
        elements.push_back(
            {{"kind", e.kind == kNodeElement ? "node" : "tie"}, {"j", e.j}, {"k", e.k}, {"rate", e.rate}});
    }

    if (outcome.chart) {
        const TChartData& chart = *outcome.chart;
        report["Tc"] = model.Tc;
        report["Tmin"] = model.Tmin;
        report["Tmax"] = model.Tmax;
        report["Trep"] = model.Trep;
        report["Kr"] = model.Kr;
        // Slot nbars holds the trials that lasted exactly Tmax.
        report["hist_count"] =
            std::vector<std::int32_t>(model.hist_count.begin(), model.hist_count.begin() + model.nbars + 1);
        report["axis_max"] = chart.axis_max;
        auto& line = report["line_points"] = nlohmann::ordered_json::array();
        for (const TChartPoint& p : chart.line_points) line.push_back({p.x, p.y});
        auto& bars = report["bar_points"] = nlohmann::ordered_json::array();
        for (const TChartPoint& p : chart.bar_points) bars.push_back({p.x, p.y, p.label});
    }
    return report.dump() + "\n";
}

}  // namespace netrel
