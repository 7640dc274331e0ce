// Recording definitions of the GL and GLUT functions used by render/, linked into the renderer's tests
// instead of libGL and libglut. A draw from client arrays is recorded as the begin/colour/vertex/end calls
// of the primitives it draws, one pair per line, so frames compare primitive by primitive.
#include "tests/render/fake_gl.h"

#include <cstddef>
#include <utility>

#include <GL/gl.h>
#include <GL/glut.h>

FakeGl fake_gl;

void reset_fake_gl() { fake_gl = FakeGl{}; }

void record_gl_call(std::string name, std::vector<double> args) {
    fake_gl.calls.push_back(GlCall{std::move(name), std::move(args)});
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    record_gl_call("glViewport", {double(x), double(y), double(width), double(height)});
}
void glMatrixMode(GLenum mode) { record_gl_call("glMatrixMode", {double(mode)}); }
void glLoadIdentity() { record_gl_call("glLoadIdentity"); }
void glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val,
               GLdouble far_val) {
    record_gl_call("glFrustum", {left, right, bottom, top, near_val, far_val});
}
void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    record_gl_call("glClearColor", {red, green, blue, alpha});
}
void glClear(GLbitfield mask) { record_gl_call("glClear", {double(mask)}); }
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) { record_gl_call("glTranslatef", {x, y, z}); }
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    record_gl_call("glRotatef", {angle, x, y, z});
}
void glLineWidth(GLfloat width) { record_gl_call("glLineWidth", {width}); }
void glBegin(GLenum mode) { record_gl_call("glBegin", {double(mode)}); }
void glEnd() { record_gl_call("glEnd"); }
void glColor3f(GLfloat red, GLfloat green, GLfloat blue) { record_gl_call("glColor3f", {red, green, blue}); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { record_gl_call("glVertex3f", {x, y, z}); }

// Client-side arrays: only three-float vertices and colours, tightly packed, as the renderer uses them.
void glEnableClientState(GLenum array) {
    record_gl_call("glEnableClientState", {double(array)});
    if (array == GL_VERTEX_ARRAY) fake_gl.vertex_array_on = true;
    if (array == GL_COLOR_ARRAY) fake_gl.color_array_on = true;
}
void glDisableClientState(GLenum array) {
    record_gl_call("glDisableClientState", {double(array)});
    if (array == GL_VERTEX_ARRAY) fake_gl.vertex_array_on = false;
    if (array == GL_COLOR_ARRAY) fake_gl.color_array_on = false;
}
void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    record_gl_call("glVertexPointer", {double(size), double(type), double(stride)});
    fake_gl.vertex_pointer = size == 3 && type == GL_FLOAT && stride == 0 ? static_cast<const float*>(pointer) : nullptr;
}
void glColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    record_gl_call("glColorPointer", {double(size), double(type), double(stride)});
    fake_gl.color_pointer = size == 3 && type == GL_FLOAT && stride == 0 ? static_cast<const float*>(pointer) : nullptr;
}
void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    record_gl_call("glDrawArrays", {double(mode), double(first), double(count)});
    ++fake_gl.draw_calls;
    if (!fake_gl.vertex_array_on || fake_gl.vertex_pointer == nullptr) {
        record_gl_call("draw without a vertex array");
        return;
    }
    const GLsizei per_primitive = mode == GL_LINES ? 2 : count;
    for (GLsizei start = 0; start + per_primitive <= count && per_primitive > 0; start += per_primitive) {
        glBegin(mode);
        for (GLsizei n = start; n < start + per_primitive; ++n) {
            const std::size_t at = std::size_t(first + n) * 3;
            if (fake_gl.color_array_on && fake_gl.color_pointer != nullptr)
                glColor3f(fake_gl.color_pointer[at], fake_gl.color_pointer[at + 1], fake_gl.color_pointer[at + 2]);
            glVertex3f(fake_gl.vertex_pointer[at], fake_gl.vertex_pointer[at + 1], fake_gl.vertex_pointer[at + 2]);
        }
        glEnd();
    }
}

void glutPostRedisplay() { record_gl_call("glutPostRedisplay", {double(fake_gl.current_window)}); }
void glutPostWindowRedisplay(int window) { record_gl_call("glutPostWindowRedisplay", {double(window)}); }
int glutGetWindow() {
    record_gl_call("glutGetWindow");
    return fake_gl.current_window;
}
void glutSetWindow(int window) {
    record_gl_call("glutSetWindow", {double(window)});
    fake_gl.current_window = window;
}
void glutSwapBuffers() { record_gl_call("glutSwapBuffers"); }
int glutGet(GLenum query) {
    record_gl_call("glutGet", {double(query)});
    if (query == GLUT_WINDOW_WIDTH) return fake_gl.window_width;
    if (query == GLUT_WINDOW_HEIGHT) return fake_gl.window_height;
    return 0;
}
