// The bending of the heading toward a direction: a single segment's new heading against values worked out by
// hand, and many segments' against the rule written a second time below; the carry of the part below a whole
// degree (along a branch, into a branch, and back to the parent after it); one direction giving one tree;
// strength 0 leaving every heading and every stored point as it was (the default trees the same to the bit as
// the release before the bending); and the bend growing smoothly with its strength, with the same draws.
#include "tests/generation/fixture.h"

#include "generation/internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using generation_internal::BendCarry;
using generation_internal::Bending;

// ---- The rule again, from its description ----------------------------------------------------------------
// A heading of theta and phi degrees, with 3.14 / 180 to the radian, points along (-sin theta, -sin phi,
// -cos theta). The bend direction of Theta and Phi true degrees is (-sin Theta cos Phi, -sin Phi,
// -cos Theta cos Phi). After a segment, the heading of the bent angles (the whole degrees plus the carry) is
// rotated about H x T by strength * sin(angle between H and T) radians. The rotated heading's theta is the angle
// of its horizontal part (x, z), within half a turn of the old; its phi has the sine height / horizontal length
// (held to +-1) and stays on its side of the circle (cos phi keeps its sign; at the top, where the height is
// as large as phi makes it, as reckoned to 1e-9, the side between -90 and 90). The changes, in degrees, are
// added to the carries; the whole degrees of each carry, truncated toward zero, move into the angle.
struct Heading {
    long long theta, phi;      // whole degrees, as drawn
    double carry_theta = 0.0;  // degrees, in (-1, 1)
    double carry_phi = 0.0;
};

