// The control window's input queue: order kept, at most one button or key transition per frame, so that a
// press and its release that arrive together are seen in two frames.
#include "toolkit/input_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tk::InputEvent;
using tk::InputKind;

InputEvent motion(int x, int y) { return {InputKind::Motion, 0, false, x, y, 0}; }
InputEvent press(int x, int y) { return {InputKind::MouseButton, 0, true, x, y, 0}; }
InputEvent release(int x, int y) { return {InputKind::MouseButton, 0, false, x, y, 0}; }
InputEvent key(int c) { return {InputKind::Key, c, true, 0, 0, 0}; }
InputEvent key_up(int c) { return {InputKind::KeyUp, c, false, 0, 0, 0}; }
InputEvent special(int k) { return {InputKind::Special, k, true, 0, 0, 0}; }
InputEvent character(int c) { return {InputKind::Character, c, true, 0, 0, 0}; }

// One letter per event, for readable expectations: m motion, P press, R release, k key, u key up, s special,
// c a character beyond Latin-1.
std::string describe(const std::vector<InputEvent>& frame) {
    std::string out;
    for (const InputEvent& e : frame) {
        switch (e.kind) {
        case InputKind::Motion: out += 'm'; break;
        case InputKind::MouseButton: out += e.down ? 'P' : 'R'; break;
        case InputKind::Key: out += 'k'; break;
        case InputKind::KeyUp: out += 'u'; break;
        case InputKind::Special: out += 's'; break;
        case InputKind::SpecialUp: out += 'S'; break;
        case InputKind::Character: out += 'c'; break;
        }
    }
    return out;
}

std::vector<std::string> frames_of(const std::vector<InputEvent>& events) {
    tk::InputQueue queue;
    for (const InputEvent& e : events) queue.push(e);
    std::vector<std::string> frames;
    while (!queue.empty()) frames.push_back(describe(queue.take_frame()));
    return frames;
}

TEST(InputQueue, SplitsTransitionsIntoFramesInOrder) {
    struct Case {
        const char* what;
        std::vector<InputEvent> events;
        std::vector<std::string> frames;
    };
    const std::vector<Case> cases = {
        {"a click that arrived in one turn", {motion(5, 5), press(5, 5), release(5, 5)}, {"m", "P", "R"}},
        {"a drag: the motion is seen while the button is held",
         {press(1, 1), motion(1, 2), motion(1, 3), release(1, 3)},
         {"P", "mm", "R"}},
        {"two clicks", {press(1, 1), release(1, 1), press(1, 1), release(1, 1)}, {"P", "R", "P", "R"}},
        {"typed letters go along together", {key('a'), key_up('a'), key('b'), key_up('b')}, {"kuku"}},
        {"Enter is a transition after the letters",
         {key('4'), key_up('4'), key(13), key_up(13), press(3, 3)},
         {"kuk", "u", "P"}},
        {"letters after Backspace wait for it", {key(8), key('x')}, {"k", "k"}},
        {"Escape and Tab are transitions", {key(27), key(9)}, {"k", "k"}},
        {"Ctrl+A arrives as 1, a transition", {key(1), key_up(1), key('z')}, {"k", "u", "k"}},
        {"special keys are transitions", {special(100), key('q')}, {"s", "k"}},
        {"a press after typing starts its own frame", {key('a'), press(1, 1)}, {"k", "P"}},
        {"motion alone is one frame", {motion(1, 1), motion(2, 2), motion(3, 3)}, {"mmm"}},
        {"characters beyond Latin-1 go along with letters, in order",
         {key('a'), key_up('a'), character(0x65E5), key('b'), key_up('b')},
         {"kucku"}},
        {"a character after Backspace waits for it", {key(8), character(0x444)}, {"k", "c"}},
    };
    for (const Case& c : cases) EXPECT_EQ(frames_of(c.events), c.frames) << c.what;
}

// The GUI moves the keyboard to the next field in the frame after Tab and drops what is typed in that frame:
// nothing is handed to it then, so that a key pressed while Tab is still held lands in the next field.
TEST(InputQueue, AFrameWithoutInputFollowsTab) {
    InputEvent ctrl_tab = key(9);
    ctrl_tab.modifiers = 2;  // GLUT_ACTIVE_CTRL: Ctrl+I, no focus change
    InputEvent shift_tab = key(9);
    shift_tab.modifiers = 1;  // GLUT_ACTIVE_SHIFT
    struct Case {
        const char* what;
        std::vector<InputEvent> events;
        std::vector<std::string> frames;
    };
    const std::vector<Case> cases = {
        {"Tab and q overlapping", {key(9), key('q'), key_up(9), key_up('q')}, {"k", "", "ku", "u"}},
        {"Tab, then a click", {key(9), key_up(9), press(1, 1)}, {"k", "", "u", "P"}},
        {"Tab twice", {key(9), key(9), key('x')}, {"k", "", "k", "", "k"}},
        {"Ctrl+I moves nothing", {ctrl_tab, key('q')}, {"k", "k"}},
        {"Shift+Tab moves back, as Tab moves on", {shift_tab, key('q')}, {"k", "", "k"}},
        {"Tab's release moves nothing", {key_up(9), key('q')}, {"u", "k"}},
    };
    for (const Case& c : cases) EXPECT_EQ(frames_of(c.events), c.frames) << c.what;
}

TEST(InputQueue, KeepsPositionsOfEachEvent) {
    tk::InputQueue queue;
    queue.push(press(10, 20));
    queue.push(release(30, 40));
    const auto first = queue.take_frame();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].x, 10);
    EXPECT_EQ(first[0].y, 20);
    EXPECT_EQ(queue.size(), 1u);
    const auto second = queue.take_frame();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].x, 30);
    EXPECT_FALSE(second[0].down);
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(queue.take_frame().empty());
}

TEST(InputQueue, PrintableCharactersAreNotTransitions) {
    EXPECT_FALSE(tk::is_transition(key(' ')));
    EXPECT_FALSE(tk::is_transition(key('~')));
    EXPECT_FALSE(tk::is_transition(key(200)));
    EXPECT_TRUE(tk::is_transition(key(127)));  // Delete
    EXPECT_TRUE(tk::is_transition(key(13)));
    EXPECT_TRUE(tk::is_transition(press(0, 0)));
    EXPECT_FALSE(tk::is_transition(motion(0, 0)));
}

}  // namespace
