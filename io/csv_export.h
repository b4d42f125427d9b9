#pragma once

#include <string>
#include <vector>

#include "exact_model.h"
#include "modeling.h"
#include "trial_statistics.h"

namespace netrel {

// A run's chart as CSV text: a header row, then one row per point of the
// line and one per bar, in their order:
//
//   series;x;y;label
//   line;0;1;
//   bar;0;1;5000
//
// Columns are separated by ';' and numbers use '.' whatever the locale, each
// in the shortest form that reads back as the same double; a label that
// holds a ';', a quote or a line break is quoted.
std::string chart_csv(const TChartData& chart);

// What the analysis tab shows as CSV text, in the same form: its curves, a
// blank line, the time of the importance figures, and the element table.
//
//   series;t;P;low;high
//   exact;0;1;;
//   trials;0;1;0.98;1
//   independent;0;1;;
//
//   importance_at;4024.26
//   element;rate;birnbaum;criticality;raw;rrw;mttf_if_perfect
//   node 0;6.77718e-05;0.53;0.21;1.67;1.27;5512.3
//
// An undefined figure is an empty field, an infinite one "inf". With
// `names`, one per element, the table has a last column "name" with the
// element's name as the window shows it (the nodes' names, which repeat,
// with their numbers); the first column stays "node 3", "tie 4-1".
struct TAnalysisCurves {
    std::vector<double> exact_times;
    std::vector<double> exact;  // R at exact_times
    std::vector<TSurvivalPoint> trials;
    std::vector<TChartPoint> independent;
};
std::string analysis_csv(const TAnalysisCurves& curves, const TExactAnalysis& analysis,
                         const std::vector<std::string>& names = {});

// The curves alone, as the first part of analysis_csv: a run's chart that
// has no curve of independent paths shows these instead.
std::string curves_csv(const TAnalysisCurves& curves);

}  // namespace netrel
