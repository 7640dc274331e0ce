// The tree as a glTF 2.0 binary (GLB) triangle mesh: each branch one continuous tube (consecutive segments share
// mitred rings, a cap only where the branch ends, a depth change narrows to the child's radius), its number of
// sides by its width; every drawn leaf a double-sided triangle; linear vertex colours (the drawn sRGB colours
// decoded), normals, bark coordinates; +y up, metres, the trunk base at the origin; the recipe text in
// asset.extras. Options: the most tube sides, quantized or meshopt-compressed attributes, levels of detail
// (MSFT_lod), branch radii by the pipe model. Hands the bytes to a sink the caller supplies; opens no file; no GL.
// Left out on purpose: textures, and the interleaved drawing order of the frame (tubes and leaves are separate
// primitives). The binary chunk is made whole in memory before it is handed on (compression needs it whole).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/tube.h"

// A mesh larger than this is not written.
constexpr std::uint64_t glb_budget_bytes = std::uint64_t{512} * 1024 * 1024;

// The writer hands the sink pieces of at most this many bytes.
constexpr std::size_t glb_piece_bytes = std::size_t{1} << 20;

// How the attributes are stored: plain floats (every loader), quantized integers (KHR_mesh_quantization),
// or quantized and compressed (EXT_meshopt_compression, required by the file).
enum class GlbEncoding { plain, quantized, meshopt };

struct GlbOptions {
    int most_sides = default_tube_sides;  // the widest tubes' sides; thinner ones get fewer, down to 3
    GlbEncoding encoding = GlbEncoding::plain;
    bool levels = false;  // two coarser levels of detail through MSFT_lod, each at most half the triangles
    // With levels: each coarser level also as a file of its own beside the levelled one (NAME_LOD1.glb,
    // NAME_LOD2.glb), for tools that import every node of a file, such as Blender. The callers write them.
    bool level_files = false;
    GlbThickness thickness = GlbThickness::drawn;
};

// The choices both programs offer (orvandel-grow's --glb-encoding and --glb-thickness, the control window's
// "Save" panel), in the order they are listed, the default first.
constexpr GlbEncoding glb_encodings[] = {GlbEncoding::plain, GlbEncoding::quantized, GlbEncoding::meshopt};
constexpr GlbThickness glb_thicknesses[] = {GlbThickness::drawn, GlbThickness::pipe};
static_assert(GlbOptions{}.encoding == glb_encodings[0] && GlbOptions{}.thickness == glb_thicknesses[0],
              "the lists start with the defaults");

// Names as users type them ("plain", "quantized", "meshopt"; "drawn", "pipe"); false for an unknown one.
const char* glb_encoding_name(GlbEncoding encoding);
bool glb_encoding_from_name(const std::string& name, GlbEncoding* encoding);
const char* glb_thickness_name(GlbThickness thickness);
bool glb_thickness_from_name(const std::string& name, GlbThickness* thickness);
// Every name, in the order of glb_encodings and glb_thicknesses.
std::vector<std::string> glb_encoding_names();
std::vector<std::string> glb_thickness_names();

// The triangles and vertices of a branch of one segment: its side (two triangles per side), its two flat caps
// (a fan of sides - 2 each) on its two rings of sides + 1 vertices (the seam's twice, for the bark coordinates),
// each cap on sides vertices of its own (facing along the tube, so that it shades flat).
std::size_t tube_triangles(int sides);
std::size_t tube_vertices(int sides);

// What a tree holds for the mesh: every segment, and the leaves the frame draws.
struct GlbCounts {
    std::size_t segments = 0;
    std::size_t leaves = 0;
};
GlbCounts glb_counts(const DrawnTree& tree);

// Bytes of the plain mesh (the GLB's binary chunk) of this many separate one-segment branches of `sides` sides
// and leaves; joined branches, thinner tubes and the other encodings take less.
std::uint64_t glb_mesh_bytes(const GlbCounts& counts, int sides);

