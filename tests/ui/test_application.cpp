/*
 * Drives the real main window through Qt Test and compares what the user would see, mostly in
 * Russian, with fixed texts. Around every test the forms are built and torn down again, so tests
 * share nothing but the global Form1 that start_forms() sets up. File dialogs are not answered by
 * hand: a FileDialogs object held by the class lists in its run member which ones were asked for.
 * Error boxes are collected in the same way by an ErrorRecorder local to the test that needs it.
 */
#include <QAction>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QTextBrowser>
#include <QTranslator>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <new>
#include <stdexcept>

#include "help_window.h"
#include "ui_test.h"

namespace netrel::ui::test {

// Start-up, the menu and its keys, the about box and the error box.
class TestApplication : public QObject {
    Q_OBJECT

    std::unique_ptr<FileDialogs> files;

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so each row of the full
    // stop table gets new forms too.
    void init() {
        start_forms();
        files = std::make_unique<FileDialogs>();
    }
    void cleanup() {
        // Taken down in the reverse order of init(): the dialogs' recorder goes while the forms
        // still exist.
        files.reset();
        stop_forms();
    }

    // The package list brings Qt's own texts in Russian, which the
    // application loads for a Russian desktop.
    void qts_own_texts_exist_in_russian() {
        QTranslator russian;
        // The locale overload tries the more specific file name first, qtbase_ru_RU before
        // qtbase_ru, so a file for the language alone is enough.
        QVERIFY(russian.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                             QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        // The lookup key is the context plus the exact source text, ampersand included; a mismatch
        // gives an empty string and fails here.
        QCOMPARE(russian.translate("QFileDialog", "File &name:"), QStringLiteral("&Имя файла:"));
    }

    // Qt Test pairs this table with the_full_stop_rule() by the _data suffix, so the two must be
    // renamed together.
    void the_full_stop_rule_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Floating point division by zero" << "Floating point division by zero.";
        QTest::newRow("digit") << "value 5" << "value 5.";
        QTest::newRow("quote after the full stop") << "'x' is not a valid integer value" << "'x' is not a valid integer value.";
        QTest::newRow("Cyrillic letter") << "Ошибка" << "Ошибка.";
        QTest::newRow("full stop") << "Done." << "Done.";
        QTest::newRow("exclamation mark") << "Stop!" << "Stop!";
        QTest::newRow("closing parenthesis") << "(задано 500)" << "(задано 500)";
        QTest::newRow("blank") << "trailing " << "trailing ";
        // Punctuation alone does not stop the full stop being added. In ASCII the blank, "!", ")"
        // and "." lie between 0x20 and 0x2E, and the slash is 0x2F, just above them.
        QTest::newRow("slash") << "a/" << "a/.";
        // There is no last character to look at here, and no lone full stop may appear.
        QTest::newRow("empty") << "" << "";
    }
    void the_full_stop_rule() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(with_full_stop(message), shown);
    }

