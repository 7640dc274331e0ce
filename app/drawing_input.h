// The drawing window's one input module: every key and mouse gesture of that window, listed in one table.
// Needs GLUT, and the actions of the control panel and the renderer that the keys and gestures call.
#pragma once

// Registers the drawing window's keyboard and mouse callbacks; that window must be current.
void install_drawing_input();
