// The tree as a glTF 2.0 binary (GLB) triangle mesh: every segment a closed tube, every drawn leaf a
// double-sided triangle, colours as drawn, normals, +y up, one model unit to the metre, and the recipe text
// in asset.extras. Streams to a sink the caller supplies (a safe file, a buffer); opens no file; no GL.
// Left out on purpose: textures, shared rings between segments (each tube is closed by flat caps instead),
// and the interleaved drawing order of the frame (tubes and leaves are two primitives).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "model/model.h"

constexpr int default_tube_sides = 6;
constexpr int min_tube_sides = 3;
constexpr int max_tube_sides = 64;

// A mesh larger than this is not written.
constexpr std::uint64_t glb_budget_bytes = std::uint64_t{512} * 1024 * 1024;

// The writer hands the sink pieces of at most this many bytes, and holds no more than that of the mesh.
constexpr std::size_t glb_piece_bytes = std::size_t{1} << 20;

// A tube's radius is half the frame's line width (model/look.h, pixels), turned into model units as the
// drawing window shows them at its start view: 600 pixels across the window's height, which at the start
// distance spans this many model units.
constexpr double glb_window_pixels = 600.0;
constexpr double glb_start_view_height = 1.6;  // model units: 2 x 0.08 / 0.1 (frustum) x 1 (start distance)
double tube_radius(double scale, std::int32_t depth);  // model units

// The triangles and vertices of one segment's tube: its side (two per side) and its two flat caps (a fan of
// sides - 2 each); caps have vertices of their own, so that their normals point along the tube.
std::size_t tube_triangles(int sides);
std::size_t tube_vertices(int sides);

// What a tree holds for the mesh: every segment, and the leaves the frame draws.
struct GlbCounts {
    std::size_t segments = 0;
    std::size_t leaves = 0;
};
GlbCounts glb_counts(const DrawnTree& tree);

// Exact bytes of the mesh (the GLB's binary chunk) for these counts.
std::uint64_t glb_mesh_bytes(const GlbCounts& counts, int sides);

// The most tube sides, below `sides` and no fewer than min_tube_sides, whose mesh fits `budget`; 0 when none
// does.
int tube_sides_within(const GlbCounts& counts, int sides, std::uint64_t budget);

// Before writing: whether the mesh fits, and if not, a line for the status line saying so.
struct GlbPlan {
    GlbCounts counts;
    int sides = default_tube_sides;
    std::uint64_t mesh_bytes = 0;
    bool fits = true;
    int sides_that_fit = 0;  // when it does not fit (0: no side count fits)
    std::string message;     // empty when it fits
};
GlbPlan plan_glb(const DrawnTree& tree, int sides = default_tube_sides,
                 std::uint64_t budget = glb_budget_bytes);

// Receives the file's bytes in order; returns false when they could not be kept (the writer then stops).
using GlbSink = std::function<bool(const char* data, std::size_t size)>;

struct GlbWritten {
    bool ok = false;
    std::uint64_t bytes = 0;       // handed to the sink
    std::size_t triangles = 0;     // tube and leaf triangles
    GlbCounts counts;
    std::string message;           // why nothing or not everything was written; empty when ok
};

// Writes the tree as a GLB through `sink`, unless its mesh is over `budget` (then nothing reaches the sink and
// the message is the plan's). `recipe` is kept as asset.extras.recipe (bytes that are not UTF-8 become
// U+FFFD, as JSON needs); an empty recipe is left out.
GlbWritten write_glb(const DrawnTree& tree, const std::string& recipe, const GlbSink& sink,
                     int sides = default_tube_sides, std::uint64_t budget = glb_budget_bytes);
