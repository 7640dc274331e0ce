// The bending of the heading toward a direction: a single segment's new heading against values worked out by
// hand, strength 0 leaving every heading and every stored point as it was, the default trees' stores the same
// to the bit as the release before the bending, and a bent walk making the same draws as an unbent one.
#include "tests/generation/fixture.h"

#include "generation/internal.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

using generation_internal::Bending;

struct BendCase {
    const char* what;
    int theta, phi;                // the heading, whole degrees
    int toward_theta, toward_phi;  // the bend direction
    float strength;                // radians per segment at right angles
    int bent_theta, bent_phi;      // worked out by hand, below
};

// Degrees become radians with 3.14 / 180. Within the picture's plane (phi 0, toward_phi 0) the heading turns
// by strength * sin(angle between), so theta moves by that many radians times 180 / 3.14, truncated:
//   30 toward 180 (down), 0.2: between 3.14 - 0.5233 = 2.6167 rad, sin 0.5012, turn 0.10024 rad = 5.746 deg
//   30 toward 0 (up), 0.2: between 0.5233 rad, sin 0.4997, turn 0.09994 rad = -5.729 deg -> 24.27
//   0 toward -90 (to larger x), 0.5: between ~pi/2, turn 0.5 rad = -28.66 deg
//   170 toward 180, 1.0: between 0.1744 rad, sin 0.17356, turn 9.95 deg -> 179.95: never past the direction
//   0 toward 180: straight against it but for 3.14's 0.0016 rad; a turn of 0.09 deg truncates to nothing
// Out of the plane: phi 30 toward up, 0.5: H = (0, -0.49977, -1) / 1.11793, |H x T| = 0.44705, turn 0.22353
//   rad; the new H has y -0.23764, z -0.97136: sin phi = 0.24465, phi = 0.24716 rad = 14.17 deg.
// Up toward phi 90 (toward smaller y), 0.5: H turns 0.5 rad out of the plane: y -0.4794, z -0.8776, sin phi
//   0.5463, phi 0.5778 rad = 33.12 deg.
const BendCase bend_cases[] = {
    {"down, right of the trunk", 30, 0, 180, 0, 0.2f, 35, 0},
    {"down, left of the trunk", -30, 0, 180, 0, 0.2f, -35, 0},
    {"up", 30, 0, 0, 0, 0.2f, 24, 0},
    {"wind to larger x", 0, 0, -90, 0, 0.5f, -28, 0},
    {"wind to smaller x", 0, 0, 90, 0, 0.5f, 28, 0},
    {"near the direction, full strength", 170, 0, 180, 0, 1.0f, 179, 0},
    {"straight against the direction", 0, 0, 180, 0, 1.0f, 0, 0},
    {"already along the direction", 0, 0, 0, 0, 1.0f, 0, 0},
    {"tilted, bent up", 0, 30, 0, 0, 0.5f, 0, 14},
    {"upright, bent out of the plane", 0, 0, 0, 90, 0.5f, 0, 33},
    {"no strength", 30, 45, 180, 0, 0.0f, 30, 45},
};

TEST(Bending, OneSegmentsNewHeadingMatchesTheHandWorkedValues) {
    for (const BendCase& c : bend_cases) {
        std::int64_t theta = c.theta, phi = c.phi;
        Bending(c.toward_theta, c.toward_phi, c.strength).bend(theta, phi);
        EXPECT_EQ(theta, c.bent_theta) << c.what;
        EXPECT_EQ(phi, c.bent_phi) << c.what;
    }
}

TEST(Bending, StrengthZeroLeavesEveryHeading) {
    for (int toward : {-180, -90, 0, 90, 180}) {
        const Bending none(toward, toward / 2, 0.0f);
        EXPECT_FALSE(none.active());
        for (std::int64_t theta = -1000; theta <= 1000; theta += 7) {
            for (std::int64_t phi = -400; phi <= 400; phi += 13) {
                std::int64_t t = theta, p = phi;
                none.bend(t, p);
                ASSERT_EQ(t, theta);
                ASSERT_EQ(p, phi);
            }
        }
    }
}

// FNV-1a over the bytes of every sequence of the store, in the order of the struct.
std::uint64_t fingerprint(const TreeGeometry& g) {
    std::uint64_t h = 1469598103934665603ull;
    const auto eat = [&h](const auto& sequence) {
        for (const auto& value : sequence) {
            unsigned char bytes[sizeof value];
            std::memcpy(bytes, &value, sizeof value);
            for (unsigned char b : bytes) {
                h ^= b;
                h *= 1099511628211ull;
            }
        }
    };
    eat(g.point_x);
    eat(g.point_y);
    eat(g.point_z);
    eat(g.point_depth);
    eat(g.leaf_a);
    eat(g.leaf_b);
    eat(g.leaf_c);
    return h;
}

class BendingRunTest : public GenerationTest {};

// The fingerprints were taken from the release before the bending, built from its own sources: the first
// two default trees after start-up, then one at 7 iterations.
TEST_F(BendingRunTest, DefaultTreesAreTheSameToTheBitWithAnyDirectionAtStrengthZero) {
    struct Expected {
        std::size_t points, leaves;
        std::uint64_t fingerprint;
    };
    const Expected before[] = {{24960, 2745, 0xbbdde23cf90f8f75ull},
                               {19800, 2143, 0x18f856712b29c530ull},
                               {95540, 9600, 0xad6f8d247f322b14ull}};
    for (int toward : {180, -45}) {
        reset_program_state();
        tree_parameters.bend_theta = toward;
        tree_parameters.bend_phi = toward / 3;
        for (int run = 0; run < 3; ++run) {
            if (run == 2) tree_parameters.iterations = 7;
            generate_tree(tree_parameters.seed);
            EXPECT_EQ(tree_geometry.point_x.size(), before[run].points) << "run " << run;
            EXPECT_EQ(tree_geometry.leaf_a.size(), before[run].leaves) << "run " << run;
            EXPECT_EQ(fingerprint(tree_geometry), before[run].fingerprint) << "run " << run << ", toward " << toward;
        }
    }
}

// The walk bends after each segment: the second F of FF goes along the bent heading, and no draw is added.
TEST_F(BendingRunTest, TheNextSegmentTakesTheBentHeadingWithTheSameDraws) {
    tree_parameters.bend_theta = 180;
    tree_parameters.bend_strength = 0.2f;
    segment_length = 0.01f;
    script({0, 0, 0});
    interpret_branch("+FF", 0.0f, 0.0f, 0.0f, 0.7f, 0.0f, 1);  // + with r = 0 turns by theta_max, 35
    EXPECT_EQ(draws(), 3u) << "one draw for +, one per F";
    ASSERT_EQ(segments(), 2u);
    // -35 -> between 3.14 - 0.61056 rad, sin 0.5747, turn 0.11494 rad = -6.59 deg: the second F at theta -41.
    const double length = segment_length;  // the two F drew the same r, so the same length
    const auto radians = [](int degrees) { return degrees * 3.14 / 180; };
    const float dx = static_cast<float>(std::sin(radians(-41)) * length);
    const float dz = static_cast<float>(std::cos(radians(-41)) * length);
    EXPECT_EQ(tree_geometry.point_x[3], tree_geometry.point_x[2] - dx);
    EXPECT_EQ(tree_geometry.point_z[3], tree_geometry.point_z[2] - dz);
}

}  // namespace
