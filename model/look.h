// How the tree looks, for everything that shows or writes it (the frame in render/, the model files here):
// the branch colour and line width by nesting depth, the leaf colours, which segments carry a leaf, and a
// leaf's corners. Inline, so the frame's inner loop pays no call. Reads the geometry store it is handed; no GL.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "generation/generation.h"

struct Rgb {
    float r = 0.0f;  // 0..1 as GL takes them; branch colours may pass either end (GL clamps them)
    float g = 0.0f;
    float b = 0.0f;
};

namespace tree_look {

// The drawing window's frame as it starts: the frustum's vertical half-extent on its near plane, its planes,
// the window's size and the eye's distance from the model origin. Model units; pixels.
constexpr double frame_half_extent = 0.08;
constexpr double frame_near_plane = 0.1;
constexpr double frame_far_plane = 15.0;
constexpr int start_window_pixels = 600;  // width and height
constexpr double start_view_distance = 1.0;
// The turn the window starts at (about the model's x axis, degrees: the store's -z up, its +y towards the eye)
// and the share of the window's half-size that F leaves free on each side.
constexpr float start_angle_x_degrees = 90.0f;
constexpr double fit_margin = 0.08;

// Branch colour at depth 0 and at depth N (the iteration count of the last generation); RGB, 0..1. The
// colour runs in a straight line between them and continues past the end colour for deeper segments.
constexpr double branch_base_red = 0.545098;
constexpr double branch_base_green = 0.270588;
constexpr double branch_base_blue = 0.0745098;
constexpr double branch_end_red = 0.419608;
constexpr double branch_end_green = 0.556863;
constexpr double branch_end_blue = 0.137255;

// Colour change per level of depth; red falls with depth, green and blue rise.
struct DepthSteps {
    float red;
    float green;
    float blue;
};

inline DepthSteps depth_steps(int iterations) {
    const double n = iterations;
    return DepthSteps{static_cast<float>((branch_base_red - branch_end_red) / n),
                      static_cast<float>((branch_end_green - branch_base_green) / n),
                      static_cast<float>((branch_end_blue - branch_base_blue) / n)};
}

// The colour of a point of depth `depth`.
inline Rgb branch_colour(const DepthSteps& steps, std::int32_t depth) {
    const double d = depth;
    return Rgb{static_cast<float>(branch_base_red - d * static_cast<double>(steps.red)),
               static_cast<float>(branch_base_green + d * static_cast<double>(steps.green)),
               static_cast<float>(branch_base_blue + d * static_cast<double>(steps.blue))};
}

constexpr double trunk_width_per_scale = 3.0;  // pixels per unit of scale, at depth 1

// The line width of a segment whose start point has depth `depth` (1 or more), pixels.
inline float line_width(double scale, std::int32_t depth) {
    return static_cast<float>(scale * trunk_width_per_scale / static_cast<double>(depth));
}

// Leaf colours as 8-bit channel values, 0..255.
struct ChannelBytes {
    int red;
    int green;
    int blue;
};
constexpr ChannelBytes leaf_tip_bytes{77, 128, 26};
constexpr ChannelBytes leaf_base_bytes{48, 75, 16};
constexpr double channel_max = 255.0;

inline Rgb from_bytes(const ChannelBytes& bytes) {
    return Rgb{static_cast<float>(bytes.red / channel_max), static_cast<float>(bytes.green / channel_max),
               static_cast<float>(bytes.blue / channel_max)};
}

// The parts of the store that are drawn or written must fit together; the generation code keeps them so.
inline bool store_is_drawable(const TreeGeometry& g, int iterations) {
    const std::size_t point_count = g.point_x.size();
    const bool points_fit = g.point_y.size() == point_count && g.point_z.size() == point_count &&
                            g.point_depth.size() == point_count && point_count % 2 == 0;
    const bool leaves_fit = g.leaf_b.size() == g.leaf_a.size() && g.leaf_c.size() == g.leaf_a.size();
    assert(points_fit && leaves_fit && iterations >= 1);
    return points_fit && leaves_fit && iterations >= 1;
}

// Whether the segment whose start point has depth `depth` carries a leaf, in a tree of `iterations` steps.
inline bool bears_leaf(std::int32_t depth, int iterations, bool leaves_shown) {
    return leaves_shown && depth == iterations;
}

struct Point {
    float x;  // model units
    float y;
    float z;
};

// The triangle at the segment starting at point i: its start point (drawn in the leaf base colour), and two
// corners offset by the scaled triple and by the same triple rotated to (c, a, b) (in the tip colour).
// Triples are picked by point index, not by leaf count, so with an even number of triples only the
// even-numbered ones are used. The store must hold at least one triple.
struct LeafCorners {
    Point base;
    Point tip_abc;
    Point tip_cab;
};

inline float offset(float from, double scale, float leaf_offset) {
    return static_cast<float>(static_cast<double>(from) + scale * static_cast<double>(leaf_offset));
}

inline LeafCorners leaf_corners(const TreeGeometry& g, std::size_t i, double scale) {
    const std::size_t k = i % g.leaf_a.size();
    const float a = g.leaf_a[k];
    const float b = g.leaf_b[k];
    const float c = g.leaf_c[k];
    const float x = g.point_x[i];
    const float y = g.point_y[i];
    const float z = g.point_z[i];
    return LeafCorners{Point{x, y, z}, Point{offset(x, scale, a), offset(y, scale, b), offset(z, scale, c)},
                       Point{offset(x, scale, c), offset(y, scale, a), offset(z, scale, b)}};
}

}  // namespace tree_look
