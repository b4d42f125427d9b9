#include "trial_statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace netrel {

namespace {

// The sum of the squared deviations from the mean, each deviation scaled by
// `scale`. Four sums side by side: a million times take a quarter of the time.
double scaled_squares(std::span<const double> times, double mean, double scale) {
    const std::size_t n = times.size();
    std::array<double, 4> squares{};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
            const double d = (times[i + k] - mean) * scale;
            squares[k] += d * d;
        }
    }
    for (; i < n; ++i) {
        const double d = (times[i] - mean) * scale;
        squares[0] += d * d;
    }
    return (squares[0] + squares[1]) + (squares[2] + squares[3]);
}

// 2^-e for a value of about 2^e: scaling by it is exact, so that the
// figures are those of the plain sums wherever these neither overflow nor
// underflow.
double scale_for(double magnitude) { return std::ldexp(1.0, -std::ilogb(magnitude)); }

}  // namespace

TTimeSpread time_spread(std::span<const double> times, double mean) {
    TTimeSpread spread;
    const std::size_t n = times.size();
    if (n < 2) return spread;
    // Squares of times of 1e-170 or 1e170 leave the range of a double, so the
    // deviations are scaled to about 1 first. Times are not negative, so no
    // deviation exceeds n times the mean; any other case is scaled by the
    // largest deviation.
    double scale = 1;
    double sum = 0;
    if (std::isfinite(mean) && mean > 0) {
        scale = scale_for(mean);
        sum = scaled_squares(times, mean, scale);
    }
    if (!(std::isfinite(sum) && sum > 0)) {
        double largest = 0;
        for (const double t : times) largest = std::max(largest, std::abs(t - mean));
        scale = largest > 0 && std::isfinite(largest) ? scale_for(largest) : 1;
        sum = scaled_squares(times, mean, scale);
    }
    const double sd = std::sqrt(sum / static_cast<double>(n - 1)) / scale;
    const double se = sd / std::sqrt(static_cast<double>(n));
    spread.sd = sd;
    spread.se = se;
    spread.ci95 = TInterval{mean - kNormalQuantile975 * se, mean + kNormalQuantile975 * se};
    return spread;
}

double survival_band_halfwidth(int n) { return std::sqrt(std::log(2 / 0.05) / (2.0 * n)); }

std::vector<TSurvivalPoint> survival_curve(std::span<const double> times) {
    std::vector<TSurvivalPoint> curve;
    const std::size_t n = times.size();
    if (n == 0) return curve;

    std::array<double, 4> low, high;
    low.fill(times[0]);
    high.fill(times[0]);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
            low[k] = std::min(low[k], times[i + k]);
            high[k] = std::max(high[k], times[i + k]);
        }
    }
    for (; i < n; ++i) {
        low[0] = std::min(low[0], times[i]);
        high[0] = std::max(high[0], times[i]);
    }
    const double first = std::min(std::min(low[0], low[1]), std::min(low[2], low[3]));
    const double last = std::max(std::max(high[0], high[1]), std::max(high[2], high[3]));
    const double band = survival_band_halfwidth(static_cast<int>(n));
    curve.reserve(kMaxSurvivalPoints);
    auto add = [&](double t, std::size_t above) {
        const double S = static_cast<double>(above) / static_cast<double>(n);
        curve.push_back({t, S, std::max(0.0, S - band), std::min(1.0, S + band)});
    };

    if (first > 0) add(0, n);
    if (last == first) {
        add(first, 0);
        return curve;
    }

    // The slice of a time is monotone in the time, so every time of a later
    // slice is above every time of an earlier one, and S at the largest time
    // of a slice counts the later slices only. No sorting is needed.
    constexpr int kSlices = kMaxSurvivalPoints - 2;  // besides (0, 1) and the first step
    std::array<std::size_t, kSlices> count{};
    std::array<double, kSlices> largest;
    largest.fill(first);
    std::size_t at_first = 0;
    // A range too narrow for its reciprocal puts every time above the
    // first into the last slice, which is still monotone.
    double scale = kSlices / (last - first);
    if (!std::isfinite(scale)) scale = std::numeric_limits<double>::max();
    for (double t : times) {
        const int slice = static_cast<int>(std::min((t - first) * scale, kSlices - 1.0));
        ++count[slice];
        largest[slice] = std::max(largest[slice], t);
        if (t == first) ++at_first;
    }

    add(first, n - at_first);
    std::size_t above = n;
    for (int s = 0; s < kSlices; ++s) {
        if (count[s] == 0) continue;
        above -= count[s];
        if (largest[s] > first) add(largest[s], above);
    }
    return curve;
}

}  // namespace netrel
