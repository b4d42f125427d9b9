#pragma once

// The user's guide, "Справка" (F1): a window of its own beside the main one.
#include <QDialog>

class QTextBrowser;

namespace netrel::ui {

// Shows the guide built into the program: what each tab computes, the
// files the program reads and writes, and the command line. It is not
// modal, so that the user can read it while working in the window.
class THelpWindow : public QDialog {
public:
    explicit THelpWindow(QWidget* parent = nullptr);

    QTextBrowser* text;
};

}  // namespace netrel::ui
