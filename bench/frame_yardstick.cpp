// The real program with the drawing window's frame replaced by a yardstick of the same tree, for
// bench/frames.sh to set beside the program itself: `literal` draws every segment with its own width and
// begin/end pair and every leaf as its own polygon in immediate mode; `cheapest` draws a GL copy filled by the
// program's own code (the same blocks, vertices and order) with the fewest draws its blocks allow, at one
// width, so that it differs from the program's frame only in its draws and width changes. Same start-up, windows, clicks and trees.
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
constexpr int floats_per_vertex = 6;      // x, y, z, r, g, b, as the GL copy keeps them

// The cheapest frame's GL copy, filled as the program fills its own, and its draws: lines and then leaves,
// one draw each a block, at one width. (A copy of its own, made from the geometry in store order, drew the
// 11.7-million-segment tree 13 times slower than the program's frame of the same vertices; why was not found,
// and a yardstick must not differ from the program in what it draws from.)
struct Cheapest {
    GlTreeStore store;
    std::vector<TreeDraw> draws;  // the store's draws merged where they follow each other in one block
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
    GlTreeStore& store = cheapest.store;
    if (refresh_tree_store(store, tree_geometry, generation_snapshot.generated_iterations,
                           generation_snapshot.generated_scale, tree_parameters.show_leaves != 0,
                           scene_setup.leaf_base_colour, scene_setup.leaf_tip_colour) != StoreRefresh::filled) {
        return;
    }
    cheapest.draws.clear();
    for (const TreeDraw& draw : store.draws) {
        const std::size_t block = static_cast<std::size_t>(draw.first) / store.block_vertices;
        if (!cheapest.draws.empty()) {
            TreeDraw& last = cheapest.draws.back();
            if (last.leaf == draw.leaf && last.first + last.count == draw.first &&
                static_cast<std::size_t>(last.first) / store.block_vertices == block) {
                last.count += draw.count;
                continue;
            }
        }
        cheapest.draws.push_back({draw.leaf, draw.first, draw.count, 0.0f});
    }
}

void display_cheapest() {
    begin_frame();
    make_cheapest();
    const GlTreeStore& store = cheapest.store;
    constexpr GLsizei stride = floats_per_vertex * sizeof(float);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glLineWidth(cheapest_width);
    for (const TreeDraw& draw : cheapest.draws) {
        const std::size_t block = static_cast<std::size_t>(draw.first) / store.block_vertices;
        const char* base = nullptr;  // an offset into the bound buffer
        if (store.use_buffer) {
            glBindBuffer(GL_ARRAY_BUFFER, store.buffers[block]);
        } else {
            base = reinterpret_cast<const char*>(store.client_copy.data() + block * store.block_vertices * floats_per_vertex);
        }
        glVertexPointer(3, GL_FLOAT, stride, base);
        glColorPointer(3, GL_FLOAT, stride, base + 3 * sizeof(float));
        glDrawArrays(draw.leaf ? GL_TRIANGLES : GL_LINES,
                     static_cast<GLint>(static_cast<std::size_t>(draw.first) - block * store.block_vertices), draw.count);
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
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
