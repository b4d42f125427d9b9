#pragma once

#include <clocale>
#include <cstring>
#include <string>

// The users run the program under the Russian locale, whose decimal
// separator is a comma; the C library's number conversions follow it.
namespace netrel::test {

inline constexpr const char* kRussianLocale = "ru_RU.UTF-8";

// Makes the C library's locale the Russian one. Returns what went wrong, or
// an empty text: a missing locale must fail the tests, not let them pass in
// the C locale where the faults they look for cannot show.
inline std::string use_russian_c_locale() {
    if (std::setlocale(LC_ALL, kRussianLocale) == nullptr)
        return std::string("the locale ") + kRussianLocale + " is not installed (scripts/install-deps generates it)";
    if (std::strcmp(std::localeconv()->decimal_point, ",") != 0)
        return std::string("the locale ") + kRussianLocale + " has the decimal point '" +
               std::localeconv()->decimal_point + "' instead of ','";
    return {};
}

}  // namespace netrel::test
