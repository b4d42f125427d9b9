#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "abfUnit.h"
#include "analysis_tab.h"
#include "afUnit.h"
#include "application.h"
#include "error_box.h"
#include "form_style.h"
#include "forms.h"
#include "mfUnit.h"
#include "network.h"
#include "number_text.h"
#include "random.h"
#include "russian_locale.h"
#include "save_question.h"

namespace netrel::ui::test {

// The main window's caption with no network file open.
inline const QString kCaption = QStringLiteral("Программа расчета надежности сети");

// A file name as the model's file functions take it.
inline std::filesystem::path fs(const QString& name) { return QFile::encodeName(name).toStdString(); }

// Takes the place of the error box for as long as it lives, and keeps what
// would have been shown.
class ErrorRecorder {
public:
    struct Shown {
        QString caption;
        QString text;
        TMessageKind kind = TMessageKind::Error;
    };

    ErrorRecorder()
        : previous_(set_error_display([this](TMessageKind kind, const QString& caption, const QString& text) {
              shown.push_back({caption, text, kind});
          })) {}
    ~ErrorRecorder() { set_error_display(std::move(previous_)); }
    ErrorRecorder(const ErrorRecorder&) = delete;
    ErrorRecorder& operator=(const ErrorRecorder&) = delete;

    QStringList texts() const {
        QStringList result;
        for (const Shown& s : shown) result << s.text;
        return result;
    }

    QList<Shown> shown;

private:
    ErrorDisplay previous_;
};

// Answers "Сохранить изменения?" in place of the message box for as long as
// it lives, and keeps the texts it was asked with.
class SaveQuestions {
public:
    explicit SaveQuestions(TSaveChanges answer = TSaveChanges::Discard)
        : answer(answer), previous_(set_save_question([this](const QString&, const QString& text) {
              asked << text;
              return this->answer;
          })) {}
    ~SaveQuestions() { set_save_question(std::move(previous_)); }
    SaveQuestions(const SaveQuestions&) = delete;
    SaveQuestions& operator=(const SaveQuestions&) = delete;

    TSaveChanges answer;
    QStringList asked;

private:
    SaveQuestion previous_;
};

// The answer of every test that does not give its own: "Не сохранять".
inline std::unique_ptr<SaveQuestions>& default_save_questions() {
    static std::unique_ptr<SaveQuestions> questions;
    return questions;
}

// A temporary folder for the files a test writes through the window's file
// dialogs; clear() removes what a test left there.
class TestFolder {
public:
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    // Hidden ones included, so that a temporary file left behind shows.
    QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); }
    void clear() const {
        for (const QString& name : files()) QFile::remove(filePath(name));
    }
    static QByteArray read(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
};

// Answers the main window's file dialogs in their place for as long as it
// lives: each dialog gets `answer` (an empty text cancels it), with the
// filter `filter` chosen when one is set (a dialog without that filter is
// cancelled). It keeps what every dialog offered: its name, its filters,
// the file it proposed and the folder it opened in.
class FileDialogs {
public:
    FileDialogs() {
        Form1->choose_file = [this](QFileDialog& dialog) {
            run << dialog.objectName();
            filters << dialog.nameFilters();
            offered << dialog.selectedFiles().value(0);
            folders << dialog.directory().absolutePath();
            if (!filter.isEmpty()) {
                if (!dialog.nameFilters().contains(filter)) return QString();
                dialog.selectNameFilter(filter);
            }
            return answer;
        };
    }
    ~FileDialogs() {
        if (Form1 != nullptr) Form1->choose_file = TForm1::run_file_dialog;
    }
    FileDialogs(const FileDialogs&) = delete;
    FileDialogs& operator=(const FileDialogs&) = delete;

    QString answer;
    QString filter;
    QStringList run;
    QStringList filters;
    QStringList offered;
    QStringList folders;
};

// Calls open, which shows dialog modally, and runs action inside the
// dialog's modal loop; closes the dialog if the action left it open. Tells
// whether the dialog was visible and the active modal window.
inline bool while_open(QDialog* dialog, const std::function<void()>& open, const std::function<void()>& action = {}) {
    bool was_open = false;
    QTimer::singleShot(0, dialog, [&] {
        was_open = dialog->isVisible() && QApplication::activeModalWidget() == dialog;
        if (action) action();
        if (dialog->isVisible()) dialog->close();
    });
    open();
    return was_open;
}

