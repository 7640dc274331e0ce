// The control window's input queue: GLUT's mouse and keyboard events in arrival order, handed to the
// immediate-mode GUI at most one button or key transition per frame, since a press and a release seen in
// the same frame would be no click at all; and no input at all in the frame in which Tab moves the keyboard
// to the next field, since the GUI drops what is typed in that frame. Pure logic, no GLUT or GUI calls.
#pragma once

#include <deque>
#include <vector>

namespace tk {

// Character: a typed character beyond Latin-1 (its code point), which GLUT itself does not pass.
enum class InputKind { Motion, MouseButton, Key, KeyUp, Special, SpecialUp, Character };

struct InputEvent {
    InputKind kind = InputKind::Motion;
    int code = 0;       // mouse button (0 left, 1 right, 2 middle, 3 and 4 a wheel notch up and down),
                        // character, or GLUT special key
    bool down = false;  // MouseButton: pressed
    int x = 0;          // pointer position, window pixels
    int y = 0;
    int modifiers = 0;  // GLUT_ACTIVE_* bits at the time of the event
    int key_code = 0;   // key events: the X keycode of the physical key, 0 where it is not known
};

// A transition changes a button or key state that the GUI polls once per frame. Printable characters are
// not: their text reaches the GUI through its character queue, which keeps every character.
bool is_transition(const InputEvent& event);

// Tab pressed without Ctrl: the GUI moves the keyboard to the next field in the frame after.
bool moves_focus(const InputEvent& event);

class InputQueue {
public:
    void push(const InputEvent& event) { events_.push_back(event); }
    bool empty() const { return events_.empty(); }
    std::size_t size() const { return events_.size(); }

    // The events for one frame, oldest first: everything up to and including the first transition, where a
    // mouse button event always starts a frame. What comes after waits for a later frame, so that order,
    // clicks and drags are kept. After a frame that moved the focus comes one empty frame.
    std::vector<InputEvent> take_frame();

private:
    std::deque<InputEvent> events_;
    bool focus_moving_ = false;
};

}  // namespace tk
