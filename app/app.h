// Start-up of the whole program: the drawing window, the control window and the defaults, in the order
// the two windows rely on. The program's main, and the frame benchmark, call it before the GLUT main loop.
#pragma once

// Opens both windows and writes the defaults; glutInit runs here, with an argument list of our own.
void start_program();
