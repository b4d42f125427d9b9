/*
 * Checks how doubles are written for display, with 15 significant digits by format_general and at
 * most six by format_brief, and how typed integers and reals are read back. Tables pin the exact
 * texts, values and refusals, while random values with fixed seeds check that writing and reading
 * agree. The decimal separator is an argument throughout, and one test switches the C library's
 * locale to show that it has no influence. The parsers report bad text by throwing; error_message
 * turns that into a string to compare, which is empty when nothing was thrown.
 */
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "error_message.h"
#include "model_error.h"
#include "number_format.h"
#include "russian_locale.h"

namespace netrel {
namespace {

// The message of the ModelError that read throws, or a note that it threw
// nothing; any other exception fails the test on its own.
TEST(FormatGeneral, ShowsNumbersAsTheWindowDoes) {
    // Plain notation runs from 0.0001 to just below 1E15, and the exponent form takes over outside
    // it. The choice is made on the rounded value, and a negative zero loses its sign.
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
    // The fixed seed repeats the same values on each run. Exponents from -20 to 20 reach well past
    // both ends of plain notation, so both forms are covered.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-20, 20);
    for (int i = 0; i < 20000; ++i) {
        const double value = mantissa(rng) * std::pow(10.0, exponent(rng));
        char rounded[40];
        // One digit before the point and 14 after it make 15 significant digits.
        std::snprintf(rounded, sizeof rounded, "%.14e", value);
        const std::string text = format_general(value, '.');
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), std::strtod(rounded, nullptr)) << text;
        ASSERT_EQ(text.find('+'), std::string::npos) << text;
        const auto e = text.find('E');
        if (e != std::string::npos) {
            // The comparison adds 1 when a minus sign follows the E, so the character tested is
            // the exponent's first digit: the 7 in 2E-7, with no zero to pad it.
            ASSERT_NE(text[e + 1 + (text[e + 1] == '-')], '0') << text;
            ASSERT_NE(text[e - 1], '0') << text;
        } else if (text.find('.') != std::string::npos) {
            // Only a fraction must drop its trailing zeros; a whole number such as 100 needs them,
            // hence the search for a point first.
            ASSERT_NE(text.back(), '0') << text;
        }
    }
}

TEST(FormatBrief, ShowsAtMostSixSignificantDigits) {
    // Six digits move the upper change of notation down to 1E6, and again rounding comes first:
    // 999999.4 stays plain as 999999, while 999999.6 becomes 1E6. The lower change stays at
    // 0.0001.
    const double inf = std::numeric_limits<double>::infinity();
    struct {
        double value;
        const char* point;
        const char* comma;
    } cases[] = {
        {0.0, "0", "0"},
        {-0.0, "0", "0"},
        {1.0 / 3.0, "0.333333", "0,333333"},
        {2.0 / 3.0, "0.666667", "0,666667"},
        {-2.5, "-2.5", "-2,5"},
        {3869.28, "3869.28", "3869,28"},
        {123456.7, "123457", "123457"},
        {999999.4, "999999", "999999"},
        {999999.6, "1E6", "1E6"},  // rounds up out of plain notation
        {1e6, "1E6", "1E6"},
        {1234567.0, "1.23457E6", "1,23457E6"},
        {0.0001, "0.0001", "0,0001"},
        {0.000123456789, "0.000123457", "0,000123457"},
        {6.77718e-05, "6.77718E-5", "6,77718E-5"},
        {2e-7, "2E-7", "2E-7"},
        {-1.5e-300, "-1.5E-300", "-1,5E-300"},
        {std::numeric_limits<double>::max(), "1.79769E308", "1,79769E308"},
        {inf, "INF", "INF"},
        {-inf, "-INF", "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN", "NAN"},
    };
    for (auto c : cases) {
        EXPECT_EQ(format_brief(c.value, '.'), c.point) << c.point;
        EXPECT_EQ(format_brief(c.value, ','), c.comma) << c.comma;
    }
}

