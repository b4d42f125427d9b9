#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QWheelEvent>
#include <QFileInfo>
#include <QMenu>
#include <QStatusBar>

#include <filesystem>
#include <memory>

#include "afUnit.h"
#include "analysis_tab.h"
#include "chart_view.h"
#include "network_view.h"
#include "matrix_file.h"
#include "network_file.h"
#include "ui_test.h"

namespace netrel::ui::test {

// What users of desktop tools expect: undo and redo of the network's edits,
// recent files, dialogs that remember their folder.
class TestDesktopHabits : public QObject {
    Q_OBJECT

    TestFolder folder;
    std::unique_ptr<FileDialogs> files;
    std::unique_ptr<ErrorRecorder> unexpected;

    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
    // The window closed and made again, as the next session finds it: with
    // what the window remembers.
    void next_session() {
        files.reset();
        stop_forms();
        default_save_questions() = std::make_unique<SaveQuestions>();
        create_forms();
        Form1->show();
        QApplication::setActiveWindow(Form1);
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        files = std::make_unique<FileDialogs>();
    }
    // The settings dialog's grid given a tie 2–3 both ways, stored by OK.
    static void add_a_tie_in_the_settings_dialog() {
        QVERIFY(while_open(Form1->form_add_prop, [] { Form1->add_prop->click(); }, [] {
            Form1->form_add_prop->ConnectivityTable->set_cell_text(2, 3, QStringLiteral("1"));
            Form1->form_add_prop->ConnectivityTable->set_cell_text(3, 2, QStringLiteral("1"));
            Form1->form_add_prop->Button1->click();
        }));
        // The keys go to the main window again, as when the user clicks it.
        QApplication::setActiveWindow(Form1);
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }
    static QStringList recent_names() {
        QStringList names;
        for (QAction* item : Form1->recent_menu->actions())
            if (item->data().isValid()) names << QFileInfo(item->data().toString()).fileName();
        return names;
    }
    void open(const QString& file) {
        files->answer = file;
        Form1->open_network->trigger();
        wait_for_open();
    }

private Q_SLOTS:
    void init() {
        QVERIFY(folder.isValid());
        start_forms();
        files = std::make_unique<FileDialogs>();
        unexpected = std::make_unique<ErrorRecorder>();
    }
    void cleanup() {
        const QStringList errors = unexpected->texts();
        unexpected.reset();
        files.reset();
        stop_forms();
        folder.clear();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    }

