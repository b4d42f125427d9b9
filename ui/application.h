#pragma once

#include <QApplication>
#include <QString>

#include <functional>
#include <utility>

namespace netrel::ui {

// The application object: an error that escapes an event handler is shown
// in the application's error box, and the program goes on.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The error box's text: the message, with a full stop added when it is not
// empty and its last character comes after the full stop in code order
// (after a letter or a digit, not after '.', '!' or ')').
QString with_full_stop(const QString& message);

// Shows an error to the user: by default a message box captioned with the
// application's title, with the stop icon and one OK button. Tests put a
// recorder in its place, so that no test waits on a modal box; the previous
// display is returned.
using ErrorDisplay = std::function<void(const QString& caption, const QString& text)>;
ErrorDisplay set_error_display(ErrorDisplay display);
void show_application_error(const QString& message);

// The answers to "Сохранить изменения?", asked before a changed network is
// closed or replaced.
enum class TSaveChanges { Save, Discard, Cancel };

// Asks it: by default a message box captioned with the application's title,
// with the buttons "Сохранить", "Не сохранять" and "Отмена" (Escape). Tests
// answer in its place; the previous asker is returned.
using SaveQuestion = std::function<TSaveChanges(const QString& caption, const QString& text)>;
SaveQuestion set_save_question(SaveQuestion question);
TSaveChanges ask_save_changes(const QString& text);

// Runs a command; an error it ends with goes to the error box.
void run_guarded(const std::function<void()>& command);

// A slot for connect() that runs a form's handler guarded.
template <typename Form>
auto guarded(Form* form, void (Form::*handler)()) {
    return [form, handler] { run_guarded([&] { (form->*handler)(); }); };
}

// Creates Form1, form_about and form_add_prop, in that order; the forms
// live until destroy_forms().
void create_forms();
void destroy_forms();

}  // namespace netrel::ui
