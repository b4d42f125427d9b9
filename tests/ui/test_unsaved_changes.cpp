/*
 * Drives the main window through its actions, shortcut, buttons and edit fields, then compares the
 * caption, the save questions asked and the network or results the window holds. Around each test,
 * init builds the forms before the helpers that hook into them, and cleanup drops those helpers
 * before the forms go. Scripted answers replace the file dialogs and the save question, so a test
 * sets its answer first and triggers the action after it. An error message that a test does not
 * capture itself lands in a shared recorder and fails that test at cleanup.
 */
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QLineF>
#include <QMouseEvent>
#include <QShortcut>
#include <QTabWidget>

#include <memory>

#include "afUnit.h"
#include "analysis_tab.h"
#include "chart_view.h"
#include "matrix_file.h"
#include "network_file.h"
#include "network_view.h"
#include "ui_test.h"

namespace netrel::ui::test {

// The caption marks a network changed since it was opened or saved, and
// nothing closes or replaces such a network without asking.
class TestUnsavedChanges : public QObject {
    Q_OBJECT

    TestFolder folder;
    // Pointers, because one test object serves the whole run while these two must be rebuilt for
    // each test: the FileDialogs constructor writes into Form1, which does not exist until
    // start_forms has run.
    std::unique_ptr<FileDialogs> files;
    std::unique_ptr<ErrorRecorder> unexpected;

    QString path(const QString& name) const { return folder.filePath(name); }
    // Returns once the window has stopped opening, so a caller can check the result at once. If
    // the save question is cancelled, the answer is left unused.
    void open_network(const QString& name) {
        files->answer = name;
        Form1->open_network->trigger();
        wait_for_open();
    }
    void save_network(const QString& name) {
        files->answer = name;
        Form1->save_network->trigger();
    }
    // while_open queues the inner action before the click, because the click blocks in the
    // dialog's modal loop; the cell is edited and Button1 pressed from inside that loop.
    static void change_a_cell_in_the_settings_dialog() {
        QVERIFY(while_open(Form1->form_add_prop, [] { Form1->add_prop->click(); }, [] {
            Form1->form_add_prop->ConnectivityTable->set_cell_text(2, 3, QStringLiteral("1"));
            Form1->form_add_prop->Button1->click();
        }));
    }

private Q_SLOTS:
    void init() {
        QVERIFY(folder.isValid());
        start_forms();
        unexpected = std::make_unique<ErrorRecorder>();
        files = std::make_unique<FileDialogs>();
    }
    // The texts are copied out and everything is torn down before the check, since a failing
    // QVERIFY2 returns at once and would leave the forms and files to the next test.
    void cleanup() {
        const QStringList errors = unexpected->texts();
        unexpected.reset();
        files.reset();
        stop_forms();
        folder.clear();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    }

    void the_caption_marks_a_changed_network() {
        QCOMPARE(Form1->windowTitle(), kCaption);
        Form1->edit_ntests->setText(QStringLiteral("300"));
        QCOMPARE(Form1->windowTitle(), kCaption + u'*');
        Form1->edit_ntests->setText(QStringLiteral("5000"));
        QCOMPARE(Form1->windowTitle(), kCaption);  // as it was: nothing to save
        Form1->edit_nbars->setText(QStringLiteral("x"));
        QCOMPARE(Form1->windowTitle(), kCaption + u'*');  // not a number: changed
        Form1->edit_nbars->setText(QStringLiteral("26"));

        change_a_cell_in_the_settings_dialog();
        QCOMPARE(Form1->windowTitle(), kCaption + u'*');
        save_network(path("ring.nrl.json"));
        QCOMPARE(Form1->windowTitle(), kCaption + QStringLiteral(" — ring.nrl.json"));

        // Two clicks bring the box back to its saved state, so the caption checked after the run
        // must have no asterisk.
        Form1->CheckBox1->click();
        QCOMPARE(Form1->windowTitle(), kCaption + QStringLiteral(" — ring.nrl.json*"));
        // A run changes no setting: the mark stays as it is.
        Form1->CheckBox1->click();
        run_and_wait();
        QCOMPARE(Form1->windowTitle(), kCaption + QStringLiteral(" — ring.nrl.json"));

        // A loaded matrix is a change; opening the file takes it back.
        TConnMatrix matrix = default_conn_matrix();
        // Both mirrored cells are set, which keeps the matrix symmetric for the pair 0 and 9.
        matrix[cell(0, 9)] = matrix[cell(9, 0)] = 1;
        save_matrix_file(fs(path("m.nmx")), matrix);
        files->answer = path("m.nmx");
        Form1->N6_shortcut->activated();
        QCOMPARE(Form1->windowTitle(), kCaption + QStringLiteral(" — ring.nrl.json*"));
        // Covers the default recorder until the test ends, so the question about the loaded matrix
        // is counted here alone.
        SaveQuestions questions(TSaveChanges::Discard);
        open_network(path("ring.nrl.json"));
        QCOMPARE(questions.asked, QStringList{QStringLiteral("Сеть «ring.nrl.json» изменена.")});
        QCOMPARE(Form1->windowTitle(), kCaption + QStringLiteral(" — ring.nrl.json"));
    }

