// The main window's exports: the chart, its data and the run's report.
#include "mfUnit.h"
#include "mf_shared.h"

#include <QFileDialog>

#include "analysis_tab.h"
#include "atomic_file.h"
#include "chart_export.h"
#include "chart_view.h"
#include "csv_export.h"
#include "element_text.h"
#include "error_box.h"

namespace netrel::ui {

// Writes what the window currently shows to files the user picks: a chart as PNG or PDF, curves
// and figures as CSV, and the kept run as JSON. Each command first throws a notice if there is
// nothing to export, then runs its dialog, and an empty name ends it with nothing written. The
// current tab decides which chart and which CSV are written, while the report comes from the kept
// run whichever tab is open.
bool TForm1::analysis_shown() const { return PageControl1->currentWidget() == TabSheet3; }

TChartView* TForm1::current_chart() const { return analysis_shown() ? TabSheet3->analysisChart : bgChart; }

// On the analysis tab a drawn run chart is not enough, since that tab must have a run too. The
// reference returned is to the run's chart even then.
const TChartData& TForm1::chart_to_export() const {
    if (!shown_chart_ || (analysis_shown() && !TabSheet3->has_run())) throw TNotice(kNothingToExport);
    return *shown_chart_;
}

void TForm1::export_chartClick() {
    // Called only for its refusal; the chart to save comes from current_chart().
    chart_to_export();
    const QString png = QStringLiteral("Рисунки PNG (*.png)");
    const QString pdf = QStringLiteral("Документы PDF (*.pdf)");
    QFileDialog dialog(this, QStringLiteral("Экспорт графика"), QStringLiteral("."), png + QStringLiteral(";;") + pdf);
    dialog.setObjectName(QStringLiteral("ExportChartDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QString name = choose_file_in(dialog, QStringLiteral("export"));
    if (name.isEmpty()) return;
    // The selected filter supplies the format passed along with the name: PDF for the PDF filter,
    // PNG otherwise.
    const TChartFormat format =
        chart_format_for(name, dialog.selectedNameFilter() == pdf ? TChartFormat::Pdf : TChartFormat::Png);
    save_chart(*current_chart(), name, format);
}

void TForm1::export_dataClick() {
    const TChartData& chart = chart_to_export();
    QFileDialog dialog(this, QStringLiteral("Экспорт данных"), QStringLiteral("."),
                       QStringLiteral("Таблицы CSV (*.csv)"));
    dialog.setObjectName(QStringLiteral("ExportDataDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // Without the exact figures the analysis tab has nothing of its own to write.
    if (analysis_shown() && !TabSheet3->analysis())
        throw TNotice("Экспортировать нечего: точный расчёт для этой сети не выполнен");
    const QString name = choose_file_in(dialog, QStringLiteral("export"));
    if (name.isEmpty()) return;
    std::string text;
    if (analysis_shown()) {
        // The elements also by the names the tab shows them by.
        const TExactAnalysis& analysis = *TabSheet3->analysis();
        std::vector<std::string> names;
        // Filled in the order of analysis.elements, so names[i] belongs to elements[i].
        names.reserve(analysis.elements.size());
        for (const TElementImportance& e : analysis.elements)
            names.push_back(element_text(e.element, TabSheet3->shown_network()).toStdString());
        text = analysis_csv(TabSheet3->curves(), analysis, names);
    } else {
        // A chart without the curve of independent paths has the curves it shows instead.
        text = chart.line_points.empty() ? curves_csv(shown_curves_) : chart_csv(chart);
    }
    write_file_atomically(file_path(name), text);
}

void TForm1::export_reportClick() {
    if (!kept_run_) throw TNotice(kNothingToExport);
    QFileDialog dialog(this, QStringLiteral("Экспорт отчёта"), QStringLiteral("."),
                       QStringLiteral("Отчёты JSON (*.json)"));
    dialog.setObjectName(QStringLiteral("ExportReportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("json"));
    const QString name = choose_file_in(dialog, QStringLiteral("export"));
    if (name.isEmpty()) return;
    // Empty when the tab has no exact outcome to give; the report then keeps the run's own.
    const std::optional<TExactOutcome> shown = TabSheet3->shown_exact();
    write_file_atomically(file_path(name), shown ? kept_run_->report(*shown) : kept_run_->report());
}

std::string TForm1::TKeptRun::report(const TExactOutcome& shown) const {
    // A copy, so that the kept run still holds its own exact outcome for later reports.
    TRunOutcome with_shown = outcome;
    with_shown.exact = shown;
    // An error left from the run's own exact calculation would contradict the outcome just put in.
    with_shown.exact_error.clear();
    return json_report(*model, network, with_shown);
}

}  // namespace netrel::ui
