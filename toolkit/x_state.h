// The modifier state of an X key event as the desktop means it, and how a control window's key events carry it
// through freeglut (whose own reading takes Num Lock for Super, Caps Lock for Shift and misses Super). Pure
// logic, no X calls: the keymap's modifier table comes in as keysym lists, so that its cases run without a
// display. x11_keys.cpp reads the events; glut_window.cpp takes them apart.
#pragma once

#include <vector>

namespace tk {

// The keysyms each of X's eight modifiers (Shift, Lock, Control, Mod1..Mod5) holds, as XGetModifierMapping
// lists them, in that order.
using ModifierKeysyms = std::vector<std::vector<unsigned long>>;

// The state bits of the modifiers that are locks: Lock always, and any of Mod1..Mod5 that holds Num Lock,
// Scroll Lock, Caps Lock or Shift Lock. A lock never makes a key a shortcut.
unsigned lock_modifiers(const ModifierKeysyms& modifiers);

// GLUT_ACTIVE_* bits of an X state: Shift, Control, Alt (Mod1) and Super (Mod4), less those that are locks.
// Caps Lock is not Shift here: it changes what a letter types (the keysym), not what a key does.
int glut_modifiers(unsigned x_state, unsigned locks);

// Ctrl, Alt or Super: a key with one of these types nothing.
bool is_shortcut(int glut_modifiers);

// A control window's key event carries its X facts in the pointer position freeglut hands over: y is this
// mark, which no X event can carry (16 bits on the wire), and x holds the GLUT modifiers and the X keycode.
constexpr int key_facts_mark_y = -0x40000001;

struct KeyFacts {
    int modifiers = 0;  // GLUT_ACTIVE_* bits
    int key_code = 0;   // X keycode, 8..255
};
int pack_key_facts(const KeyFacts& facts);
KeyFacts unpack_key_facts(int x);

}  // namespace tk
