#pragma once

#include <cstdint>
#include <random>

namespace netrel {

// The program's one random generator: uniform integers 0 to 32767, drawn in a
// fixed order by a run, so a run is reproducible from its seed.
inline constexpr int kRandomMax = 32767;
inline constexpr int kRandomValues = kRandomMax + 1;

namespace detail {
extern std::mt19937 random_engine;
}

void seed_random(std::uint32_t seed);

// Seeds from the calendar time in whole seconds and returns the seed used.
std::uint32_t seed_random_from_clock();

// The top 15 of the engine's 32 bits.
inline int random_draw() { return static_cast<int>(detail::random_engine() >> 17); }

}  // namespace netrel