struct Vec {
    double x, y, z;
};
Vec operator*(Vec v, double k) { return {v.x * k, v.y * k, v.z * k}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

const double true_half_turn = std::acos(-1.0);
constexpr double at_the_top = 1e-9;  // of cos phi
constexpr double program_radians_per_degree = 3.14 / 180;

// Of true degrees, and exact: straight against the direction (an unstable balance at full strength) stays
// straight, where sin(pi)'s 1.2e-16 would double every segment.
double true_sine(int degrees) {
    if (degrees % 180 == 0) return 0.0;
    if (degrees % 90 == 0) return (degrees / 90) % 4 == 1 || (degrees / 90) % 4 == -3 ? 1.0 : -1.0;
    return std::sin(degrees * true_half_turn / 180);
}
double true_cosine(int degrees) { return true_sine(degrees + 90); }

void add_to_carry(long long& angle, double& carry, double change) {
    carry += change;
    const double whole = std::trunc(carry);
    angle += static_cast<long long>(whole);
    carry -= whole;
}

void bend_again(Heading& h, int toward_theta, int toward_phi, double strength) {
    if (strength == 0.0) return;
    const double theta = (static_cast<double>(h.theta) + h.carry_theta) * program_radians_per_degree;
    const double phi = (static_cast<double>(h.phi) + h.carry_phi) * program_radians_per_degree;
    Vec heading{-std::sin(theta), -std::sin(phi), -std::cos(theta)};
    heading = heading * (1.0 / std::sqrt(dot(heading, heading)));
    const Vec toward{-true_sine(toward_theta) * true_cosine(toward_phi), -true_sine(toward_phi),
                     -true_cosine(toward_theta) * true_cosine(toward_phi)};
    Vec axis = cross(heading, toward);
    const double sine_between = std::sqrt(dot(axis, axis));
    if (sine_between == 0.0) return;
    axis = axis * (1.0 / sine_between);
    const double angle = strength * sine_between;
    // Rodrigues' rotation; the axis is at right angles to the heading, so its own term is nothing.
    const Vec turned = heading * std::cos(angle) + cross(axis, heading) * std::sin(angle);

    // theta: the signed angle from the old horizontal direction (-sin, -cos) to the new, against the old
    // direction and its derivative (-cos, sin).
    const double theta_change = std::atan2(-turned.x * std::cos(theta) + turned.z * std::sin(theta),
                                           -turned.x * std::sin(theta) - turned.z * std::cos(theta));
    const double sine = std::clamp(-turned.y / std::hypot(turned.x, turned.z), -1.0, 1.0);
    const double on_side = std::cos(phi) >= -at_the_top ? std::asin(sine) : true_half_turn - std::asin(sine);
    const double full_turn = 2 * true_half_turn;
    const double new_phi = on_side + full_turn * std::round((phi - on_side) / full_turn);
    add_to_carry(h.theta, h.carry_theta, theta_change / program_radians_per_degree);
    add_to_carry(h.phi, h.carry_phi, (new_phi - phi) / program_radians_per_degree);
}

// ---- One segment, by hand ----------------------------------------------------------------------------------

struct BendCase {
    const char* what;
    int theta, phi;                // the heading, whole degrees
    double carry_theta;            // carried in, degrees
    int toward_theta, toward_phi;  // the bend direction
    float strength;                // radians per segment at right angles
    int bent_theta, bent_phi;      // worked out by hand, below
    double carried_theta, carried_phi;
};

// Degrees become radians with 3.14 / 180; the direction's are true degrees. Within the picture's plane (phi 0,
// toward_phi 0) the heading turns by strength * sin(angle between), so theta moves by that many radians times
// 180 / 3.14; the whole degrees of the change go to theta, the rest is carried:
//   30 toward 180 (down), 0.2: between pi - 0.52333 rad, sin 0.49977, turn 0.099954 rad = 5.7298 deg
//   30 toward 0 (up), 0.2: the same turn the other way, -5.7298 deg: 25, not 24 as a cut of 24.27 would give
//   0 toward -90 (to larger x), 0.5: at right angles, turn 0.5 rad = -28.662 deg
//   170 toward 180, 1.0: between 0.17522 rad, sin 0.17513, turn 10.039 deg: 180.04 of these degrees is
//     3.1407 rad, still short of straight down (180.09 of them)
//   0 toward 180: straight against it, so no side to turn to; 0 toward 0: along it
// Out of the plane: phi 30 toward up, 0.5: H = (0, -0.49977, -1) / 1.11793, |H x T| = 0.44705, turn 0.22352
//   rad; the new H has y -0.23764, z -0.97135: sin phi = 0.24465, phi 14.168 deg, a change of -15.832.
// Up toward phi 90 (toward smaller y), 0.5: H turns 0.5 rad out of the plane: y -0.47943, z -0.87758, sin phi
//   0.54630, a change of 33.130 deg.
// Carried in: 30 with 0.99 toward 180, 0.001: the turn completes the degree, and is reckoned from where
//   the heading bent so far is 30.99, 0.54060 rad, so sin between 0.51468 and the change 0.029502 deg;
//   30 toward 0 at 0.000001: -0.0000287 deg, far below a degree, moves nothing.
const BendCase bend_cases[] = {
    {"down, right of the trunk", 30, 0, 0.0, 180, 0, 0.2f, 35, 0, 0.7298, 0.0},
    {"down, left of the trunk", -30, 0, 0.0, 180, 0, 0.2f, -35, 0, -0.7298, 0.0},
    {"up", 30, 0, 0.0, 0, 0, 0.2f, 25, 0, -0.7298, 0.0},
    {"wind to larger x", 0, 0, 0.0, -90, 0, 0.5f, -28, 0, -0.6624, 0.0},
    {"wind to smaller x", 0, 0, 0.0, 90, 0, 0.5f, 28, 0, 0.6624, 0.0},
    {"near the direction, full strength", 170, 0, 0.0, 180, 0, 1.0f, 180, 0, 0.0393, 0.0},
    {"straight against the direction", 0, 0, 0.0, 180, 0, 1.0f, 0, 0, 0.0, 0.0},
    {"already along the direction", 0, 0, 0.0, 0, 0, 1.0f, 0, 0, 0.0, 0.0},
    {"tilted, bent up", 0, 30, 0.0, 0, 0, 0.5f, 0, 15, 0.0, -0.8315},
    {"upright, bent out of the plane", 0, 0, 0.0, 0, 90, 0.5f, 0, 33, 0.0, 0.1305},
    {"a small turn completes the carried degree", 30, 0, 0.99, 180, 0, 0.001f, 31, 0, 0.0195, 0.0},
    {"a tiny turn toward zero moves nothing", 30, 0, 0.0, 0, 0, 0.000001f, 30, 0, -0.0000286, 0.0},
    {"no strength", 30, 45, 0.5, 180, 0, 0.0f, 30, 45, 0.5, 0.0},
};

TEST(Bending, OneSegmentsNewHeadingMatchesTheHandWorkedValues) {
    constexpr double hand_precision = 0.0002;  // degrees: the values above are given to four decimals
    for (const BendCase& c : bend_cases) {
        std::int64_t theta = c.theta, phi = c.phi;
        BendCarry carry{c.carry_theta, 0.0};
        Bending(c.toward_theta, c.toward_phi, c.strength).bend(theta, phi, carry);
        EXPECT_EQ(theta, c.bent_theta) << c.what;
        EXPECT_EQ(phi, c.bent_phi) << c.what;
        EXPECT_NEAR(carry.theta, c.carried_theta, hand_precision) << c.what;
        EXPECT_NEAR(carry.phi, c.carried_phi, hand_precision) << c.what;

        Heading again{c.theta, c.phi, c.carry_theta};
        bend_again(again, c.toward_theta, c.toward_phi, c.strength);
        EXPECT_EQ(again.theta, c.bent_theta) << c.what << ", the rule again";
        EXPECT_EQ(again.phi, c.bent_phi) << c.what << ", the rule again";
        EXPECT_NEAR(again.carry_theta, c.carried_theta, hand_precision) << c.what << ", the rule again";
    }
}

// Many segments in a row, from headings all round the circle (and past it: angles are never reduced), toward
// directions in and out of the picture, from the faintest strength to the fullest.
TEST(Bending, ManySegmentsFollowTheRuleWrittenAgain) {
    const int thetas[] = {0, 30, -30, 170, -179, 250, -400, 725};
    const int phis[] = {0, 30, -60, 89, 120, -200};
    const int directions[][2] = {{180, 0}, {0, 0}, {-90, 0}, {90, 0}, {60, 30}, {-135, -45}, {0, 90}, {180, -90}};
    const float strengths[] = {0.000001f, 0.001f, 0.05f, 0.3f, 1.0f};
    constexpr int segments_in_a_row = 40;
    // Degrees, of the bent angle (whole plus carry): near the top phi comes from an arcsine, whose slope there
    // makes a rounding of 1e-16 in the sine some 1e-7 degrees.
    constexpr double agreement = 1e-5;
    int checked = 0;
    for (int theta : thetas)
        for (int phi : phis)
            for (const auto& toward : directions)
                for (float strength : strengths) {
                    const Bending bending(toward[0], toward[1], strength);
                    std::int64_t t = theta, p = phi;
                    BendCarry carry;
                    Heading again{theta, phi};
                    for (int segment = 0; segment < segments_in_a_row; ++segment) {
                        bending.bend(t, p, carry);
                        bend_again(again, toward[0], toward[1], strength);
                        const auto where = [&] {
                            return ::testing::Message() << "from " << theta << ", " << phi << " toward " << toward[0]
                                                        << ", " << toward[1] << " at " << strength << ", segment "
                                                        << segment;
                        };
                        ASSERT_NEAR(static_cast<double>(t) + carry.theta,
                                    static_cast<double>(again.theta) + again.carry_theta, agreement)
                            << where();
                        ASSERT_NEAR(static_cast<double>(p) + carry.phi,
                                    static_cast<double>(again.phi) + again.carry_phi, agreement)
                            << where();
                        ASSERT_EQ(t, again.theta) << where();
                        ASSERT_EQ(p, again.phi) << where();
                        ASSERT_LT(std::abs(carry.theta), 1.0) << where();
                        ASSERT_LT(std::abs(carry.phi), 1.0) << where();
                        ++checked;
                    }
                }
    EXPECT_EQ(checked, 8 * 6 * 8 * 5 * segments_in_a_row);
}

// One direction, one turn, to the bit: theta -180 and 180 are both straight down, and at phi +-90 the direction
// is straight out of the picture whatever theta says.
TEST(Bending, OneDirectionGivesOneTurnToTheBit) {
    const int same_directions[][2][2] = {
        {{180, 0}, {-180, 0}},   {{180, 40}, {-180, 40}}, {{0, 90}, {180, 90}},   {{-90, 90}, {45, 90}},
        {{0, 90}, {-180, 90}},   {{0, -90}, {180, -90}},  {{-45, -90}, {90, -90}}};
    for (const auto& pair : same_directions) {
        for (float strength : {0.001f, 0.3f, 1.0f}) {
            const Bending one(pair[0][0], pair[0][1], strength), other(pair[1][0], pair[1][1], strength);
            for (int theta = -370; theta <= 370; theta += 37) {
                for (int phi = -100; phi <= 100; phi += 25) {
                    for (double carry_in : {0.0, 0.4, -0.7}) {
                        std::int64_t t1 = theta, p1 = phi, t2 = theta, p2 = phi;
                        BendCarry c1{carry_in, -carry_in}, c2 = c1;
                        one.bend(t1, p1, c1);
                        other.bend(t2, p2, c2);
                        ASSERT_EQ(t1, t2) << theta << ", " << phi << " toward " << pair[0][0] << "/" << pair[1][0];
                        ASSERT_EQ(p1, p2);
                        ASSERT_EQ(std::memcmp(&c1, &c2, sizeof c1), 0) << "the carries differ";
                    }
                }
            }
        }
    }
}

TEST(Bending, StrengthZeroLeavesEveryHeadingAndCarry) {
    for (int toward : {-180, -90, 0, 90, 180}) {
        const Bending none(toward, toward / 2, 0.0f);
        EXPECT_FALSE(none.active());
        for (std::int64_t theta = -1000; theta <= 1000; theta += 7) {
            for (std::int64_t phi = -400; phi <= 400; phi += 13) {
                std::int64_t t = theta, p = phi;
                BendCarry carry{0.25, -0.5};
                none.bend(t, p, carry);
                ASSERT_EQ(t, theta);
                ASSERT_EQ(p, phi);
                ASSERT_EQ(carry.theta, 0.25);
                ASSERT_EQ(carry.phi, -0.5);
            }
        }
    }
}

// ---- Whole walks and trees ---------------------------------------------------------------------------------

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

class BendingRunTest : public GenerationTest {
protected:
    // The default tree as the program grows it first after start-up, with this bending.
    static TreeGeometry default_tree(int toward_theta, int toward_phi, float strength) {
        reset_program_state();
        tree_parameters.bend_theta = toward_theta;
        tree_parameters.bend_phi = toward_phi;
        tree_parameters.bend_strength = strength;
        generate_tree(tree_parameters.seed);
        return tree_geometry;
    }
};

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
    // -35 -> between pi - 0.61056 rad, sin 0.57332, turn 0.11466 rad = -6.573 deg: the second F at theta -41.
    const double length = segment_length;  // the two F drew the same r, so the same length
    const auto radians = [](int degrees) { return degrees * 3.14 / 180; };
    const float dx = static_cast<float>(std::sin(radians(-41)) * length);
    const float dz = static_cast<float>(std::cos(radians(-41)) * length);
    EXPECT_EQ(tree_geometry.point_x[3], tree_geometry.point_x[2] - dx);
    EXPECT_EQ(tree_geometry.point_z[3], tree_geometry.point_z[2] - dz);
}

