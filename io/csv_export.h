#pragma once

#include <string>

#include "modeling.h"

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

}  // namespace netrel
