// The tree renderer: one complete frame of the drawing window per call into the current GL context, drawn from
// the geometry store, the generation snapshot and the live show-leaves flag through client-side vertex arrays,
// and the projection for a drawing of a given size. Owns the scene set-up record. Needs GL but not GLUT, so a
// program without a window draws the very same frame.
#include "render/render.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <GL/gl.h>

#include "generation/generation.h"
#include "model/look.h"
#include "render/internal.h"

SceneSetup scene_setup;

namespace {

constexpr float full_turn = 360.0f;  // degrees

// Vertices reach GL through client-side arrays filled a chunk at a time. Each line is still its own pair of
// vertices and each leaf its own polygon, in store order; only lines of one width that follow each other
// go down in one draw, and the width is set only when it changes.
constexpr std::size_t chunk_vertices = 8190;  // a multiple of 2 and 3; about 200 KB of floats
constexpr std::size_t line_vertices = 2;
constexpr std::size_t leaf_vertices = 3;
constexpr int floats_per_vertex = 3;

class TreeDrawer {
public:
    TreeDrawer() : xyz_(chunk_vertices * floats_per_vertex), rgb_(chunk_vertices * floats_per_vertex) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(floats_per_vertex, GL_FLOAT, 0, xyz_.data());
        glColorPointer(floats_per_vertex, GL_FLOAT, 0, rgb_.data());
    }
    ~TreeDrawer() {
        draw_pending_lines();
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    TreeDrawer(const TreeDrawer&) = delete;
    TreeDrawer& operator=(const TreeDrawer&) = delete;

    void line(float width, std::size_t i, const tree_look::DepthSteps& steps) {
        if (!width_set_ || width != width_) {
            draw_pending_lines();
            glLineWidth(width);
            width_ = width;
            width_set_ = true;
        }
        make_room(line_vertices);
        for (std::size_t j = i; j < i + line_vertices; ++j) {
            put(tree_geometry.point_x[j], tree_geometry.point_y[j], tree_geometry.point_z[j],
                tree_look::branch_colour(steps, tree_geometry.point_depth[j]));
        }
        pending_lines_ += line_vertices;
    }

    // The leaf of the segment starting at point i, as tree_look places it.
    void leaf(std::size_t i, double scale) {
        const tree_look::LeafCorners corners = tree_look::leaf_corners(tree_geometry, i, scale);
        draw_pending_lines();
        make_room(leaf_vertices);
        const std::size_t first = used_;
        put(corners.base, scene_setup.leaf_base_colour);
        put(corners.tip_abc, scene_setup.leaf_tip_colour);
        put(corners.tip_cab, scene_setup.leaf_tip_colour);
        glDrawArrays(GL_POLYGON, static_cast<GLint>(first), static_cast<GLsizei>(leaf_vertices));
    }

private:
    void put(const tree_look::Point& p, const Rgb& colour) { put(p.x, p.y, p.z, colour); }

    void put(float x, float y, float z, const Rgb& colour) {
        float* at = &xyz_[used_ * floats_per_vertex];
        at[0] = x;
        at[1] = y;
        at[2] = z;
        float* paint = &rgb_[used_ * floats_per_vertex];
        paint[0] = colour.r;
        paint[1] = colour.g;
        paint[2] = colour.b;
        ++used_;
    }

    // GL has read the arrays by the time a draw call returns, so a full chunk is drawn and then reused.
    void make_room(std::size_t vertices) {
        if (used_ + vertices <= chunk_vertices) return;
        draw_pending_lines();
        used_ = 0;
    }

    void draw_pending_lines() {
        if (pending_lines_ == 0) return;
        glDrawArrays(GL_LINES, static_cast<GLint>(used_ - pending_lines_), static_cast<GLsizei>(pending_lines_));
        pending_lines_ = 0;
    }

    std::vector<float> xyz_;  // model units
    std::vector<float> rgb_;  // 0..1
    std::size_t used_ = 0;           // vertices of this chunk written so far
    std::size_t pending_lines_ = 0;  // vertices at the end of the chunk not yet drawn, all lines of width_
    float width_ = 0.0f;             // pixels
    bool width_set_ = false;
};

void draw_tree() {
    const std::size_t point_count = tree_geometry.point_x.size();
    const int iterations = generation_snapshot.generated_iterations;
    if (point_count == 0 || !tree_look::store_is_drawable(tree_geometry, iterations)) return;
    const double scale = generation_snapshot.generated_scale;
    const tree_look::DepthSteps steps = tree_look::depth_steps(iterations);
    const bool leaves_shown = tree_parameters.show_leaves != 0;
    const bool have_triples = !tree_geometry.leaf_a.empty();

    TreeDrawer drawer;
    for (std::size_t i = 0; i < point_count; i += 2) {
        const std::int32_t depth = tree_geometry.point_depth[i];
        assert(depth >= 1);
        drawer.line(tree_look::line_width(scale, depth), i, steps);
        if (tree_look::bears_leaf(depth, iterations, leaves_shown)) {
            assert(have_triples && "a segment at the leaf depth always comes with a leaf triple");
            if (have_triples) drawer.leaf(i, scale);
        }
    }
}

}  // namespace

