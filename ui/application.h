#pragma once

#include <QApplication>

namespace netrel::ui {

// The application object: sets aside the memory for reporting that memory
// ran out, gives the message and file boxes the forms' font and Qt's own
// texts in the user's language, and shows an error that escapes an event
// handler in the error box, after which the program goes on.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace netrel::ui