    // Each edit of the network is taken back by Ctrl+Z and made again by
    // Ctrl+Shift+Z or Ctrl+Y, the caption following; the menu names the
    // edit. A new edit drops what could be made again; opening a file starts
    // anew. In a field, Ctrl+Z is the field's own.
    void edits_of_the_network_are_undone_and_redone() {
        const TNetwork built_in = Form1->network();
        add_a_tie_in_the_settings_dialog();
        const TNetwork with_tie = Form1->network();
        QVERIFY(with_tie != built_in);
        save_matrix_file(fs(path("empty.nmx")), TConnMatrix{});
        files->answer = path("empty.nmx");
        QTest::keyClick(Form1, Qt::Key_F3);
        const TNetwork empty = Form1->network();
        QCOMPARE(empty.ties.size(), std::size_t{0});
        QCOMPARE(Form1->undo_action->text(), QStringLiteral("&Отменить: загрузка матрицы"));
        QCOMPARE(Form1->windowTitle(), kCaption + u'*');

        Form1->PageControl1->setCurrentWidget(Form1->TabSheet1);
        Form1->btnModeling->setFocus();
        QTest::keyClick(Form1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Form1->network(), with_tie);
        QTest::keyClick(Form1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Form1->network(), built_in);
        QCOMPARE(Form1->windowTitle(), kCaption);  // as it was saved
        QVERIFY(!Form1->undo_action->isEnabled());
        QCOMPARE(Form1->redo_action->text(), QStringLiteral("&Повторить: изменение сети"));
        QTest::keyClick(Form1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Form1->network(), with_tie);
        QTest::keyClick(Form1, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(Form1->network(), empty);
        QVERIFY(!Form1->redo_action->isEnabled());

        // A new edit after an undo drops the edit undone.
        QTest::keyClick(Form1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Form1->network(), with_tie);
        Form1->edit_jend->setText(QStringLiteral("8"));  // a field: no edit of the network
        QVERIFY(Form1->redo_action->isEnabled());
        add_a_tie_in_the_settings_dialog();  // the same tie again: nothing changed, nothing kept
        QVERIFY(Form1->redo_action->isEnabled());
        files->answer = path("empty.nmx");
        QTest::keyClick(Form1, Qt::Key_F3);
        QVERIFY(!Form1->redo_action->isEnabled());

        // Ctrl+Z in a field undoes its typing, not the network.
        Form1->PageControl1->setCurrentWidget(Form1->TabSheet2);
        Form1->edit_ntests->setFocus();
        QTest::keyClicks(Form1->edit_ntests, QStringLiteral("7"));
        QTest::keyClick(Form1->edit_ntests, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Form1->edit_ntests->text(), QStringLiteral("5000"));
        QCOMPARE(Form1->network(), empty);

        // An opened file has no edits before it.
        save_network_file(fs(path("net.nrl.json")), TNetworkFile{});
        open(path("net.nrl.json"));
        QVERIFY(!Form1->undo_action->isEnabled() && !Form1->redo_action->isEnabled());
    }

    // While a run goes, the edits wait as every other change of its inputs.
    void undo_waits_for_a_run() {
        add_a_tie_in_the_settings_dialog();
        Form1->edit_ntests->setText(QStringLiteral("1000000"));
        Form1->btnModeling->click();
        QVERIFY(Form1->running());
        QVERIFY(!Form1->undo_action->isEnabled());
        const TNetwork during = Form1->network();
        QTest::keyClick(Form1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Form1->network(), during);
        wait_for_run();
        QVERIFY(Form1->undo_action->isEnabled());
    }

    // "Недавние сети" holds the files opened or saved, the latest first, in
    // this session and the next; an item opens its file; a file that is
    // refused now leaves the list.
    void recent_files_are_offered_and_remembered() {
        QVERIFY(!Form1->recent_menu->isEnabled());
        for (const char* name : {"a.nrl.json", "b.nrl.json"}) save_network_file(fs(path(name)), TNetworkFile{});
        open(path("a.nrl.json"));
        open(path("b.nrl.json"));
        files->answer = path("c.nrl.json");
        Form1->save_network->trigger();
        QCOMPARE(recent_names(), (QStringList{"c.nrl.json", "b.nrl.json", "a.nrl.json"}));

        next_session();
        QCOMPARE(recent_names(), (QStringList{"c.nrl.json", "b.nrl.json", "a.nrl.json"}));
        QAction* b = Form1->recent_menu->actions().at(1);
        b->trigger();
        wait_for_open();
        QVERIFY(Form1->windowTitle().endsWith(QStringLiteral("b.nrl.json")));
        QCOMPARE(recent_names(), (QStringList{"b.nrl.json", "c.nrl.json", "a.nrl.json"}));
        QVERIFY(files->run.isEmpty());  // no file dialog

        QFile::remove(path("a.nrl.json"));
        ErrorRecorder errors;
        Form1->recent_menu->actions().at(2)->trigger();
        wait_for_open();
        QCOMPARE(errors.shown.size(), 1);
        QVERIFY(errors.texts()[0].contains(QStringLiteral("a.nrl.json")));
        QCOMPARE(recent_names(), (QStringList{"b.nrl.json", "c.nrl.json"}));
        Form1->findChild<QAction*>(QStringLiteral("clear_recent"))->trigger();
        QCOMPARE(recent_names(), QStringList());
        QVERIFY(!Form1->recent_menu->isEnabled());
    }

    // Each kind of file dialog opens in the folder it was last in, also in
    // the next session.
    void file_dialogs_remember_their_folder() {
        const QString exports = folder.filePath(QStringLiteral("exports"));
        QVERIFY(QDir().mkpath(exports));
        run_and_wait();
        files->answer = exports + QStringLiteral("/data.csv");
        Form1->export_data->trigger();
        files->answer = QString();
        Form1->export_report->trigger();  // cancelled
        Form1->open_network->trigger();
        QCOMPARE(files->run, (QStringList{"ExportDataDialog", "ExportReportDialog", "OpenNetworkDialog"}));
        QCOMPARE(files->folders.value(1), exports);
        QVERIFY(files->folders.value(2) != exports);  // another kind of dialog

        next_session();
        run_and_wait();
        Form1->export_chart->trigger();
        QCOMPARE(files->folders, QStringList{exports});
    }

    // Ctrl+C copies the rows that hold a selected cell, in their order, as
    // tab-separated text with the headers: the whole values, not the short
    // ones the cells show.
    void ctrl_c_copies_the_selected_rows_with_their_headers() {
        run_and_wait();
        TAnalysisTab* tab = Form1->TabSheet3;
        Form1->PageControl1->setCurrentWidget(tab);
        tab->findChild<QTabWidget*>(QStringLiteral("analysisSides"))->setCurrentWidget(tab->importanceTable);
        QTableWidget* table = tab->importanceTable;
        table->setFocus();
        table->clearSelection();
        for (const int row : {2, 0})
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
        const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("Элемент\tИнтенсивность\tБирнбаум\tКритичность\tRAW\tRRW\tСреднее без его отказов"));
        for (const auto& [line, row] : {std::pair{1, 0}, std::pair{2, 2}}) {
            const QStringList cells = lines[line].split(u'\t');
            QCOMPARE(cells.size(), table->columnCount());
            QCOMPARE(cells[0], table->item(row, 0)->text());
            QCOMPARE(cells[2], table->item(row, 2)->toolTip());
            QVERIFY(real_of(cells[2]) == real_of(table->item(row, 2)->toolTip()));
        }

        // The settings dialog's tables too, with the node numbers.
        TNetwork named = default_network();
        named.nodes[1].name = "Тверь";
        named.nodes[1].repair_rate = 0.25;
        Form1->set_network(named);
        QVERIFY(while_open(Form1->form_add_prop, [] { Form1->add_prop->click(); }, [] {
            TEditTable* nodes = Form1->form_add_prop->nodeTable;
            nodes->setFocus();
            nodes->setCurrentCell(1, 0);
            QTest::keyClick(nodes, Qt::Key_C, Qt::ControlModifier);
        }));
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("№\tНазвание\tИнтенсивность отказов\tИнтенсивность восстановления\n1\tТверь\t%1\t%2\n")
                     .arg(real_text(named.nodes[1].rate), real_text(0.25)));
    }

