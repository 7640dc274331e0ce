// The drawing window's projection and its redisplay: the projection follows the window's size, frames are
// drawn and swapped, redrawn at every idle turn while the tree turns and on request otherwise. Needs GLUT
// (brought by the program or by the tests' stand-in) and `scene_setup.main_window`.
#include "render/render.h"

#include <GL/glut.h>

void reshape_view(int width, int height) {
    set_projection(width, height);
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
