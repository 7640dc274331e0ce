// The branch interpreter: exact points of the worked example, angle truncation, brackets (balanced,
// unbalanced, a million deep), the length carried from F to F, and leaves only at the leaf depth.
#include "tests/generation/fixture.h"

#include <cmath>
#include <string>

namespace {

// Calls interpret_branch directly on short words and compares the points, depths, leaf offsets and
// number of draws with values worked out here. An F draws a segment with the current
// segment_length, then draws the length for the next F, then three leaf offsets if it is at the
// leaf depth; a turn draws one angle. Scripts must list their values in that order. The leaf depth
// comes from generation_snapshot, while lengths and angles come from tree_parameters, so a test
// sets each where it needs it. Points are compared exactly, so the helpers repeat the
// interpreter's arithmetic, narrowing to float included.
class InterpretTest : public GenerationTest {
protected:
    // The expected segment length after a length draw of r, from the length range and scale in force.
    static float length_after(int r) {
        // A draw of 0 gives length_max and 32767 gives length_min, so the range runs backwards.
        // Each cast to float rounds the value, and leaving one out could change the last bit and
        // fail the exact comparisons.
        const double u = static_cast<float>(r / 32767.0);
        const double base = static_cast<float>((1.0 - u) * tree_parameters.length_max + u * tree_parameters.length_min);
        return static_cast<float>(base * tree_parameters.scale_factor * static_cast<double>(0.1f) /
                                  (tree_parameters.iterations * 2.5));
    }
    static double radians(int degrees) { return degrees * 3.14 / 180; }

    // Takes x, y, z, whereas interpret_branch takes its start as x, z, y. The at() calls throw on
    // a missing point instead of reading past the end.
    static void expect_point(std::size_t i, float x, float y, float z) {
        EXPECT_EQ(tree_geometry.point_x.at(i), x) << "point " << i;
        EXPECT_EQ(tree_geometry.point_y.at(i), y) << "point " << i;
        EXPECT_EQ(tree_geometry.point_z.at(i), z) << "point " << i;
    }

