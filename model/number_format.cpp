#include "number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace netrel {

std::string format_general(double value, char decimal_separator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (value == 0) return "0";

    // Rounded to 15 significant digits: "-d.dddddddddddddde-XX".
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.14e", value);
    const std::string text = buffer;
    const std::size_t e_at = text.find('e');
    const bool negative = text[0] == '-';
    const int exponent = std::atoi(text.c_str() + e_at + 1);

    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e_at; ++i) {
        if (text[i] != '.') digits += text[i];
    }
    digits.erase(digits.find_last_not_of('0') + 1);

    std::string result = negative ? "-" : "";
    if (exponent < -4 || exponent >= 15) {
        result += digits[0];
        if (digits.size() > 1) result += decimal_separator + digits.substr(1);
        result += 'E' + std::to_string(exponent);
    } else if (exponent >= 0) {
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            result += digits + std::string(whole - digits.size(), '0');
        } else {
            result += digits.substr(0, whole) + decimal_separator + digits.substr(whole);
        }
    } else {
        result += std::string("0") + decimal_separator + std::string(static_cast<std::size_t>(-exponent - 1), '0') +
                  digits;
    }
    return result;
}

}  // namespace netrel
