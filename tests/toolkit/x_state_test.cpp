// X key events as the desktop means them, without a display: which modifiers are locks by the keymap's
// modifier table, the GLUT modifiers of the states X reports, and whole key sequences with those states
// through the key translator (what is typed, what stays held).
#include "toolkit/keys.h"
#include "toolkit/x_state.h"

#include <gtest/gtest.h>

#include "tests/toolkit/key_outcome.h"

#include <string>
#include <vector>

namespace {

using tk::InputEvent;
using tk::InputKind;

// X state bits and keysyms, as the server reports them.
constexpr unsigned shift_mask = 0x1, lock_mask = 0x2, control_mask = 0x4, mod1 = 0x8, mod2 = 0x10, mod3 = 0x20,
                   mod4 = 0x40, mod5 = 0x80;
constexpr unsigned long num_lock = 0xFF7F, scroll_lock = 0xFF14, caps_lock = 0xFFE5, shift_l = 0xFFE1,
                        control_l = 0xFFE3, alt_l = 0xFFE9, super_l = 0xFFEB, level3_shift = 0xFE03;
constexpr int shift = 1, ctrl = 2, alt = 4, super = 8;  // GLUT_ACTIVE_* bits

// The table of a usual desktop: Num Lock on Mod2, Super on Mod4, AltGr on Mod5.
const tk::ModifierKeysyms usual = {{shift_l}, {caps_lock}, {control_l}, {alt_l}, {num_lock}, {}, {super_l},
                                   {level3_shift}};

TEST(XState, LocksComeFromTheKeymap) {
    const struct {
        const char* what;
        tk::ModifierKeysyms table;
        unsigned locks;
    } cases[] = {
        {"the usual table: Caps Lock and Num Lock", usual, lock_mask | mod2},
        {"Num Lock moved to Mod3, Scroll Lock on Mod5",
         {{shift_l}, {caps_lock}, {control_l}, {alt_l}, {}, {num_lock}, {super_l}, {scroll_lock}},
         lock_mask | mod3 | mod5},
        {"no table at all: Lock alone", {}, lock_mask},
        {"Caps Lock's keysym on Control stays Control", {{}, {}, {caps_lock}}, lock_mask},
    };
    for (const auto& c : cases) EXPECT_EQ(tk::lock_modifiers(c.table), c.locks) << c.what;
}

TEST(XState, ModifiersAreReadWithoutTheLocks) {
    const unsigned locks = tk::lock_modifiers(usual);
    const struct {
        unsigned state;
        int modifiers;
    } cases[] = {
        {0, 0},
        {mod2, 0},                             // Num Lock on
        {lock_mask, 0},                        // Caps Lock on: not Shift
        {mod2 | lock_mask | shift_mask, shift},
        {mod2 | control_mask, ctrl},           // Ctrl+A with Num Lock on
        {mod4, super},                         // Super, as xev shows it
        {mod1 | mod2, alt},
        {mod5, 0},                             // AltGr chooses a character, no shortcut
        {shift_mask | control_mask | mod1 | mod4, shift | ctrl | alt | super},
    };
    for (const auto& c : cases) EXPECT_EQ(tk::glut_modifiers(c.state, locks), c.modifiers) << std::hex << c.state;
    // A keymap that puts Num Lock on Mod4 takes Mod4 for that lock, not for Super.
    const tk::ModifierKeysyms odd = {{}, {caps_lock}, {}, {}, {}, {}, {num_lock}};
    EXPECT_EQ(tk::glut_modifiers(mod4, tk::lock_modifiers(odd)), 0);
}

TEST(XState, KeyFactsSurviveThePointerPosition) {
    for (const tk::KeyFacts facts : {tk::KeyFacts{0, 8}, tk::KeyFacts{shift | ctrl | alt | super, 255},
                                     tk::KeyFacts{shift, 23}}) {
        const tk::KeyFacts back = tk::unpack_key_facts(tk::pack_key_facts(facts));
        EXPECT_EQ(back.modifiers, facts.modifiers);
        EXPECT_EQ(back.key_code, facts.key_code);
    }
}

// A key as freeglut hands it over (the character XLookupString made of it) with the X state and keycode the
// hook read: the modifiers go through glut_modifiers, as the control window does.
struct XKey {
    InputKind kind;
    int code;
    unsigned state;
    int key_code;
};
XKey press(int code, unsigned state, int key_code) { return {InputKind::Key, code, state, key_code}; }
XKey release(int code, unsigned state, int key_code) { return {InputKind::KeyUp, code, state, key_code}; }


Outcome run(const std::vector<XKey>& keys) {
    const unsigned locks = tk::lock_modifiers(usual);
    tk::KeyTranslator translator;
    std::vector<bool> down(tk::key_slot_count, false);
    Outcome outcome;
    for (const XKey& key : keys) {
        InputEvent event{key.kind, key.code, key.kind == InputKind::Key, 0, 0, tk::glut_modifiers(key.state, locks),
                         key.key_code};
        const tk::TranslatedKey out = translator.translate(event);
        for (const tk::KeyChange& change : out.slots) down[static_cast<std::size_t>(change.slot)] = change.down;
        if (out.character != 0) outcome.typed += static_cast<char32_t>(out.character);
    }
    for (int slot = 0; slot < tk::key_slot_count; ++slot)
        if (down[static_cast<std::size_t>(slot)]) outcome.held.push_back(slot);
    return outcome;
}

// Keycodes of a pc105 keyboard, as Xvfb has them.
constexpr int kc_a = 38, kc_x = 53, kc_c = 54, kc_d = 40, kc_3 = 12, kc_bracketleft = 34, kc_return = 36,
              kc_tab = 23;

TEST(XState, KeySequencesTypeAndReleaseAsTheDesktopMeansThem) {
    const struct {
        const char* what;
        std::vector<XKey> keys;
        Outcome expected;
    } cases[] = {
        {"Num Lock on: C D typed",
         {press('C', mod2 | shift_mask, kc_c), release('C', mod2 | shift_mask, kc_c), press('D', mod2 | shift_mask, kc_d),
          release('D', mod2 | shift_mask, kc_d)},
         {U"CD", {}}},
        {"Num Lock on: 3 typed", {press('3', mod2, kc_3), release('3', mod2, kc_3)}, {U"3", {}}},
        {"Num Lock on: Ctrl+A holds A, types nothing", {press(1, mod2 | control_mask, kc_a)}, {U"", {'A'}}},
        {"Caps Lock on: X typed", {press('X', lock_mask, kc_x), release('X', lock_mask, kc_x)}, {U"X", {}}},
        {"Super+X types nothing", {press('x', mod4, kc_x), release('x', mod4, kc_x)}, {U"", {}}},
        {"Super+X released after Super", {press('x', mod4, kc_x), release('x', 0, kc_x)}, {U"", {}}},
        {"Ctrl+[ as xdotool sends it: Escape pressed, [ released",
         {press(27, control_mask, kc_bracketleft), release('[', 0, kc_bracketleft)},
         {U"", {}}},
        {"Ctrl+[ then Return, twice: nothing stays held",
         {press(27, control_mask, kc_bracketleft), release('[', 0, kc_bracketleft), press(13, 0, kc_return),
          release(13, 0, kc_return), press(13, 0, kc_return), release(13, 0, kc_return)},
         {U"", {}}},
        {"Ctrl+H released after Ctrl frees H", {press(8, control_mask, 43), release('h', 0, 43)}, {U"", {}}},
        {"Shift+Tab (made Tab by the hook) holds Tab", {press(9, shift_mask, kc_tab)}, {U"", {tk::key_tab}}},
        {"Shift+Tab released after Shift", {press(9, shift_mask, kc_tab), release(9, 0, kc_tab)}, {U"", {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.keys), c.expected) << c.what;
}

}  // namespace
