// Preloaded into the real program by bench/escape.sh: logs where long work stands, as lines
// "<what> <window> <seconds since 1970>", to the file named by ORVANDEL_PHASE_LOG: "fill" at the first vertex
// block sent to GL after anything else, "draw" at the first glDrawArrays after anything else, "seen" when long
// work takes an Escape press out of X's queue, "swap" at every buffer swap, and "key" for every Escape press
// the program reads, at the time the X server stamped on it. Changes nothing it forwards.
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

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

// One write() a line with O_APPEND, so a reader polling the file never sees half a line. `at` in seconds
// since 1970; now when not given.
void note(const char* what, const timespec* at = nullptr) {
    static const int log = [] {
        const char* path = std::getenv("ORVANDEL_PHASE_LOG");
        return path != nullptr ? open(path, O_WRONLY | O_CREAT | O_APPEND, 0644) : -1;
    }();
    if (log < 0) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);  // the clock of bash's EPOCHREALTIME
    if (at != nullptr) now = *at;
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

namespace {

// When an Escape press happened, from the X server's stamp on it: Xorg servers, Xvfb among them, stamp events
// with the milliseconds of CLOCK_MONOTONIC (its coarse kind where there is one, some 4 ms steps), the same
// clock on the same machine. So the press's moment is known apart from how long xdotool took to send it.
void note_escape(Display* display, const XEvent& event) {
    if (event.type != KeyPress || event.xkey.keycode != XKeysymToKeycode(display, XK_Escape)) return;
    timespec real{};
    timespec monotonic{};
    clock_gettime(CLOCK_REALTIME, &real);
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    const long long ns_per_s = 1000000000LL;
    const long long real_ns = real.tv_sec * ns_per_s + real.tv_nsec;
    const long long monotonic_ns = monotonic.tv_sec * ns_per_s + monotonic.tv_nsec;
    // The stamp is 32 bits of milliseconds: the last wrap at or before now.
    const long long wrap_ms = 1LL << 32;
    long long stamp_ms = (monotonic_ns / 1000000 / wrap_ms) * wrap_ms + static_cast<long long>(event.xkey.time);
    if (stamp_ms > monotonic_ns / 1000000) stamp_ms -= wrap_ms;
    const long long pressed_ns = real_ns - (monotonic_ns - stamp_ms * 1000000);
    const timespec pressed{static_cast<time_t>(pressed_ns / ns_per_s), static_cast<long>(pressed_ns % ns_per_s)};
    note("key", &pressed);
}

}  // namespace

// GLUT's main loop reads events with XNextEvent: an Escape press that came after long work ended.
extern "C" int XNextEvent(Display* display, XEvent* event) {
    static const auto real = next_definition<int (*)(Display*, XEvent*)>("XNextEvent");
    const int result = real(display, event);
    note_escape(display, *event);
    return result;
}

// Long work looks for Escape with XCheckIfEvent, which takes only an Escape press out of the queue.
extern "C" Bool XCheckIfEvent(Display* display, XEvent* event, Bool (*predicate)(Display*, XEvent*, XPointer),
                              XPointer argument) {
    static const auto real =
        next_definition<Bool (*)(Display*, XEvent*, Bool (*)(Display*, XEvent*, XPointer), XPointer)>(
            "XCheckIfEvent");
    const Bool taken = real(display, event, predicate, argument);
    if (taken && event->type == KeyPress) {
        note("seen");
        note_escape(display, *event);
    }
    return taken;
}