    // Starts at x = 0, y = 0, z = 0.7 with both angles 0; an unturned segment then runs toward
    // smaller z.
    static void interpret(std::string_view word, int depth = 1) {
        interpret_branch(word, 0.0f, 0.0f, 0.0f, 0.7f, 0.0f, depth);
    }
};

TEST_F(InterpretTest, WorkedExampleHasSevenDrawsAndExactPoints) {
    const float l0 = 0.01f;
    segment_length = l0;
    // Puts the leaves at depth 2, the branch. It has no effect on the lengths, which divide by
    // tree_parameters.iterations.
    generation_snapshot.generated_iterations = 2;
    // In order: the first F's next length (l1), the turn of 10 degrees, the branch F's next length
    // (l2), its three leaf offsets, and the last F's next length, which stays in segment_length.
    script({0, 32767, 32767, 0, 32767, 16384, 0});
    interpret("F[+F]F");

    const float l1 = length_after(0);
    const float l2 = length_after(32767);
    EXPECT_NEAR(l1, 0.015f, 1e-7);
    EXPECT_NEAR(l2, 0.001f, 1e-8);
    ASSERT_EQ(tree_geometry.point_x.size(), 6u);
    ASSERT_EQ(tree_geometry.point_y.size(), 6u);
    ASSERT_EQ(tree_geometry.point_z.size(), 6u);
    EXPECT_EQ(tree_geometry.point_depth, (std::vector<std::int32_t>{1, 1, 2, 2, 1, 1}));

    const float z1 = 0.7f - l0;
    expect_point(0, 0.0f, 0.0f, 0.7f);
    expect_point(1, 0.0f, 0.0f, z1);
    expect_point(2, 0.0f, 0.0f, z1);
    // theta -10: the end moves toward larger x; the factor is 3.14/180, not pi/180.
    const float branch_x = 0.0f - static_cast<float>(std::sin(radians(-10)) * l1);
    const float branch_z = z1 - static_cast<float>(std::cos(radians(-10)) * l1);
    expect_point(3, branch_x, 0.0f, branch_z);
    // Tight enough to tell 3.14 from pi: with pi the factor would be 0.17365, about 9e-5 away,
    // where 2e-6 is allowed.
    EXPECT_NEAR(branch_x, 0.17356 * l1, 2e-6 * l1);
    EXPECT_NEAR(z1 - branch_z, 0.98482 * l1, 5e-6 * l1);
    expect_point(4, 0.0f, 0.0f, z1);
    expect_point(5, 0.0f, 0.0f, z1 - l2);  // uses the length drawn inside the branch

    EXPECT_EQ(tree_geometry.leaf_a, std::vector<float>{0.005f});
    EXPECT_EQ(tree_geometry.leaf_b, std::vector<float>{static_cast<float>(1.0 * 0.015f + 0.005f)});
    EXPECT_EQ(tree_geometry.leaf_c, std::vector<float>{static_cast<float>(16384 / 32767.0 * 0.015f + 0.005f)});
    EXPECT_EQ(segment_length, length_after(0));
    EXPECT_EQ(draws(), 7u);
    EXPECT_EQ(unused_draws(), 0u);
}

// The heading is cut to whole degrees after every turn, not just at the end. Two cases show it: ++
// with 22.7 twice gives -44, where the plain sum -45.4 would give -45, and + 22.7 followed by -
// 21.2 gives 0, where -1.5 would give -1.
TEST_F(InterpretTest, AnglesAreTruncatedTowardZero) {
    constexpr int about_22_7 = 16121;  // random_between(10, 35) = 22.70028
    constexpr int about_21_2 = 18087;  // random_between(10, 35) = 21.20029
    constexpr int length_draw = 0;
    struct Case {
        const char* word;
        std::vector<int> draws;
        int theta;  // the heading of the one F, whole degrees
        int phi;
    };
    const Case cases[] = {
        {"+F", {about_22_7, length_draw}, -22, 0},
        {"-F", {about_22_7, length_draw}, 22, 0},
        {"+-F", {about_22_7, about_22_7, length_draw}, 0, 0},  // -22 + 22.7 = 0.7
        {"+-F", {about_22_7, about_21_2, length_draw}, 0, 0},  // -22 + 21.2 = -0.8
        {"++F", {about_22_7, about_22_7, length_draw}, -44, 0},  // -22 - 22.7 = -44.7
        {"(F", {32767, length_draw}, 0, 0},  // phi_min 0
        {"(F", {0, length_draw}, 0, -180},
        {")F", {0, length_draw}, 0, 180},
    };
    for (const Case& c : cases) {
        // Has to come first, since it resets the store, segment_length and the script set below.
        // Segments of earlier cases would otherwise count in segments().
        SetUp();
        segment_length = 0.5f;
        script(c.draws);
        interpret(c.word);
        ASSERT_EQ(segments(), 1u) << c.word;
        const double length = 0.5f;
        // Phi moves only y and theta only x and z. At phi = -180 the y offset is small but not
        // zero, because 3.14 falls short of pi.
        expect_point(1, -static_cast<float>(std::sin(radians(c.theta)) * length),
                     -static_cast<float>(std::sin(radians(c.phi)) * length),
                     0.7f - static_cast<float>(std::cos(radians(c.theta)) * length));
        EXPECT_EQ(unused_draws(), 0u) << c.word;
    }
}

TEST_F(InterpretTest, ReversedRangeStillTurnsWithinItsBounds) {
    // The bounds are used as given and not sorted: r = 0 picks theta_max, which is now the smaller
    // value, 10.
    tree_parameters.theta_min = 35;
    tree_parameters.theta_max = 10;
    segment_length = 0.5f;
    script({0, 0});  // r = 0 gives the second bound, 10
    interpret("+F");
    expect_point(1, -static_cast<float>(std::sin(radians(-10)) * 0.5), 0.0f,
                 0.7f - static_cast<float>(std::cos(radians(-10)) * 0.5));
}

TEST_F(InterpretTest, UnbalancedBracketsAndMeaninglessSymbols) {
    struct Case {
        const char* word;
        std::size_t segments;
        std::size_t draws;
    };
    // In F[+F]]F[[F] the second ] is ignored and the third F still drawn, but the last branch sits
    // inside a [ that never closes and is dropped with it. That leaves three F and one +, so four
    // draws.
    const Case cases[] = {
        {"]F", 1, 1},      // a stray ] is ignored
        {"F[F", 1, 1},     // everything after an unmatched [ is dropped
        {"F[+F]]F[[F]", 3, 4},
        {"X+F", 1, 2},     // X draws nothing, + one, F one
        {"X", 0, 0},
        {"f]()x", 0, 2},
        {"", 0, 0},
        {"[]", 0, 0},
        {"[[[F]]", 0, 0},  // the outer [ never closes
    };
    for (const Case& c : cases) {
        SetUp();
        script_constant(0);
        interpret(c.word);
        EXPECT_EQ(segments(), c.segments) << c.word;
        EXPECT_EQ(draws(), c.draws) << c.word;
    }
}

TEST_F(InterpretTest, EmptyBracketsLeaveTwoConsecutiveSegments) {
    script_constant(0);
    interpret("F[]F");
    ASSERT_EQ(segments(), 2u);
    EXPECT_EQ(tree_geometry.point_depth, (std::vector<std::int32_t>{1, 1, 1, 1}));
    // The second segment starts where the first ended, as an empty branch moves nothing.
    expect_point(2, tree_geometry.point_x[1], tree_geometry.point_y[1], tree_geometry.point_z[1]);
}

// A reset leaves segment_length at 0, so the first F puts both its points in one place, yet it
// still draws the length for the next one.
TEST_F(InterpretTest, FirstSegmentAfterStartHasZeroLength) {
    script_constant(0);
    interpret("F");
    ASSERT_EQ(segments(), 1u);
    expect_point(0, 0.0f, 0.0f, 0.7f);
    expect_point(1, 0.0f, 0.0f, 0.7f);
    EXPECT_EQ(segment_length, length_after(0));
}

TEST_F(InterpretTest, BracketsRestoreAnglesAndPositionButNotLength) {
    segment_length = 0.25f;
    script({0, 32767, 0});  // +, the branch's F, the main F
    interpret("[+F]F");
    ASSERT_EQ(segments(), 2u);
    expect_point(2, 0.0f, 0.0f, 0.7f);
    // Straight down from the start, so the branch's turn of 35 degrees is gone, but with the
    // length that the branch's F drew.
    expect_point(3, 0.0f, 0.0f, 0.7f - length_after(32767));
}

TEST_F(InterpretTest, LeavesOnlyAtTheLeafDepth) {
    struct Case {
        int leaf_depth;
        std::size_t leaves;
        std::size_t draws;
    };
    // Word F[F[F]F]: depths 1, 2, 3, 2.
    const Case cases[] = {{1, 1, 7}, {2, 2, 10}, {3, 1, 7}, {4, 0, 4}, {0, 0, 4}};
    for (const Case& c : cases) {
        SetUp();
        generation_snapshot.generated_iterations = c.leaf_depth;
        script_constant(16384);
        interpret("F[F[F]F]");
        EXPECT_EQ(tree_geometry.point_depth, (std::vector<std::int32_t>{1, 1, 2, 2, 3, 3, 2, 2}));
        EXPECT_EQ(leaves(), c.leaves) << "leaf depth " << c.leaf_depth;
        EXPECT_EQ(tree_geometry.leaf_b.size(), c.leaves);
        EXPECT_EQ(tree_geometry.leaf_c.size(), c.leaves);
        EXPECT_EQ(draws(), c.draws) << "leaf depth " << c.leaf_depth;
    }
}

// Handling each bracket by a nested call would need a million stack frames here. The five draws
// are two lengths and the three offsets of the inner F, whose depth is set as the leaf depth.
TEST_F(InterpretTest, MillionDeepNestingIsInterpreted) {
    constexpr std::size_t nesting = 1000000;
    const std::string word = std::string(nesting, '[') + "F" + std::string(nesting, ']') + "F";
    generation_snapshot.generated_iterations = static_cast<int>(nesting) + 1;
    segment_length = 0.5f;
    script_constant(0);
    interpret(word);
    ASSERT_EQ(segments(), 2u);
    EXPECT_EQ(tree_geometry.point_depth, (std::vector<std::int32_t>{1000001, 1000001, 1, 1}));
    EXPECT_EQ(leaves(), 1u);
    expect_point(2, 0.0f, 0.0f, 0.7f);  // back at the start after a million closing brackets
    EXPECT_EQ(draws(), 5u);
}

TEST_F(InterpretTest, AnglesArriveAsFloatsAndAreTruncated) {
    segment_length = 0.5f;
    script_constant(0);
    // The starting angle is cut as well, without any turn in the word: -22.9 becomes -22, not -23.
    interpret_branch("F", -22.9f, 0.0f, 1.0f, 2.0f, 3.0f, 1);
    expect_point(0, 1.0f, 3.0f, 2.0f);  // x, z, y order of the arguments
    expect_point(1, 1.0f - static_cast<float>(std::sin(radians(-22)) * 0.5), 3.0f,
                 2.0f - static_cast<float>(std::cos(radians(-22)) * 0.5));
}

}  // namespace