// The three forms as the program creates them, on the built-in network, with
// the main window shown and active and the generator on a fixed seed.
inline void start_forms() {
    default_save_questions() = std::make_unique<SaveQuestions>();
    // Every test starts with nothing remembered from the one before.
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("netrel"), QStringLiteral("netrel")).clear();
    create_forms();
    seed_random(12345);
    Form1->show();
    QApplication::setActiveWindow(Form1);
    QVERIFY(QTest::qWaitForWindowActive(Form1));
}

// The main window's network as a connection matrix describes it; a test
// that asks for it has a ten-node network with one tie rate there.
inline TMatrixNetwork window_matrix_network() { return Form1->network().matrix_network().value(); }
inline TConnMatrix window_matrix() { return window_matrix_network().conn_matrix; }

// Gives the main window's ten-node network this matrix, keeping its rates.
inline void set_window_matrix(const TConnMatrix& matrix) {
    TMatrixNetwork network = window_matrix_network();
    network.conn_matrix = matrix;
    Form1->set_network(network);
}

// Waits until the run of the main window has ended and its results, if
// any, are shown.
inline void wait_for_run() {
    while (Form1->running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Waits until the file the main window is opening has been read and
// taken, or refused.
inline void wait_for_open() {
    while (Form1->opening()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Waits until the exact analysis of the tab "Анализ" has ended and its
// figures, if any, are shown.
inline void wait_for_analysis() {
    while (Form1->TabSheet3->analysis_running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// "t:" of the tab "Анализ" given text and Enter, its analysis waited for.
inline void enter_time(const QString& text) {
    Form1->TabSheet3->edit_at->setText(text);
    QTest::keyClick(Form1->TabSheet3->edit_at, Qt::Key_Return);
    wait_for_analysis();
}

// A run started as the button starts it, waited for.
inline void run_and_wait() {
    Form1->btnModeling->click();
    wait_for_run();
}

// Whether text shows value in the general format with a comma, as a Russian
// desktop does: one comma at most, no point, and read by Qt's own Russian
// conversion it gives value to 15 digits. Qt's conversion is independent of
// the one under test, so a text it built wrongly cannot agree with itself.
inline bool is_russian_number(const QString& text, double value) {
    static const QRegularExpression shape(QStringLiteral("^-?[0-9]+(,[0-9]+)?(E-?[1-9][0-9]*)?$"));
    if (!shape.match(text).hasMatch()) return false;
    bool read = false;
    const double shown = QLocale(QLocale::Russian, QLocale::Russia).toDouble(text, &read);
    return read && std::abs(shown - value) <= 1e-14 * std::abs(value);
}

// A figure as the window shows it, in at most six significant digits with
// the whole value in the tooltip, and as a label shows one: compare the two.
inline QString figure(double value) { return brief_text(value) + QStringLiteral(" | ") + real_text(value); }
inline QString figure_of(const QLabel* label) { return label->text() + QStringLiteral(" | ") + label->toolTip(); }

inline void stop_forms() {
    destroy_forms();
    default_save_questions().reset();
}

}  // namespace netrel::ui::test

// Like QTEST_MAIN, with the program's own application object, under the
// users' Russian C locale whatever the environment says (the application
// object sets the C locale from the environment, so it comes after it), and
// with the window's memory in a folder of the test's own.
#define NETREL_UI_TEST_MAIN(TestClass)                                           \
    int main(int argc, char** argv) {                                            \
        netrel::ui::TApplication application(argc, argv);                        \
        const QTemporaryDir settings_folder;                                     \
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,           \
                           settings_folder.path());                              \
        application.setAttribute(Qt::AA_Use96Dpi, true);                         \
        if (const std::string problem = netrel::test::use_russian_c_locale();    \
            !problem.empty()) {                                                  \
            std::fprintf(stderr, "FAIL: %s\n", problem.c_str());                 \
            return 1;                                                            \
        }                                                                        \
        TestClass test;                                                          \
        return QTest::qExec(&test, argc, argv);                                  \
    }
