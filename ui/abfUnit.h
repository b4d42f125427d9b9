#pragma once

// abfUnit, the about box "О программе", opened from the main window's menu:
// the program's name, version, credit and licence.
#include <QDialog>

class QLabel;
class QPushButton;

namespace netrel::ui {

// The about box, shown modally from the main window's menu.
class Tform_about : public QDialog {
public:
    explicit Tform_about(QWidget* parent = nullptr);

    QPushButton* btn_ok;
    QLabel* StaticText1;  // the credit
    QLabel* StaticText2;  // the program's name and version
    QLabel* text_licence;

    void btn_okClick();
};

}  // namespace netrel::ui