// The most tube sides, below `sides` and no fewer than min_tube_sides, whose mesh (by glb_mesh_bytes) fits
// `budget`; 0 when none does.
int tube_sides_within(const GlbCounts& counts, int sides, std::uint64_t budget);

// When an engine switches levels, as the levelled file's MSFT_screencoverage hints: level k is meant to be
// shown while the tree's bounds take up at least this share of the view's height (below the last, an engine
// may leave the tree out). Level k + 1 takes over at the distance where the tree covers glb_screen_coverage[k].
constexpr std::size_t glb_most_levels = 3;  // the full level and two coarser ones
constexpr double glb_screen_coverage[glb_most_levels] = {0.5, 0.2, 0.05};

// What one level of detail keeps, as planned.
using GlbLevelPlan = TubeLevel;

// Before writing: whether the mesh fits, and if not, a line for the status line saying so.
struct GlbPlan {
    GlbCounts counts;
    int sides = default_tube_sides;  // the most sides asked for
    GlbOptions options;
    std::uint64_t mesh_bytes = 0;    // before compression (compression only makes it smaller)
    bool fits = true;
    int sides_that_fit = 0;  // when it does not fit (0: no side count fits)
    std::string message;     // empty when it fits
    std::vector<GlbLevelPlan> levels;  // the full level first; what the writer makes
    bool stopped = false;    // the watch asked to stop; nothing is planned
};
// A tree too big to plan in little memory is estimated first, and refused at once ("about ...") when the
// estimate is far over the budget. Planning a big tree takes a while: it shows through `watch`, and is stopped
// by it.
GlbPlan plan_glb(const DrawnTree& tree, const GlbOptions& options, std::uint64_t budget = glb_budget_bytes,
                 ProgressWatch watch = {});
GlbPlan plan_glb(const DrawnTree& tree, int sides = default_tube_sides, std::uint64_t budget = glb_budget_bytes);

// Receives the file's bytes in order; returns false when they could not be kept (the writer then stops).
using GlbSink = std::function<bool(const char* data, std::size_t size)>;

// One level of detail as written.
struct GlbLevel {
    std::size_t vertices = 0;
    std::size_t triangles = 0;     // tube and leaf triangles
};

struct GlbWritten {
    bool ok = false;
    std::uint64_t bytes = 0;       // handed to the sink
    std::size_t triangles = 0;     // tube and leaf triangles of the full level
    std::size_t vertices = 0;      // of the full level
    std::vector<GlbLevel> levels;  // the full level first
    GlbCounts counts;
    std::string message;           // why nothing or not everything was written; empty when ok
    bool stopped = false;          // the watch asked to stop: nothing reached the sink
};

// Writes the tree as a GLB through `sink`, unless its mesh is over `budget` (then nothing reaches the sink and
// the message is the plan's). `recipe` is kept as asset.extras.recipe (bytes that are not UTF-8 become
// U+FFFD, as JSON needs); an empty recipe is left out.
GlbWritten write_glb(const DrawnTree& tree, const std::string& recipe, const GlbSink& sink,
                     const GlbOptions& options, std::uint64_t budget = glb_budget_bytes);
GlbWritten write_glb(const DrawnTree& tree, const std::string& recipe, const GlbSink& sink,
                     int sides = default_tube_sides, std::uint64_t budget = glb_budget_bytes);
// The same with the plan plan_glb made for this very tree: planning makes the whole mesh once more, which
// takes seconds for a tree of millions of segments. Making the mesh shows through `watch` and is stopped by it.
GlbWritten write_glb(const DrawnTree& tree, const std::string& recipe, const GlbSink& sink, const GlbPlan& plan,
                     ProgressWatch watch = {});
// One level of the plan alone as a file (its one node named tree_LODn), for the level files; the plan must fit
// and have that level.
GlbWritten write_glb_level(const DrawnTree& tree, const std::string& recipe, const GlbSink& sink,
                           const GlbPlan& plan, std::size_t level, ProgressWatch watch = {});
// The ending of level k's own file, with its dot: "_LOD1.glb".
std::string glb_level_file_ending(std::size_t level);