// The C library's locale is the users' Russian one, whose separator is a
// comma: the texts and the values read are those of the C locale.
TEST(NumberFormat, IgnoresTheCLibrarysLocale) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-20, 20);
    std::vector<double> values = {0.0005, 3.89963451325061, 1e6, 3e-7, 2e-7, 1e15, 1234567.0, 1.0 / 3.0};
    for (int i = 0; i < 2000; ++i) values.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
    struct Shown {
        std::string general_point, general_comma, brief_point, brief_comma;
    };
    // These texts are made before the locale changes and serve as the reference for the comparison
    // after it.
    std::vector<Shown> in_c_locale;
    for (const double value : values) {
        in_c_locale.push_back({format_general(value, '.'), format_general(value, ','), format_brief(value, '.'),
                               format_brief(value, ',')});
    }

    // The locale belongs to the whole process, and other tests read texts with a point through
    // strtod, which follows it. A destructor puts it back even when an ASSERT leaves the test
    // early.
    struct RestoreCLocale {
        ~RestoreCLocale() { std::setlocale(LC_ALL, "C"); }
    } restore;
    // An empty result means the switch worked; without it the rest would pass and prove nothing.
    ASSERT_EQ(test::use_russian_c_locale(), "");

    EXPECT_EQ(format_general(0.0005, ','), "0,0005");
    EXPECT_EQ(format_general(3.89963451325061, ','), "3,89963451325061");
    EXPECT_EQ(format_general(2e-7, ','), "2E-7");
    EXPECT_EQ(format_general(1e6, ','), "1000000");
    EXPECT_EQ(format_brief(1234567.0, ','), "1,23457E6");
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Shown& shown = in_c_locale[i];
        ASSERT_EQ(format_general(values[i], '.'), shown.general_point);
        ASSERT_EQ(format_general(values[i], ','), shown.general_comma);
        ASSERT_EQ(format_brief(values[i], '.'), shown.brief_point);
        ASSERT_EQ(format_brief(values[i], ','), shown.brief_comma);
        // Both texts stand for one value, so they must give the same double although only one of
        // them uses the locale's own separator.
        ASSERT_EQ(parse_real(shown.general_comma, ','), parse_real(shown.general_point, '.')) << shown.general_comma;
    }
    EXPECT_EQ(parse_real("0,0005", ','), 0.0005);
    EXPECT_EQ(parse_real("1E6", ','), 1e6);
    EXPECT_EQ(parse_real("3E-7", ','), 3e-7);
    EXPECT_EQ(parse_real("1000000", ','), 1e6);
    EXPECT_EQ(parse_real("2.5", '.'), 2.5);
    // The separator passed in decides alone: under a locale with commas, a comma is still refused
    // when a point was asked for.
    EXPECT_EQ(error_message([] { parse_real("2.5", ','); }), "'2.5' is not a valid floating point value");
    EXPECT_EQ(error_message([] { parse_real("2,5", '.'); }), "'2,5' is not a valid floating point value");
    EXPECT_EQ(parse_integer("1000000"), 1000000);
}

