#include "form_style.h"

#include <QFrame>

namespace netrel::ui {

QFont form_font() {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    return font;
}

QLabel* make_static_text(QWidget* parent, const char* name, const QString& text, int left, int top, int width,
                         int height) {
    auto* label = place(new QLabel(text, parent), name, left, top, width, height);
    label->setFixedSize(width, height);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return label;
}

QLabel* make_label(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

}  // namespace netrel::ui
