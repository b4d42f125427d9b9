#include "random.h"

#include <ctime>

namespace netrel {

void TRandom::seed(std::seed_seq& sequence) {
    std::array<std::uint32_t, 8> words{};
    sequence.generate(words.begin(), words.end());
    for (int i = 0; i < 4; ++i) state_[i] = std::uint64_t{words[2 * i]} << 32 | words[2 * i + 1];
    // The one state the generator cannot leave; the mixing practically never
    // yields it, and then any other state will do.
    if (state_ == std::array<std::uint64_t, 4>{}) state_[0] = 1;
    buffer_ = 0;
    left_ = 0;
}

TRandom& program_random() {
    static TRandom generator;
    return generator;
}

void seed_random(std::uint32_t seed) { program_random().seed(seed); }

std::uint32_t seed_random_from_clock() {
    const auto seed = static_cast<std::uint32_t>(std::time(nullptr));
    seed_random(seed);
    return seed;
}

}  // namespace netrel
