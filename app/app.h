// Start-up of the whole program: the drawing window, the control window and the defaults, in the order
// the two windows rely on. The program's main, and the frame benchmark, call it before the GLUT main loop.
#pragma once

#include <string>

// Opens both windows and writes the defaults; glutInit runs here, with an argument list of our own. Then
// opens the recipe at `recipe_path`, if one is named: a file that cannot be read leaves the defaults and says
// why on the status line and on stderr.
void start_program(const std::string& recipe_path = "");

// The recipe named on the command line: the first argument ending in ".tree"; empty when there is none.
std::string recipe_argument(int argc, const char* const* argv);
