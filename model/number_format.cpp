#include "number_format.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "model_error.h"

namespace netrel {

namespace {

[[noreturn]] void throw_not_integer(std::string_view text) {
    throw ModelError("'" + std::string(text) + "' is not a valid integer value");
}

[[noreturn]] void throw_not_real(std::string_view text) {
    throw ModelError("'" + std::string(text) + "' is not a valid floating point value");
}

// format_general(DBL_MAX) = "1.79769313486232E308": its digits and exponent.
constexpr std::string_view kLargestShownDigits = "179769313486232";
constexpr std::int64_t kLargestShownExponent = 308;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit, or -1.
int hex_digit(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
    while (at < text.size() && text[at] == ' ') ++at;
    return at;
}

// The shortest text of value rounded to `significant` digits: plain while
// its decimal exponent lies in [-4, significant), otherwise in scientific
// notation. Built from std::to_chars, so no C library locale can change it.
std::string format_digits(double value, int significant, char decimal_separator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (value == 0) return "0";

    // Rounded to the significant digits: "-d.ddddde-XX".
    char buffer[48];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, significant - 1);
    const std::string_view text(buffer, error == std::errc() ? static_cast<std::size_t>(end - buffer) : 0);
    const std::size_t e_at = text.find('e');
    const bool negative = text[0] == '-';
    std::string_view exponent_text = text.substr(e_at + 1);
    if (exponent_text.starts_with('+')) exponent_text.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e_at; ++i) {
        if (text[i] != '.') digits += text[i];
    }
    digits.erase(digits.find_last_not_of('0') + 1);

    std::string result = negative ? "-" : "";
    if (exponent < -4 || exponent >= significant) {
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

}  // namespace

std::string format_general(double value, char decimal_separator) {
    return format_digits(value, kGeneralDigits, decimal_separator);
}

std::string format_brief(double value, char decimal_separator) {
    return format_digits(value, kBriefDigits, decimal_separator);
}

std::int32_t parse_integer(std::string_view text) {
    std::size_t at = skip_blanks(text, 0);
    const std::string_view rest = text.substr(at);
    int base = 10;
    if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X')) {
        base = 16;
        at += 1;
    } else if (rest.starts_with("0x") || rest.starts_with("0X")) {
        base = 16;
        at += 2;
    }
    bool negative = false;
    if (base == 10 && at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at == text.size()) throw_not_integer(text);

    // Accumulated as a magnitude that stops just past the largest one allowed,
    // so no digit string can overflow it.
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        const int digit = base == 16 ? hex_digit(text[at]) : (is_digit(text[at]) ? text[at] - '0' : -1);
        if (digit < 0) throw_not_integer(text);
        magnitude = magnitude * base + digit;
        if (magnitude > limit) throw_not_integer(text);
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

double parse_real(std::string_view text, char decimal_separator) {
    // The number is copied in the one form std::from_chars reads, whatever the
    // separator: "-ddd.ddde-ddd".
    std::string normal;
    std::size_t at = skip_blanks(text, 0);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        if (negative) normal += '-';
        ++at;
    }

    // The decimal exponent of the first non-zero digit, not counting the one
    // after the E; it tells an overflow from an underflow.
    std::int64_t lead_exponent = 0;
    std::string significant;  // the digits from the first non-zero one
    bool seen_separator = false;
    bool seen_digit = false;
    bool seen_nonzero = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (is_digit(c)) {
            seen_digit = true;
            if (c != '0' && !seen_nonzero) {
                seen_nonzero = true;
                if (seen_separator) --lead_exponent;
            } else if (seen_nonzero && !seen_separator) {
                ++lead_exponent;
            } else if (!seen_nonzero && seen_separator) {
                --lead_exponent;
            }
            if (seen_nonzero) significant += c;
            normal += c;
        } else if (c == decimal_separator && !seen_separator) {
            seen_separator = true;
            normal += '.';
        } else {
            break;
        }
    }
    if (!seen_digit) throw_not_real(text);

    std::int64_t exponent = 0;
    if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
        normal += 'e';
        ++at;
        bool exponent_negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            exponent_negative = text[at] == '-';
            if (exponent_negative) normal += '-';
            ++at;
        }
        const std::size_t first = at;
        for (; at < text.size() && is_digit(text[at]); ++at) {
            // Far beyond any double; held there so it cannot overflow.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[at] - '0');
            normal += text[at];
        }
        if (at == first) throw_not_real(text);
        if (exponent_negative) exponent = -exponent;
    }
    if (skip_blanks(text, at) != text.size()) throw_not_real(text);

    double value = 0;
    const auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (error == std::errc::result_out_of_range) {
        if (lead_exponent + exponent < 0) return negative ? -0.0 : 0.0;
        // The largest double shows rounded up, as 1.79769313486232E308; what
        // lies between it and that text reads as the largest double, so that
        // every number the program shows reads back.
        significant.erase(significant.find_last_not_of('0') + 1);
        if (lead_exponent + exponent == kLargestShownExponent && significant <= kLargestShownDigits) {
            const double largest = std::numeric_limits<double>::max();
            return negative ? -largest : largest;
        }
        throw_not_real(text);
    }
    if (error != std::errc() || end != normal.data() + normal.size()) throw_not_real(text);
    return value;
}

}  // namespace netrel
