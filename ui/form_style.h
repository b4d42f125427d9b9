#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace netrel::ui {

// The forms' font: MS Sans Serif 11 pixels high where it exists, otherwise
// the closest sans-serif face of the system.
QFont form_font();

// A static text: fixed size, centred, sunken border.
QLabel* make_static_text(QWidget* parent, const char* name, const QString& text, int left, int top, int width,
                         int height);

// Shows a value in a static text, in short: the font shrinks until it fits
// inside the frame, and the whole value is the tooltip.
void show_value(QLabel* text, const QString& value, const QString& whole);

// A one-line text that shows as much of its text as its width holds, cut
// with "…", and the whole text in its tooltip; it follows its width.
class TElidedLabel : public QLabel {
public:
    explicit TElidedLabel(QWidget* parent = nullptr);
    void set_full_text(const QString& text);
    const QString& full_text() const { return full_text_; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString full_text_;
};

// A label that takes the size of its caption, as forms lay out their labels.
QLabel* make_label(QWidget* parent, const char* name, const QString& caption, int left, int top);

// Enter and Return press the button while it has the focus, as Space does.
void press_on_enter(QPushButton* button);

// A digit typed into the one-digit field replaces the digit it holds.
void overwrite_when_full(QLineEdit* edit);

// A one-line edit with the smallest inner margins, so that a narrow number
// field shows all of its digits.
void use_narrow_margins(QLineEdit* edit);

template <typename Widget>
Widget* place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

}  // namespace netrel::ui
