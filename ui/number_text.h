#pragma once

#include <QString>

#include <cstdint>

// Numbers as the window shows and reads them: integers as plain decimal
// text, real numbers in the general format with the decimal separator of
// the user's locale. A text that is not a number is a ModelError naming it.
namespace netrel::ui {

char decimal_separator();

QString integer_text(std::int64_t value);
QString real_text(double value);
// At most 6 significant digits, for tables read at a glance.
QString brief_text(double value);

std::int32_t integer_of(const QString& text);
double real_of(const QString& text);

}  // namespace netrel::ui
