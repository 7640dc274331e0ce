// Recording definitions of the GL and GLUT functions used by render/, linked into the renderer's tests
// instead of libGL and libglut. A draw from client arrays is recorded as the begin/colour/vertex/end calls
// of the primitives it draws, one pair per line and one triple per triangle, so frames compare primitive by
// primitive, whether the vertices come from client memory or from a buffer object.
#include "tests/render/fake_gl.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

// Has to stand before the GL headers: glext.h declares glGenBuffers, glBufferData and the other
// buffer functions only when this is set, and gl.h may pull glext.h in itself.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glut.h>

// The one recorder behind all the definitions below. Bindings, enabled arrays and buffer contents
// carry over from call to call, and from test to test until reset_fake_gl.
FakeGl fake_gl;

void reset_fake_gl() { fake_gl = FakeGl{}; }

void record_gl_call(const char* name, std::initializer_list<double> args) {
    // Switching recording off silences only the list of calls. The functions below still update
    // bindings, buffers and draw_calls, so state is right when recording resumes.
    if (!fake_gl.recording) return;
    fake_gl.calls.push_back(GlCall{name, std::vector<double>(args)});
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    // The casts are required: an integer variable inside braces does not convert to double
    // implicitly. Float arguments widen without one and keep their float value, so 0.1f is
    // recorded as about 0.1000000015, not as 0.1.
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
void glFinish() { record_gl_call("glFinish"); }
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) { record_gl_call("glTranslatef", {x, y, z}); }
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    record_gl_call("glRotatef", {angle, x, y, z});
}
void glLineWidth(GLfloat width) { record_gl_call("glLineWidth", {width}); }
void glBegin(GLenum mode) { record_gl_call("glBegin", {double(mode)}); }
void glEnd() { record_gl_call("glEnd"); }
void glColor3f(GLfloat red, GLfloat green, GLfloat blue) { record_gl_call("glColor3f", {red, green, blue}); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { record_gl_call("glVertex3f", {x, y, z}); }

// Vertex arrays: three-float vertices and colours, from client memory or from a buffer object.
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

namespace {

FakeGl::ArrayPointer array_pointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    FakeGl::ArrayPointer p;
    p.valid = size == 3 && type == GL_FLOAT;
    // The buffer bound now is remembered with the pointer, as GL does, so binding another buffer
    // before the draw does not change where the vertices come from.
    p.buffer = fake_gl.bound_array_buffer;
    p.at = static_cast<const char*>(pointer);
    p.stride = stride;
    return p;
}

// The three floats of vertex n behind an array pointer, or null when they are not there.
const float* element(const FakeGl::ArrayPointer& p, std::size_t n) {
    if (!p.valid) return nullptr;
    // A stride of 0 means tightly packed, here 12 bytes from one vertex to the next.
    const std::size_t stride = p.stride == 0 ? 3 * sizeof(float) : std::size_t(p.stride);
    // Client memory carries no length, so only a null base is noticed; the caller's array must
    // still be alive at the draw and hold every vertex drawn.
    if (p.buffer == 0) return p.at == nullptr ? nullptr : reinterpret_cast<const float*>(p.at + n * stride);
    const auto found = fake_gl.buffers.find(p.buffer);
    if (found == fake_gl.buffers.end()) return nullptr;
    // With a buffer bound, the pointer is a byte offset into it. For a 36-byte buffer, offset 0
    // and packed vertices, n = 2 starts at 24 and ends at 36, which fits; n = 3 would end at 48
    // and gives null.
    const std::size_t offset = reinterpret_cast<std::uintptr_t>(p.at) + n * stride;
    if (offset + 3 * sizeof(float) > found->second.size()) return nullptr;
    return reinterpret_cast<const float*>(found->second.data() + offset);
}

}  // namespace

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    // The pointer is left out of the record, so addresses that differ between runs or between
    // client memory and a buffer do not make two frames differ.
    record_gl_call("glVertexPointer", {double(size), double(type), double(stride)});
    fake_gl.vertex_pointer = array_pointer(size, type, stride, pointer);
}
void glColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    record_gl_call("glColorPointer", {double(size), double(type), double(stride)});
    fake_gl.color_pointer = array_pointer(size, type, stride, pointer);
}
void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    record_gl_call("glDrawArrays", {double(mode), double(first), double(count)});
    // Counted even while recording is off, and also for a draw that the check below turns away.
    ++fake_gl.draw_calls;
    if (!fake_gl.vertex_array_on || element(fake_gl.vertex_pointer, std::size_t(first)) == nullptr) {
        record_gl_call("draw without a vertex array");
        return;
    }
    // Modes other than lines and triangles count as one primitive of all the vertices. GL_LINES
    // with count 5 gives the pairs 0-1 and 2-3 and drops vertex 4. A count of 0 in another mode
    // makes this 0, and the loop's second condition then keeps it from running forever.
    const GLsizei per_primitive = mode == GL_LINES ? 2 : mode == GL_TRIANGLES ? 3 : count;
    for (GLsizei start = 0; start + per_primitive <= count && per_primitive > 0; start += per_primitive) {
        glBegin(mode);
        for (GLsizei n = start; n < start + per_primitive; ++n) {
            const std::size_t at = std::size_t(first + n);
            const float* colour = fake_gl.color_array_on ? element(fake_gl.color_pointer, at) : nullptr;
            if (colour != nullptr) glColor3f(colour[0], colour[1], colour[2]);
            const float* vertex = element(fake_gl.vertex_pointer, at);
            if (vertex == nullptr) {
                record_gl_call("vertex outside its array");
                // Ends only this primitive: its glEnd is still recorded, so begin and end stay
                // paired, and the next primitive is tried.
                break;
            }
            glVertex3f(vertex[0], vertex[1], vertex[2]);
        }
        glEnd();
    }
}

