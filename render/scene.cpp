// The tree renderer: one complete frame of the drawing window per call, drawn in immediate mode from the
// geometry store, the generation snapshot and the live show-leaves flag. Owns the view state and the scene
// set-up record. Needs GL and GLUT (brought by the program or by the tests' stand-in).
#include "render/render.h"

#include <cassert>
#include <cstddef>
#include <cstdint>

#include <GL/gl.h>
#include <GL/glut.h>

#include "generation/generation.h"

ViewState view_state;
SceneSetup scene_setup;

namespace {

// Branch colour at depth 0 and at depth N (the iteration count of the last generation); RGB, 0..1. The
// colour runs in a straight line between them and continues past the end colour for deeper segments.
constexpr double branch_base_red = 0.545098;
constexpr double branch_base_green = 0.270588;
constexpr double branch_base_blue = 0.0745098;
constexpr double branch_end_red = 0.419608;
constexpr double branch_end_green = 0.556863;
constexpr double branch_end_blue = 0.137255;

constexpr double trunk_width_per_scale = 3.0;  // pixels per unit of scale, at depth 1

// Leaf colours as 8-bit channel values, 0..255.
struct ChannelBytes {
    int red;
    int green;
    int blue;
};
constexpr ChannelBytes leaf_tip_bytes{77, 128, 26};
constexpr ChannelBytes leaf_base_bytes{48, 75, 16};
constexpr double channel_max = 255.0;

Rgb from_bytes(const ChannelBytes& bytes) {
    return Rgb{static_cast<float>(bytes.red / channel_max), static_cast<float>(bytes.green / channel_max),
               static_cast<float>(bytes.blue / channel_max)};
}

// Colour change per level of depth; red falls with depth, green and blue rise.
struct DepthSteps {
    float red;
    float green;
    float blue;
};

DepthSteps depth_steps(int iterations) {
    const double n = iterations;
    return DepthSteps{static_cast<float>((branch_base_red - branch_end_red) / n),
                      static_cast<float>((branch_end_green - branch_base_green) / n),
                      static_cast<float>((branch_end_blue - branch_base_blue) / n)};
}

void draw_vertex(std::size_t j, const DepthSteps& steps) {
    const double depth = tree_geometry.point_depth.at(j);
    glColor3f(static_cast<float>(branch_base_red - depth * static_cast<double>(steps.red)),
              static_cast<float>(branch_base_green + depth * static_cast<double>(steps.green)),
              static_cast<float>(branch_base_blue + depth * static_cast<double>(steps.blue)));
    glVertex3f(tree_geometry.point_x.at(j), tree_geometry.point_y.at(j), tree_geometry.point_z.at(j));
}

float offset(float from, double scale, float leaf_offset) {
    return static_cast<float>(static_cast<double>(from) + scale * static_cast<double>(leaf_offset));
}

// The triangle at the segment starting at point i: its start point in the base colour, two corners offset
// by the scaled triple and by the same triple rotated to (c, a, b) in the tip colour. Triples are picked
// by point index, not by leaf count.
void draw_leaf(std::size_t i, double scale) {
    const std::size_t leaf_count = tree_geometry.leaf_a.size();
    assert(leaf_count > 0 && "a segment at the leaf depth always comes with a leaf triple");
    if (leaf_count == 0) {
        return;
    }
    const std::size_t k = i % leaf_count;
    const float a = tree_geometry.leaf_a.at(k);
    const float b = tree_geometry.leaf_b.at(k);
    const float c = tree_geometry.leaf_c.at(k);
    const float x = tree_geometry.point_x.at(i);
    const float y = tree_geometry.point_y.at(i);
    const float z = tree_geometry.point_z.at(i);

    const Rgb& base = scene_setup.leaf_base_colour;
    const Rgb& tip = scene_setup.leaf_tip_colour;
    glBegin(GL_POLYGON);
    glColor3f(base.r, base.g, base.b);
    glVertex3f(x, y, z);
    glColor3f(tip.r, tip.g, tip.b);
    glVertex3f(offset(x, scale, a), offset(y, scale, b), offset(z, scale, c));
    glVertex3f(offset(x, scale, c), offset(y, scale, a), offset(z, scale, b));
    glEnd();
}

void draw_tree() {
    const int iterations = generation_snapshot.generated_iterations;
    assert(iterations >= 1);
    const double scale = generation_snapshot.generated_scale;
    const DepthSteps steps = depth_steps(iterations);
    const bool leaves_shown = tree_parameters.show_leaves != 0;

    const std::size_t point_count = tree_geometry.point_x.size();
    for (std::size_t i = 0; i < point_count; i += 2) {
        const std::int32_t depth = tree_geometry.point_depth.at(i);
        assert(depth >= 1);
        // A line's width cannot change inside a begin/end pair, so every segment has its own pair.
        glLineWidth(static_cast<float>(scale * trunk_width_per_scale / static_cast<double>(depth)));
        glBegin(GL_LINES);
        draw_vertex(i, steps);
        draw_vertex(i + 1, steps);
        glEnd();

        if (leaves_shown && depth == iterations) {
            draw_leaf(i, scale);
        }
    }
}

}  // namespace

void set_leaf_colours() {
    scene_setup.leaf_tip_colour = from_bytes(leaf_tip_bytes);
    scene_setup.leaf_base_colour = from_bytes(leaf_base_bytes);
}

void display_scene() {
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Degrees per drawn frame; the angle is never reduced modulo 360.
    view_state.angle_y = view_state.angle_y + view_state.speed_y;

    // Model points turn about x first, then about the vertical axis, then move one unit from the viewer.
    constexpr float view_distance = 1.0f;  // model units
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -view_distance);
    glRotatef(view_state.angle_y, 0.0f, 1.0f, 0.0f);
    glRotatef(view_state.angle_x, 1.0f, 0.0f, 0.0f);

    draw_tree();

    if (scene_setup.frame_end_hook != nullptr) {
        scene_setup.frame_end_hook();
    }
    glutSwapBuffers();
}
