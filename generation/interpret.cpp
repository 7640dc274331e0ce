// The branch interpreter: walks a word like a turtle, appending segments and leaf triples to
// `tree_geometry`, and owns `segment_length`. Reads the live ranges of `tree_parameters` and the leaf depth of
// `generation_snapshot`. Brackets are followed with an explicit stack, so nesting depth costs no call stack.
#include "generation/internal.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <vector>

using namespace generation_internal;

float segment_length = 0.0f;

namespace {

constexpr double pi_approximation = 3.14;  // degrees become radians as theta * 3.14 / 180, not with pi
constexpr double degrees_per_half_turn = 180.0;
constexpr double top_cosine = 1e-9;  // a phi whose cosine is within this of 0 is at the top (or bottom)
constexpr double half_turn_radians = 3.14159265358979323846;  // atan2's, so the true one
constexpr float length_unit = 0.1f;                 // model units per unit of the length range
constexpr double length_per_iteration_divisor = 2.5;  // lengths shrink as iterations * 2.5 grows
constexpr float leaf_offset_spread = 0.015f;        // leaf offsets lie in 0.005..0.02
constexpr float leaf_offset_min = 0.005f;

// The state a bracket restores when it closes. Angles are whole degrees, kept 64 bits wide: they are never
// reduced modulo 360, and a long run of turns inside the budget can pass the range of 32 bits.
struct Frame {
    std::int64_t theta;
    std::int64_t phi;
    float x;
    float y;
    float z;
};

// Exact sum of a whole angle and a single-precision turn, truncated toward zero.
std::int64_t turned(std::int64_t angle, double turn) {
    return static_cast<std::int64_t>(static_cast<double>(angle) + turn);
}

double radians(double degrees) { return degrees * pi_approximation / degrees_per_half_turn; }
double radians(std::int64_t degrees) { return radians(static_cast<double>(degrees)); }

// Sines and cosines of whole-degree angles, remembered for the angles a walk meets: headings recur
// constantly. Each value is still computed exactly as theta * 3.14 / 180 gives it; the memory is a
// direct-mapped table, so angles far from 0 (never reduced modulo 360) are remembered as well.
class Trigonometry {
public:
    double sine(std::int64_t degrees) { return lookup(sines_, degrees, [](double a) { return std::sin(a); }); }
    double cosine(std::int64_t degrees) { return lookup(cosines_, degrees, [](double a) { return std::cos(a); }); }

private:
    static constexpr std::size_t slot_count = 2048;  // a power of two
    struct Slot {
        std::int64_t degrees;
        double value;
    };

    template <typename Function>
    static double lookup(std::vector<Slot>& table, std::int64_t degrees, Function function) {
        if (table.empty()) table.assign(slot_count, Slot{no_angle, 0.0});
        Slot& slot = table[static_cast<std::uint64_t>(degrees) & (slot_count - 1)];
        if (slot.degrees != degrees) slot = Slot{degrees, function(radians(degrees))};
        return slot.value;
    }

    // Marks an empty slot; no walk within the budget turns this far.
    static constexpr std::int64_t no_angle = std::numeric_limits<std::int64_t>::min();
    std::vector<Slot> sines_;
    std::vector<Slot> cosines_;
};

double angle_degrees(double radian_angle) { return radian_angle * degrees_per_half_turn / pi_approximation; }

// Sine and cosine of a whole number of true degrees, exact at the quarter turns: so -180 and 180 give the
// same direction to the bit, and a quarter turn's cosine is 0, not 6e-17.
struct SineCosine {
    double sine, cosine;
};
SineCosine true_sine_cosine(int degrees) {
    constexpr int full_turn = 360, quarter_turn = 90;
    const int reduced = ((degrees % full_turn) + full_turn) % full_turn;  // 0..359
    switch (reduced) {
    case 0: return {0.0, 1.0};
    case quarter_turn: return {1.0, 0.0};
    case 2 * quarter_turn: return {0.0, -1.0};
    case 3 * quarter_turn: return {-1.0, 0.0};
    default: {
        const double a = reduced * half_turn_radians / degrees_per_half_turn;
        return {std::sin(a), std::cos(a)};
    }
    }
}

// Adds a turn to the carry and moves the whole degrees of the sum, truncated toward zero, into the angle.
void carry_on(std::int64_t& angle, double& carry, double turn_degrees) {
    const double total = carry + turn_degrees;
    const double whole = std::trunc(total);
    angle += static_cast<std::int64_t>(whole);
    carry = total - whole;
}

float leaf_offset() {
    return static_cast<float>(unit_random() * static_cast<double>(leaf_offset_spread) +
                              static_cast<double>(leaf_offset_min));
}

}  // namespace

