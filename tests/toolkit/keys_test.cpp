// Key translation without a window: which GUI key slots a GLUT key event holds down or frees, and which
// character it types, including Ctrl+letters released after Ctrl and Alt or Super held.
#include "toolkit/keys.h"

#include <gtest/gtest.h>

#include "tests/toolkit/key_outcome.h"

#include <string>
#include <vector>

namespace {

using tk::InputEvent;
using tk::InputKind;

constexpr int shift = 1, ctrl = 2, alt = 4, super = 8;  // GLUT_ACTIVE_* bits

InputEvent down(int c, int modifiers = 0) { return {InputKind::Key, c, true, 0, 0, modifiers}; }
InputEvent up(int c, int modifiers = 0) { return {InputKind::KeyUp, c, false, 0, 0, modifiers}; }
InputEvent special(int k) { return {InputKind::Special, k, true, 0, 0, 0}; }
InputEvent special_up(int k) { return {InputKind::SpecialUp, k, false, 0, 0, 0}; }
InputEvent character(int c) { return {InputKind::Character, c, true, 0, 0, 0}; }


Outcome run(const std::vector<InputEvent>& events) {
    tk::KeyTranslator keys;
    std::vector<bool> down_slots(tk::key_slot_count, false);
    Outcome outcome;
    for (const InputEvent& e : events) {
        const tk::TranslatedKey key = keys.translate(e);
        for (const tk::KeyChange& change : key.slots) down_slots[static_cast<std::size_t>(change.slot)] = change.down;
        if (key.character != 0) outcome.typed += static_cast<char32_t>(key.character);
    }
    for (int slot = 0; slot < tk::key_slot_count; ++slot)
        if (down_slots[static_cast<std::size_t>(slot)]) outcome.held.push_back(slot);
    return outcome;
}

TEST(KeyTranslator, EveryKeyIsFreedAndOnlyTextTypes) {
    const int left = tk::special_key_base + 100;  // GLUT_KEY_LEFT
    struct Case {
        const char* what;
        std::vector<InputEvent> events;
        Outcome expected;
    };
    const std::vector<Case> cases = {
        {"a letter", {down('a'), up('a')}, {U"a", {}}},
        {"a letter held", {down('a')}, {U"a", {'A'}}},
        {"Shift+a released after Shift", {down('A', shift), up('a')}, {U"A", {}}},
        {"Ctrl+H released with Ctrl", {down(8, ctrl), up(8, ctrl)}, {U"", {}}},
        {"Ctrl+H released after Ctrl", {down(8, ctrl), up('h')}, {U"", {}}},
        {"Ctrl+H holds H, not Backspace", {down(8, ctrl)}, {U"", {'H'}}},
        {"Ctrl+I released after Ctrl", {down(9, ctrl), up('i')}, {U"", {}}},
        {"Ctrl+M released after Ctrl", {down(13, ctrl), up('m')}, {U"", {}}},
        {"Backspace released while Ctrl is held", {down(8), up(8, ctrl)}, {U"", {}}},
        {"Backspace held", {down(8)}, {U"", {tk::key_backspace}}},
        {"Escape is Return", {down(27)}, {U"", {tk::key_return}}},
        {"Escape released", {down(27), up(27)}, {U"", {}}},
        {"Alt+X types nothing", {down('x', alt), up('x', alt)}, {U"", {}}},
        {"Super+X types nothing", {down('x', super), up('x')}, {U"", {}}},
        {"Ctrl+1 types nothing", {down('1', ctrl), up('1')}, {U"", {}}},
        {"Latin-1 is kept as its code point", {down(0xE9), up(0xE9)}, {U"\u00e9", {}}},
        {"characters beyond Latin-1 between letters keep their order",
         {down('a'), up('a'), character(0x65E5), down('b'), up('b')},
         {U"a\u65e5b", {}}},
        {"a character beyond Latin-1 holds no key", {character(0x3BB), character(0x3BB)}, {U"\u03bb\u03bb", {}}},
        {"a held arrow", {special(100)}, {U"", {left}}},
        {"an arrow released", {special(100), special_up(100)}, {U"", {}}},
        {"autorepeat pairs of Backspace end released", {down(8), up(8), down(8), up(8), down(8), up(8)}, {U"", {}}},
        {"Return held by Escape and Return, one released", {down(13), down(27), up(27)}, {U"", {tk::key_return}}},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.events), c.expected) << c.what;
}

// A key held by the desktop's autorepeat comes as release and press pairs: each press reaches the GUI as a
// press again, so that Backspace and the arrows repeat in a text field.
TEST(KeyTranslator, AutorepeatPairsArePressesAgain) {
    tk::KeyTranslator keys;
    int presses = 0;
    for (int i = 0; i < 5; ++i) {
        for (const auto& change : keys.translate(down(8)).slots) presses += change.down && change.slot == tk::key_backspace;
        keys.translate(up(8));
    }
    EXPECT_EQ(presses, 5);
}

}  // namespace
