// The drawing window's side of the frame: its viewport and projection that follow the window's size, the
// display callback (turning, the frame, the frame-end hook, the swap), the idle-turn redraw request while the
// tree turns, and single frame requests otherwise. Needs GL and GLUT (brought by the program or by the tests'
// stand-in) and `scene_setup.main_window`.
#include "render/render.h"

#include "render/internal.h"

#include <GL/gl.h>
#include <GL/glut.h>

#include <cmath>

void render_internal::reload_projection(const ViewState& view) {
    const int width = glutGet(GLUT_WINDOW_WIDTH);
    const int height = glutGet(GLUT_WINDOW_HEIGHT);
    if (width <= 0 || height <= 0) return;
    load_projection(view, width, height);  // leaves GL_PROJECTION current, as a reshape does; frames set their own
}

void reshape_view(int width, int height) {
    glViewport(0, 0, width, height);

    // A window with no pixel rows or columns has no finite aspect (and a zero-width frustum is refused by
    // GL); the projection in force is kept until the window has a drawable size again.
    if (width > 0 && height > 0) load_projection(view_state, width, height);

    // GLUT made the drawing window current for this callback.
    glutPostRedisplay();
}

void request_frame() {
    if (scene_setup.main_window != 0) glutPostWindowRedisplay(scene_setup.main_window);
}

void idle_redisplay() {
    // The control window may be current at an idle turn; the drawing window stays current afterwards.
    if (glutGetWindow() != scene_setup.main_window) {
        glutSetWindow(scene_setup.main_window);
    }
    glutPostRedisplay();
}

namespace {

constexpr float full_turn = 360.0f;  // degrees

}  // namespace

void display_scene() { draw_scene_now(nullptr); }

FrameResult draw_scene_now(bool (*stop)()) {
    // Degrees per drawn frame. The angle is kept within one turn: past 8,388,608 degrees a float no longer
    // changes by 0.4 and the turning would stall. fmod is exact, so the picture turns on evenly.
    view_state.angle_y = view_state.angle_y + view_state.speed_y;
    if (view_state.angle_y >= full_turn || view_state.angle_y <= -full_turn)
        view_state.angle_y = std::fmod(view_state.angle_y, full_turn);

    ProgressWatch fill_watch = scene_setup.store_fill_watch;
    fill_watch.stop = stop;
    if (refresh_tree_store(scene_setup.tree_store, tree_geometry, generation_snapshot.generated_iterations,
                           generation_snapshot.generated_scale, tree_parameters.show_leaves != 0,
                           scene_setup.leaf_base_colour, scene_setup.leaf_tip_colour,
                           fill_watch) == StoreRefresh::stopped)
        return FrameResult::stopped;
    // The drawing of a big tree's first frame takes seconds too: it looks for a stop as it goes, and once more
    // when only the swap is left.
    if (!draw_frame(scene_setup.tree_store, view_state, stop)) return FrameResult::stopped;
    if (stop != nullptr) {
        glFinish();
        if (stop()) return FrameResult::stopped;
    }
    if (scene_setup.frame_end_hook != nullptr) {
        scene_setup.frame_end_hook();
    }
    glutSwapBuffers();
    return FrameResult::shown;
}
