// The program's one pseudo-random sequence and the ways of turning its draws into values.
// Owns `random_source`; every draw of rewriting and interpretation goes through next_random() or, for a
// whole rewriting step's choices at once, draw_bits().
#include "generation/internal.h"

#include <algorithm>
#include <bitset>
#include <cassert>

RandomSource random_source;

namespace {

// The classic 32-bit linear congruential step; unsigned arithmetic wraps the same on every platform.
constexpr std::uint32_t lcg_multiplier = 1103515245u;
constexpr std::uint32_t lcg_increment = 12345u;
constexpr unsigned lcg_output_shift = 16;  // the low bits of an LCG are poor; use bits 16..30

constexpr std::uint32_t lcg_step(std::uint32_t state) {
    return state * lcg_multiplier + lcg_increment;
}

constexpr int draw_of(std::uint32_t state) {
    return static_cast<int>((state >> lcg_output_shift) & static_cast<std::uint32_t>(random_max));
}

// `steps` LCG steps folded into one: state * multiplier + increment.
struct Jump {
    std::uint32_t multiplier = 1u;
    std::uint32_t increment = 0u;
};

constexpr Jump jump_of(unsigned steps) {
    Jump jump;
    for (unsigned step = 0; step < steps; ++step) {
        jump.multiplier *= lcg_multiplier;
        jump.increment = jump.increment * lcg_multiplier + lcg_increment;
    }
    return jump;
}

// draw_bits follows the sequence in four interleaved lanes, each jumping four states at a time, so that a
// draw need not wait for the multiply of the one before it. The draws and their order are unchanged.
constexpr unsigned lane_count = 4;
constexpr Jump lane_jump = jump_of(lane_count);
static_assert(lcg_step(lcg_step(lcg_step(lcg_step(7u)))) == lane_jump.multiplier * 7u + lane_jump.increment);

constexpr std::uint32_t lane_step(std::uint32_t state) {
    return state * lane_jump.multiplier + lane_jump.increment;
}

}  // namespace

int next_random() {
    if (random_source.scripted) {
        const int r = random_source.scripted();
        assert(r >= 0 && r <= random_max);
        return r;
    }
    random_source.state = lcg_step(random_source.state);
    return draw_of(random_source.state);
}

namespace generation_internal {

// Scripted draws go one by one through next_random(); the real sequence runs here without it.
std::size_t draw_bits(std::uint64_t* bits, std::size_t count, int lowest_set) {
    const std::size_t words = count / bits_per_word + (count % bits_per_word != 0);
    std::size_t set = 0;
    if (random_source.scripted) {
        for (std::size_t word = 0; word < words; ++word) {
            const std::size_t end = std::min(count, (word + 1) * bits_per_word);
            bits[word] = 0;
            for (std::size_t i = word * bits_per_word; i < end; ++i) {
                bits[word] |= std::uint64_t{next_random() >= lowest_set} << (i % bits_per_word);
            }
            set += std::bitset<bits_per_word>(bits[word]).count();
        }
        return set;
    }

    std::uint32_t last = random_source.state;  // the state after the latest draw
    // lane k holds the state after draw i + k + 1
    std::uint32_t lane0 = lcg_step(last);
    std::uint32_t lane1 = lcg_step(lane0);
    std::uint32_t lane2 = lcg_step(lane1);
    std::uint32_t lane3 = lcg_step(lane2);
    for (std::size_t word = 0; word < words; ++word) {
        const std::size_t end = std::min(count, (word + 1) * bits_per_word);
        std::uint64_t value = 0;
        std::size_t i = word * bits_per_word;
        for (; i + lane_count <= end; i += lane_count) {
            const std::uint64_t group = std::uint64_t{draw_of(lane0) >= lowest_set} |
                                        std::uint64_t{draw_of(lane1) >= lowest_set} << 1 |
                                        std::uint64_t{draw_of(lane2) >= lowest_set} << 2 |
                                        std::uint64_t{draw_of(lane3) >= lowest_set} << 3;
            value |= group << (i % bits_per_word);
            last = lane3;
            lane0 = lane_step(lane0);
            lane1 = lane_step(lane1);
            lane2 = lane_step(lane2);
            lane3 = lane_step(lane3);
        }
        for (; i < end; ++i) {  // the last few draws, one at a time; the lanes are not used again
            last = lcg_step(last);
            value |= std::uint64_t{draw_of(last) >= lowest_set} << (i % bits_per_word);
        }
        bits[word] = value;
        set += std::bitset<bits_per_word>(value).count();
    }
    random_source.state = last;
    return set;
}

void draw_values(std::uint16_t* values, std::size_t count) {
    if (random_source.scripted) {
        for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<std::uint16_t>(next_random());
        return;
    }
    std::uint32_t last = random_source.state;
    std::uint32_t lane0 = lcg_step(last);
    std::uint32_t lane1 = lcg_step(lane0);
    std::uint32_t lane2 = lcg_step(lane1);
    std::uint32_t lane3 = lcg_step(lane2);
    std::size_t i = 0;
    for (; i + lane_count <= count; i += lane_count) {
        values[i] = static_cast<std::uint16_t>(draw_of(lane0));
        values[i + 1] = static_cast<std::uint16_t>(draw_of(lane1));
        values[i + 2] = static_cast<std::uint16_t>(draw_of(lane2));
        values[i + 3] = static_cast<std::uint16_t>(draw_of(lane3));
        last = lane3;
        lane0 = lane_step(lane0);
        lane1 = lane_step(lane1);
        lane2 = lane_step(lane2);
        lane3 = lane_step(lane3);
    }
    for (; i < count; ++i) {  // the last few, one at a time
        last = lcg_step(last);
        values[i] = static_cast<std::uint16_t>(draw_of(last));
    }
    random_source.state = last;
}

}  // namespace generation_internal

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
