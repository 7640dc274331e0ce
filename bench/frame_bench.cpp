// Frame benchmark: the real program (same start-up, windows and main loop) spinning the default tree at 7
// iterations with leaves on. Reports ms per drawn frame, the same frames beside the best case for the same
// geometry (all segments in one array draw, all leaves in one more, no state changes), and the control
// window's share of a main-loop turn. Needs a display (bench/run.sh brings a private Xvfb).
#include "app/app.h"
#include "generation/generation.h"
#include "panel/panel.h"
#include "render/render.h"
#include "model/look.h"
#include "toolkit/toolkit.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int warm_up_frames = 20;
constexpr int measured_frames = 200;  // per spinning phase; 0.4 degrees a frame, so 80 degrees of turn
constexpr int side_by_side_angles = 24;
constexpr float side_by_side_step = 15.0f;  // degrees between the angles compared side by side
constexpr float best_case_width = 1.0f;     // pixels: the narrowest the frame can draw, so the cheapest
// Points inside the control window the pointer is moved between, one per turn (window pixels).
constexpr int pointer_points[][2] = {{60, 60}, {200, 110}, {350, 160}, {120, 240}, {380, 300}, {230, 370}};

double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

enum class Phase { warm_up, spinning, spinning_with_pointer };

struct SpinFigures {
    double frame;
    double turn;
    double control;
};

// The harness's own bookkeeping; the program's records stay as they are.
struct Bench {
    Phase phase = Phase::warm_up;
    int frames = 0;
    double last_turn_start = 0.0;
    double hook_ms = 0.0;  // time in the frame-end hook (the control window's linked limits) this frame
    std::vector<double> frame_ms;
    std::vector<double> turn_ms;
    std::vector<double> control_ms;  // turn time outside the drawing, plus the hook: an upper bound
    double last_frame_ms = 0.0;      // the drawing of the last frame, without the hook
    double harness_ms = 0.0;         // the harness's own work in the last turn, left out of it
    std::vector<float> best_xyz;
    std::vector<float> best_rgb;
    std::size_t line_vertices = 0;
    std::size_t leaf_vertices = 0;
    // The program's draws of the same frame (a tree of one block), as (first, count) over the best case's
    // arrays: the same number of vertices a draw, from the program's own list of draws.
    struct Draw {
        GLenum mode;
        GLint first;
        GLsizei count;
    };
    std::vector<Draw> program_draws;
    SpinFigures idle{};  // the phase without input, kept for the report
};
Bench bench;

SpinFigures spin_figures() {
    return SpinFigures{median(bench.frame_ms), median(bench.turn_ms), median(bench.control_ms)};
}

void timed_hook() {
    const double start = now_ms();
    update_linked_limits();
    bench.hook_ms = now_ms() - start;
}

// The same segments and leaves, in store order, as two arrays: lines, then leaf triangles.
void build_best_case() {
    const TreeGeometry& g = tree_geometry;
    const int n = generation_snapshot.generated_iterations;
    const double s = generation_snapshot.generated_scale;
    const tree_look::DepthSteps steps = tree_look::depth_steps(n);
    bench.best_xyz.clear();
    bench.best_rgb.clear();
    const auto put = [](const tree_look::Point& p, const Rgb& colour) {
        bench.best_xyz.insert(bench.best_xyz.end(), {p.x, p.y, p.z});
        bench.best_rgb.insert(bench.best_rgb.end(), {colour.r, colour.g, colour.b});
    };
    for (std::size_t j = 0; j < g.point_x.size(); ++j)
        put({g.point_x[j], g.point_y[j], g.point_z[j]}, tree_look::branch_colour(steps, g.point_depth[j]));
    bench.line_vertices = g.point_x.size();
    const Rgb base = scene_setup.leaf_base_colour;
    const Rgb tip = scene_setup.leaf_tip_colour;
    for (std::size_t i = 0; i < g.point_x.size(); i += 2) {
        if (!tree_look::bears_leaf(g.point_depth[i], n, true) || g.leaf_a.empty()) continue;
        const tree_look::LeafCorners corners = tree_look::leaf_corners(g, i, s);
        put(corners.base, base);
        put(corners.tip_abc, tip);
        put(corners.tip_cab, tip);
    }
    bench.leaf_vertices = bench.best_xyz.size() / 3 - bench.line_vertices;

}

// A frame of the best case's arrays, as the program's frame begins and ends, with `draws` issuing the draws.
template <typename Draws>
void display_arrays(Draws draws) {
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.0f);
    glRotatef(view_state.angle_y, 0.0f, 1.0f, 0.0f);
    glRotatef(view_state.angle_x, 1.0f, 0.0f, 0.0f);
    glLineWidth(best_case_width);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, bench.best_xyz.data());
    glColorPointer(3, GL_FLOAT, 0, bench.best_rgb.data());
    draws();
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glutSwapBuffers();
}

void display_best_case(bool with_leaves) {
    display_arrays([with_leaves] {
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(bench.line_vertices));
        if (with_leaves)
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(bench.line_vertices),
                         static_cast<GLsizei>(bench.leaf_vertices));
    });
}

// The program's number of draws but a single line width: what the draws alone cost, apart from the width
// changes between them.
void display_same_draws_one_width() {
    display_arrays([] {
        for (const Bench::Draw& draw : bench.program_draws) glDrawArrays(draw.mode, draw.first, draw.count);
    });
}

template <typename Draw>
double timed(Draw draw) {
    const double start = now_ms();
    draw();
    glFinish();
    return now_ms() - start;
}

struct SideBySide {
    double program;
    double best;
    double same_draws;  // leaves on only
};

