// Preloaded into the real program by bench/escape.sh: logs where long work stands, as lines
// "<what> <window> <seconds since 1970>", to the file named by ORVANDEL_PHASE_LOG: "fill" at the first vertex
// block sent to GL after anything else, "draw" at the first glDrawArrays after anything else, "seen" when the
// program takes an Escape press out of X's queue, "swap" at every buffer swap. Changes nothing it forwards.
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <X11/Xlib.h>

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>

namespace {

enum class Event { none, fill, draw, swap };
Event last = Event::none;  // GLUT calls every callback on the one thread

template <typename Function>
Function next_definition(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// One write() a line with O_APPEND, so a reader polling the file never sees half a line.
void note(const char* what) {
    static const int log = [] {
        const char* path = std::getenv("ORVANDEL_PHASE_LOG");
        return path != nullptr ? open(path, O_WRONLY | O_CREAT | O_APPEND, 0644) : -1;
    }();
    if (log < 0) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);  // the clock of bash's EPOCHREALTIME
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%s %d %ld.%06ld\n", what, glutGetWindow(),
                                     static_cast<long>(now.tv_sec), now.tv_nsec / 1000);
    if (write(log, line, static_cast<size_t>(length)) != length) return;  // a lost line shows in the bench
}

}  // namespace

extern "C" void glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    static const auto real = next_definition<void (*)(GLenum, GLsizeiptr, const void*, GLenum)>("glBufferData");
    if (last != Event::fill) note("fill");
    last = Event::fill;
    real(target, size, data, usage);
}

extern "C" void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    static const auto real = next_definition<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    if (last != Event::draw) note("draw");
    last = Event::draw;
    real(mode, first, count);
}

extern "C" void glutSwapBuffers() {
    static const auto real = next_definition<void (*)()>("glutSwapBuffers");
    real();
    note("swap");  // once the frame is on its way to the screen
    last = Event::swap;
}

// Long work looks for Escape with XCheckIfEvent, which takes only an Escape press out of the queue.
extern "C" Bool XCheckIfEvent(Display* display, XEvent* event, Bool (*predicate)(Display*, XEvent*, XPointer),
                              XPointer argument) {
    static const auto real =
        next_definition<Bool (*)(Display*, XEvent*, Bool (*)(Display*, XEvent*, XPointer), XPointer)>(
            "XCheckIfEvent");
    const Bool taken = real(display, event, predicate, argument);
    if (taken && event->type == KeyPress) note("seen");
    return taken;
}
