// The real program with the drawing window's frame replaced by a yardstick of the same tree, for
// bench/frames.sh to set beside the program itself: `literal` draws every segment with its own width and
// begin/end pair and every leaf as its own polygon in immediate mode; `cheapest` draws all segments in one
// draw and all leaves in one more from a GL buffer, at one width. Same start-up, windows, clicks and trees.
// Usage: bench_frame_yardstick literal|cheapest
#include "app/app.h"
#include "generation/generation.h"
#include "panel/panel.h"
#include "render/render.h"
#include "model/look.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr float full_turn = 360.0f;       // degrees
constexpr float cheapest_width = 1.0f;    // pixels: the narrowest line, so the cheapest to draw
constexpr int floats_per_vertex = 6;      // x, y, z, r, g, b

// The yardstick's own GL copy of the tree, remade when the store changes.
struct Cheapest {
    std::uint64_t revision = 0;
    bool leaves = false;
    bool made = false;
    GLuint buffer = 0;
    GLsizei line_vertices = 0;
    GLsizei leaf_vertices = 0;
};
Cheapest cheapest;

void begin_frame() {
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    view_state.angle_y = view_state.angle_y + view_state.speed_y;
    if (view_state.angle_y >= full_turn) view_state.angle_y = std::fmod(view_state.angle_y, full_turn);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(view_state.pan_x, view_state.pan_y, -view_state.distance);
    glRotatef(view_state.angle_y, 0.0f, 1.0f, 0.0f);
    glRotatef(view_state.angle_x, 1.0f, 0.0f, 0.0f);
}

void end_frame() {
    if (scene_setup.frame_end_hook != nullptr) scene_setup.frame_end_hook();
    glutSwapBuffers();
}

void display_literal() {
    begin_frame();
    const TreeGeometry& g = tree_geometry;
    const int n = generation_snapshot.generated_iterations;
    const double s = generation_snapshot.generated_scale;
    const tree_look::DepthSteps steps = tree_look::depth_steps(n);
    const bool leaves = tree_parameters.show_leaves != 0 && !g.leaf_a.empty();
    for (std::size_t i = 0; i < g.point_x.size(); i += 2) {
        glLineWidth(static_cast<float>(s * 3.0 / g.point_depth[i]));
        glBegin(GL_LINES);
        for (std::size_t j = i; j < i + 2; ++j) {
            const Rgb c = tree_look::branch_colour(steps, g.point_depth[j]);
            glColor3f(c.r, c.g, c.b);
            glVertex3f(g.point_x[j], g.point_y[j], g.point_z[j]);
        }
        glEnd();
        if (!leaves || !tree_look::bears_leaf(g.point_depth[i], n, true)) continue;
        const tree_look::LeafCorners k = tree_look::leaf_corners(g, i, s);
        const Rgb& base = scene_setup.leaf_base_colour;
        const Rgb& tip = scene_setup.leaf_tip_colour;
        glBegin(GL_POLYGON);
        glColor3f(base.r, base.g, base.b);
        glVertex3f(k.base.x, k.base.y, k.base.z);
        glColor3f(tip.r, tip.g, tip.b);
        glVertex3f(k.tip_abc.x, k.tip_abc.y, k.tip_abc.z);
        glVertex3f(k.tip_cab.x, k.tip_cab.y, k.tip_cab.z);
        glEnd();
    }
    end_frame();
}

void make_cheapest() {
    const TreeGeometry& g = tree_geometry;
    const int n = generation_snapshot.generated_iterations;
    const double s = generation_snapshot.generated_scale;
    const bool leaves = tree_parameters.show_leaves != 0 && !g.leaf_a.empty();
    if (cheapest.made && cheapest.revision == g.revision && cheapest.leaves == leaves) return;
    cheapest.made = true;
    cheapest.revision = g.revision;
    cheapest.leaves = leaves;
    const tree_look::DepthSteps steps = tree_look::depth_steps(n);
    std::vector<float> v;
    const auto put = [&v](float x, float y, float z, const Rgb& c) { v.insert(v.end(), {x, y, z, c.r, c.g, c.b}); };
    for (std::size_t j = 0; j < g.point_x.size(); ++j)
        put(g.point_x[j], g.point_y[j], g.point_z[j], tree_look::branch_colour(steps, g.point_depth[j]));
    cheapest.line_vertices = static_cast<GLsizei>(g.point_x.size());
    for (std::size_t i = 0; leaves && i < g.point_x.size(); i += 2) {
        if (!tree_look::bears_leaf(g.point_depth[i], n, true)) continue;
        const tree_look::LeafCorners k = tree_look::leaf_corners(g, i, s);
        put(k.base.x, k.base.y, k.base.z, scene_setup.leaf_base_colour);
        put(k.tip_abc.x, k.tip_abc.y, k.tip_abc.z, scene_setup.leaf_tip_colour);
        put(k.tip_cab.x, k.tip_cab.y, k.tip_cab.z, scene_setup.leaf_tip_colour);
    }
    cheapest.leaf_vertices = static_cast<GLsizei>(v.size() / floats_per_vertex) - cheapest.line_vertices;
    if (cheapest.buffer == 0) glGenBuffers(1, &cheapest.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, cheapest.buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void display_cheapest() {
    begin_frame();
    make_cheapest();
    if (cheapest.line_vertices > 0) {
        constexpr GLsizei stride = floats_per_vertex * sizeof(float);
        glBindBuffer(GL_ARRAY_BUFFER, cheapest.buffer);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, stride, nullptr);
        glColorPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
        glLineWidth(cheapest_width);
        glDrawArrays(GL_LINES, 0, cheapest.line_vertices);
        if (cheapest.leaf_vertices > 0) glDrawArrays(GL_TRIANGLES, cheapest.line_vertices, cheapest.leaf_vertices);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    end_frame();
}

}  // namespace

int main(int argc, char** argv) {
    const bool literal = argc > 1 && std::strcmp(argv[1], "literal") == 0;
    const bool cheap = argc > 1 && std::strcmp(argv[1], "cheapest") == 0;
    if (!literal && !cheap) {
        std::fprintf(stderr, "usage: %s literal|cheapest\n", argv[0]);
        return 2;
    }
    start_program();
    glutSetWindow(scene_setup.main_window);
    glutDisplayFunc(literal ? display_literal : display_cheapest);
    glutMainLoop();
    return 0;
}
