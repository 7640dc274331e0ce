// A branch's tube in the mesh: how many sides it may have and how thick it is, shared by the mesh builder
// (tree_mesh.cpp, which defines tube_radius) and the GLB writer. No GL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "model/look.h"
#include "model/model.h"

// Branch radii: half the frame's line width (the window's look), or by the pipe model (a branch's
// cross-section is the sum of those it carries; tips as drawn).
enum class GlbThickness { drawn, pipe };

constexpr int default_tube_sides = 6;
constexpr int min_tube_sides = 3;
constexpr int max_tube_sides = 64;

// What one level of detail of the mesh keeps: the plan the writer makes and the shape the mesh is built to.
struct TubeLevel {
    int most_sides = default_tube_sides;  // the widest tubes' sides; thinner ones get fewer, down to 3
    std::int32_t deepest = std::numeric_limits<std::int32_t>::max();  // deeper branches are left out, not their leaves
    std::size_t branch_stride = 1;  // of the branches that start at the deepest depth, every branch_stride-th
    std::size_t leaf_stride = 1;    // every leaf_stride-th leaf is kept
    // The radii of the deepest depth's branches, when green, times this (1 or more): how a level without
    // leaves keeps the full level's green at its switching distance with fewer twigs (a level with leaves
    // grows them instead).
    double green_widening = 1.0;
};

// A tube's radius is half the frame's line width as GL draws it (model/look.h, pixels; a line is never
// thinner than one pixel), turned into model units as the drawing window shows the tree once F has fitted it
// into the 600 x 600 window at the start angles: so a mesh keeps the proportions of that picture and depends
// on the tree alone, never on the view it was saved at. A tube of few sides is made a little wider, so that
// its outline is as long as the circle's (and so, on average, its silhouette as wide).
constexpr double glb_thinnest_line_pixels = 1.0;
constexpr double glb_window_pixels = tree_look::start_window_pixels;
// Model units across the window's height per unit of distance from the eye: 2 x 0.08 / 0.1 = 1.6.
constexpr double glb_view_height_per_distance = 2.0 * tree_look::frame_half_extent / tree_look::frame_near_plane;

// Model units (metres) per window pixel, in the plane of the origin, of the tree as F fits it (its segments
// and shown leaves) in the 600 x 600 window at the start angles; the start view's 1.6 / 600 for an empty tree.
double fitted_units_per_pixel(const DrawnTree& tree);
double tube_radius(double scale, std::int32_t depth, double units_per_pixel);  // model units
