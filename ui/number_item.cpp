/*
 * Gives a number its short text for a cell or label and its whole text for the tooltip, both
 * through figure_text, so that infinity and an undefined figure look the same in either.
 */
#include "number_item.h"

#include <QLabel>

#include <cmath>
#include <limits>

#include "number_text.h"

namespace netrel::ui {

QString figure_text(double value, QString (*format)(double)) {
    if (std::isinf(value)) return value > 0 ? QStringLiteral("∞") : QStringLiteral("-∞");
    return format != nullptr ? format(value) : brief_text(value);
}

QString figure_text(const std::optional<double>& value, QString (*format)(double)) {
    return value ? figure_text(*value, format) : QStringLiteral("—");
}

void show_figure(QLabel* label, const std::optional<double>& value) {
    label->setText(figure_text(value));
    label->setToolTip(figure_text(value, real_text));
}

// The key is the raw value, so 9 sorts before 10, which text order would reverse. An undefined
// figure gets minus infinity and so ties with a real -∞.
TNumberItem::TNumberItem(const std::optional<double>& value)
    : QTableWidgetItem(figure_text(value)), key_(value ? *value : -std::numeric_limits<double>::infinity()) {
    setToolTip(figure_text(value, real_text));
    setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFlags(flags() & ~Qt::ItemIsEditable);
}

// An item of another class has no key, so the base class compares the two instead.
bool TNumberItem::operator<(const QTableWidgetItem& other) const {
    if (const auto* number = dynamic_cast<const TNumberItem*>(&other)) return key_ < number->key_;
    return QTableWidgetItem::operator<(other);
}

QTableWidgetItem* text_item(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setToolTip(text);
    return item;
}

}  // namespace netrel::ui
