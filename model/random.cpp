#include "random.h"

#include <ctime>

namespace netrel {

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
