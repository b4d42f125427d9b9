#pragma once

#include <cstdint>
#include <random>

namespace netrel {

// Uniform integers 0 to 32767, drawn by a run in a fixed order, so that a run
// is reproducible from its seed. A run takes its generator as an argument;
// the program's own one is program_random().
inline constexpr int kRandomMax = 32767;
inline constexpr int kRandomValues = kRandomMax + 1;

class TRandom {
public:
    explicit TRandom(std::uint32_t seed = std::mt19937::default_seed) : engine_(seed) {}

    void seed(std::uint32_t seed) { engine_.seed(seed); }

    // The top 15 of the engine's 32 bits.
    int draw() { return static_cast<int>(engine_() >> 17); }

private:
    std::mt19937 engine_;
};

// The generator of the whole program, seeded once at start-up.
TRandom& program_random();

void seed_random(std::uint32_t seed);

// Seeds the program's generator from the calendar time in whole seconds and
// returns the seed used.
std::uint32_t seed_random_from_clock();

}  // namespace netrel
