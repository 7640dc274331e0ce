// Start-up of the whole program: the drawing window, the control window and the defaults, in the order
// the two windows rely on. The program's main, and the frame benchmark, call it before the GLUT main loop.
#pragma once

#include <string>

// Opens both windows and writes the defaults; glutInit runs here, with an argument list of our own. Then
// opens the recipe at `recipe_path`, if one is named: a file that cannot be read leaves the defaults and says
// why on the status line and on stderr.
void start_program(const std::string& recipe_path = "");

// What the command line asks for: run (with a recipe to open, or none), help, the version, or an error that
// names the argument. Needs no display.
struct ProgramArguments {
    enum class Verdict { run, help, version, error };
    Verdict verdict = Verdict::run;
    std::string recipe_path;  // run: the one operand, whatever its name; empty when none
    std::string text;         // help, version: for stdout; error: for stderr (control characters escaped)
};
ProgramArguments read_program_arguments(int argc, const char* const* argv);
