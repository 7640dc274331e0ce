// The tree as triangles for the GLB writer (inside model/ only): each branch one continuous tube whose
// consecutive segments share mitred rings, capped only where it ends, narrowing at a depth change to the
// child's radius; leaves as single triangles. Positions in metres with the trunk base at the origin, +y up;
// colours linear. Reads the drawn tree it is handed; no GL, no files.
// Left out on purpose: zero-length segments and branches of zero radius (they have no surface).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "model/model.h"
#include "model/tube.h"

namespace tree_mesh {

struct Vertex {
    float position[3];  // metres, trunk base at the origin, +y up
    float normal[3];
    float colour[3];    // linear, 0..1
    float uv[2];        // around the tube 0..1, along it in metres
};

// Vertices in one part are counted by 16-bit indices (65535 itself is left unused, as glTF asks).
constexpr std::size_t part_vertex_limit = 65535;

struct Part {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;  // three a triangle
};

// What one level of detail keeps, the branches' thickness, and who is told how far the building has come.
struct Shape : TubeLevel {
    GlbThickness thickness = GlbThickness::drawn;
    // Told how far the work has come every few thousand segments, which is where it is stopped (the pacer
    // throws WorkStopped, for the GLB's entry points to catch); null: neither.
    ProgressPacer* progress = nullptr;
};

// Counts of a mesh, with or without its vertices kept.
struct Mesh {
    std::vector<Part> tubes;          // bark, each part within part_vertex_limit
    std::vector<Vertex> leaves;       // three a leaf, unindexed
    std::vector<std::size_t> part_vertices;  // counts per part (also when not kept)
    std::vector<std::size_t> part_indices;
    std::size_t leaf_count = 0;
    std::size_t triangles() const;
};

// The number of sides of a tube of this radius (metres, in a tree fitted at units_per_pixel) with at most
// `most_sides`.
int sides_for(double radius, double units_per_pixel, int most_sides);

// Meshes of one tree in several shapes. Finding the branches (which segment continues which, their radii)
// is most of the work and depends only on the depth kept and the thickness, so the branches of the last call
// are kept for the next. `keep` false counts only (the vectors of vertices stay empty).
class Builder {
public:
    explicit Builder(const DrawnTree& tree);
    ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    Mesh build(const Shape& shape, bool keep);

    struct Branches;

private:
    const DrawnTree& tree_;
    std::unique_ptr<Branches> branches_;
};

// One mesh of a tree.
Mesh build(const DrawnTree& tree, const Shape& shape, bool keep);

// A mesh's counts estimated in one pass over the store, in memory by the nesting depth only: each segment
// continues the last one of its own depth (or, narrowing, of the depth above) that ends where it starts, a joint
// rings as the builder rings it, radii as drawn. Close to build's counts for trees the program grows, not
// exact (a continuation the builder finds elsewhere, the pipe model's radii, parts' seams, coarser levels): for
// telling at once, without the builder's tables, that a big tree's mesh cannot fit.
struct Estimate {
    std::uint64_t vertices = 0;  // of the tubes
    std::uint64_t indices = 0;   // three a triangle
    std::uint64_t leaves = 0;
};
Estimate estimate(const DrawnTree& tree, int most_sides);

// Grows a coarser level's leaves about their base (their first corner) so that, seen from the front and from
// the side where the tree takes up `coverage` of the 600-pixel window's height (the level's switching
// distance), its green (green twigs and leaves) covers as many pixels as the full level's does; returns the
// growth (1: none needed, or no leaves). Both meshes with their vertices.
double match_green(const Mesh& full, Mesh& level, double coverage);

// The most a level's green twigs are widened: a leafless level may keep one twig in sixteen of the full level.
constexpr double most_twig_widening = 16.0;

// For a level without leaves: sets the level's green_widening so that its green twigs, seen from the front and
// the side as match_green sees them, cover as much as the full level's green (counted in quarter-pixel cells,
// so as area: twigs thinner than a pixel hit pixel centres by chance); at most most_twig_widening. Returns it
// (1: none needed, or no green twig kept). Builds the level's mesh a dozen times; `full` with its vertices.
double match_green_twigs(Builder& builder, const Mesh& full, Shape& level, double coverage);

// The linear value of an sRGB-encoded channel (0..1).
double linear_from_srgb(double c);

}  // namespace tree_mesh