// A branch starts with its parent's carry and leaves it as it was: with every draw alike, the branch of
// F x4 [F x5] F x8 draws what F x12 draws after its fourth segment, and so does the trunk after the branch.
// At 0.01 toward down from 30 degrees the carry passes a whole degree every three or four segments, so a carry
// lost, or kept from the branch, shows in the trunk.
TEST_F(BendingRunTest, ABranchStartsWithItsParentsCarryAndLeavesItAsItWas) {
    const auto walk = [this](const std::string& word) {
        reset_program_state();
        tree_parameters.bend_theta = 180;
        tree_parameters.bend_strength = 0.01f;
        script_constant(0);
        segment_length = 0.05f;
        interpret_branch(word, 30.0f, 0.0f, 0.0f, 0.7f, 0.0f, 1);
        return tree_geometry;
    };
    constexpr std::size_t before_branch = 4, in_branch = 5, after_branch = 8;
    const TreeGeometry straight = walk(std::string(before_branch + after_branch, 'F'));
    const TreeGeometry branched = walk(std::string(before_branch, 'F') + "[" + std::string(in_branch, 'F') + "]" +
                                       std::string(after_branch, 'F'));
    const std::size_t branch_end = 2 * (before_branch + in_branch);
    ASSERT_EQ(straight.point_x.size(), 2 * (before_branch + after_branch));
    ASSERT_EQ(branched.point_x.size(), straight.point_x.size() + 2 * in_branch);
    for (std::size_t i = 0; i < straight.point_x.size(); ++i) {
        const std::size_t trunk_point = i < 2 * before_branch ? i : i + 2 * in_branch;
        if (i < branch_end) {
            EXPECT_EQ(branched.point_x[i], straight.point_x[i]) << "point " << i << ", the branch";
            EXPECT_EQ(branched.point_z[i], straight.point_z[i]) << "point " << i << ", the branch";
        }
        EXPECT_EQ(branched.point_x[trunk_point], straight.point_x[i]) << "point " << i << ", the trunk";
        EXPECT_EQ(branched.point_z[trunk_point], straight.point_z[i]) << "point " << i << ", the trunk";
    }
    // The bend shows: the last segment leans further down than the first.
    const std::size_t last = straight.point_x.size() - 2;
    EXPECT_NE(straight.point_x[last + 1] - straight.point_x[last], straight.point_x[1] - straight.point_x[0]);
}

