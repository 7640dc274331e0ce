// Modifier roles from the keymap and the packing of a key event's X facts. Needs only x_state.h; the X state
// bits, keysyms and GLUT_ACTIVE_* bits are the protocol's and GLUT's values, repeated here.
#include "toolkit/x_state.h"

#include <algorithm>

namespace tk {

namespace {

// X core state bits.
constexpr unsigned shift_mask = 1u << 0;
constexpr unsigned lock_mask = 1u << 1;
constexpr unsigned control_mask = 1u << 2;
constexpr unsigned alt_mask = 1u << 3;    // Mod1
constexpr unsigned super_mask = 1u << 6;  // Mod4
constexpr unsigned first_mod = 3;  // Mod1; Shift and Control are never taken for locks
constexpr unsigned modifier_count = 8;

constexpr unsigned long num_lock = 0xFF7F;
constexpr unsigned long scroll_lock = 0xFF14;
constexpr unsigned long caps_lock = 0xFFE5;
constexpr unsigned long shift_lock = 0xFFE6;

constexpr int glut_shift = 1;  // GLUT_ACTIVE_SHIFT
constexpr int glut_ctrl = 2;   // GLUT_ACTIVE_CTRL
constexpr int glut_alt = 4;    // GLUT_ACTIVE_ALT
constexpr int glut_super = 8;  // GLUT_ACTIVE_SUPER

constexpr int modifier_bits = 8;  // the packed modifiers, below the keycode
constexpr int modifier_field = (1 << modifier_bits) - 1;
constexpr int key_code_field = 0xFF;

bool is_lock_keysym(unsigned long keysym) {
    return keysym == num_lock || keysym == scroll_lock || keysym == caps_lock || keysym == shift_lock;
}

}  // namespace

unsigned lock_modifiers(const ModifierKeysyms& modifiers) {
    unsigned locks = lock_mask;
    for (unsigned m = first_mod; m < modifier_count && m < modifiers.size(); ++m)
        if (std::any_of(modifiers[m].begin(), modifiers[m].end(), is_lock_keysym)) locks |= 1u << m;
    return locks;
}

int glut_modifiers(unsigned x_state, unsigned locks) {
    const unsigned held = x_state & ~locks;
    int out = 0;
    if ((held & shift_mask) != 0) out |= glut_shift;
    if ((held & control_mask) != 0) out |= glut_ctrl;
    if ((held & alt_mask) != 0) out |= glut_alt;
    if ((held & super_mask) != 0) out |= glut_super;
    return out;
}

bool is_shortcut(int modifiers) { return (modifiers & (glut_ctrl | glut_alt | glut_super)) != 0; }

int pack_key_facts(const KeyFacts& facts) {
    return (facts.modifiers & modifier_field) | (facts.key_code & key_code_field) << modifier_bits;
}

KeyFacts unpack_key_facts(int x) { return {x & modifier_field, (x >> modifier_bits) & key_code_field}; }

}  // namespace tk
