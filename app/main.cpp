// Orvandel's entry point: starts both windows with the defaults and runs the GLUT main loop.
// Command-line arguments are accepted and ignored.
#include "app/app.h"

#include <GL/glut.h>

int main(int /*argc*/, char** /*argv*/) {
    start_program();
    glutMainLoop();
    return 0;
}
