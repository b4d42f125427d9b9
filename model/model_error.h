#pragma once

#include <exception>
#include <string>
#include <utility>

namespace netrel {

// The one error type of the model: a command that fails ends with it, and its
// message is what the user is shown.
class ModelError : public std::exception {
public:
    explicit ModelError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A computation ended because its caller asked it to, through the cancel
// flag it was given: a run's trials, a sweep of the frontier, the means of
// the recursion.
class TRunCancelled : public ModelError {
public:
    TRunCancelled() : ModelError("Расчёт отменён") {}
};

inline constexpr const char* kDivisionByZeroMessage = "Floating point division by zero";
inline constexpr const char* kInvalidOperationMessage = "Invalid floating point operation";

// Division as the program's arithmetic defines it: a zero divisor is an error,
// not an infinity or a NaN. 0 / 0 (and a NaN operand) is an invalid operation.
inline double checked_div(double numerator, double denominator) {
    if (denominator == 0.0) {
        if (numerator == 0.0 || numerator != numerator) throw ModelError(kInvalidOperationMessage);
        throw ModelError(kDivisionByZeroMessage);
    }
    return numerator / denominator;
}

// The natural logarithm with the same rule: ln 0 divides by zero, a negative
// argument (or a NaN) is an invalid operation.
double checked_log(double x);

}  // namespace netrel
