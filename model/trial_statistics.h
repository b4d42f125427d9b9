#pragma once

#include <optional>
#include <span>
#include <vector>

namespace netrel {

struct TInterval {
    double low = 0;
    double high = 0;

    bool operator==(const TInterval&) const = default;
};

// How far the mean of the trials' times may be off: the sample standard
// deviation of the times, the standard error of their mean and the 95 %
// interval mean ± 1.96 SE. None of them exists with fewer than two times.
// The mean is the caller's (Tc), so that the interval is centred on it.
struct TTimeSpread {
    std::optional<double> sd;
    std::optional<double> se;
    std::optional<TInterval> ci95;
};

inline constexpr double kNormalQuantile975 = 1.96;

TTimeSpread time_spread(std::span<const double> times, double mean);

// One step of the empirical survival curve S(t) = #(T > t) / n: S holds
// from t up to the next point's t. low and high bound the 95 % band.
struct TSurvivalPoint {
    double t = 0;
    double S = 0;
    double low = 0;
    double high = 0;

    bool operator==(const TSurvivalPoint&) const = default;
};

inline constexpr int kMaxSurvivalPoints = 1000;

// Half the width of the 95 % simultaneous band of an empirical survival
// curve from n times (the Dvoretzky–Kiefer–Wolfowitz inequality):
// sqrt(ln(2 / 0.05) / (2 n)).
double survival_band_halfwidth(int n);

// The survival curve of `times` for drawing, at most kMaxSurvivalPoints
// steps, found without sorting. It starts at (0, 1) when every time is
// positive and keeps the first step (the smallest time) and the last (the
// largest, where S reaches 0). Between them the time range is cut into 998
// equal slices and each slice keeps its last step, so every point is an
// exact value of S and a step is drawn at most one slice after it happens.
// Empty for no times.
std::vector<TSurvivalPoint> survival_curve(std::span<const double> times);

}  // namespace netrel
