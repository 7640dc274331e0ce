// A recording stand-in for the GL and GLUT entry points the renderer calls: each call is kept with its
// arguments (numbers widened to double, which holds every GLfloat, GLint and GLenum exactly), so tests can
// check what a frame asked for without a display.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

struct GlCall {
    std::string name;
    std::vector<double> args;
};

struct FakeGl {
    std::vector<GlCall> calls;
    bool recording = true;   // false: calls still act on the state below but are not kept
    int current_window = 1;  // what glutGetWindow answers; glutSetWindow changes it
    int window_width = 600;  // what glutGet answers for the current window's size, pixels
    int window_height = 600;
    bool vertex_array_on = false;
    bool color_array_on = false;
    // An array pointer is an address in client memory, or an offset into the buffer bound when it was set.
    struct ArrayPointer {
        bool valid = false;      // three floats a vertex
        unsigned int buffer = 0;
        const char* at = nullptr;
        int stride = 0;          // bytes; 0 for tightly packed
    };
    ArrayPointer vertex_pointer;
    ArrayPointer color_pointer;
    int draw_calls = 0;
    const char* version = "2.1 fake";  // what glGetString(GL_VERSION) answers
    unsigned int bound_array_buffer = 0;
    unsigned int next_buffer_name = 1;
    std::map<unsigned int, std::vector<unsigned char>> buffers;  // contents by name
};
extern FakeGl fake_gl;

void reset_fake_gl();
// Adds a call by hand, so a test callback (the frame-end hook) shows up in the recorded order.
void record_gl_call(const char* name, std::initializer_list<double> args = {});
