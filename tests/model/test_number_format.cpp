#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "number_format.h"

namespace netrel {
namespace {

TEST(FormatGeneral, ShowsNumbersAsTheWindowDoes) {
    const double inf = std::numeric_limits<double>::infinity();
    struct {
        double value;
        const char* point;
        const char* comma;
    } cases[] = {
        {0.0, "0", "0"},
        {-0.0, "0", "0"},
        {2e-7, "2E-7", "2E-7"},
        {6.77718e-05, "6.77718E-5", "6,77718E-5"},
        {0.0005, "0.0005", "0,0005"},
        {0.0001, "0.0001", "0,0001"},
        {0.00009999, "9.999E-5", "9,999E-5"},
        {3869.28, "3869.28", "3869,28"},
        {-2.5, "-2.5", "-2,5"},
        {100.0, "100", "100"},
        {268435455.0, "268435455", "268435455"},
        {1.0 / 3.0, "0.333333333333333", "0,333333333333333"},
        {2.0 / 3.0, "0.666666666666667", "0,666666666666667"},
        {999999999999999.0, "999999999999999", "999999999999999"},
        {1e15, "1E15", "1E15"},
        {123456789012345678.0, "1.23456789012346E17", "1,23456789012346E17"},
        {-1.5e-300, "-1.5E-300", "-1,5E-300"},
        {0.1 + 0.2, "0.3", "0,3"},
        {9.9999999999999999e-5, "0.0001", "0,0001"},  // rounds up into plain notation
        {inf, "INF", "INF"},
        {-inf, "-INF", "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN", "NAN"},
    };
    for (auto c : cases) {
        EXPECT_EQ(format_general(c.value, '.'), c.point) << c.point;
        EXPECT_EQ(format_general(c.value, ','), c.comma) << c.comma;
    }
}

// The text reads back as the value rounded to 15 significant digits.
TEST(FormatGeneral, ReadsBackAsTheValueRoundedToFifteenDigits) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-20, 20);
    for (int i = 0; i < 20000; ++i) {
        const double value = mantissa(rng) * std::pow(10.0, exponent(rng));
        char rounded[40];
        std::snprintf(rounded, sizeof rounded, "%.14e", value);
        const std::string text = format_general(value, '.');
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), std::strtod(rounded, nullptr)) << text;
        ASSERT_EQ(text.find('+'), std::string::npos) << text;
        const auto e = text.find('E');
        if (e != std::string::npos) {
            ASSERT_NE(text[e + 1 + (text[e + 1] == '-')], '0') << text;
            ASSERT_NE(text[e - 1], '0') << text;
        } else if (text.find('.') != std::string::npos) {
            ASSERT_NE(text.back(), '0') << text;
        }
    }
}

}  // namespace
}  // namespace netrel
