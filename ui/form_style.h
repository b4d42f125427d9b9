#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace netrel::ui {

// The forms' font: MS Sans Serif 11 pixels high where it exists, otherwise
// the closest sans-serif face of the system.
QFont form_font();

// A static text: fixed size, centred, sunken border.
QLabel* make_static_text(QWidget* parent, const char* name, const QString& text, int left, int top, int width,
                         int height);

// A label that takes the size of its caption, as forms lay out their labels.
QLabel* make_label(QWidget* parent, const char* name, const QString& caption, int left, int top);

template <typename Widget>
Widget* place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

}  // namespace netrel::ui