DrawnTree drawn_tree() {
    DrawnTree tree;
    tree.store = &tree_geometry;
    tree.iterations = generation_snapshot.generated_iterations;
    tree.scale = generation_snapshot.generated_scale;
    tree.leaves_shown = tree_parameters.show_leaves != 0;
    tree.leaf_base_colour = scene_setup.leaf_base_colour;
    tree.leaf_tip_colour = scene_setup.leaf_tip_colour;
    tree.values = &tree_parameters;
    return tree;
}

void set_leaf_colours() {
    scene_setup.leaf_tip_colour = tree_look::from_bytes(tree_look::leaf_tip_bytes);
    scene_setup.leaf_base_colour = tree_look::from_bytes(tree_look::leaf_base_bytes);
}

// The same field of view at every scale: the near plane and the extent on it scale together. At the start-up
// scales of 1 the products are exact, so the frustum is the start-up one to the bit.
void load_projection(const ViewState& view, int width, int height) {
    using render_internal::far_plane;
    using render_internal::near_plane;
    using render_internal::view_half_extent;
    assert(width > 0 && height > 0);
    const double k = view.near_scale;
    const float aspect = static_cast<float>(static_cast<double>(width) / static_cast<double>(height));
    const double half_width = view_half_extent * static_cast<double>(aspect) * k;
    const double half_height = view_half_extent * k;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-half_width, half_width, -half_height, half_height, near_plane * k, far_plane * view.far_scale);
}

// Without a tilt the calls are the ones the frame always made, so an unused view draws the same frames.
void load_view_transform(const ViewState& view) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(view.pan_x, view.pan_y, -view.distance);
    if (view.tilt != 0.0f) glRotatef(view.tilt, 1.0f, 0.0f, 0.0f);
    glRotatef(view.angle_y, 0.0f, 1.0f, 0.0f);
    glRotatef(view.angle_x, 1.0f, 0.0f, 0.0f);
}

void draw_frame() {
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Degrees per drawn frame. The angle is kept within one turn: past 8,388,608 degrees a float no longer
    // changes by 0.4 and the turning would stall. fmod is exact, so the picture turns on evenly.
    view_state.angle_y = view_state.angle_y + view_state.speed_y;
    if (view_state.angle_y >= full_turn || view_state.angle_y <= -full_turn)
        view_state.angle_y = std::fmod(view_state.angle_y, full_turn);

    // Model points turn about x first, then about the vertical axis, then move away from the viewer and
    // across the window by the view's distance and pan (one unit straight ahead at the start).
    load_view_transform(view_state);

    draw_tree();
}
