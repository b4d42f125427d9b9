#include "random.h"

#include <ctime>

namespace netrel {

namespace detail {
std::mt19937 random_engine;
}

void seed_random(std::uint32_t seed) { detail::random_engine.seed(seed); }

std::uint32_t seed_random_from_clock() {
    const auto seed = static_cast<std::uint32_t>(std::time(nullptr));
    seed_random(seed);
    return seed;
}

}  // namespace netrel
