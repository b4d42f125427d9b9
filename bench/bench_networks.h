#pragma once

#include "network.h"

namespace netrel::bench {

// Every pair of the ten nodes tied both ways: 109,601 paths from 0 to 9 and
// all 55 elements on them, the largest network the program takes.
inline TConnMatrix fully_tied() {
    TConnMatrix m{};
    for (int r = 0; r < kNodes; ++r)
        for (int c = 0; c < kNodes; ++c) m[cell(r, c)] = r == c ? 0 : 1;
    return m;
}

// A matrix with the built-in rates.
inline TNetwork network_of(const TConnMatrix& matrix) { return {matrix, default_jfr(), kDefaultFrtie}; }

}  // namespace netrel::bench
