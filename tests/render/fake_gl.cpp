// Recording definitions of the GL and GLUT functions used by render/, linked into the renderer's tests
// instead of libGL and libglut. Needs only the GL and GLUT headers for the exact signatures.
#include "tests/render/fake_gl.h"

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

void glutPostRedisplay() { record_gl_call("glutPostRedisplay", {double(fake_gl.current_window)}); }
int glutGetWindow() {
    record_gl_call("glutGetWindow");
    return fake_gl.current_window;
}
void glutSetWindow(int window) {
    record_gl_call("glutSetWindow", {double(window)});
    fake_gl.current_window = window;
}
void glutSwapBuffers() { record_gl_call("glutSwapBuffers"); }
