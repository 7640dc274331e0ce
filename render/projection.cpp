// The drawing window's projection and its redisplay: the viewport and the frustum (render/scene.cpp's, for the
// view's depth scale) follow the window's size; frames are drawn and swapped, at every idle turn while the
// tree turns and on request otherwise. Needs GL and GLUT (brought by the program or by the tests' stand-in)
// and `scene_setup.main_window`.
#include "render/render.h"

#include "render/internal.h"

#include <GL/gl.h>
#include <GL/glut.h>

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

void display_scene() {
    draw_frame();
    if (scene_setup.frame_end_hook != nullptr) {
        scene_setup.frame_end_hook();
    }
    glutSwapBuffers();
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
