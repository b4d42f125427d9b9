// abfUnit, the about box "О программе", opened from the main window's menu.
#include "abfUnit.h"

#include <QLabel>
#include <QPushButton>

#include "error_box.h"
#include "form_style.h"

namespace netrel::ui {

Tform_about::Tform_about(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("form_about"));
    setWindowTitle(QStringLiteral("О программе"));
    setFont(form_font());
    setFixedSize(294, 67);
    move(247, 192);

    btn_ok = place(new QPushButton(QStringLiteral("ОК"), this), "btn_ok", 108, 32, 75, 25);
    btn_ok->setAutoDefault(false);
    press_on_enter(btn_ok);
    // The credit reads on as one line across the two texts.
    StaticText1 = place(new QLabel(QStringLiteral("© 2026, разработчики"), this), "StaticText1", 16, 4, 177, 17);
    StaticText1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StaticText2 = place(new QLabel(QStringLiteral("netrel"), this), "StaticText2", 196, 4, 70, 17);
    setTabOrder(btn_ok, StaticText1);
    setTabOrder(StaticText1, StaticText2);

    connect(btn_ok, &QPushButton::clicked, this, guarded(this, &Tform_about::btn_okClick));
}

void Tform_about::btn_okClick() { close(); }

}  // namespace netrel::ui
