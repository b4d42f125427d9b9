// abfUnit, the about box "О программе", opened from the main window's menu.
#include "abfUnit.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "error_box.h"
#include "form_style.h"

namespace netrel::ui {

// Builds the whole dialog once in its constructor: the labels and the button are made as children
// of the dialog, which deletes them with itself, and a layout then stacks them. No text changes
// later, so the dialog holds no state beyond its widgets. The button's click leads to btn_okClick,
// which closes the window.
Tform_about::Tform_about(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("form_about"));
    setWindowTitle(QStringLiteral("О программе"));
    setFont(form_font());

    // NETREL_VERSION has to expand to a string literal, since QStringLiteral accepts nothing else.
    StaticText2 = new QLabel(QStringLiteral("netrel %1").arg(QStringLiteral(NETREL_VERSION)), this);
    StaticText2->setObjectName(QStringLiteral("StaticText2"));
    QFont title = form_font();
    title.setBold(true);
    StaticText2->setFont(title);
    auto* purpose = new QLabel(QStringLiteral("Программа расчета надежности сети"), this);
    StaticText1 = new QLabel(QStringLiteral("© 2026, разработчики"), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    text_licence = new QLabel(
        QStringLiteral("Свободная программа: её можно распространять и изменять на условиях GNU General Public "
                       "License версии 3 или (по вашему выбору) любой более поздней версии. Программа "
                       "распространяется без каких-либо гарантий; подробности — в файле LICENSE."),
        this);
    text_licence->setObjectName(QStringLiteral("text_licence"));
    text_licence->setWordWrap(true);
    // A word-wrapped label has no natural width of its own; this minimum keeps the licence from
    // folding into a tall, narrow column.
    text_licence->setMinimumWidth(320);
    btn_ok = new QPushButton(QStringLiteral("ОК"), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_ok->setAutoDefault(false);
    press_on_enter(btn_ok);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(4);
    for (QLabel* text : {StaticText2, purpose, StaticText1, text_licence}) {
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(text);
    }
    layout->addSpacing(6);
    layout->addWidget(btn_ok, 0, Qt::AlignHCenter);
    // The dialog follows the layout's size hint and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(btn_ok, StaticText1);
    setTabOrder(StaticText1, StaticText2);

    connect(btn_ok, &QPushButton::clicked, this, guarded(this, &Tform_about::btn_okClick));
}

// Takes the same path as the title bar's close button, so the dialog's result is not Accepted.
void Tform_about::btn_okClick() { close(); }

}  // namespace netrel::ui
