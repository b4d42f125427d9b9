// Renders the window's pictures for the README, offscreen: the chart tab and
// the parameters tab after a run with the defaults, the settings dialog with
// its network diagram, and the chart as "Экспорт графика…" writes it.
// Usage: netrel-screenshot OUTPUT_DIR
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <utility>
#include <exception>

#include "afUnit.h"
#include "application.h"
#include "chart_export.h"
#include "chart_view.h"
#include "analysis_tab.h"
#include "mfUnit.h"
#include "network.h"
#include "random.h"

int main(int argc, char** argv) {
    using namespace netrel;
    using namespace netrel::ui;
    if (argc != 2) {
        std::fprintf(stderr, "usage: netrel-screenshot OUTPUT_DIR\n");
        return 2;
    }
    TApplication application(argc, argv);
    const QDir output(QString::fromLocal8Bit(argv[1]));
    int failures = 0;
    set_error_display([&](const QString&, const QString& text) {
        std::fprintf(stderr, "netrel-screenshot: %s\n", qPrintable(text));
        ++failures;
    });

    create_forms();
    Form1->show();
    // A fixed seed, so that the pictures change only when the program does.
    netrel::seed_random(1);
    Form1->btnModeling->click();
    while (Form1->running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    const auto save = [&](QWidget* widget, const char* name) {
        QTest::qWait(50);
        if (!widget->grab().save(output.filePath(QString::fromLatin1(name)))) {
            std::fprintf(stderr, "netrel-screenshot: cannot write %s\n", name);
            ++failures;
        }
    };
    save(Form1, "window-chart.png");
    Form1->PageControl1->setCurrentWidget(Form1->TabSheet2);
    save(Form1, "window-parameters.png");
    form_add_prop->show();
    // Two ties typed in one cell each, so that the diagram shows both kinds
    // of arrow; the dialog is then hidden without storing them.
    form_add_prop->ConnectivityTable->set_cell_text(2, 3, QStringLiteral("1"));
    form_add_prop->ConnectivityTable->set_cell_text(8, 6, QStringLiteral("1"));
    save(form_add_prop, "settings-dialog.png");
    form_add_prop->hide();
    try {
        save_chart(*Form1->current_chart(), output.filePath(QStringLiteral("export-example.png")), TChartFormat::Png);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "netrel-screenshot: %s\n", e.what());
        ++failures;
    }

    // The analysis tab on a mesh, where paths share nodes and the chart's
    // curve, which takes them as independent, parts from the exact one.
    TConnMatrix mesh{};
    for (auto [a, b] : {std::pair{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 4}, {3, 4}, {3, 5}, {4, 6}, {5, 6}, {5, 7}, {6, 8},
                        {7, 9}, {8, 9}})
        mesh[cell(a, b)] = mesh[cell(b, a)] = 1;
    conn_matrix = mesh;
    Form1->edit_ntests->setText(QStringLiteral("20000"));
    Form1->PageControl1->setCurrentWidget(Form1->TabSheet1);
    Form1->btnModeling->click();
    while (Form1->running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Form1->PageControl1->setCurrentWidget(Form1->TabSheet3);
    Form1->resize(820, 600);
    save(Form1, "window-analysis.png");

    destroy_forms();
    return failures == 0 ? 0 : 1;
}
