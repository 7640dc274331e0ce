// The tree renderer: the GL copy of the drawn tree, filled from the geometry store, the generation snapshot
// and the live show-leaves flag whenever they change what is drawn, and one complete frame drawn from that
// copy under the view's projection and transform. Owns the scene set-up record. GL only (1.5 buffer objects
// where there are any), so a program without a window draws the very same frame.
#include "render/render.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <malloc.h>

#include "generation/generation.h"
#include "model/look.h"
#include "render/internal.h"

namespace {

// Mesa's software rasterizer (llvmpipe) takes heap memory for every frame and frees it after the frame:
// its rasterization commands in 64 KB blocks (some 70 MB for the default tree at 7 iterations with leaves)
// and, per draw, the draw's transformed vertices (hundreds of KB for a long run of lines). With glibc's
// default, sliding thresholds, whether that memory goes back to the kernel after every frame (and comes
// back zero-filled on the next, doubling a frame's CPU time or worse) depends on the heap's layout at
// start-up. Fixed thresholds keep it: blocks up to the mapping threshold come from the heap, and freed heap
// up to the trim threshold stays there. Bigger blocks, such as the tree's store, are still mapped on their own
// and given back when freed; the GL copy's blocks are smaller and given back by give_back_gl_blocks.
constexpr int heap_block_mapped_from_bytes = 32 * 1024 * 1024;  // glibc's largest sliding value
constexpr int heap_kept_on_free_bytes = 256 * 1024 * 1024;

// The GL store: one vertex is x, y, z then r, g, b, all floats.
constexpr int floats_per_position = 3;
constexpr int floats_per_vertex = 6;
constexpr GLsizei vertex_bytes = floats_per_vertex * static_cast<GLsizei>(sizeof(float));
constexpr std::size_t colour_offset_bytes = floats_per_position * sizeof(float);
constexpr std::int32_t line_vertices = 2;
constexpr std::int32_t leaf_vertices = 3;
constexpr std::size_t vertices_between_progress_checks = std::size_t{1} << 16;
// About a tenth of a second of software drawing on a loaded machine.
constexpr std::size_t vertices_between_frame_stop_checks = std::size_t{1} << 20;

// The GL copy's blocks come from the heap (see gl_store_block_vertices), where the driver's frees leave them
// once a copy shrinks or empties: some 500 MB for the 11.7-million-segment tree. Handed back to the kernel at
// once, as the tree's own store is, and with them the heap's free frame memory, taken again at the next frame.
void give_back_gl_blocks() { malloc_trim(0); }

// GL draws an aliased line at its width rounded to whole pixels, and a width that rounds to 0 as 1, so every
// width up to one pixel draws the very same line. Fractions above one are left as they are: Mesa's llvmpipe
// draws them as given rather than rounded.
constexpr float one_pixel = 1.0f;  // pixels
float drawn_width(float width) { return width <= one_pixel ? one_pixel : width; }

// Buffer objects came with GL 1.5.
bool gl_has_buffer_objects() {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0;
    int minor = 0;
    if (version == nullptr || std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
    return major > 1 || (major == 1 && minor >= 5);
}

// Where the vertices go while the store is filled, block by block: buffer objects, or the client copy.
// A line's pair or a leaf's triple is never split between blocks; the rest of a block they do not fit in
// is left unused.
class VertexSink {
public:
    VertexSink(GlTreeStore& store, std::size_t vertex_count, ProgressPacer& progress)
        : store_(store), progress_(progress), vertex_count_(vertex_count), block_vertices_(store.block_vertices) {
        assert(block_vertices_ > 0 && block_vertices_ % (line_vertices * leaf_vertices) == 0);
        staging_.resize(std::min(vertex_count, block_vertices_) * floats_per_vertex);
        store_.client_copy.clear();
    }
    // Tells no progress (a destructor must not throw WorkStopped): a fill that was stopped leaves its last
    // block unsent, and the store is filled again.
    ~VertexSink() {
        if (!store_.use_buffer) return;
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        // Blocks the last tree needed and this one does not.
        if (store_.buffers.size() > blocks_) {
            glDeleteBuffers(static_cast<GLsizei>(store_.buffers.size() - blocks_), &store_.buffers[blocks_]);
            store_.buffers.resize(blocks_);
            give_back_gl_blocks();
        }
    }
    VertexSink(const VertexSink&) = delete;
    VertexSink& operator=(const VertexSink&) = delete;

    // Where the next `count` vertices go, as an index over all blocks.
    std::int32_t place(std::size_t count) {
        if (staged_ + count > block_vertices_) end_block();
        return static_cast<std::int32_t>(blocks_ * block_vertices_ + staged_);
    }
    void put(float x, float y, float z, const Rgb& colour) {
        float* at = &staging_[staged_ * floats_per_vertex];
        at[0] = x;
        at[1] = y;
        at[2] = z;
        at[3] = colour.r;
        at[4] = colour.g;
        at[5] = colour.b;
        ++staged_;
        if (++put_ % vertices_between_progress_checks == 0)
            progress_.show_share(static_cast<double>(put_), static_cast<double>(vertex_count_));
    }
    void put(const tree_look::Point& p, const Rgb& colour) { put(p.x, p.y, p.z, colour); }
    // Sends the last block: every vertex has been put.
    void finish() { end_block(); }

private:
    void end_block() {
        if (staged_ == 0) return;
        const std::size_t floats = staged_ * floats_per_vertex;
        if (store_.use_buffer) {
            if (store_.buffers.size() <= blocks_) {
                store_.buffers.push_back(0);
                glGenBuffers(1, &store_.buffers.back());
            }
            glBindBuffer(GL_ARRAY_BUFFER, store_.buffers[blocks_]);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(floats * sizeof(float)), staging_.data(),
                         GL_STATIC_DRAW);
        } else {
            // Every block but the last takes its full size, so a block starts at a fixed place.
            store_.client_copy.resize(blocks_ * block_vertices_ * floats_per_vertex);
            store_.client_copy.insert(store_.client_copy.end(), staging_.begin(), staging_.begin() + floats);
        }
        ++blocks_;
        staged_ = 0;
        progress_.show_share(static_cast<double>(put_), static_cast<double>(vertex_count_));
    }

    GlTreeStore& store_;
    ProgressPacer& progress_;
    std::size_t vertex_count_;
    std::size_t block_vertices_;
    std::vector<float> staging_;
    std::size_t blocks_ = 0;  // blocks handed on
    std::size_t staged_ = 0;  // vertices in the block being filled
    std::size_t put_ = 0;     // vertices, all blocks
};

// Whether a draw placed at `at` (vertices over all blocks) carries on the last draw: it must start where that
// one ends and in the same block, since a draw reads one block's buffer. A block that fills exactly ends with
// a draw whose end is the next block's first vertex.
bool continues(const std::vector<TreeDraw>& draws, std::int32_t at, std::size_t block_vertices) {
    return !draws.empty() && at == draws.back().first + draws.back().count &&
           static_cast<std::size_t>(at) % block_vertices != 0;
}

// The lines' drawn widths, widest first, and for every depth the index of its width among them. A line's
// drawn width follows its depth alone; depths start at 1.
struct WidthGroups {
    std::vector<float> widths;           // pixels, the exact width of the group's shallowest depth
    std::vector<float> drawn;            // the same, as GL draws them
    std::vector<std::uint8_t> of_depth;  // index into widths; unused depths left at 0
};

WidthGroups width_groups(const TreeGeometry& g, double scale) {
    std::int32_t deepest = 1;
    for (std::size_t i = 0; i < g.point_depth.size(); i += 2) deepest = std::max(deepest, g.point_depth[i]);
    // Every depth whose width draws as one pixel falls in one group, so there are at most as many groups as
    // whole pixels in the trunk's width, plus one.
    std::vector<bool> used(static_cast<std::size_t>(deepest) + 1, false);
    for (std::size_t i = 0; i < g.point_depth.size(); i += 2) used[static_cast<std::size_t>(g.point_depth[i])] = true;
    WidthGroups groups;
    groups.of_depth.assign(used.size(), 0);
    // Going down the depths the widths only narrow: a new drawn width opens the next group.
    for (std::int32_t depth = 1; depth <= deepest; ++depth) {
        if (!used[static_cast<std::size_t>(depth)]) continue;
        const float width = tree_look::line_width(scale, depth);
        if (groups.drawn.empty() || drawn_width(width) != groups.drawn.back()) {
            assert(groups.drawn.size() < 255 && "more drawn widths than an 8-bit index holds");
            // A width of 0 (scale 0) draws as one pixel, but GL refuses it.
            groups.widths.push_back(width > 0.0f ? width : one_pixel);
            groups.drawn.push_back(drawn_width(width));
        }
        groups.of_depth[static_cast<std::size_t>(depth)] = static_cast<std::uint8_t>(groups.drawn.size() - 1);
    }
    return groups;
}

// The frame's draws for a tree, with their vertices: the lines grouped by drawn width, widest first, each
// group in store order, then every leaf in store order. A group's lines go down in one draw a block, its width
// set once at its first draw, to the exact width of its shallowest depth; the leaves go down as
// triangles, one draw a block. The depth buffer ends the same in any order of drawing; the order shows only
// where two lines, or a leaf and a line, reach a pixel at exactly the same depth: the one drawn first keeps
// it. So against the store order a pixel may change only where such a tie is, and the default tree's frame
// takes a handful of draws and width changes instead of some 3,500 of each. A leaf's triangle goes from its
// first tip corner to its second and back to its base: the one triangle GL makes of the polygon (base, tip,
// tip), so it covers the very same pixels at the same depths.
void fill_store(GlTreeStore& store, const TreeGeometry& g, int iterations, double scale, const Rgb& leaf_base,
                const Rgb& leaf_tip, bool leaves_shown, ProgressPacer& progress) {
    const std::size_t point_count = g.point_x.size();
    const bool have_triples = !g.leaf_a.empty();
    std::size_t leaf_count = 0;
    for (std::size_t i = 0; i < point_count; i += 2)
        leaf_count += tree_look::bears_leaf(g.point_depth[i], iterations, leaves_shown) ? 1 : 0;
    assert((leaf_count == 0 || have_triples) && "a segment at the leaf depth always comes with a leaf triple");
    if (!have_triples) leaf_count = 0;

    std::vector<TreeDraw>& draws = store.draws;
    draws.clear();
    const std::size_t block = store.block_vertices;
    VertexSink sink(store, point_count + leaf_vertices * leaf_count, progress);
    const tree_look::DepthSteps steps = tree_look::depth_steps(iterations);
    const WidthGroups groups = width_groups(g, scale);
    // One pass over the store a group: a handful of passes over the depths costs little beside sending the
    // vertices, and needs no copy of the tree in the new order.
    for (std::size_t group = 0; group < groups.widths.size(); ++group) {
        bool group_opened = false;
        for (std::size_t i = 0; i < point_count; i += 2) {
            const std::int32_t depth = g.point_depth[i];
            assert(depth >= 1);
            if (groups.of_depth[static_cast<std::size_t>(depth)] != group) continue;
            const std::int32_t at = sink.place(line_vertices);
            if (group_opened && continues(draws, at, block)) {
                draws.back().count += line_vertices;
            } else {
                draws.push_back(TreeDraw{false, at, line_vertices, group_opened ? 0.0f : groups.widths[group]});
                group_opened = true;
            }
            for (std::size_t j = i; j < i + 2; ++j)
                sink.put(g.point_x[j], g.point_y[j], g.point_z[j], tree_look::branch_colour(steps, g.point_depth[j]));
        }
    }

    if (leaf_count == 0) {
        sink.finish();
        return;
    }
    bool leaf_run_open = false;
    for (std::size_t i = 0; i < point_count; i += 2) {
        if (!tree_look::bears_leaf(g.point_depth[i], iterations, leaves_shown)) continue;
        const std::int32_t at = sink.place(leaf_vertices);
        if (leaf_run_open && continues(draws, at, block)) {
            draws.back().count += leaf_vertices;
        } else {
            draws.push_back(TreeDraw{true, at, leaf_vertices, 0.0f});
            leaf_run_open = true;
        }
        const tree_look::LeafCorners corners = tree_look::leaf_corners(g, i, scale);
        sink.put(corners.tip_abc, leaf_tip);
        sink.put(corners.tip_cab, leaf_tip);
        sink.put(corners.base, leaf_base);
    }
    sink.finish();
}

// The arrays point at the start of a block.
void point_at_block(const GlTreeStore& store, std::size_t block) {
    const char* base = nullptr;  // an offset into the bound buffer
    if (store.use_buffer) {
        glBindBuffer(GL_ARRAY_BUFFER, store.buffers[block]);
    } else {
        base = reinterpret_cast<const char*>(store.client_copy.data() +
                                             block * store.block_vertices * floats_per_vertex);
    }
    glVertexPointer(floats_per_position, GL_FLOAT, vertex_bytes, base);
    glColorPointer(floats_per_position, GL_FLOAT, vertex_bytes, base + colour_offset_bytes);
}

// Every draw of the store, in order. With `stop`, the drawing is finished and `stop` asked every
// vertices_between_frame_stop_checks vertices (a big tree's frame takes seconds to draw in software): false
// when it said stop, the rest left undrawn.
bool draw_store(const GlTreeStore& store, bool (*stop)()) {
    if (store.draws.empty()) return true;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    std::size_t block_in_use = 0;
    point_at_block(store, block_in_use);
    std::size_t since_check = 0;  // vertices
    bool whole = true;
    for (const TreeDraw& draw : store.draws) {
        const std::size_t block = static_cast<std::size_t>(draw.first) / store.block_vertices;
        if (block != block_in_use) {
            point_at_block(store, block);
            block_in_use = block;
        }
        if (draw.width > 0.0f) glLineWidth(draw.width);
        glDrawArrays(draw.leaf ? GL_TRIANGLES : GL_LINES,
                     static_cast<GLint>(static_cast<std::size_t>(draw.first) - block * store.block_vertices),
                     draw.count);
        since_check += static_cast<std::size_t>(draw.count);
        if (stop != nullptr && since_check >= vertices_between_frame_stop_checks) {
            since_check = 0;
            glFinish();
            if (stop()) {
                whole = false;
                break;
            }
        }
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (store.use_buffer) glBindBuffer(GL_ARRAY_BUFFER, 0);
    return whole;
}

}  // namespace

void keep_frame_memory() {
    mallopt(M_MMAP_THRESHOLD, heap_block_mapped_from_bytes);
    mallopt(M_TRIM_THRESHOLD, heap_kept_on_free_bytes);
}

DrawnTree drawn_tree() {
    DrawnTree tree = drawn_from_records(tree_parameters.show_leaves != 0);
    tree.leaf_base_colour = scene_setup.leaf_base_colour;  // what the frame draws
    tree.leaf_tip_colour = scene_setup.leaf_tip_colour;
    return tree;
}

void set_leaf_colours() {
    scene_setup.leaf_tip_colour = tree_look::from_bytes(tree_look::leaf_tip_bytes);
    scene_setup.leaf_base_colour = tree_look::from_bytes(tree_look::leaf_base_bytes);
}

bool StoreSource::operator==(const StoreSource& other) const {
    const auto same = [](const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    return geometry_revision == other.geometry_revision && points == other.points &&
           point_count == other.point_count && leaf_count == other.leaf_count && iterations == other.iterations &&
           scale == other.scale && leaves_shown == other.leaves_shown &&
           same(leaf_base_colour, other.leaf_base_colour) && same(leaf_tip_colour, other.leaf_tip_colour);
}

StoreRefresh refresh_tree_store(GlTreeStore& store, const TreeGeometry& geometry, int iterations, float scale,
                                bool leaves_shown, const Rgb& leaf_base_colour, const Rgb& leaf_tip_colour,
                                ProgressWatch watch) {
    const StoreSource now{geometry.revision,  geometry.point_x.data(), geometry.point_x.size(),
                        geometry.leaf_a.size(), iterations, scale, leaves_shown, leaf_base_colour,
                        leaf_tip_colour};
    if (store.filled && store.filled_from == now) return StoreRefresh::unchanged;
    store.filled_from = now;
    store.filled = true;

    const bool drawable = geometry.point_x.size() != 0 && tree_look::store_is_drawable(geometry, iterations);
    if (!drawable) {
        // Nothing to draw: the GL copy gives its memory back, as the emptied store does.
        std::vector<TreeDraw>().swap(store.draws);
        std::vector<float>().swap(store.client_copy);
        if (!store.buffers.empty()) {
            glDeleteBuffers(static_cast<GLsizei>(store.buffers.size()), store.buffers.data());
            store.buffers.clear();
            give_back_gl_blocks();
        }
        return StoreRefresh::filled;
    }
    if (!store.kind_chosen) {
        store.use_buffer = gl_has_buffer_objects();
        store.kind_chosen = true;
    }
    try {
        ProgressPacer progress(watch);
        fill_store(store, geometry, iterations, scale, leaf_base_colour, leaf_tip_colour, leaves_shown, progress);
        progress.finish();
    } catch (const WorkStopped&) {
        store.filled = false;  // half filled
        store.draws.clear();
        return StoreRefresh::stopped;
    }
    return StoreRefresh::filled;
}

void draw_frame(const GlTreeStore& store, const ViewState& view) { draw_frame(store, view, nullptr); }

bool draw_frame(const GlTreeStore& store, const ViewState& view, bool (*stop)()) {
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    load_view_transform(view);
    return draw_store(store, stop);
}

// The same field of view at every scale: the near plane and the extent on it scale together. At the
// start-up scales of 1 the products are exact, so the frustum is the start-up one to the bit.
void load_projection(const ViewState& view, int width, int height) {
    using render_internal::far_plane;
    using render_internal::near_plane;
    using render_internal::view_half_extent;
    const double k = view.near_scale;
    const float aspect = static_cast<float>(static_cast<double>(width) / static_cast<double>(height));
    const double half_width = view_half_extent * static_cast<double>(aspect) * k;
    const double half_height = view_half_extent * k;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-half_width, half_width, -half_height, half_height, near_plane * k, far_plane * view.far_scale);
}

void load_view_transform(const ViewState& view) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(view.pan_x, view.pan_y, -view.distance);
    if (view.tilt != 0.0f) glRotatef(view.tilt, 1.0f, 0.0f, 0.0f);
    glRotatef(view.angle_y, 0.0f, 1.0f, 0.0f);
    glRotatef(view.angle_x, 1.0f, 0.0f, 0.0f);
}
