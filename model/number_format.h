#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace netrel {

// A real number as the program shows it: at most 15 significant digits, no
// trailing zeros, plain notation from 0.0001 up to below 10^15, otherwise a
// mantissa, a capital E and an exponent with neither a plus sign nor leading
// zeros (2e-7 is "2E-7"); infinities and NaN as "INF", "-INF" and "NAN".
std::string format_general(double value, char decimal_separator = '.');
inline constexpr int kGeneralDigits = 15;

// The same with at most 6 significant digits, for tables an engineer reads
// at a glance: scientific notation from 10^6 up (1234567 is "1.23457E6"),
// and below 0.0001 as above. Neither form depends on the C library's locale.
std::string format_brief(double value, char decimal_separator = '.');
inline constexpr int kBriefDigits = 6;

// An integer as the user may type it: leading blanks, then either an optional
// sign and decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or
// "0X" (no sign); nothing after it. The value must fit in 32 signed bits.
// Anything else is a ModelError.
std::int32_t parse_integer(std::string_view text);

// A real number as the user may type it: leading blanks, an optional sign,
// digits with at most one decimal_separator (at least one digit), an optional
// exponent ("E" or "e", an optional sign, digits), trailing blanks. A value
// too small for a double reads as zero; one above the largest double but not
// above its shown form 1.79769313486232E308 reads as the largest double, so
// that whatever format_general shows of a finite value reads back. A larger
// value, or any other text, is a ModelError.
double parse_real(std::string_view text, char decimal_separator);

}  // namespace netrel
