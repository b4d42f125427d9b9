#pragma once

// abfUnit, the about box "О программе", opened from the main window's menu.
#include <QDialog>

class QLabel;
class QPushButton;

namespace netrel::ui {

// The about box, shown modally from the main window's menu.
class Tform_about : public QDialog {
public:
    explicit Tform_about(QWidget* parent = nullptr);

    QPushButton* btn_ok;
    QLabel* StaticText1;
    QLabel* StaticText2;

    void btn_okClick();
};

}  // namespace netrel::ui
