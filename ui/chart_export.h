#pragma once

#include <QSize>
#include <QString>

class QCustomPlot;

namespace netrel::ui {

enum class TChartFormat { Png, Pdf };

// The size of an exported chart, in pixels for PNG and in points for PDF.
inline constexpr QSize kExportSize(800, 500);

// The format that a file's name asks for (.png or .pdf, in any case), or the
// filter's format when the name has neither ending; in that case the name
// gets the format's ending.
TChartFormat chart_format_for(QString& file, TChartFormat chosen);

// Renders the chart through the chart library's own saver into memory and
// writes it as write_file_atomically does: a failure leaves any earlier file
// as it was and no partial one. A failure is a ModelError naming the file
// and the reason.
void save_chart(QCustomPlot& chart, const QString& file, TChartFormat format, QSize size = kExportSize);

}  // namespace netrel::ui
