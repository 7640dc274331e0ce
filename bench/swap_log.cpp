// Preloaded into the real program by bench/rest.sh and bench/frames.sh: logs every buffer swap as
// "<window> <seconds> <draws> <width changes> <vertices>" to the file named by ORVANDEL_SWAP_LOG, then swaps;
// the draws (glBegin, glDrawArrays, glDrawElements), glLineWidth calls and vertices sent (those draws' counts
// and glVertex3f) counted since the last swap of any window, so two frames can be seen to draw the same.
// Counts frames and their work from outside without touching the program.
#include <GL/freeglut.h>
#include <GL/gl.h>

#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {
// GLUT calls every window's display callback on the one thread: what happens between two swaps is one
// window's frame.
long draws_since_swap = 0;
long widths_since_swap = 0;
long vertices_since_swap = 0;

template <typename Function>
Function next_definition(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" void glBegin(GLenum mode) {
    static const auto real = next_definition<void (*)(GLenum)>("glBegin");
    ++draws_since_swap;
    real(mode);
}

extern "C" void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    static const auto real = next_definition<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    ++draws_since_swap;
    vertices_since_swap += count;
    real(mode, first, count);
}

extern "C" void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    static const auto real = next_definition<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
    ++draws_since_swap;
    vertices_since_swap += count;
    real(mode, count, type, indices);
}

extern "C" void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    static const auto real = next_definition<void (*)(GLfloat, GLfloat, GLfloat)>("glVertex3f");
    ++vertices_since_swap;
    real(x, y, z);
}

extern "C" void glLineWidth(GLfloat width) {
    static const auto real = next_definition<void (*)(GLfloat)>("glLineWidth");
    ++widths_since_swap;
    real(width);
}

extern "C" void glutSwapBuffers() {
    static const auto real = next_definition<void (*)()>("glutSwapBuffers");
    static std::FILE* log = [] {
        const char* path = std::getenv("ORVANDEL_SWAP_LOG");
        return path != nullptr ? std::fopen(path, "a") : nullptr;
    }();
    if (log != nullptr) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::fprintf(log, "%d %ld.%09ld %ld %ld %ld\n", glutGetWindow(), static_cast<long>(now.tv_sec), now.tv_nsec,
                     draws_since_swap, widths_since_swap, vertices_since_swap);
        std::fflush(log);
    }
    draws_since_swap = 0;
    widths_since_swap = 0;
    vertices_since_swap = 0;
    real();
}
