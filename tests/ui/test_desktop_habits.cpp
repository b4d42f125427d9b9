#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QStatusBar>

#include <filesystem>
#include <memory>

#include "afUnit.h"
#include "matrix_file.h"
#include "network_file.h"
#include "ui_test.h"

namespace netrel::ui::test {

namespace {

const QString kCaption = QStringLiteral("Программа расчета надежности сети");

}  // namespace

// What users of desktop tools expect: undo and redo of the network's edits,
// recent files, dialogs that remember their folder.
class TestDesktopHabits : public QObject {
    Q_OBJECT

    TestFolder folder;
    std::unique_ptr<FileDialogs> files;
    std::unique_ptr<ErrorRecorder> unexpected;

    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
    static std::filesystem::path fs(const QString& name) { return QFile::encodeName(name).toStdString(); }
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
};

}  // namespace netrel::ui::test

NETREL_UI_TEST_MAIN(netrel::ui::test::TestDesktopHabits)
#include "test_desktop_habits.moc"