    // Сохранить writes the network through the save dialog before the
    // window closes; Не сохранять closes; Отмена, or a save dialog
    // cancelled, keeps the window.
    void closing_a_changed_network_asks_data() {
        QTest::addColumn<int>("reply");
        // An empty name makes the save dialog return nothing, which counts as cancelling it.
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("closed");
        QTest::newRow("Сохранить") << int(TSaveChanges::Save) << "kept.nrl.json" << true;
        QTest::newRow("Сохранить, dialog cancelled") << int(TSaveChanges::Save) << "" << false;
        QTest::newRow("Не сохранять") << int(TSaveChanges::Discard) << "" << true;
        QTest::newRow("Отмена") << int(TSaveChanges::Cancel) << "" << false;
    }
    void closing_a_changed_network_asks() {
        QFETCH(int, reply);
        QFETCH(QString, file);
        QFETCH(bool, closed);
        Form1->edit_ntests->setText(QStringLiteral("300"));
        // The reply travels through the data table as an int and is cast back to the enum here.
        SaveQuestions questions(static_cast<TSaveChanges>(reply));
        // The empty case is kept apart because path("") gives the folder itself, not the empty
        // text that cancels a dialog.
        files->answer = file.isEmpty() ? QString() : path(file);
        QCOMPARE(Form1->close(), closed);
        QCOMPARE(questions.asked, QStringList{QStringLiteral("Сеть изменена и не сохранена.")});
        QCOMPARE(Form1->isVisible(), !closed);
        // The dialog must have run in both Save rows, the cancelled one included; the other
        // replies must never reach it.
        QCOMPARE(files->run, reply == int(TSaveChanges::Save) ? QStringList{"SaveNetworkDialog"} : QStringList());
        if (!file.isEmpty()) QCOMPARE(load_network_file(fs(path(file))).settings.ntests, 300);
        else QVERIFY(folder.files().isEmpty());
        QCOMPARE(Form1->edit_ntests->text(), QStringLiteral("300"));
    }

    // Cancel is the telling answer here: had a question been asked, it would have kept the window
    // open and close() would have returned false.
    void an_unchanged_network_closes_without_asking() {
        SaveQuestions questions(TSaveChanges::Cancel);
        run_and_wait();
        QVERIFY(Form1->close());
        QVERIFY(questions.asked.isEmpty());
    }

    // Отмена keeps the changed network: no file dialog opens.
    void opening_or_loading_over_a_changed_network_asks() {
        save_network_file(fs(path("other.nrl.json")), TNetworkFile{});
        save_matrix_file(fs(path("m.nmx")), default_conn_matrix());
        change_a_cell_in_the_settings_dialog();
        // A copy taken before the attempts, to compare with the network after both are refused.
        const TNetwork changed = Form1->network();
        SaveQuestions questions(TSaveChanges::Cancel);
        open_network(path("other.nrl.json"));
        files->answer = path("m.nmx");
        Form1->N6_shortcut->activated();
        // One question for the open action and one for the matrix shortcut; the empty run list
        // below shows that the question comes before the file dialog.
        QCOMPARE(questions.asked.size(), 2);
        QVERIFY(files->run.isEmpty());
        QCOMPARE(Form1->network(), changed);
        QCOMPARE(Form1->windowTitle(), kCaption + u'*');

        // The recorder reads its answer at the moment of asking, so the same object now lets the
        // third attempt through.
        questions.answer = TSaveChanges::Discard;
        open_network(path("other.nrl.json"));
        // A single entry, as the two refused attempts added none.
        QCOMPARE(files->run, QStringList{"OpenNetworkDialog"});
        QCOMPARE(Form1->network(), default_network());
    }