void next_segment_length() {
    const float base = random_between(tree_parameters.length_min, tree_parameters.length_max);
    segment_length = static_cast<float>(static_cast<double>(base) * static_cast<double>(tree_parameters.scale_factor) *
                                        static_cast<double>(length_unit) /
                                        (tree_parameters.iterations * length_per_iteration_divisor));
}

float longest_segment_length() {
    const double base = parameter(ParameterId::length_max).range.ceiling;
    const double scale = parameter(ParameterId::scale_factor).range.ceiling;
    const double fewest_iterations = parameter(ParameterId::iterations).range.floor;
    return static_cast<float>(static_cast<double>(static_cast<float>(base)) * static_cast<double>(static_cast<float>(scale)) *
                              static_cast<double>(length_unit) / (fewest_iterations * length_per_iteration_divisor));
}

namespace generation_internal {

Bending::Bending(int toward_theta, int toward_phi, float strength)
    : active_(bends(strength)), strength_(strength) {
    const SineCosine th = true_sine_cosine(toward_theta), ph = true_sine_cosine(toward_phi);
    // + 0.0 makes a negative zero positive, so that every theta at phi +-90 gives the same T to the bit.
    tx_ = -th.sine * ph.cosine + 0.0;
    ty_ = -ph.sine + 0.0;
    tz_ = -th.cosine * ph.cosine + 0.0;
    const double norm = std::sqrt(tx_ * tx_ + ty_ * ty_ + tz_ * tz_);  // 1 but for rounding
    tx_ /= norm;
    ty_ /= norm;
    tz_ /= norm;
}

void Bending::bend(std::int64_t& theta, std::int64_t& phi, BendCarry& carry) const {
    if (!active_) return;
    const double th = radians(static_cast<double>(theta) + carry.theta),
                 ph = radians(static_cast<double>(phi) + carry.phi);
    const double sin_ph = std::sin(ph), cos_ph = std::cos(ph);
    // H, the segment's direction made a unit vector: its horizontal part is always of length 1.
    const double norm = std::sqrt(1.0 + sin_ph * sin_ph);
    const double hx = -std::sin(th) / norm, hy = -sin_ph / norm, hz = -std::cos(th) / norm;
    const double cx = hy * tz_ - hz * ty_, cy = hz * tx_ - hx * tz_, cz = hx * ty_ - hy * tx_;
    const double sine_between = std::sqrt(cx * cx + cy * cy + cz * cz);  // |H x T|
    if (sine_between == 0.0) return;  // along T or straight against it: no side to turn to
    const double along = hx * tx_ + hy * ty_ + hz * tz_;
    // U: the unit vector at right angles to H in the plane of H and T, on T's side.
    const double ux = (tx_ - along * hx) / sine_between, uy = (ty_ - along * hy) / sine_between,
                 uz = (tz_ - along * hz) / sine_between;
    const double turn = strength_ * sine_between;  // radians
    const double c = std::cos(turn), s = std::sin(turn);
    const double nx = c * hx + s * ux, ny = c * hy + s * uy, nz = c * hz + s * uz;

    // Back to angles. theta: the turn of the horizontal part, taken the short way round.
    double theta_turn = std::atan2(-nx, -nz) - std::atan2(-hx, -hz);
    if (theta_turn > half_turn_radians) theta_turn -= 2.0 * half_turn_radians;
    if (theta_turn <= -half_turn_radians) theta_turn += 2.0 * half_turn_radians;
    // phi: the new sine is the height over the horizontal part; phi moves along the side of the circle it is on.
    // A heading held at the top (a sine of +-1: as far out of the picture as phi reaches) is on both sides at
    // once; there it counts as on the side between -90 and 90, so that which side it leaves the top on does
    // not hang on the last bit of the rounding.
    const double horizontal = std::sqrt(nx * nx + nz * nz);
    const double new_sin_ph = horizontal == 0.0 ? (ny > 0.0 ? -1.0 : 1.0) : std::clamp(-ny / horizontal, -1.0, 1.0);
    double phi_turn = std::asin(new_sin_ph) - std::asin(std::clamp(sin_ph, -1.0, 1.0));
    if (cos_ph < -top_cosine) phi_turn = -phi_turn;
    carry_on(theta, carry.theta, angle_degrees(theta_turn));
    carry_on(phi, carry.phi, angle_degrees(phi_turn));
}

BranchPlan plan_branch(std::string_view word, int depth, int leaf_depth, Progress* progress) {
    // Top-level symbols count at once; those inside a top-level bracket count only once it closes, since an
    // unmatched [ drops everything after it.
    const long long leaf_nesting = static_cast<long long>(leaf_depth) - depth;
    BranchPlan plan;
    plan.end = word.size();
    std::size_t nesting = 0;
    std::size_t group_start = 0;
    std::size_t group_segments = 0;
    std::size_t group_leaves = 0;
    std::size_t group_max_nesting = 0;
    const double work_before = progress != nullptr ? progress->done() : 0.0;
    // In strides, so that telling the progress costs nothing per symbol.
    for (std::size_t stride = 0; stride < word.size(); stride += progress_stride) {
        if (progress != nullptr) progress->advance_to(work_before + plan_work_per_symbol * static_cast<double>(stride));
        const std::size_t stride_end = std::min(word.size(), stride + progress_stride);
        for (std::size_t i = stride; i < stride_end; ++i) {
            const char symbol = word[i];
            if (nesting == 0) {
                if (symbol == 'F') {
                    ++plan.segments;
                    plan.leaves += leaf_nesting == 0;
                } else if (symbol == '[') {
                    nesting = 1;
                    group_start = i;
                    group_segments = 0;
                    group_leaves = 0;
                    group_max_nesting = 1;
                }
            } else if (symbol == 'F') {
                ++group_segments;
                group_leaves += static_cast<long long>(nesting) == leaf_nesting;
            } else if (symbol == '[') {
                ++nesting;
                group_max_nesting = std::max(group_max_nesting, nesting);
            } else if (symbol == ']') {
                if (--nesting == 0) {
                    plan.segments += group_segments;
                    plan.leaves += group_leaves;
                    plan.max_nesting = std::max(plan.max_nesting, group_max_nesting);
                }
            }
        }
    }
    if (nesting != 0) plan.end = group_start;
    return plan;
}

std::size_t nesting_bytes(std::size_t max_nesting, bool bends) {
    return saturating_mul(max_nesting, sizeof(Frame) + (bends ? sizeof(BendCarry) : 0));
}

void walk_branch(std::string_view word, const BranchPlan& plan, std::int64_t theta, std::int64_t phi, float x,
                 float z, float y, int depth, Progress* progress) {
    assert(plan.end <= word.size());
    assert(plan.max_nesting <= static_cast<std::size_t>(INT32_MAX - depth));
    // The plan knows exactly how much is appended, so the store's blocks grow once and are then filled in
    // place. Their sizes follow the walk a stride ahead: fresh memory is zero-filled (by the kernel, then by
    // the sequence) as the walk gets to it, so that cost, which can outweigh the walk, shows in its progress.
    TreeGeometry& store = tree_geometry;
    ++store.revision;
    const std::size_t first_point = store.point_x.size();
    const std::size_t first_leaf = store.leaf_a.size();
    const std::size_t point_count = first_point + 2 * plan.segments;
    const std::size_t leaf_count = first_leaf + plan.leaves;
    store.point_x.reserve(point_count);
    store.point_y.reserve(point_count);
    store.point_z.reserve(point_count);
    store.point_depth.reserve(point_count);
    store.leaf_a.reserve(leaf_count);
    store.leaf_b.reserve(leaf_count);
    store.leaf_c.reserve(leaf_count);
    // Every symbol of a stride makes at most one segment (two points) and one leaf triple.
    const auto size_for_stride = [&store, point_count, leaf_count](std::size_t points_made, std::size_t leaves_made) {
        const std::size_t points = std::min(point_count, points_made + 2 * progress_stride);
        const std::size_t leaves = std::min(leaf_count, leaves_made + progress_stride);
        if (store.point_x.size() < points) {
            store.point_x.resize(points);
            store.point_y.resize(points);
            store.point_z.resize(points);
            store.point_depth.resize(points);
        }
        if (store.leaf_a.size() < leaves) {
            store.leaf_a.resize(leaves);
            store.leaf_b.resize(leaves);
            store.leaf_c.resize(leaves);
        }
    };
    float* point_x = store.point_x.data() + first_point;
    float* point_y = store.point_y.data() + first_point;
    float* point_z = store.point_z.data() + first_point;
    std::int32_t* point_depth = store.point_depth.data() + first_point;
    float* leaf_a = store.leaf_a.data() + first_leaf;
    float* leaf_b = store.leaf_b.data() + first_leaf;
    float* leaf_c = store.leaf_c.data() + first_leaf;

    std::vector<Frame> stack;
    stack.reserve(plan.max_nesting);
    const int leaf_depth = generation_snapshot.generated_iterations;
    Trigonometry trig;
    const Bending bending(tree_parameters.bend_theta, tree_parameters.bend_phi, tree_parameters.bend_strength);
    // Kept apart from the frames, and only while bending, so that a walk without it holds what it always held.
    BendCarry carry;
    std::vector<BendCarry> carries;
    if (bending.active()) carries.reserve(plan.max_nesting);

    const double work_before = progress != nullptr ? progress->done() : 0.0;
    const double work_per_symbol =
        plan.end == 0 ? 0.0 : walk_work_per_segment * static_cast<double>(plan.segments) / static_cast<double>(plan.end);
    for (std::size_t stride = 0; stride < plan.end; stride += progress_stride) {
        if (progress != nullptr) progress->advance_to(work_before + work_per_symbol * static_cast<double>(stride));
        size_for_stride(static_cast<std::size_t>(point_x - store.point_x.data()),
                        static_cast<std::size_t>(leaf_a - store.leaf_a.data()));
        const std::size_t stride_end = std::min(plan.end, stride + progress_stride);
        for (std::size_t i = stride; i < stride_end; ++i) {
            switch (word[i]) {
            case 'F': {
                const double length = segment_length;  // drawn at the previous F
                const float dx = static_cast<float>(trig.sine(theta) * length);
                const float dz = static_cast<float>(trig.cosine(theta) * length);
                const float dy = static_cast<float>(trig.sine(phi) * length);
                next_segment_length();
                const float x_end = x - dx;
                const float z_end = z - dz;
                const float y_end = y - dy;
                point_x[0] = x;
                point_z[0] = z;
                point_y[0] = y;
                point_x[1] = x_end;
                point_z[1] = z_end;
                point_y[1] = y_end;
                point_depth[0] = depth;
                point_depth[1] = depth;
                point_x += 2;
                point_y += 2;
                point_z += 2;
                point_depth += 2;
                x = x_end;
                z = z_end;
                y = y_end;
                if (depth == leaf_depth) {
                    *leaf_a++ = leaf_offset();
                    *leaf_b++ = leaf_offset();
                    *leaf_c++ = leaf_offset();
                }
                if (bending.active()) bending.bend(theta, phi, carry);
                break;
            }
            case '[':
                stack.push_back(Frame{theta, phi, x, y, z});
                if (bending.active()) carries.push_back(carry);
                ++depth;
                break;
            case ']':
                if (!stack.empty()) {  // a stray ] at the top level is ignored
                    const Frame& saved = stack.back();
                    theta = saved.theta;
                    phi = saved.phi;
                    x = saved.x;
                    y = saved.y;
                    z = saved.z;
                    stack.pop_back();
                    if (bending.active()) {
                        carry = carries.back();
                        carries.pop_back();
                    }
                    --depth;
                }
                break;
            case '+':
                theta = turned(theta, -static_cast<double>(random_between(tree_parameters.theta_min, tree_parameters.theta_max)));
                break;
            case '-':
                theta = turned(theta, random_between(tree_parameters.theta_min, tree_parameters.theta_max));
                break;
            case '(':
                phi = turned(phi, -static_cast<double>(random_between(tree_parameters.phi_min, tree_parameters.phi_max)));
                break;
            case ')':
                phi = turned(phi, random_between(tree_parameters.phi_min, tree_parameters.phi_max));
                break;
            default:
                break;  // symbols without a meaning make no draw
            }
        }
    }
    size_for_stride(point_count, leaf_count);  // a store with nothing to walk still ends at its full size
    assert(point_x == store.point_x.data() + point_count);
    assert(leaf_a == store.leaf_a.data() + leaf_count);
}

}  // namespace generation_internal

void interpret_branch(std::string_view word, float theta, float phi, float x, float z, float y, int depth) {
    const BranchPlan plan = plan_branch(word, depth, generation_snapshot.generated_iterations);
    walk_branch(word, plan, static_cast<std::int64_t>(theta), static_cast<std::int64_t>(phi), x, z, y, depth);
}
