#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <random>

namespace netrel {

// Uniform integers 0 to 32767, drawn by a run in a fixed order, so that a run
// is reproducible from its seed. A run takes its generator as an argument;
// the program's own one is program_random().
inline constexpr int kRandomMax = 32767;
inline constexpr int kRandomValues = kRandomMax + 1;

// xoshiro256** 1.0 (D. Blackman and S. Vigna, "Scrambled linear pseudorandom
// number generators", ACM TOMS 47(4), 2021; prng.di.unimi.it): 256 bits of
// state, period 2^256 - 1, and every bit of its 64-bit output usable. One
// output gives four 15-bit draws, so the trial loop rarely steps the state.
class TRandom {
public:
    static constexpr std::uint32_t kDefaultSeed = 5489;

    explicit TRandom(std::uint32_t seed = kDefaultSeed) { this->seed(seed); }

    // The state spread from the whole sequence by its standard mixing, so
    // that neighbouring seeds give unrelated streams.
    explicit TRandom(std::seed_seq& sequence) { seed(sequence); }

    void seed(std::uint32_t seed) {
        std::seed_seq sequence{seed};
        this->seed(sequence);
    }

    void seed(std::seed_seq& sequence);

    // A whole 64-bit output; the 15-bit draws left from the previous output
    // stay for the next draw().
    std::uint64_t next64() {
        const std::uint64_t result = std::rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = std::rotl(state_[3], 45);
        return result;
    }

    // The output's four 16-bit quarters, lowest first, each less its top bit.
    int draw() {
        if (left_ == 0) {
            buffer_ = next64();
            left_ = 4;
        }
        const int value = static_cast<int>(buffer_ & kRandomMax);
        buffer_ >>= 16;
        --left_;
        return value;
    }

private:
    std::array<std::uint64_t, 4> state_{};
    std::uint64_t buffer_ = 0;
    int left_ = 0;
};

// The generator of the whole program, seeded once at start-up.
TRandom& program_random();

void seed_random(std::uint32_t seed);

// Seeds the program's generator from the calendar time in whole seconds and
// returns the seed used.
std::uint32_t seed_random_from_clock();

}  // namespace netrel
