#pragma once

// The error box: an error that ends a command reaches the user as its
// message, in a box, and the program goes on.
#include <QString>

#include <functional>

namespace netrel::ui {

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

// Shows the error being handled in the error box; called only inside a
// catch block.
void show_caught_error();

// Runs a command; an error it ends with goes to the error box.
void run_guarded(const std::function<void()>& command);

// A slot for connect() that runs a form's handler guarded.
template <typename Form>
auto guarded(Form* form, void (Form::*handler)()) {
    return [form, handler] { run_guarded([&] { (form->*handler)(); }); };
}

}  // namespace netrel::ui
