#pragma once

#include <array>

namespace netrel {

// Gauss-Legendre nodes and weights on [-1, 1].
inline constexpr int kGaussPoints = 20;
struct TGaussRule {
    std::array<double, kGaussPoints> x{};
    std::array<double, kGaussPoints> w{};
};

const TGaussRule& gauss_rule();

}  // namespace netrel
