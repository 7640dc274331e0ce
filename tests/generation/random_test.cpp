// The pseudo-random sequence and its two conversions: fixed start, scripted draws, exact bounds.
#include "tests/generation/fixture.h"

#include <cmath>

namespace {

using RandomTest = GenerationTest;

TEST_F(RandomTest, UnscriptedSequenceIsTheSameFixedOneEveryStart) {
    // The 32-bit LCG from state 1 gives the same values on every compiler and platform.
    const std::vector<int> expected{16838, 5758, 10113, 17515, 31051, 5627};
    for (const int r : expected) EXPECT_EQ(next_random(), r);
    random_source = RandomSource{};
    EXPECT_EQ(next_random(), expected.front());
}

TEST_F(RandomTest, UnscriptedDrawsStayInFifteenBits) {
    int lowest = random_max;
    int highest = 0;
    for (int i = 0; i < 200000; ++i) {
        const int r = next_random();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, random_max);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    EXPECT_LT(lowest, 10);
    EXPECT_GT(highest, random_max - 10);
}

TEST_F(RandomTest, ScriptedValuesReplaceTheSequence) {
    script({7, 32767, 0});
    EXPECT_EQ(next_random(), 7);
    EXPECT_EQ(next_random(), 32767);
    EXPECT_EQ(next_random(), 0);
    EXPECT_EQ(random_source.state, 1u);  // the real sequence did not move
}

TEST_F(RandomTest, UnitRandomCoversZeroToOneInclusive) {
    script({0, 32767, 16384});
    EXPECT_EQ(unit_random(), 0.0);
    EXPECT_EQ(unit_random(), 1.0);
    EXPECT_EQ(unit_random(), 16384 / 32767.0);
}

struct IntRangeCase {
    int min;
    int max;
    int r;
    float expected;
};

TEST_F(RandomTest, RandomBetweenIntBoundsGivesMaxAtZeroAndMinAtTop) {
    const IntRangeCase cases[] = {
        {10, 35, 0, 35.0f},     {10, 35, 32767, 10.0f},  {0, 180, 0, 180.0f},
        {0, 180, 32767, 0.0f},  {35, 10, 0, 10.0f},      {35, 10, 32767, 35.0f},  // reversed: used as passed
        {10, 35, 16121, 22.700277f},
        // u rounded to single precision before the blend: 34.562820 here, not 34.562824
        {10, 35, 573, 34.56282043457031f},
    };
    for (const IntRangeCase& c : cases) {
        script({c.r});
        EXPECT_EQ(random_between(c.min, c.max), c.expected) << c.min << ".." << c.max << " r=" << c.r;
    }
}

TEST_F(RandomTest, RandomBetweenFloatBoundsIsExactAtTheEnds) {
    struct Case {
        float min;
        float max;
        int r;
        float expected;
    };
    const Case cases[] = {
        {0.1f, 1.5f, 0, 1.5f},
        {0.1f, 1.5f, 32767, 0.1f},
        {1.5f, 0.1f, 0, 0.1f},
    };
    for (const Case& c : cases) {
        script({c.r});
        EXPECT_EQ(random_between(c.min, c.max), c.expected) << c.min << ".." << c.max << " r=" << c.r;
    }
}

}  // namespace
