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
inline TNetwork network_of(const TConnMatrix& matrix) { return TMatrixNetwork{matrix, default_jfr(), kDefaultFrtie}; }

// A ring of n nodes, each also tied to the node a third of the way round
// and every fifth to its opposite: a sparse mesh with short detours, whose
// nodes fail at rates about the built-in ones' and ties at the built-in one.
inline TNetwork ring_with_chords(int n) {
    TNetwork network;
    network.nodes.resize(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) network.nodes[v].rate = default_jfr()[static_cast<std::size_t>(v % kNodes)];
    auto tie = [&](int a, int b) {
        a %= n;
        b %= n;
        for (const TTie& t : network.ties)
            if ((t.a == a && t.b == b) || (t.a == b && t.b == a)) return;
        if (a != b) network.ties.push_back({a, b, false, {}});
    };
    for (int v = 0; v < n; ++v) {
        tie(v, v + 1);
        tie(v, v + n / 3);
        if (v % 5 == 0) tie(v, v + n / 2);
    }
    return network;
}

// A square grid of side x side nodes, each tied to its right and lower
// neighbour; start and end at opposite corners.
inline TNetwork grid(int side) {
    TNetwork network;
    network.nodes.resize(static_cast<std::size_t>(side * side));
    for (int v = 0; v < side * side; ++v) network.nodes[v].rate = default_jfr()[static_cast<std::size_t>(v % kNodes)];
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            const int v = r * side + c;
            if (c + 1 < side) network.ties.push_back({v, v + 1, false, {}});
            if (r + 1 < side) network.ties.push_back({v, v + side, false, {}});
        }
    }
    return network;
}

}  // namespace netrel::bench
