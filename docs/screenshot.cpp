// Renders the window's pictures for the README, offscreen: the chart tab and
// the parameters tab after a run with the defaults, the settings dialog with
// its network diagram, the chart as "Экспорт графика…" writes it, the
// analysis tab, a run on a network of the Zoo, and the design questions of
// «Что если» and the regional groups of «Группы» on another.
// Usage: netrel-screenshot OUTPUT_DIR
#include <QDir>
#include <QFileDialog>
#include <QSplitter>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <utility>
#include <exception>

#include "afUnit.h"
#include "application.h"
#include "error_box.h"
#include "forms.h"
#include "chart_export.h"
#include "chart_view.h"
#include "analysis_tab.h"
#include "mfUnit.h"
#include "network.h"
#include "random.h"
#include "save_question.h"
#include "groups_page.h"
#include "whatif_page.h"

int main(int argc, char** argv) {
    using namespace netrel;
    using namespace netrel::ui;
    if (argc != 2) {
        std::fprintf(stderr, "usage: netrel-screenshot OUTPUT_DIR\n");
        return 2;
    }
    TApplication application(argc, argv);
    // The pictures neither read nor change what the user's window remembers.
    const QTemporaryDir settings_folder;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_folder.path());
    const QDir output(QString::fromLocal8Bit(argv[1]));
    int failures = 0;
    set_error_display([&](TMessageKind, const QString&, const QString& text) {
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
    Form1->form_add_prop->show();
    // Two ties typed in one cell each, so that the diagram shows both kinds
    // of arrow; the dialog is then hidden without storing them.
    Form1->form_add_prop->ConnectivityTable->set_cell_text(2, 3, QStringLiteral("1"));
    Form1->form_add_prop->ConnectivityTable->set_cell_text(8, 6, QStringLiteral("1"));
    save(Form1->form_add_prop, "settings-dialog.png");
    Form1->form_add_prop->hide();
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
    Form1->set_network(TMatrixNetwork{mesh, default_jfr(), kDefaultFrtie});
    Form1->edit_ntests->setText(QStringLiteral("20000"));
    Form1->PageControl1->setCurrentWidget(Form1->TabSheet1);
    Form1->btnModeling->click();
    while (Form1->running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Form1->PageControl1->setCurrentWidget(Form1->TabSheet3);
    Form1->resize(820, 600);
    save(Form1, "window-analysis.png");

    // A real network of the Zoo, 149 nodes, opened from its GraphML file and
    // run between Prague and Bucharest.
    const QString zoo = output.filePath(QStringLiteral("../tests/data/networks/GtsCe.graphml"));
    Form1->choose_file = [&](QFileDialog&) { return zoo; };
    // The mesh above was never saved: it is let go without the question.
    set_save_question([](const QString&, const QString&) { return TSaveChanges::Discard; });
    Form1->open_network->trigger();
    while (Form1->opening()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const TNetwork zoo_network = Form1->network();
    const auto node_named = [&](const char* name) {
        for (int v = 0; v < zoo_network.n(); ++v) {
            if (zoo_network.nodes[static_cast<std::size_t>(v)].name == name) return v;
        }
        std::fprintf(stderr, "netrel-screenshot: no node %s in the Zoo network\n", name);
        ++failures;
        return 0;
    };
    Form1->edit_jstart->setText(QString::number(node_named("Praha")));
    Form1->edit_jend->setText(QString::number(node_named("Bucuresti")));
    Form1->edit_ntests->setText(QStringLiteral("5000"));
    Form1->PageControl1->setCurrentWidget(Form1->TabSheet1);
    Form1->btnModeling->click();
    while (Form1->running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Form1->resize(1000, 720);
    // Its paths are too many to list: the chart shows the trials' curve and
    // the exact one instead of the curve of independent paths.
    save(Form1, "window-zoo-chart.png");
    Form1->PageControl1->setCurrentWidget(Form1->TabSheet3);
    QTabWidget* sides = Form1->TabSheet3->findChild<QTabWidget*>(QStringLiteral("analysisSides"));
    sides->setCurrentWidget(Form1->TabSheet3->importanceTable);
    save(Form1, "window-zoo.png");
    sides->setCurrentWidget(Form1->TabSheet3->analysisDiagram->parentWidget());
    // The diagram gets most of the tab's height, as a user drags it to.
    if (auto* splitter = Form1->TabSheet3->findChild<QSplitter*>()) splitter->setSizes({160, 520});
    save(Form1, "window-zoo-diagram.png");
    // The settings dialog of that network: its node and tie tables.
    Form1->form_add_prop->show();
    save(Form1->form_add_prop, "settings-tables.png");
    Form1->form_add_prop->hide();

    // «Что если» on Abilene, from New York to Indianapolis: the candidate
    // ties two hops apart ranked, the best one selected, then every pair,
    // whose means colour the diagram.
    const QString abilene = output.filePath(QStringLiteral("../tests/data/networks/Abilene.gml"));
    Form1->choose_file = [&](QFileDialog&) { return abilene; };
    Form1->open_network->trigger();
    while (Form1->opening()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Form1->edit_ntests->setText(QStringLiteral("20000"));
    Form1->PageControl1->setCurrentWidget(Form1->TabSheet1);
    Form1->btnModeling->click();
    while (Form1->running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Form1->resize(900, 680);
    Form1->PageControl1->setCurrentWidget(Form1->TabSheet3);
    if (auto* splitter = Form1->TabSheet3->findChild<QSplitter*>()) splitter->setSizes({230, 420});
    TWhatIfPage* whatif = Form1->TabSheet3->whatif_page;
    sides->setCurrentWidget(whatif->parentWidget()->parentWidget());
    const auto wait_for_study = [&] {
        while (whatif->running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    whatif->btn_rank_ties->click();
    wait_for_study();
    whatif->tiesTable->selectRow(0);
    whatif->btn_all_pairs->click();
    wait_for_study();
    save(Form1, "window-whatif.png");
    sides->setCurrentWidget(Form1->TabSheet3->analysisDiagram->parentWidget());
    Form1->TabSheet3->combo_colouring->setCurrentIndex(0);
    save(Form1, "window-whatif-diagram.png");
    Form1->TabSheet3->combo_colouring->setCurrentIndex(1);
    save(Form1, "window-pairs-diagram.png");

    // «Группы» on the same question, with a region of 500 km about every
    // city striking at 1e-6, and the region about the start drawn.
    Form1->edit_regional_radius->setText(QStringLiteral("500"));
    Form1->edit_regional_rate->setText(QStringLiteral("1E-6"));
    Form1->PageControl1->setCurrentWidget(Form1->TabSheet1);
    Form1->btnModeling->click();
    while (Form1->running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Form1->PageControl1->setCurrentWidget(Form1->TabSheet3);
    TGroupsPage* groups = Form1->TabSheet3->groups_page;
    sides->setCurrentWidget(groups->parentWidget()->parentWidget());
    groups->groupsTable->selectRow(0);
    save(Form1, "window-groups.png");
    Form1->TabSheet3->combo_colouring->setCurrentIndex(0);
    sides->setCurrentWidget(Form1->TabSheet3->analysisDiagram->parentWidget());
    save(Form1, "window-groups-diagram.png");

    destroy_forms();
    return failures == 0 ? 0 : 1;
}
