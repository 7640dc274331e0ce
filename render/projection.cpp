// The drawing window's projection and its redisplay: the viewport and perspective frustum that follow the
// window's size and the view's depth scale, the idle-turn redraw request while the tree turns, and single
// frame requests otherwise. Needs GL and GLUT (brought by the program or by the tests' stand-in) and
// `scene_setup.main_window`.
#include "render/render.h"

#include "render/internal.h"

#include <GL/gl.h>
#include <GL/glut.h>

using render_internal::far_plane;
using render_internal::near_plane;
using render_internal::view_half_extent;

namespace {

// The same field of view at every scale: the near plane and the extent on it scale together. At the
// start-up scales of 1 the products are exact, so the frustum is the start-up one to the bit.
void load_frustum(const ViewState& view, int width, int height) {
    const double k = view.near_scale;
    const float aspect = static_cast<float>(static_cast<double>(width) / static_cast<double>(height));
    const double half_width = view_half_extent * static_cast<double>(aspect) * k;
    const double half_height = view_half_extent * k;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-half_width, half_width, -half_height, half_height, near_plane * k, far_plane * view.far_scale);
}

}  // namespace

void render_internal::reload_projection(const ViewState& view) {
    const int width = glutGet(GLUT_WINDOW_WIDTH);
    const int height = glutGet(GLUT_WINDOW_HEIGHT);
    if (width <= 0 || height <= 0) return;
    load_frustum(view, width, height);  // leaves GL_PROJECTION current, as a reshape does; frames set their own
}

void reshape_view(int width, int height) {
    glViewport(0, 0, width, height);

    // A window with no pixel rows or columns has no finite aspect (and a zero-width frustum is refused by
    // GL); the projection in force is kept until the window has a drawable size again.
    if (width > 0 && height > 0) load_frustum(view_state, width, height);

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
