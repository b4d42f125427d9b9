#pragma once

#include <string>

namespace netrel {

// A real number as the program shows it: at most 15 significant digits, no
// trailing zeros, plain notation from 0.0001 up to below 10^15, otherwise a
// mantissa, a capital E and an exponent with neither a plus sign nor leading
// zeros (2e-7 is "2E-7"); infinities and NaN as "INF", "-INF" and "NAN".
std::string format_general(double value, char decimal_separator = '.');

}  // namespace netrel
