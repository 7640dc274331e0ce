// Start-up of the whole program: the drawing window, the control window and the defaults, in the order
// the two windows rely on. The program's main, and the frame benchmark, call it before the GLUT main loop.
#pragma once

#include <string>

// Opens both windows and writes the defaults; glutInit runs here, with an argument list of our own. Then
// opens the recipe at `recipe_path`, if one is named: a file that cannot be read leaves the defaults and says
// why on the status line and on stderr.
void start_program(const std::string& recipe_path = "");

// What the command line asks for: run (with a recipe to open, or none), help or the version. Arguments that
// are not used change nothing and are named in `text`, for stderr, with control characters escaped. Needs no
// display.
struct ProgramArguments {
    enum class Verdict { run, help, version };
    Verdict verdict = Verdict::run;
    std::string recipe_path;  // run: the first operand, whatever its name; empty when none
    std::string text;         // help, version: for stdout; run: what was ignored, for stderr
};
ProgramArguments read_program_arguments(int argc, const char* const* argv);
