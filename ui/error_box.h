#pragma once

// The error box: an error that ends a command reaches the user as its
// message, in a box, and the program goes on.
#include <QString>

#include <functional>
#include <stdexcept>

namespace netrel::ui {

// The error box's text: the message, with a full stop added when it is not
// empty and its last character comes after the full stop in code order
// (after a letter or a digit, not after '.', '!' or ')').
QString with_full_stop(const QString& message);

// What a message box says: an error that ended a command (the stop icon,
// «Ошибка») or a notice that a command had nothing to do or that something
// is worth knowing (the information icon, «Сообщение»).
enum class TMessageKind { Error, Information };
QString caption_of(TMessageKind kind);

// A command that ends without an error but without doing anything, such as
// an export before a run: shown as information, not as an error.
class TNotice : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Shows a message to the user: by default a message box with the kind's
// caption and icon and one OK button. Tests put a recorder in its place, so
// that no test waits on a modal box; the previous display is returned.
using ErrorDisplay = std::function<void(TMessageKind kind, const QString& caption, const QString& text)>;
ErrorDisplay set_error_display(ErrorDisplay display);
void show_application_error(const QString& message);
void show_information(const QString& message);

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
