#include "exact_figures.h"

#include <cmath>
#include <string>

#include "model_error.h"
#include "number_format.h"

namespace netrel {

void check_time(double t) {
    if (!std::isfinite(t) || t < 0)
        throw ModelError("Время должно быть неотрицательным конечным числом (задано " + format_general(t) + ")");
}

TImportanceRatios importance_ratios(double q, double birnbaum, double Q, double Q_up) {
    TImportanceRatios ratios;
    const double Q_parts = q * birnbaum + Q_up;
    if (Q != 0 && Q_parts != 0) {
        ratios.criticality = q * birnbaum / Q_parts;
        ratios.raw = (birnbaum + Q_up) / Q_parts;
    }
    if (Q_up != 0) ratios.rrw = Q_parts / Q_up;
    return ratios;
}


TLives lives_of_curve(const std::function<std::vector<double>(const std::vector<double>&)>& curve, double total_rate) {
    TLives lives;
    const double targets[3] = {0.9, 0.5, 0.1};
    double low[3], high[3], R_low[3], R_high[3];
    bool bracketed[3] = {false, false, false};
    // A geometric grid from far below the shortest time scale until R has
    // fallen below the last target; R(0) = 1.
    double previous = 0;
    double previous_R = 1;
    double t = 1e-3 / total_rate;
    std::vector<double> times;
    while (!bracketed[2]) {
        times.clear();
        for (int k = 0; k < 64; ++k, t *= 1.25) times.push_back(t);
        if (!std::isfinite(times.back()))
            throw ModelError("Время, за которое надёжность падает до 0,1, не представимо числом");
        const std::vector<double> R = curve(times);
        for (int i = 0; i < 3; ++i) {
            for (std::size_t k = 0; k < times.size() && !bracketed[i]; ++k) {
                if (R[k] <= targets[i]) {
                    bracketed[i] = true;
                    low[i] = k == 0 ? previous : times[k - 1];
                    R_low[i] = k == 0 ? previous_R : R[k - 1];
                    high[i] = times[k];
                    R_high[i] = R[k];
                }
            }
        }
        previous = times.back();
        previous_R = R.back();
    }
    // Each round puts 15 points into every bracket and keeps the piece where
    // R crosses its target: spread over the whole bracket at first, and
    // then over a window 1/32 of it around where the straight line through
    // the bracket's ends crosses the target (R is smooth, so the window
    // nearly always holds the crossing; when it does not, the next round
    // spreads again). Once the bracket is narrow, that straight line is
    // within rounding of R.
    auto crossing = [&](int i) {
        if (R_low[i] == R_high[i]) return (low[i] + high[i]) / 2;
        return low[i] + (high[i] - low[i]) * (R_low[i] - targets[i]) / (R_low[i] - R_high[i]);
    };
    constexpr int kInside = 15;
    bool spread[3] = {true, true, true};
    for (int round = 0; round < 60; ++round) {
        times.clear();
        for (int i = 0; i < 3; ++i) {
            const double w = high[i] - low[i];
            double a = low[i] + w / (kInside + 1), b = high[i] - w / (kInside + 1);
            if (!spread[i]) {
                const double x = crossing(i);
                a = std::max(low[i], x - w / 64);
                b = std::min(high[i], x + w / 64);
            }
            for (int k = 0; k < kInside; ++k) times.push_back(a + (b - a) * k / (kInside - 1));
        }
        const std::vector<double> R = curve(times);
        bool narrow = true;
        for (int i = 0; i < 3; ++i) {
            int above = 0;
            for (int k = 0; k < kInside; ++k) {
                const double x = times[i * kInside + k];
                const double y = R[i * kInside + k];
                if (y > targets[i]) {
                    if (x > low[i]) {
                        low[i] = x;
                        R_low[i] = y;
                    }
                    ++above;
                } else {
                    if (x < high[i]) {
                        high[i] = x;
                        R_high[i] = y;
                    }
                    break;
                }
            }
            spread[i] = above == 0 || above == kInside;
            narrow &= high[i] - low[i] <= 1e-9 * high[i];
        }
        if (narrow) break;
    }
    lives.b10 = crossing(0);
    lives.median = crossing(1);
    lives.b90 = crossing(2);
    return lives;
}

}  // namespace netrel
