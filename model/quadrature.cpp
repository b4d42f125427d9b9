/*
 * Builds the Gauss-Legendre rule once, on first use, and stretches it over panels of doubling
 * ends, handing each batch of points and weights to the caller, who does the summing and decides
 * when to stop.
 */
#include "quadrature.h"

#include <cmath>
#include <numbers>

#include "model_error.h"

namespace netrel {

// By Newton's method on the Legendre polynomial (its roots are close to
// cos(pi (i - 1/4) / (n + 1/2))).
const TGaussRule& gauss_rule() {
    static const TGaussRule rule = [] {
        TGaussRule r;
        constexpr int n = kGaussPoints;
        for (int i = 0; i < n; ++i) {
            double x = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5));
            double derivative = 0;
            for (int iteration = 0; iteration < 100; ++iteration) {
                // The recurrence leaves P_n(x) in p1 and P_(n-1)(x) in p0; the derivative needs
                // both.
                double p0 = 1, p1 = x;
                for (int k = 2; k <= n; ++k) {
                    const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                derivative = n * (x * p1 - p0) / (x * x - 1);
                const double step = p1 / derivative;
                x -= step;
                if (std::abs(step) < 1e-16) break;
            }
            r.x[i] = x;
            r.w[i] = 2 / ((1 - x * x) * derivative * derivative);
        }
        return r;
    }();
    return rule;
}

void integrate_panels(double tau, int panels, const TPanelBatch& add, const std::function<bool(double b)>& done) {
    const TGaussRule& rule = gauss_rule();
    std::vector<double> times, weights;
    double a = 0;
    double b = tau;
    for (;;) {
        times.clear();
        weights.clear();
        for (int panel = 0; panel < panels; ++panel) {
            // Checked before add, so a batch with an overflowing end is never handed over, not
            // even its finite panels.
            if (!std::isfinite(b))
                throw ModelError("Среднее время до отказа не представимо числом: интенсивности отказов слишком малы");
            const double half = (b - a) / 2;
            for (int k = 0; k < kGaussPoints; ++k) {
                // Node -1 would land on a and 1 on b; the weight shrinks by the same half.
                times.push_back(a + half * (rule.x[k] + 1));
                weights.push_back(half * rule.w[k]);
            }
            // With tau = 1 the ends run 1, 2, 4, 8.
            a = b;
            b *= 2;
        }
        add(times, weights);
        // Here b is already the next panel's end, so a is passed.
        if (done(a)) return;
    }
}

}  // namespace netrel
