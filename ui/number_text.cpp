#include "number_text.h"

#include <QLocale>

#include "number_format.h"

namespace netrel::ui {

// The default locale is the system's unless a test sets another; the
// separator is read anew each time, as the model's format takes a char.
char decimal_separator() {
    const QString point = QLocale().decimalPoint();
    if (point.size() == 1 && point[0].unicode() < 0x80) return static_cast<char>(point[0].unicode());
    return '.';
}

QString integer_text(std::int64_t value) { return QString::number(value); }

QString real_text(double value) { return QString::fromStdString(format_general(value, decimal_separator())); }

QString brief_text(double value) { return QString::fromStdString(format_brief(value, decimal_separator())); }

std::int32_t integer_of(const QString& text) { return parse_integer(text.toStdString()); }

double real_of(const QString& text) { return parse_real(text.toStdString(), decimal_separator()); }

}  // namespace netrel::ui