    // The results on screen belong to the network they were run on.
    // A node dragged on the diagram of "Анализ" moves in the window's
    // network: the caption marks the change, and a click alone does not.
    void dragging_a_node_on_the_diagram_marks_the_network_changed() {
        run_and_wait();
        TAnalysisTab* tab = Form1->TabSheet3;
        Form1->PageControl1->setCurrentWidget(tab);
        auto* sides = tab->findChild<QTabWidget*>(QStringLiteral("analysisSides"));
        // The diagram's page must be current and its pending events handled before node positions
        // are turned into widget points, or a later layout could shift them.
        sides->setCurrentWidget(tab->analysisDiagram->parentWidget());
        QCoreApplication::processEvents();
        TNetworkView* view = tab->analysisDiagram;
        const QPoint node4 = view->to_widget(view->diagram().find_node(4)->position).toPoint();
        QTest::mouseClick(view, Qt::LeftButton, {}, node4);
        QCOMPARE(Form1->windowTitle(), kCaption);

        // The drag aims at (0.5, 0.5) in diagram coordinates, turned into a whole pixel.
        const QPoint target = view->to_widget(QPointF(0.5, 0.5)).toPoint();
        QTest::mousePress(view, Qt::LeftButton, {}, node4);
        // Built by hand to be a move with the left button held: no button caused the event, while
        // the left one is in the pressed set.
        QMouseEvent move(QEvent::MouseMove, target, view->mapToGlobal(target), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, {}, target);
        QCOMPARE(Form1->windowTitle(), kCaption + u'*');
        QVERIFY(Form1->node_positions.has_value());
        // Rounding to pixels moves the drop point slightly, hence a distance below 0.02 instead of
        // equality.
        QVERIFY(QLineF(point_of((*Form1->node_positions)[4]), QPointF(0.5, 0.5)).length() < 0.02);
    }

    void opening_a_network_clears_the_previous_results() {
        save_network_file(fs(path("other.nrl.json")), TNetworkFile{});
        run_and_wait();
        // Makes sure there is a run to lose; without it the checks below could pass on a window
        // that never had results.
        QVERIFY(Form1->kept_run());
        open_network(path("other.nrl.json"));
        QCOMPARE(Form1->Series1->dataCount(), 0);
        QCOMPARE(Form1->Series2->dataCount(), 0);
        QCOMPARE(Form1->bgChart->itemCount(), 0);
        QCOMPARE(Form1->bgChart->xAxis->range(), QCPRange(0, TChartView::kInitialTimeMax));
        for (const QLabel* text : {Form1->text_Tc, Form1->text_Tmin, Form1->text_Tmax, Form1->text_Trep, Form1->text_Kr})
            QCOMPARE(text->text(), QStringLiteral("0"));
        QCOMPARE(Form1->model().results.Tc, 0.0);
        QVERIFY(!Form1->kept_run());
        QVERIFY(!Form1->TabSheet3->has_run());
        QVERIFY(Form1->TabSheet3->label_no_run->text().contains(QStringLiteral("ещё не выполнялось")));
        // Catches the message expected from the export, keeping it out of the shared recorder that
        // cleanup requires to be empty.
        ErrorRecorder errors;
        Form1->export_report->trigger();
        QCOMPARE(errors.texts(), QStringList{"Экспортировать нечего: сначала выполните моделирование."});
    }
};

}  // namespace netrel::ui::test

// Supplies main, which returns 1 before any test if the Russian C locale cannot be set. The moc
// file is included after it because the Q_OBJECT class is defined in a source file.
NETREL_UI_TEST_MAIN(netrel::ui::test::TestUnsavedChanges)
#include "test_unsaved_changes.moc"