TEST(ParseInteger, ReadsDecimalAndHexadecimalNumbers) {
    // Blanks may come before the number, and $, x or 0x in either case marks it as hexadecimal.
    // Leading zeros do not count towards its size, so a long row of them before 2147483647 still
    // fits.
    const std::int32_t min = std::numeric_limits<std::int32_t>::min();
    const std::int32_t max = std::numeric_limits<std::int32_t>::max();
    struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"0", 0},
        {"7", 7},
        {"007", 7},
        {"-0", 0},
        {"+5", 5},
        {"-12", -12},
        {"   42", 42},
        {"2147483647", max},
        {"+2147483647", max},
        {"-2147483648", min},
        {"000000000000000000002147483647", max},
        {"$7FFFFFFF", max},
        {"x7fffffff", max},
        {"X1f", 31},
        {"0x0", 0},
        {"0XaBc", 0xABC},
        {"  $0000000000000000FF", 255},
        {"$80", 128},
    };
    for (auto c : cases) {
        EXPECT_EQ(parse_integer(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(ParseInteger, RejectsTextThatIsNotANumberQuotingIt) {
    EXPECT_EQ(error_message([] { parse_integer("abc"); }), "'abc' is not a valid integer value");
    // Empty text is an error, not zero, and the message quotes the text as typed, blanks included.
    EXPECT_EQ(error_message([] { parse_integer(""); }), "'' is not a valid integer value");
    EXPECT_EQ(error_message([] { parse_integer(" 1 "); }), "' 1 ' is not a valid integer value");

    // Blanks after the number, a tab, and a sign before a hexadecimal number are all refused. So
    // is a value out of range: $80000000 must not turn into the negative minimum, nor 4294967296,
    // which is 2^32, wrap round to 0. The longest ones guard against the same in a wider sum.
    const char* texts[] = {
        " ",          "-",           "+",           "1 ",         "1 2",        "- 1",
        "\t1",        "12a",         "1.0",         "1e3",        "$",          "x",
        "0x",         "0x 1",        "$G",          "0x-1",       "-$1",        "+0x1",
        "-0x1",       "2147483648",  "-2147483649", "4294967296", "$80000000",  "0x80000000",
        "$FFFFFFFF",  "99999999999999999999",       "-99999999999999999999",    "$10000000000000001",
    };
    for (const char* text : texts) {
        EXPECT_EQ(error_message([&] { parse_integer(text); }), "'" + std::string(text) + "' is not a valid integer value")
            << '"' << text << '"';
    }
}

TEST(ParseReal, ReadsNumbersWithEitherSeparatorCorrectlyRounded) {
    // Blanks are allowed on both sides here, unlike for integers, and digits may be absent on one
    // side of the separator. 9007199254740993 lies halfway between two doubles and goes to the
    // even one; a 1 twenty places after the separator tips it upwards, so no digit may be dropped.
    // A zero with a huge exponent stays zero.
    struct {
        const char* text;
        char separator;
        double value;
    } cases[] = {
        {"0.0005", '.', 0.0005},
        {"0,0005", ',', 0.0005},
        {"2E-7", '.', 2e-7},
        {"2e-7", ',', 2e-7},
        {"  3869.28  ", '.', 3869.28},
        {"-6,77718E-5", ',', -6.77718e-05},
        {"+2.5", '.', 2.5},
        {"-2,5", ',', -2.5},
        {".5", '.', 0.5},
        {",5", ',', 0.5},
        {"5.", '.', 5.0},
        {"-5,", ',', -5.0},
        {"007.50", '.', 7.5},
        {"123", ',', 123.0},
        {"1e+5", '.', 1e5},
        {"1.5E-003", '.', 1.5e-3},
        {"0E99999999999999999999", '.', 0.0},
        {"1.7976931348623157E308", '.', std::numeric_limits<double>::max()},
        {"4.9E-324", '.', std::numeric_limits<double>::denorm_min()},
        {"0.1000000000000000055511151231257827021181583404541015625", '.', 0.1},
        {"9007199254740993", '.', 9007199254740992.0},                       // halfway: to even
        {"9007199254740993,00000000000000000001", ',', 9007199254740994.0},  // just above halfway
    };
    for (auto c : cases) {
        EXPECT_EQ(parse_real(c.text, c.separator), c.value) << '"' << c.text << "\" with '" << c.separator << "'";
    }
    // Negative and positive zero compare equal, so this fixes the value and leaves the sign open.
    EXPECT_EQ(parse_real("-0", '.'), 0.0);
}

TEST(ParseReal, ReadsANumberTooSmallAsZeroOfItsSign) {
    // The 1 stands in the 401st decimal place, so E10 brings the value only to 1E-391, still far
    // below the smallest double, about 4.9E-324. The positive exponent alone must not make it look
    // large.
    const std::string tiny = "0." + std::string(400, '0') + "1E10";
    struct {
        std::string text;
        char separator;
        bool negative;
    } cases[] = {
        {"1E-400", '.', false},
        {"-1E-400", '.', true},
        {"2E-324", '.', false},
        {"-0,000001E-320", ',', true},
        {"1E-99999999999999999999", '.', false},
        {tiny, '.', false},
    };
    for (const auto& c : cases) {
        const double value = parse_real(c.text, c.separator);
        EXPECT_EQ(value, 0.0) << c.text;
        // The sign needs a check of its own, because -0.0 == 0.0 holds.
        EXPECT_EQ(std::signbit(value), c.negative) << c.text;
    }
}

TEST(ParseReal, RejectsTextThatIsNotANumberQuotingIt) {
    EXPECT_EQ(error_message([] { parse_real("1E400", '.'); }), "'1E400' is not a valid floating point value");
    EXPECT_EQ(error_message([] { parse_real("", '.'); }), "'' is not a valid floating point value");
    EXPECT_EQ(error_message([] { parse_real(" 1,5 ", '.'); }), "' 1,5 ' is not a valid floating point value");

    // A 1 with 400 zeros is 1E400. Taking E-10 from it leaves 1E390, still beyond the largest
    // double, so that text is refused as well.
    const std::string huge = "1" + std::string(400, '0');
    // Too large a number is an error, whereas too small a one is read as zero. Also refused are a
    // second separator, the one not asked for, an exponent without digits or with a fraction,
    // blanks inside the number, and the C forms 0x1p3, inf and nan.
    struct {
        std::string text;
        char separator;
    } cases[] = {
        {" ", '.'},        {"-", '.'},         {".", '.'},       {",", ','},         {"+-1", '.'},
        {"1.5", ','},      {",5", '.'},        {"1.2.3", '.'},   {"1,2,3", ','},     {"1.2,3", ','},
        {"1E", '.'},       {"1E+", '.'},       {"E5", '.'},      {".E5", '.'},       {"1E5.0", '.'},
        {"1 2", '.'},      {"1 .5", '.'},      {"1E 5", '.'},    {"\t1", '.'},       {"1\t", '.'},
        {"1e5x", '.'},     {"0x1p3", '.'},     {"$10", '.'},     {"inf", '.'},       {"nan", '.'},
        {"-1E400", '.'},   {"1.8E308", '.'},   {"1E99999999999999999999", ','},      {huge, '.'},
        {huge + "E-10", '.'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_message([&] { parse_real(c.text, c.separator); }),
                  "'" + c.text + "' is not a valid floating point value")
            << '"' << c.text << "\" with '" << c.separator << "'";
    }
}

// The value a shown text stands for: rounded to 15 significant digits, and
// held to the largest double where that rounding goes beyond it.
double rounded_to_fifteen_digits(double value) {
    char rounded[40];
    std::snprintf(rounded, sizeof rounded, "%.14e", value);
    const double read = std::strtod(rounded, nullptr);
    // The largest double, 1.7976931348623157E308, rounds up to 1.79769313486232E308, which strtod
    // reads as infinity; copysign keeps the sign of the negative end.
    return std::isinf(read) ? std::copysign(std::numeric_limits<double>::max(), read) : read;
}

// Whatever the window shows of a finite double reads back, with either
// separator, as the value rounded to 15 significant digits; shown again, it
// gives the same text.
TEST(ParseReal, ReadsBackTheNumbersFormatGeneralShows) {
    using limits = std::numeric_limits<double>;
    // The hand-picked values cover both ends of the range, both zeros and the changes of notation,
    // which random bits would hardly ever hit.
    std::vector<double> values = {1.0 / 3.0, 2.0 / 3.0, -2.5, 6.77718e-05, 2e-7, 0.1 + 0.2, 3869.28,
                                  123456789012345678.0, -1.5e-300, 1e15, 9.9999999999999999e-5, 0.0, -0.0,
                                  limits::max(), -limits::max(), std::nextafter(limits::max(), 0.0), limits::min(),
                                  limits::denorm_min(), -limits::denorm_min(), 1.7976931348623e308};
    // Every finite double is as likely as every other: random bit patterns.
    std::mt19937_64 rng(11);
    // Bit patterns that give an infinity or a NaN are thrown away and drawn again, so the list
    // still grows to 50000 finite values.
    while (values.size() < 50000) {
        const double value = std::bit_cast<double>(rng());
        if (std::isfinite(value)) values.push_back(value);
    }
    for (double value : values) {
        for (char separator : {'.', ','}) {
            const std::string text = format_general(value, separator);
            double read = 0;
            // The lambda stores the value through its reference, so one call gives both the number
            // and the proof that nothing was thrown.
            ASSERT_EQ(error_message([&] { read = parse_real(text, separator); }), "") << text;
            ASSERT_EQ(read, rounded_to_fifteen_digits(value)) << text;
            // Rounding happens once only: the value read back is already the rounded one, so its
            // text must not drift.
            ASSERT_EQ(format_general(read, separator), text);
        }
    }
}

TEST(ParseReal, ReadsWhatLiesUpToTheLargestShownNumberAsTheLargestDouble) {
    // The text shown for the largest double lies slightly above it. That text must still read
    // back, so the parser's limit is the shown number, not the double itself.
    const double largest = std::numeric_limits<double>::max();
    EXPECT_EQ(format_general(largest, '.'), "1.79769313486232E308");
    EXPECT_EQ(parse_real("1.79769313486232E308", '.'), largest);
    EXPECT_EQ(parse_real("-1,797693134862320E308", ','), -largest);
    // The same limit written with other exponents or a trailing zero: it applies to the number's
    // value and not to its spelling.
    EXPECT_EQ(parse_real("0.000179769313486232E312", '.'), largest);
    EXPECT_EQ(parse_real("17976931348623157E292", '.'), largest);
    // The first goes past the limit by a single unit in the 16th digit and is already refused.
    for (const char* text : {"1.797693134862321E308", "1.79769313486233E308", "1.8E308", "2E308", "1E309"}) {
        EXPECT_EQ(error_message([&] { parse_real(text, '.'); }),
                  std::string("'") + text + "' is not a valid floating point value");
    }
}

}  // namespace
}  // namespace netrel
