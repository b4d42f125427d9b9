// The number conversions: the input as text read as an integer and as a
// real with either decimal separator, and its first eight bytes as a double
// shown, in full and briefly, and read back.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "model_error.h"
#include "number_format.h"

namespace {

using namespace netrel;

// The value a shown text stands for: rounded to 15 significant digits and
// held to the largest double.
double rounded_to_fifteen_digits(double value) {
    char rounded[40];
    std::snprintf(rounded, sizeof rounded, "%.14e", value);
    const double read = std::strtod(rounded, nullptr);
    return std::isinf(read) ? std::copysign(std::numeric_limits<double>::max(), read) : read;
}

void check_round_trip(double value, char separator) {
    const std::string text = format_general(value, separator);
    double read = 0;
    try {
        read = parse_real(text, separator);
    } catch (const ModelError& e) {
        FUZZ_CHECK(false, "\"%s\" does not read back: %s", text.c_str(), e.what());
    }
    FUZZ_CHECK(read == rounded_to_fifteen_digits(value), "%.17g shows as \"%s\", reads back as %.17g", value,
               text.c_str(), read);
    FUZZ_CHECK(format_general(read, separator) == text, "\"%s\" shows again as \"%s\"", text.c_str(),
               format_general(read, separator).c_str());
}

// The brief form reads back as the value rounded to 6 significant digits.
void check_brief(double value, char separator) {
    const std::string text = format_brief(value, separator);
    char rounded[40];
    std::snprintf(rounded, sizeof rounded, "%.5e", value);
    double read = 0;
    try {
        read = parse_real(text, separator);
    } catch (const ModelError& e) {
        FUZZ_CHECK(false, "\"%s\" does not read back: %s", text.c_str(), e.what());
    }
    FUZZ_CHECK(read == std::strtod(rounded, nullptr), "%.17g shows briefly as \"%s\"", value, text.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    try {
        const std::int32_t value = parse_integer(text);
        FUZZ_CHECK(parse_integer(std::to_string(value)) == value, "%d", value);
    } catch (const ModelError&) {
    }

    for (const char separator : {'.', ','}) {
        try {
            const double value = parse_real(text, separator);
            FUZZ_CHECK(std::isfinite(value), "\"%.*s\" reads as %g", static_cast<int>(size), text.data(), value);
            check_round_trip(value, separator);
            check_brief(value, separator);
        } catch (const ModelError& e) {
            // what() is a C string: a NUL in the text cuts the message short.
            if (text.find('\0') == std::string_view::npos)
                FUZZ_CHECK(std::string_view(e.what()) == "'" + std::string(text) + "' is not a valid floating point value",
                           "%s", e.what());
        }
    }

    fuzz::InputReader in(data, size);
    const double value = in.raw<double>();
    if (std::isfinite(value)) {
        check_round_trip(value, '.');
        check_round_trip(value, ',');
        check_brief(value, '.');
        check_brief(value, ',');
    }
    return 0;
}
