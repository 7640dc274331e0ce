// The drawing window's projection and its redisplay: the viewport and perspective frustum that follow the
// window's size, the idle-turn redraw request while the tree turns, and single frame requests otherwise. Needs GL and GLUT (brought by the program or by
// the tests' stand-in) and `scene_setup.main_window`.
#include "render/render.h"

#include "render/internal.h"

#include <GL/gl.h>
#include <GL/glut.h>

using render_internal::far_plane;
using render_internal::near_plane;
using render_internal::view_half_extent;

void reshape_view(int width, int height) {
    glViewport(0, 0, width, height);

    // A window with no pixel rows or columns has no finite aspect (and a zero-width frustum is refused by
    // GL); the projection in force is kept until the window has a drawable size again.
    if (width > 0 && height > 0) {
        const float aspect = static_cast<float>(static_cast<double>(width) / static_cast<double>(height));
        const double half_width = view_half_extent * static_cast<double>(aspect);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-half_width, half_width, -view_half_extent, view_half_extent, near_plane, far_plane);
    }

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
