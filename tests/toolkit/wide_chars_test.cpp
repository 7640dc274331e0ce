// Characters beyond Latin-1 without a window: which keysyms type one, which keysym a press picks from its key's
// list for Shift, Caps Lock, the group and AltGr, and which such characters a text needs glyphs for.
#include "toolkit/wide_chars.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keysym values, as X11/keysymdef.h has them.
constexpr unsigned long ks_a = 0x61, ks_A = 0x41, ks_3 = 0x33, ks_eacute = 0xE9;
constexpr unsigned long ks_Cyrillic_ef = 0x6C6, ks_Cyrillic_EF = 0x6E6, ks_numerosign = 0x6B0;
constexpr unsigned long ks_Greek_lamda = 0x7EB, ks_EuroSign = 0x20AC;
constexpr unsigned long ks_BackSpace = 0xFF08, ks_F1 = 0xFFBE, ks_KP_1 = 0xFFB1, ks_Shift_L = 0xFFE1;
constexpr unsigned long unicode_keysym = 0x1000000;  // plus the code point, as xdotool binds characters

// X core state bits.
constexpr unsigned shift = 1u << 0, lock = 1u << 1, ctrl = 1u << 2, level3 = 1u << 7;
constexpr unsigned group2 = 1u << 13, group3 = 2u << 13;

TEST(WideCharacters, KeysymsBeyondLatin1TypeTheirCodePoint) {
    struct Case {
        const char* what;
        unsigned long keysym;
        unsigned expected;
    };
    const std::vector<Case> cases = {
        {"an ASCII letter is GLUT's", ks_a, 0},
        {"a Latin-1 letter is GLUT's", ks_eacute, 0},
        {"a Latin-1 letter bound as Unicode is GLUT's", unicode_keysym + 0xE9, 0},
        {"a CJK character bound as Unicode", unicode_keysym + 0x65E5, 0x65E5},
        {"Cyrillic from its own keysym", ks_Cyrillic_ef, 0x444},
        {"Greek from its own keysym", ks_Greek_lamda, 0x3BB},
        {"the euro sign", ks_EuroSign, 0x20AC},
        {"beyond 16 bits the GUI cannot hold it", unicode_keysym + 0x1F600, 0},
        {"a surrogate is no character", unicode_keysym + 0xD800, 0},
        {"Backspace", ks_BackSpace, 0},
        {"F1", ks_F1, 0},
        {"keypad 1 types a Latin-1 digit", ks_KP_1, 0},
        {"Shift alone", ks_Shift_L, 0},
        {"no keysym", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(tk::wide_character(c.keysym), c.expected) << c.what;
}

TEST(WideCharacters, APressPicksItsKeysymByShiftLockGroupAndLevel) {
    const std::vector<unsigned long> us_and_russian = {ks_a, ks_A, ks_Cyrillic_ef, ks_Cyrillic_EF};
    const std::vector<unsigned long> russian_lower_only = {ks_Cyrillic_ef};
    const std::vector<unsigned long> russian_three = {ks_3, ks_numerosign};
    const std::vector<unsigned long> scratch = {unicode_keysym + 0x65E5, 0, 0, 0, 0, 0, 0};
    const std::vector<unsigned long> with_altgr = {ks_eacute, 0, 0, 0, ks_EuroSign, 0};
    const std::vector<unsigned long> none;
    struct Case {
        const char* what;
        const std::vector<unsigned long>& keysyms;
        unsigned state;
        unsigned long expected;
    };
    const std::vector<Case> cases = {
        {"group 1", us_and_russian, 0, ks_a},
        {"group 2", us_and_russian, group2, ks_Cyrillic_ef},
        {"group 2 with Shift", us_and_russian, group2 | shift, ks_Cyrillic_EF},
        {"group 2 with Caps Lock", us_and_russian, group2 | lock, ks_Cyrillic_EF},
        {"group 2 with Shift and Caps Lock", us_and_russian, group2 | shift | lock, ks_Cyrillic_EF},
        {"group 3 falls back to group 1", us_and_russian, group3, ks_a},
        {"Ctrl picks nothing else", us_and_russian, group2 | ctrl, ks_Cyrillic_ef},
        {"a lower-case letter alone: Shift gives its capital", russian_lower_only, shift, ks_Cyrillic_EF},
        {"a group the key lacks: group 1", russian_lower_only, group2, ks_Cyrillic_ef},
        {"Caps Lock leaves a digit a digit", russian_three, lock, ks_3},
        {"Shift gives the second keysym", russian_three, shift, ks_numerosign},
        {"xdotool's scratch key, unshifted", scratch, 0, unicode_keysym + 0x65E5},
        {"xdotool's scratch key, shifted", scratch, shift, unicode_keysym + 0x65E5},
        {"AltGr picks the third level", with_altgr, level3, ks_EuroSign},
        {"AltGr on a key without a third level", russian_three, level3, ks_3},
        {"an empty list", none, shift, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(tk::keysym_for_state(c.keysyms, c.state), c.expected) << c.what;
}

TEST(WideCharacters, TextsNameTheGlyphsTheyNeedOnce) {
    struct Case {
        const char* what;
        std::vector<unsigned> known;
        std::string text;
        bool added;
        std::vector<unsigned> after;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, "", false, {}},
        {"ASCII and Latin-1 need none", {}, "F[+X]\xC3\xA9", false, {}},
        {"CJK, sorted", {}, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", true, {0x65E5, 0x672C, 0x8A9E}},
        {"Greek and Cyrillic", {}, "\xCE\xBB\xD1\x84", true, {0x3BB, 0x444}},
        {"a repeated character once", {}, "\xCE\xBB\xCE\xBB", true, {0x3BB}},
        {"a known character adds nothing", {0x3BB}, "x\xCE\xBB", false, {0x3BB}},
        {"a new one among known ones", {0x3BB, 0x65E5}, "\xD1\x84\xCE\xBB", true, {0x3BB, 0x444, 0x65E5}},
        {"stray and cut bytes are skipped", {}, "\xFF\x84\xCE\xBB\xE6\x97", true, {0x3BB}},
        {"beyond 16 bits has no glyph to add", {}, "\xF0\x9F\x98\x80", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned> known = c.known;
        EXPECT_EQ(tk::add_wide_characters(c.text, known), c.added) << c.what;
        EXPECT_EQ(known, c.after) << c.what;
    }
}

}  // namespace
