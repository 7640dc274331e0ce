// Orvandel's entry point: reads the command line (a recipe to open, --help, --version) before any window,
// so help and errors need no display; then starts both windows, opens the recipe and runs the GLUT main loop.
#include "app/app.h"

#include <GL/glut.h>

#include <cstdio>

int main(int argc, char** argv) {
    const ProgramArguments arguments = read_program_arguments(argc, argv);
    if (arguments.verdict != ProgramArguments::Verdict::run) {
        std::fputs(arguments.text.c_str(), stdout);
        return 0;
    }
    std::fputs(arguments.text.c_str(), stderr);  // what was ignored, if anything
    start_program(arguments.recipe_path);
    glutMainLoop();
    return 0;
}