// A whole walk with turns and nested branches, point for point, against a turtle that bends by the rule
// written again: whole-degree turns from the rules (truncated as always), the bending's fraction carried.
TEST_F(BendingRunTest, AWalkWithBranchesFollowsTheRuleWrittenAgain) {
    const std::string word = "FF+F[-FF(F[+F)FFF]FF]F(FF[F+F]F)FFF[[F]-F]FF";
    constexpr int r = 20000;  // every draw: turns of a fraction of a degree above a whole one
    for (const auto& direction : {std::pair{180, 0}, std::pair{-90, 20}, std::pair{30, 90}}) {
        for (float strength : {0.003f, 0.04f, 0.6f}) {
            reset_program_state();
            tree_parameters.bend_theta = direction.first;
            tree_parameters.bend_phi = direction.second;
            tree_parameters.bend_strength = strength;
            script_constant(r);
            const float first_length = 0.03f;
            segment_length = first_length;
            interpret_branch(word, 10.0f, 5.0f, 0.0f, 0.7f, 0.0f, 1);
            const double length = segment_length;  // every F after the first draws r, so this length

            const double u = static_cast<float>(r / 32767.0);
            const auto drawn = [u](int low, int high) {
                return static_cast<double>(static_cast<float>((1.0 - u) * high + u * low));
            };
            const double theta_turn = drawn(tree_parameters.theta_min, tree_parameters.theta_max);
            const double phi_turn = drawn(tree_parameters.phi_min, tree_parameters.phi_max);
            struct State {
                Heading heading;
                float x, y, z;
            };
            State s{{10, 5}, 0.0f, 0.0f, 0.7f};
            std::vector<State> stack;
            std::vector<float> x, y, z;
            double next_length = first_length;
            for (char symbol : word) {
                const auto turn = [](long long& angle, double by) {
                    angle = static_cast<long long>(static_cast<double>(angle) + by);
                };
                switch (symbol) {
                case 'F': {
                    const double t = static_cast<double>(s.heading.theta) * 3.14 / 180;  // as drawn
                    const double p = static_cast<double>(s.heading.phi) * 3.14 / 180;
                    const float ex = s.x - static_cast<float>(std::sin(t) * next_length);
                    const float ez = s.z - static_cast<float>(std::cos(t) * next_length);
                    const float ey = s.y - static_cast<float>(std::sin(p) * next_length);
                    x.insert(x.end(), {s.x, ex});
                    y.insert(y.end(), {s.y, ey});
                    z.insert(z.end(), {s.z, ez});
                    s.x = ex, s.y = ey, s.z = ez;
                    next_length = length;
                    bend_again(s.heading, direction.first, direction.second, strength);
                    break;
                }
                case '[': stack.push_back(s); break;
                case ']': s = stack.back(), stack.pop_back(); break;
                case '+': turn(s.heading.theta, -theta_turn); break;
                case '-': turn(s.heading.theta, theta_turn); break;
                case '(': turn(s.heading.phi, -phi_turn); break;
                case ')': turn(s.heading.phi, phi_turn); break;
                }
            }
            ASSERT_EQ(tree_geometry.point_x.size(), x.size());
            for (std::size_t i = 0; i < x.size(); ++i) {
                ASSERT_EQ(tree_geometry.point_x[i], x[i]) << "point " << i << " toward " << direction.first << " at "
                                                          << strength;
                ASSERT_EQ(tree_geometry.point_y[i], y[i]) << "point " << i;
                ASSERT_EQ(tree_geometry.point_z[i], z[i]) << "point " << i;
            }
        }
    }
}

