// A recording stand-in for the GL and GLUT entry points the renderer calls: each call is kept with its
// arguments (numbers widened to double, which holds every GLfloat, GLint and GLenum exactly), so tests can
// check what a frame asked for without a display.
#pragma once

#include <string>
#include <vector>

struct GlCall {
    std::string name;
    std::vector<double> args;
};

struct FakeGl {
    std::vector<GlCall> calls;
    int current_window = 1;  // what glutGetWindow answers; glutSetWindow changes it
    int window_width = 600;  // what glutGet answers for the current window's size, pixels
    int window_height = 600;
    bool vertex_array_on = false;
    bool color_array_on = false;
    const float* vertex_pointer = nullptr;
    const float* color_pointer = nullptr;
    int draw_calls = 0;
};
extern FakeGl fake_gl;

void reset_fake_gl();
// Adds a call by hand, so a test callback (the frame-end hook) shows up in the recorded order.
void record_gl_call(std::string name, std::vector<double> args = {});