    // The wheel zooms the charts and the diagram, a drag moves them, a double
    // click or the context menu puts the whole view back.
    void charts_and_the_diagram_zoom_and_come_back() {
        run_and_wait();
        Form1->PageControl1->setCurrentWidget(Form1->TabSheet1);
        TChartView* chart = Form1->bgChart;
        QCoreApplication::processEvents();
        const QCPRange whole(0, Form1->model().results.Tmax);
        QCOMPARE(chart->xAxis->range(), whole);
        const QPoint middle = chart->axisRect()->rect().center();
        wheel(chart, middle, 240);
        QVERIFY(chart->zoomed());
        QVERIFY(chart->xAxis->range().size() < whole.size());
        QTest::mouseDClick(chart, Qt::LeftButton, {}, middle);
        QVERIFY(!chart->zoomed());
        QCOMPARE(chart->xAxis->range(), whole);
        QCOMPARE(chart->yAxis->range(), QCPRange(0, 1));
        wheel(chart, middle, -120);
        QVERIFY(chart->zoomed());
        chart->findChild<QAction*>(QStringLiteral("reset_view"))->trigger();
        QVERIFY(!chart->zoomed());

        TAnalysisTab* tab = Form1->TabSheet3;
        Form1->PageControl1->setCurrentWidget(tab);
        tab->findChild<QTabWidget*>(QStringLiteral("analysisSides"))->setCurrentWidget(tab->analysisDiagram->parentWidget());
        QCoreApplication::processEvents();
        TNetworkView* view = tab->analysisDiagram;
        const QPointF node4 = view->to_widget(view->diagram().find_node(4)->position);
        wheel(view, node4.toPoint(), 360);
        QVERIFY(view->zoom() > 1.5);
        // The point under the wheel stays: node 4 is where it was.
        QVERIFY(QLineF(view->to_widget(view->diagram().find_node(4)->position), node4).length() < 2);
        // A node dragged in the zoomed view goes where it is let go.
        const QPoint target = (node4 + QPointF(30, 20)).toPoint();
        QTest::mousePress(view, Qt::LeftButton, {}, node4.toPoint());
        QMouseEvent move(QEvent::MouseMove, target, view->mapToGlobal(target), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, {}, target);
        QVERIFY(QLineF(view->to_widget(view->diagram().find_node(4)->position), target).length() < 2);
        const TNodePositions placed = *view->positions();
        // A drag off the nodes moves the view, not the nodes.
        const QPoint empty(3, 3);
        const QPointF node0 = view->to_widget(view->diagram().find_node(0)->position);
        QTest::mousePress(view, Qt::LeftButton, {}, empty);
        QMouseEvent pan(QEvent::MouseMove, empty + QPoint(15, 0), view->mapToGlobal(empty + QPoint(15, 0)), Qt::NoButton,
                        Qt::LeftButton, {});
        QApplication::sendEvent(view, &pan);
        QTest::mouseRelease(view, Qt::LeftButton, {}, empty + QPoint(15, 0));
        QCOMPARE(*view->positions(), placed);
        QVERIFY(QLineF(view->to_widget(view->diagram().find_node(0)->position), node0 + QPointF(15, 0)).length() < 1);
        QTest::mouseDClick(view, Qt::LeftButton, {}, empty);
        QCOMPARE(view->zoom(), 1.0);
    }

