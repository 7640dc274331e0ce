// Orvandel's entry point: reads the command line (a recipe to open, --help, --version) before any window,
// so help and errors need no display; then starts both windows, opens the recipe and runs the GLUT main loop.
#include "app/app.h"

#include <GL/glut.h>

#include <cstdio>

int main(int argc, char** argv) {
    constexpr int usage_error_status = 2;
    const ProgramArguments arguments = read_program_arguments(argc, argv);
    switch (arguments.verdict) {
    case ProgramArguments::Verdict::help:
    case ProgramArguments::Verdict::version: std::fputs(arguments.text.c_str(), stdout); return 0;
    case ProgramArguments::Verdict::error: std::fputs(arguments.text.c_str(), stderr); return usage_error_status;
    case ProgramArguments::Verdict::run: break;
    }
    start_program(arguments.recipe_path);
    glutMainLoop();
    return 0;
}