    void errors_reach_the_box_from_handlers_and_events() {
        ErrorRecorder errors;
        run_guarded([] { throw std::runtime_error("from a handler"); });
        // Not a std::exception, so there is no message to take: a box still appears, with empty
        // text.
        run_guarded([] { throw 42; });
        // This is a std::exception too, but its what() must give way to a fixed Russian text.
        run_guarded([] { throw std::bad_alloc(); });
        QCOMPARE(errors.texts(), (QStringList{"from a handler.", "", "Недостаточно памяти для выполнения команды."}));
        // In Russian, with the stop icon; a command with nothing to do is
        // information, with its icon.
        QCOMPARE(errors.shown[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(errors.shown[0].kind, TMessageKind::Error);
        // Without this, shown[0] below would still be the box of the first error.
        errors.shown.clear();
        run_guarded([] { throw TNotice("Нечего делать"); });
        QCOMPARE(errors.texts(), QStringList{"Нечего делать."});
        QCOMPARE(errors.shown[0].caption, QStringLiteral("Сообщение"));
        QCOMPARE(errors.shown[0].kind, TMessageKind::Information);
    }

    void start_up_creates_the_three_forms() {
        QVERIFY(Form1 && Form1->form_about && Form1->form_add_prop);
        QVERIFY(Form1->isVisible());
        QVERIFY(!Form1->form_about->isVisible());
        QVERIFY(!Form1->form_add_prop->isVisible());
        // Window shortcuts only fire in the active window, so the key tests depend on this.
        QCOMPARE(QApplication::activeWindow(), Form1);
    }

    void the_menu_shows_its_items() {
        QCOMPARE(Form1->N1->title(), QStringLiteral("&Файл"));
        QCOMPARE(Form1->edit_menu->title(), QStringLiteral("&Правка"));
        QCOMPARE(Form1->N2->title(), QStringLiteral("&?"));
        QCOMPARE(Form1->N3->text(), QStringLiteral("В&ыход"));
        QCOMPARE(Form1->N4->text(), QStringLiteral("О &программе"));
        QCOMPARE(Form1->help_action->text(), QStringLiteral("&Справка"));
        QCOMPARE(Form1->N3->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
        QCOMPARE(Form1->help_action->shortcut(), QKeySequence(Qt::Key_F1));
        // Separators are actions with empty text, hence the "" entries in the expected list.
        QStringList shown;
        for (QAction* item : Form1->N1->actions())
            if (item->isVisible()) shown << item->text();
        QCOMPARE(shown, (QStringList{"Открыть сеть…", "Сохранить сеть…", "&Недавние сети", "", "Экспорт графика…",
                                     "Экспорт данных…", "Экспорт отчёта…", "", "В&ыход"}));
        QCOMPARE(Form1->undo_action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        // The order counts: Qt shows the first shortcut of the list in the menu.
        QCOMPARE(Form1->redo_action->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                                                      QKeySequence(Qt::CTRL | Qt::Key_Y)}));
        QVERIFY(!Form1->undo_action->isEnabled() && !Form1->redo_action->isEnabled());
        QCOMPARE(Form1->open_network->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(Form1->save_network->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    }

    void f2_and_f3_work_while_their_items_are_hidden() {
        // One key goes to the window and the other to a button in it, so the keys must work
        // wherever the focus is. The order of run tells which key asked for which dialog.
        QTest::keyClick(Form1, Qt::Key_F2);
        QTest::keyClick(Form1->btnModeling, Qt::Key_F3);
        QCOMPARE(files->run, (QStringList{"SaveDialog1", "OpenDialog1"}));
    }

    // F1 shows the user's guide in Russian, beside the window: what each tab
    // computes, the files and the command line.
    void f1_opens_the_guide() {
        QVERIFY(!Form1->help_window->isVisible());
        QTest::keyClick(Form1, Qt::Key_F1);
        QVERIFY(Form1->help_window->isVisible());
        QVERIFY(!Form1->help_window->isModal());
        // Plain text drops the markup, which could otherwise split a phrase searched for below.
        const QString guide = Form1->help_window->text->toPlainText();
        for (const char* part : {"Вкладка «Графики»", "Вкладка «Параметры»", "Вкладка «Анализ»", "«Связность»",
                                 ".nrl.json", "GraphML", "CSV", "netrel-cli --network", "--exact", "Ctrl+Z"})
            QVERIFY2(guide.contains(QString::fromUtf8(part)), part);
        Form1->help_window->close();
    }

    void the_menu_opens_the_about_box() {
        // The second callback runs while the box opened by the first is up, and its click is what
        // closes it.
        QVERIFY(while_open(
            Form1->form_about, [] { Form1->N4->trigger(); }, [] { Form1->form_about->btn_ok->click(); }));
        QVERIFY(!Form1->form_about->isVisible());
        QVERIFY(Form1->isVisible());
        QCOMPARE(Form1->form_about->windowTitle(), QStringLiteral("О программе"));
        QCOMPARE(Form1->form_about->btn_ok->text(), QStringLiteral("ОК"));
        // The version the build gives, and the licence.
        QCOMPARE(Form1->form_about->StaticText2->text(), QStringLiteral("netrel ") + QStringLiteral(NETREL_VERSION));
        QVERIFY(Form1->form_about->text_licence->text().contains(QStringLiteral("GNU General Public License версии 3")));
    }

    void no_key_works_while_a_modal_dialog_is_open() {
        for (QDialog* dialog : std::initializer_list<QDialog*>{Form1->form_about, Form1->form_add_prop}) {
            const bool was_open = while_open(
                dialog, [dialog] { dialog == Form1->form_about ? Form1->N4->trigger() : Form1->add_prop->click(); },
                [] {
                    for (auto key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F1}) QTest::keyClick(Form1, key);
                    // Inside a lambda a failed QVERIFY leaves only the lambda, but the test is
                    // still marked as failed.
                    QVERIFY(!Form1->help_window->isVisible());
                    for (auto key : {Qt::Key_O, Qt::Key_S}) QTest::keyClick(Form1, key, Qt::ControlModifier);
                    QTest::keyClick(Form1, Qt::Key_X, Qt::AltModifier);
                });
            QVERIFY(was_open);
            // The list is not cleared between the two dialogs, so a key that got through in either
            // round shows up.
            QVERIFY(files->run.isEmpty());
            QVERIFY(Form1->isVisible());
        }
    }

    void alt_x_ends_the_program() {
        // The main window is the program's last window: closing it ends the loop.
        QVERIFY(QApplication::quitOnLastWindowClosed());
        // No event loop is left here; the hidden window together with the setting checked above
        // stands for the program's end.
        QTest::keyClick(Form1, Qt::Key_X, Qt::AltModifier);
        QVERIFY(!Form1->isVisible());
    }
};

}  // namespace netrel::ui::test

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included after
// the definition.
NETREL_UI_TEST_MAIN(netrel::ui::test::TestApplication)
#include "test_application.moc"
