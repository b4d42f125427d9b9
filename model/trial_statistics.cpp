#include "trial_statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace netrel {

TTimeSpread time_spread(std::span<const double> times) {
    TTimeSpread spread;
    const std::size_t n = times.size();
    if (n < 2) return spread;
    // The mean is summed in trial order, as Tc is, so the interval is
    // centred on Tc to the last bit.
    double sum = 0;
    for (double t : times) sum += t;
    const double mean = sum / static_cast<double>(n);
    double squares = 0;
    for (double t : times) squares += (t - mean) * (t - mean);
    const double sd = std::sqrt(squares / static_cast<double>(n - 1));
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

    const auto [min_it, max_it] = std::minmax_element(times.begin(), times.end());
    const double first = *min_it;
    const double last = *max_it;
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
    std::array<std::int64_t, kSlices> count{};
    std::array<double, kSlices> largest;
    largest.fill(first);
    std::size_t at_first = 0;
    const double range = last - first;
    for (double t : times) {
        const int slice = std::min(static_cast<int>((t - first) / range * kSlices), kSlices - 1);
        ++count[slice];
        largest[slice] = std::max(largest[slice], t);
        if (t == first) ++at_first;
    }

    add(first, n - at_first);
    std::size_t above = n;
    for (int s = 0; s < kSlices; ++s) {
        if (count[s] == 0) continue;
        above -= static_cast<std::size_t>(count[s]);
        if (largest[s] > first) add(largest[s], above);
    }
    return curve;
}

}  // namespace netrel
