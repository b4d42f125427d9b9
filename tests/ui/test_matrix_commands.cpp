/*
 * Sends F2 and F3 to the main window and compares the matrix file on disk with the matrix the
 * window holds. For each test, fresh forms are started and a new recorder takes the dialogs'
 * place: its answer is the name the next dialog returns, and its run list collects the dialogs in
 * order. The temporary folder belongs to the test object, so its files stay from one test to the
 * next, and a test that needs certain contents writes them first.
 */
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include "ui_test.h"

namespace netrel::ui::test {

// The save (F2) and load (F3) commands, with the file dialog answered by the
// test: it records which dialog ran and gives the name the test chose.
class TestMatrixCommands : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    std::unique_ptr<FileDialogs> files;

    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
    // A file that cannot be opened reads as empty, so a save that wrote nothing shows up as size 0
    // against the expected 400.
    static QByteArray read(const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // WriteOnly truncates, so a name left by an earlier test or data row ends up with exactly
    // these bytes. A failed check returns from this helper alone; the calling test goes on.
    static void write(const QString& name, const QByteArray& bytes) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    // The answer has to be set before the key, because the click is delivered at once and the
    // command asks for the name while handling it.
    void save_as(const QString& name) {
        files->answer = name;
        QTest::keyClick(Form1, Qt::Key_F2);
    }
    void load_from(const QString& name) {
        files->answer = name;
        QTest::keyClick(Form1, Qt::Key_F3);
    }

private Q_SLOTS:
    void init() {
        QVERIFY(folder.isValid());
        start_forms();
        files = std::make_unique<FileDialogs>();
    }
    void cleanup() {
        // Undoes init in reverse: the recorder was made after the forms and goes before them.
        files.reset();
        stop_forms();
    }

    void the_dialogs_are_set_up_for_matrix_files() {
        for (QFileDialog* dialog : {Form1->SaveDialog1, Form1->OpenDialog1}) {
            QCOMPARE(dialog->nameFilters(), QStringList{"Файлы nmx (*.nmx)"});
            // AnyFile lets a name that does not exist be accepted in the open dialog too, so a
            // missing file reaches the load command, which has to refuse it itself.
            QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);
            QVERIFY(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        }
        QCOMPARE(Form1->SaveDialog1->windowTitle(), QStringLiteral("Сохранить"));
        QCOMPARE(Form1->SaveDialog1->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(Form1->SaveDialog1->defaultSuffix(), QStringLiteral("nmx"));
        QCOMPARE(Form1->OpenDialog1->windowTitle(), QStringLiteral("Открыть"));
        QCOMPARE(Form1->OpenDialog1->acceptMode(), QFileDialog::AcceptOpen);
        QVERIFY(Form1->N5->isVisible() == false && Form1->N6->isVisible() == false);
    }

    void save_then_load_restores_the_matrix() {
        TConnMatrix saved = window_matrix();
        // Values other than 0 and 1, one of them on the diagonal, show that cells are stored as
        // they are and not reduced to tie or no tie.
        saved[cell(3, 3)] = -1;
        saved[cell(9, 0)] = 2;
        set_window_matrix(saved);
        save_as(path("net.nmx"));
        QCOMPARE(files->run, QStringList{"SaveDialog1"});

        const QByteArray bytes = read(path("net.nmx"));
        // 100 cells of 4 bytes each. The first eight bytes are cells 0 and 1, holding 0 and 1 as
        // little-endian 32-bit integers; likewise -1 is ffffffff and 2 is 02000000.
        QCOMPARE(bytes.size(), 400);
        QCOMPARE(bytes.left(8), QByteArray::fromHex("0000000001000000"));
        QCOMPARE(bytes.mid(4 * cell(3, 3), 4), QByteArray::fromHex("ffffffff"));
        QCOMPARE(bytes.mid(4 * cell(9, 0), 4), QByteArray::fromHex("02000000"));

        // Clears the window first, so that the final comparison can pass through the load alone.
        set_window_matrix(TConnMatrix{});
        load_from(path("net.nmx"));
        QCOMPARE(files->run, (QStringList{"SaveDialog1", "OpenDialog1"}));
        QCOMPARE(window_matrix(), saved);
    }

    // A dialog accepted while its name completion list is open takes the list
    // with it, so that the next click and the keys reach the window.
    void no_completion_list_outlives_its_dialog() {
        for (QFileDialog* dialog : {Form1->SaveDialog1, Form1->OpenDialog1}) {
            // The completion list belongs to a real file dialog, so this test runs the real one
            // and not a prepared answer.
            Form1->choose_file = TForm1::run_file_dialog;
            QAbstractItemView* list = nullptr;
            while_open(dialog, [&] { QTest::keyClick(Form1, dialog == Form1->SaveDialog1 ? Qt::Key_F2 : Qt::Key_F3); },
                       [&] {
                           auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                           QVERIFY(name != nullptr && name->completer() != nullptr);
                           name->setText(path("completed.nmx"));
                           list = name->completer()->popup();
                           list->show();
                           // The dialog is closed while the list is still showing; the pointer
                           // kept outside the callback lets the list be examined afterwards.
                           dialog->reject();
                       });
            // Still null if the callback never ran or stopped at its own check, so this comes
            // before the pointer is used.
            QVERIFY(list != nullptr);
            QVERIFY(!list->isVisible());
            QCOMPARE(QApplication::activePopupWidget(), nullptr);
        }
    }

    void saving_replaces_an_existing_file() {
        // Longer than a matrix on purpose: writing over the start without truncating would leave
        // 1000 bytes, not 400.
        write(path("old.nmx"), QByteArray(1000, 'x'));
        save_as(path("old.nmx"));
        QCOMPARE(read(path("old.nmx")).size(), 400);
    }

    void four_hundred_zero_bytes_load_a_network_without_ties() {
        write(path("empty.nmx"), QByteArray(400, '\0'));
        load_from(path("empty.nmx"));
        QCOMPARE(window_matrix(), TConnMatrix{});
    }

    // A matrix brings the ties alone: the node rates and the tie rate stay
    // those of the network it replaces.
    void loading_keeps_the_rates() {
        TMatrixNetwork edited = window_matrix_network();
        edited.jfr[4] = 0.125;
        edited.frtie = 3e-5;
        Form1->set_network(edited);
        write(path("empty.nmx"), QByteArray(400, '\0'));
        load_from(path("empty.nmx"));
        QCOMPARE(window_matrix_network(), (TMatrixNetwork{TConnMatrix{}, edited.jfr, 3e-5}));
    }

    void a_cancelled_dialog_does_nothing() {
        ErrorRecorder errors;
        files->answer.clear();
        QTest::keyClick(Form1, Qt::Key_F2);
        QTest::keyClick(Form1, Qt::Key_F3);
        // Both dialogs did run, so the unchanged matrix is due to the empty answer and not to keys
        // that went nowhere.
        QCOMPARE(files->run.size(), 2);
        QVERIFY(errors.shown.isEmpty());
        QCOMPARE(window_matrix(), default_conn_matrix());
    }

    void a_file_that_cannot_be_used_is_refused_by_name_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("saving");
        QTest::newRow("short file") << "short.nmx" << false;
        QTest::newRow("missing file") << "missing.nmx" << false;
        QTest::newRow("folder that does not exist") << "no/such/folder.nmx" << true;
    }
    void a_file_that_cannot_be_used_is_refused_by_name() {
        QFETCH(QString, name);
        QFETCH(bool, saving);
        // One byte short of the 400 a matrix takes. The bytes are not zero, so a partly loaded
        // matrix would differ from the default one checked below.
        write(path("short.nmx"), QByteArray(399, '\1'));
        const QString file = folder.filePath(name);
        ErrorRecorder errors;
        if (saving)
            save_as(file);
        else
            load_from(file);
        QCOMPARE(errors.shown.size(), 1);
        QVERIFY2(errors.shown[0].text.contains(file), qPrintable(errors.shown[0].text));
        QCOMPARE(window_matrix(), default_conn_matrix());
        // A refused save must not leave a file behind either.
        if (saving) QVERIFY(!QFile::exists(file));
    }
};

}  // namespace netrel::ui::test

NETREL_UI_TEST_MAIN(netrel::ui::test::TestMatrixCommands)
#include "test_matrix_commands.moc"