const GLubyte* glGetString(GLenum name) {
    record_gl_call("glGetString", {double(name)});
    return name == GL_VERSION ? reinterpret_cast<const GLubyte*>(fake_gl.version) : nullptr;
}

// Buffer objects: contents kept per name, so draws from them can be read back.
void glGenBuffers(GLsizei n, GLuint* names) {
    record_gl_call("glGenBuffers", {double(n)});
    for (GLsizei k = 0; k < n; ++k) {
        // The counter only rises, so a deleted buffer's name is not handed out again before a
        // reset.
        names[k] = fake_gl.next_buffer_name++;
        fake_gl.buffers[names[k]];
    }
}
void glDeleteBuffers(GLsizei n, const GLuint* names) {
    record_gl_call("glDeleteBuffers", {double(n)});
    for (GLsizei k = 0; k < n; ++k) fake_gl.buffers.erase(names[k]);
}
void glBindBuffer(GLenum target, GLuint buffer) {
    record_gl_call("glBindBuffer", {double(target), double(buffer)});
    if (target == GL_ARRAY_BUFFER) fake_gl.bound_array_buffer = buffer;
}
void glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    record_gl_call("glBufferData", {double(target), double(size), double(usage)});
    if (target != GL_ARRAY_BUFFER || fake_gl.bound_array_buffer == 0) return;
    std::vector<unsigned char>& contents = fake_gl.buffers[fake_gl.bound_array_buffer];
    // Replaces the old contents and size entirely. With null data the buffer keeps its size filled
    // with zeros, ready for glBufferSubData.
    contents.assign(std::size_t(size), 0);
    if (data != nullptr) std::memcpy(contents.data(), data, std::size_t(size));
}
void glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    record_gl_call("glBufferSubData", {double(target), double(offset), double(size)});
    if (target != GL_ARRAY_BUFFER || fake_gl.bound_array_buffer == 0) return;
    std::vector<unsigned char>& contents = fake_gl.buffers[fake_gl.bound_array_buffer];
    // A partial update cannot grow the buffer: 16 bytes at offset 12 of a 24-byte buffer would end
    // at 28, so nothing is copied and the record says so.
    if (std::size_t(offset + size) > contents.size()) {
        record_gl_call("write past the buffer's end");
        return;
    }
    std::memcpy(contents.data() + offset, data, std::size_t(size));
}

void glutPostRedisplay() { record_gl_call("glutPostRedisplay", {double(fake_gl.current_window)}); }
void glutPostWindowRedisplay(int window) { record_gl_call("glutPostWindowRedisplay", {double(window)}); }
int glutGetWindow() {
    record_gl_call("glutGetWindow");
    return fake_gl.current_window;
}
void glutSetWindow(int window) {
    record_gl_call("glutSetWindow", {double(window)});
    // Later glutPostRedisplay calls record this window, which shows whose redraw was asked for.
    fake_gl.current_window = window;
}
void glutSwapBuffers() { record_gl_call("glutSwapBuffers"); }
int glutGet(GLenum query) {
    record_gl_call("glutGet", {double(query)});
    if (query == GLUT_WINDOW_WIDTH) return fake_gl.window_width;
    if (query == GLUT_WINDOW_HEIGHT) return fake_gl.window_height;
    return 0;
}