// One direction, one tree: the default tree toward theta -180 and 180, and toward phi +-90 with any theta, is
// the same to the bit.
TEST_F(BendingRunTest, OneDirectionGivesOneTree) {
    for (float strength : {0.05f, 0.3f, 1.0f}) {
        EXPECT_EQ(fingerprint(default_tree(180, 0, strength)), fingerprint(default_tree(-180, 0, strength)))
            << "theta +-180 at " << strength;
        for (int phi : {90, -90}) {
            const std::uint64_t upright = fingerprint(default_tree(0, phi, strength));
            for (int theta : {-180, -90, 45, 180})
                EXPECT_EQ(fingerprint(default_tree(theta, phi, strength)), upright)
                    << "theta " << theta << ", phi " << phi << " at " << strength;
        }
        EXPECT_NE(fingerprint(default_tree(0, 90, strength)), fingerprint(default_tree(0, -90, strength)));
    }
}

// The bend grows with its strength, from nothing: toward down, the default tree's points move from the
// unbent tree's further (on average) and lower (on average) as the strength grows, and the faintest strength
// moves no point by as much as a pixel of the drawing window at its start.
TEST_F(BendingRunTest, TheBendGrowsSmoothlyWithItsStrength) {
    constexpr double pixel = 1.6 / 600;  // model units: 600 pixels across 1.6 at the start view
    const TreeGeometry unbent = default_tree(180, 0, 0.0f);
    const std::size_t points = unbent.point_x.size();
    double last_mean_move = 0.0, last_mean_drop = 0.0;
    for (float strength : {0.000001f, 0.00001f, 0.0001f, 0.001f, 0.01f, 0.1f, 0.3f, 1.0f}) {
        const TreeGeometry bent = default_tree(180, 0, strength);
        ASSERT_EQ(bent.point_x.size(), points) << "the same draws, so the same segments";
        double mean_move = 0.0, mean_drop = 0.0, largest_move = 0.0;
        for (std::size_t i = 0; i < points; ++i) {
            const double dx = bent.point_x[i] - unbent.point_x[i], dy = bent.point_y[i] - unbent.point_y[i],
                         dz = bent.point_z[i] - unbent.point_z[i];
            const double move = std::sqrt(dx * dx + dy * dy + dz * dz);
            largest_move = std::max(largest_move, move);
            mean_move += move / static_cast<double>(points);
            mean_drop += dz / static_cast<double>(points);  // down is toward larger z
        }
        if (strength <= 0.000001f) {
            EXPECT_LT(largest_move, pixel) << "the faintest bend";
        }
        EXPECT_GE(mean_move, last_mean_move) << "at " << strength;
        EXPECT_GE(mean_drop, last_mean_drop) << "at " << strength;
        last_mean_move = mean_move;
        last_mean_drop = mean_drop;
    }
    EXPECT_GT(last_mean_drop, 10 * pixel) << "the full strength bends the tree down";
}

}  // namespace
