// Characters beyond Latin-1, which freeglut's X11 key handling passes over: which key press types one, how the
// press is marked so that freeglut still calls the keyboard callback for it, and which such characters a text
// holds (they need glyphs of their own). Pure logic, no X or GUI calls, so that its cases run without a window.
#pragma once

#include <string>
#include <vector>

namespace tk {

constexpr unsigned last_latin1 = 0xFF;
constexpr unsigned last_bmp = 0xFFFF;  // the GUI holds characters in 16 bits

// A key press marked as a typed character carries this pointer y, which no X event can (16 bits on the wire),
// and the character's code point as its pointer x.
constexpr int wide_key_mark_y = -0x40000000;

// The code point an X keysym types if it is a character beyond Latin-1 the GUI can hold, else 0.
unsigned wide_character(unsigned long keysym);

// The keysym a key press picks from its key's list (keysyms_per_keycode entries, as XGetKeyboardMapping gives
// them), by the core protocol's rules for the group (XKB group bits 13-14 of the state), Shift, Lock (as Caps
// Lock) and the third level (Mod5, as ISO_Level3_Shift).
unsigned long keysym_for_state(const std::vector<unsigned long>& keysyms, unsigned state);

// The characters beyond Latin-1 in a UTF-8 text that are not yet in `known` (sorted) are added to it;
// tells whether any was.
bool add_wide_characters(const std::string& utf8, std::vector<unsigned>& known);

}  // namespace tk
