/*
 * Builds and adjusts plain Qt widgets so that the forms share one font, fixed geometry and the
 * same keyboard habits. Key behaviour is added by KeyFilter, an event filter that passes key
 * presses to a small handler before the widget sees them. Text that may not fit is either shrunk
 * by show_value or cut by TElidedLabel, with the whole text left in the tooltip.
 */
#include "form_style.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace netrel::ui {

namespace {

constexpr int kSmallestPixelSize = 6;

// Key handling added to a widget from outside, so that the forms keep the
// plain Qt classes.
class KeyFilter : public QObject {
public:
    using Handler = bool (*)(QObject* target, const QKeyEvent& key);
    // The target is also the parent, so the filter is deleted with its widget and callers need not
    // keep the pointer.
    KeyFilter(QObject* target, Handler handler) : QObject(target), handler_(handler) {
        target->installEventFilter(this);
    }

protected:
    // True from the handler stops the key here; false lets the widget handle it as usual.
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        return handler_(target, static_cast<const QKeyEvent&>(*event));
    }

private:
    Handler handler_;
};

bool is_enter(const QKeyEvent& key) {
    // The keypad's Enter arrives with KeypadModifier set, so that bit is masked out; Ctrl+Enter or
    // Shift+Enter still does not count.
    const bool plain = (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    return plain && (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter);
}

}  // namespace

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

void show_value(QLabel* text, const QString& value, const QString& whole) {
    QFont font = form_font();
    // Two pixels are kept spare inside the frame. The search starts again from the form font's 11
    // pixels at each call, so a short value after a long one regains its full size; at 6 pixels it
    // stops, even if the text is still too wide.
    const int room = text->contentsRect().width() - 2 * text->margin() - 2;
    while (font.pixelSize() > kSmallestPixelSize && QFontMetrics(font).horizontalAdvance(value) > room)
        font.setPixelSize(font.pixelSize() - 1);
    text->setFont(font);
    text->setText(value);
    text->setToolTip(whole);
}

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent) {
    // The width of the text is ignored by layouts, and the minimum width below is zero, so a long
    // text cannot widen the form.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void TElidedLabel::set_full_text(const QString& text) {
    full_text_ = text;
    setToolTip(text);
    elide();
}

QSize TElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void TElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void TElidedLabel::elide() {
    const QString shown = fontMetrics().elidedText(full_text_, Qt::ElideRight, contentsRect().width());
    // An unchanged text is not set again, since setText updates the label's geometry and this runs
    // inside a resize.
    if (text() != shown) setText(shown);
}

QLabel* make_label(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

void press_on_enter(QPushButton* button) {
    new KeyFilter(button, [](QObject* target, const QKeyEvent& key) {
        // A held key clicks once: its repeats are not turned into clicks.
        if (!is_enter(key) || key.isAutoRepeat()) return false;
        auto* pressed = static_cast<QPushButton*>(target);
        if (pressed->isEnabled()) pressed->click();
        return true;
    });
}

void overwrite_when_full(QLineEdit* edit) {
    new KeyFilter(edit, [](QObject* target, const QKeyEvent& key) {
        auto* field = static_cast<QLineEdit*>(target);
        const QString typed = key.text();
        // Selecting the old text lets the edit's own handling replace it, which is why the key is
        // passed on with false. With a maximum length of 1 and "3" in the field, typing 7 selects
        // "3" and then leaves "7".
        if (typed.size() == 1 && typed[0].isDigit() && !field->hasSelectedText() &&
            field->text().size() >= field->maxLength())
            field->selectAll();
        return false;
    });
}

// Negative side margins take back part of the edit's own inner padding.
void use_narrow_margins(QLineEdit* edit) { edit->setTextMargins(-2, 0, -2, 0); }

}  // namespace netrel::ui
