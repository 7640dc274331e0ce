// Orvandel's entry point: starts both windows with the defaults, opens a recipe named on the command line
// (`orvandel FILE.tree`), and runs the GLUT main loop. Every other argument is ignored.
#include "app/app.h"

#include <GL/glut.h>

int main(int argc, char** argv) {
    start_program(recipe_argument(argc, argv));
    glutMainLoop();
    return 0;
}
