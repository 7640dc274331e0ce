// Key translation for the control window: GLUT's key events (a character code or a special key, with the
// modifiers of that moment) into what the GUI polls, key slots held down and characters typed. Pure logic:
// no GLUT or GUI calls, so that its cases are tested without a window.
#pragma once

#include "toolkit/input_queue.h"

#include <map>
#include <vector>

namespace tk {

// The GUI's key slots, as Dear ImGui's GLUT backend numbers them: control codes and characters by their
// code, letters by their capital, special keys at special_key_base plus GLUT's number.
constexpr int special_key_base = 256;
constexpr int key_slot_count = 512;
constexpr int key_tab = 9;
constexpr int key_backspace = 8;
constexpr int key_return = 13;
constexpr int key_escape = 27;
constexpr int key_delete = 127;

struct KeyChange {
    int slot = 0;
    bool down = false;
};

struct TranslatedKey {
    unsigned character = 0;           // a character to type (its code point), 0 for none
    std::vector<KeyChange> slots;     // slots pressed or released, in order
};

// Remembers which slot each physical key pressed, so that its release frees that slot whatever the
// modifiers are by then: Ctrl+H pressed with Ctrl and released after it comes back as 'h', not as 8.
class KeyTranslator {
public:
    TranslatedKey translate(const InputEvent& event);
    bool held(int slot) const;

private:
    void press(int physical, int slot, TranslatedKey& out);
    void release(int physical, TranslatedKey& out);
    std::map<int, int> held_;  // physical key -> slot it holds down
};

}  // namespace tk