    // The time of the figures shown is marked on the chart of "Анализ".
    void the_chosen_time_is_marked_on_the_analysis_chart() {
        QVERIFY(!Form1->TabSheet3->at_marker->visible());
        run_and_wait();
        TAnalysisTab* tab = Form1->TabSheet3;
        QVERIFY(tab->at_marker->visible());
        QCOMPARE(tab->at_marker->point1->key(), tab->analysis()->at);
        QCOMPARE(tab->at_marker->point2->key(), tab->analysis()->at);
        enter_time(real_text(1500));
        QCOMPARE(tab->at_marker->point1->key(), 1500.0);
        QCOMPARE(tab->at_label->text(), QStringLiteral("t = 1500"));
    }

    // Every field, button, box and list of choices the window shows says
    // what it is for.
    void the_inputs_and_buttons_have_tooltips() {
        run_and_wait();
        QList<QWidget*> inputs;
        for (QWidget* tab : {Form1->TabSheet1, Form1->TabSheet2, static_cast<QWidget*>(Form1->TabSheet3)}) {
            for (QWidget* w : tab->findChildren<QWidget*>()) {
                if (w->isHidden() || w->parentWidget()->inherits("QAbstractItemView")) continue;
                if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPushButton*>(w) || qobject_cast<QCheckBox*>(w) ||
                    qobject_cast<QComboBox*>(w))
                    inputs << w;
            }
        }
        QVERIFY(inputs.size() >= 12);
        for (const QWidget* input : inputs) QVERIFY2(!input->toolTip().isEmpty(), qPrintable(input->objectName()));
    }

    // A cancelled run says so on the status line, and so does a finished one.
    void the_status_line_tells_a_cancelled_run() {
        run_and_wait();
        QVERIFY(Form1->statusBar()->currentMessage().startsWith(QStringLiteral("Моделирование: 5000 опытов за ")));
        TNetwork slow = default_network();
        for (TNode& node : slow.nodes) node.rate = 1e-9;
        slow.frtie = 1e-9;
        Form1->set_network(slow);
        Form1->edit_ntests->setText(QStringLiteral("1000000"));
        Form1->CheckBox1->click();
        Form1->btnModeling->click();
        QTRY_VERIFY_WITH_TIMEOUT(Form1->progressRun->value() > 0, 60000);
        Form1->btnCancel->click();
        wait_for_run();
        QCOMPARE(Form1->statusBar()->currentMessage(),
                 QStringLiteral("Моделирование отменено; показаны результаты предыдущего расчёта."));
    }

    static void wheel(QWidget* widget, QPoint at, int delta) {
        QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
        QCoreApplication::processEvents();
    }
};

}  // namespace netrel::ui::test

NETREL_UI_TEST_MAIN(netrel::ui::test::TestDesktopHabits)
#include "test_desktop_habits.moc"
