#pragma once

#include <array>
#include <functional>
#include <vector>

namespace netrel {

// Gauss-Legendre nodes and weights on [-1, 1].
inline constexpr int kGaussPoints = 20;
struct TGaussRule {
    std::array<double, kGaussPoints> x{};
    std::array<double, kGaussPoints> w{};
};

const TGaussRule& gauss_rule();

// The panels of a mean time to failure, the integral of R over [0, inf):
// [0, tau], [tau, 2 tau], [2 tau, 4 tau], ... with tau the shortest time
// scale, each by 20-point Gauss-Legendre. They go to `add` `panels` at a
// time, as their points and weights; after each batch, done(b), b the end
// of its last panel, says whether the tails are small enough to stop. A
// panel end that is no longer finite is refused with a ModelError: the
// rates are too small for the mean to be a number.
using TPanelBatch = std::function<void(const std::vector<double>& times, const std::vector<double>& weights)>;
void integrate_panels(double tau, int panels, const TPanelBatch& add, const std::function<bool(double b)>& done);

}  // namespace netrel
