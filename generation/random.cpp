// The program's one pseudo-random sequence and the two ways of turning its draws into values.
// Owns `random_source`; every draw of rewriting and interpretation goes through next_random().
#include "generation/generation.h"

#include <cassert>

RandomSource random_source;

namespace {

// The classic 32-bit linear congruential step; unsigned arithmetic wraps the same on every platform.
constexpr std::uint32_t lcg_multiplier = 1103515245u;
constexpr std::uint32_t lcg_increment = 12345u;
constexpr unsigned lcg_output_shift = 16;  // the low bits of an LCG are poor; use bits 16..30

}  // namespace

int next_random() {
    if (random_source.scripted) {
        const int r = random_source.scripted();
        assert(r >= 0 && r <= random_max);
        return r;
    }
    random_source.state = random_source.state * lcg_multiplier + lcg_increment;
    return static_cast<int>((random_source.state >> lcg_output_shift) & static_cast<std::uint32_t>(random_max));
}

double unit_random() {
    return next_random() / static_cast<double>(random_max);
}

// u is rounded to single precision first; the blend itself is done in double and rounded once.
float random_between(int min, int max) {
    const double u = static_cast<float>(unit_random());
    return static_cast<float>((1.0 - u) * max + u * min);
}

float random_between(float min, float max) {
    const double u = static_cast<float>(unit_random());
    return static_cast<float>((1.0 - u) * static_cast<double>(max) + u * static_cast<double>(min));
}