// The program's frame and the best case at the same angles, alternating which goes first.
SideBySide side_by_side(bool with_leaves) {
    control_window.show_leaves_checkbox->set_int_val(with_leaves ? 1 : 0);
    const float speed = view_state.speed_y;
    view_state.speed_y = 0.0f;
    std::vector<double> program;
    std::vector<double> best;
    std::vector<double> same_draws;
    for (int n = 0; n < side_by_side_angles; ++n) {
        view_state.angle_y = side_by_side_step * static_cast<float>(n);
        const auto program_frame = [] { display_scene(); };
        const auto best_frame = [with_leaves] { display_best_case(with_leaves); };
        if (n % 2 == 0) {
            program.push_back(timed(program_frame));
            best.push_back(timed(best_frame));
        } else {
            best.push_back(timed(best_frame));
            program.push_back(timed(program_frame));
        }
        if (with_leaves) same_draws.push_back(timed([] { display_same_draws_one_width(); }));
    }
    view_state.speed_y = speed;
    return SideBySide{median(program), median(best), median(same_draws)};
}

void move_pointer_over_control_window() {
    const int control = control_window.control_window->glut_window();
    const int drawing = glutGetWindow();
    const auto& point = pointer_points[bench.frames % std::size(pointer_points)];
    glutSetWindow(control);
    glutWarpPointer(point[0], point[1]);
    glutSetWindow(drawing);
}

void report_and_exit(const SpinFigures& idle, const SpinFigures& pointer) {
    bench.program_draws.clear();
    for (const TreeDraw& draw : scene_setup.tree_store.draws)
        bench.program_draws.push_back({draw.leaf ? GLenum{GL_TRIANGLES} : GLenum{GL_LINES}, draw.first, draw.count});
    std::printf("tree: %zu segments, %zu leaves, %d iterations, leaves shown\n", tree_geometry.point_x.size() / 2,
                bench.leaf_vertices / 3, generation_snapshot.generated_iterations);
    std::printf("draws a frame: %zu (%zu width changes)\n", scene_setup.tree_store.draws.size(),
                static_cast<std::size_t>(std::count_if(scene_setup.tree_store.draws.begin(),
                                                       scene_setup.tree_store.draws.end(),
                                                       [](const TreeDraw& draw) { return draw.width > 0.0f; })));
    std::printf("spinning, program frame:           %7.2f ms per frame (median of %d)\n", idle.frame,
                measured_frames);
    const SideBySide leaves = side_by_side(true);
    const SideBySide bare = side_by_side(false);
    std::printf("same angles, leaves on:  program %7.2f ms, best case %7.2f ms, ratio %.2f\n", leaves.program,
                leaves.best, leaves.program / leaves.best);
    std::printf("same angles, leaves on, the program's %zu draws with one width: %7.2f ms\n",
                bench.program_draws.size(), leaves.same_draws);
    std::printf("same angles, leaves off: program %7.2f ms, best case %7.2f ms, ratio %.2f\n", bare.program,
                bare.best, bare.program / bare.best);
    std::printf("main-loop turn, no input:               %7.2f ms; control window at most %.3f ms (%.1f%%)\n",
                idle.turn, idle.control, 100.0 * idle.control / idle.turn);
    std::printf("main-loop turn, pointer moving over it: %7.2f ms; control window at most %.3f ms (%.1f%%)\n",
                pointer.turn, pointer.control, 100.0 * pointer.control / pointer.turn);
    std::fflush(stdout);
    std::exit(0);
}

// Replaces display_scene as the drawing window's display callback, which runs once per main-loop turn
// while the tree spins. A turn is the time from one frame's start to the next; what is not the drawing
// (less the hook, which is the control window's) counts as the control window's.
void timed_frame() {
    const double start = now_ms();
    if (bench.last_turn_start > 0.0 && bench.phase != Phase::warm_up) {
        const double turn = start - bench.last_turn_start - bench.harness_ms;
        bench.turn_ms.push_back(turn);
        bench.control_ms.push_back(std::max(0.0, turn - bench.last_frame_ms));
    }
    bench.last_turn_start = start;

    const double frame = timed([] { display_scene(); });
    bench.last_frame_ms = frame - bench.hook_ms;
    if (bench.phase != Phase::warm_up) bench.frame_ms.push_back(bench.last_frame_ms);

    const double harness_start = now_ms();
    if (bench.phase == Phase::spinning_with_pointer) move_pointer_over_control_window();
    bench.harness_ms = now_ms() - harness_start;

    ++bench.frames;
    const int limit = bench.phase == Phase::warm_up ? warm_up_frames : measured_frames;
    if (bench.frames < limit) return;
    bench.frames = 0;
    switch (bench.phase) {
        case Phase::warm_up:
            bench.phase = Phase::spinning;
            break;
        case Phase::spinning:
            bench.idle = spin_figures();
            bench.phase = Phase::spinning_with_pointer;
            break;
        case Phase::spinning_with_pointer:
            report_and_exit(bench.idle, spin_figures());
    }
    bench.frame_ms.clear();
    bench.turn_ms.clear();
    bench.control_ms.clear();
    bench.last_turn_start = 0.0;
}

}  // namespace

int main() {
    start_program();

    // The default tree at 7 iterations with leaves on, spinning: what a user gets from Iterations 7,
    // Show leaves, Generate and Play.
    control_window.iterations_spinner->set_int_val(7);
    control_window.show_leaves_checkbox->set_int_val(1);
    control_button(generate_button);
    control_button(play_button);
    build_best_case();

    glutSetWindow(scene_setup.main_window);
    glutDisplayFunc(timed_frame);
    scene_setup.frame_end_hook = timed_hook;
    glutMainLoop();
    return 0;
}
