#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "network.h"
#include "random.h"

namespace netrel::testing {

// Every test starts from the built-in network and a generator of its own
// with a known seed.
class NetworkTest : public ::testing::Test {
protected:
    TMatrixNetwork network = default_matrix_network();
    TRandom random{12345};

    std::unique_ptr<TNetModel> model_ = std::make_unique<TNetModel>();
    TNetModel& model = *model_;
};

// A matrix with the given ties in both directions.
inline TConnMatrix tied(std::initializer_list<std::pair<int, int>> ties) {
    TConnMatrix m{};
    for (auto [a, b] : ties) m[cell(a, b)] = m[cell(b, a)] = 1;
    return m;
}

inline TConnMatrix fully_tied() {
    TConnMatrix m{};
    for (int r = 0; r < kNodes; ++r)
        for (int c = 0; c < kNodes; ++c) m[cell(r, c)] = r == c ? 0 : 1;
    return m;
}

// Nodes 1..7 in parallel between node 0 and node 8, and node 8 tied to 9.
inline TConnMatrix seven_parallel() {
    TConnMatrix m = tied({{8, 9}});
    for (int v = 1; v <= 7; ++v) m[cell(0, v)] = m[cell(v, 0)] = m[cell(v, 8)] = m[cell(8, v)] = 1;
    return m;
}

// The paths of a list.
inline std::vector<std::vector<int>> listed_paths(const TPathList& pathes) {
    std::vector<std::vector<int>> paths;
    for (int p = 0; p < pathes.count(); ++p) paths.emplace_back(pathes.path(p), pathes.path(p) + pathes.length(p));
    return paths;
}

}  // namespace netrel::testing
