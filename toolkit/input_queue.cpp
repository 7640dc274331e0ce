// Splits the queued GLUT input into frames of at most one button or key transition each.
// Needs nothing but the event record of input_queue.h.
#include "toolkit/input_queue.h"

namespace tk {

namespace {
constexpr int first_printable = 32;  // ASCII blank
constexpr int ascii_delete = 127;
}  // namespace

bool is_transition(const InputEvent& event) {
    switch (event.kind) {
    case InputKind::Motion:
    case InputKind::Character: return false;
    case InputKind::Key:
    case InputKind::KeyUp: return event.code < first_printable || event.code == ascii_delete;
    case InputKind::MouseButton:
    case InputKind::Special:
    case InputKind::SpecialUp: return true;
    }
    return true;
}

bool moves_focus(const InputEvent& event) {
    constexpr int tab = 9;
    constexpr int modifier_ctrl = 2;  // GLUT_ACTIVE_CTRL
    return event.kind == InputKind::Key && event.code == tab && (event.modifiers & modifier_ctrl) == 0;
}

std::vector<InputEvent> InputQueue::take_frame() {
    std::vector<InputEvent> frame;
    if (focus_moving_) {
        focus_moving_ = false;
        return frame;
    }
    while (!events_.empty()) {
        const InputEvent event = events_.front();
        // A mouse button waits for a frame of its own, so that the frame before it shows the pointer where the
        // button acts (hover), and the motion of a drag is seen while the button is still held.
        if (event.kind == InputKind::MouseButton && !frame.empty()) break;
        events_.pop_front();
        frame.push_back(event);
        if (moves_focus(event)) focus_moving_ = true;
        if (is_transition(event)) break;
    }
    return frame;
}

}  // namespace tk
