// GLUT key events into the GUI's key slots and typed characters. Needs only keys.h; the modifier bits are
// GLUT's values, repeated here so that this file needs no GLUT header.
#include "toolkit/keys.h"

namespace tk {

namespace {

constexpr int modifier_ctrl = 2;   // GLUT_ACTIVE_CTRL
constexpr int modifier_alt = 4;    // GLUT_ACTIVE_ALT
constexpr int modifier_super = 8;  // GLUT_ACTIVE_SUPER
constexpr int control_a = 1;       // GLUT gives Ctrl+A..Z as 1..26
constexpr int control_z = 26;
constexpr int first_printable = 32;
constexpr int special_physical_base = 1 << 16;  // keeps special keys apart from characters
constexpr int key_code_physical_base = 1 << 17;  // and X keycodes apart from both

bool is_control_letter(int code) { return code >= control_a && code <= control_z; }
int lower(int code) { return code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code; }
int letter_of_control(int code) { return code - control_a + 'a'; }

}  // namespace

bool KeyTranslator::held(int slot) const {
    for (const auto& entry : held_)
        if (entry.second == slot) return true;
    return false;
}

void KeyTranslator::press(int physical, int slot, TranslatedKey& out) {
    const auto found = held_.find(physical);
    if (found != held_.end() && found->second != slot) release(physical, out);
    held_[physical] = slot;
    out.slots.push_back({slot, true});
}

void KeyTranslator::release(int physical, TranslatedKey& out) {
    const auto found = held_.find(physical);
    if (found == held_.end()) return;
    const int slot = found->second;
    held_.erase(found);
    if (!held(slot)) out.slots.push_back({slot, false});  // another key may hold the same slot
}

// Where X names the physical key, its press and release are matched by that name, whatever the modifiers
// made of either (Ctrl+[ pressed is Escape, released after Ctrl it is '['). Without it, by the codes.
TranslatedKey KeyTranslator::translate(const InputEvent& event) {
    TranslatedKey out;
    const int code = event.code;
    const bool named = event.key_code != 0;
    const int physical_key = key_code_physical_base + event.key_code;
    switch (event.kind) {
    case InputKind::Special:
        press(named ? physical_key : special_physical_base + code, special_key_base + code, out);
        break;
    case InputKind::SpecialUp:
        release(named ? physical_key : special_physical_base + code, out);
        break;
    case InputKind::Key: {
        const bool ctrl = (event.modifiers & modifier_ctrl) != 0;
        const bool alt_or_super = (event.modifiers & (modifier_alt | modifier_super)) != 0;
        if (ctrl && is_control_letter(code)) {
            // A shortcut (Ctrl+A, Ctrl+C, ...), not the control code it shares with Backspace, Tab or Return.
            const int letter = letter_of_control(code);
            press(named ? physical_key : letter, letter - 'a' + 'A', out);
        } else if (code == key_escape) {
            press(named ? physical_key : code, key_return, out);  // Escape ends an edit keeping the text, as Return
        } else if (code < first_printable || code == key_delete) {
            press(named ? physical_key : code, code, out);
        } else {
            press(named ? physical_key : lower(code), code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code, out);
            if (!ctrl && !alt_or_super) out.character = static_cast<unsigned>(code);  // Latin-1 is Unicode
        }
        break;
    }
    case InputKind::KeyUp:
        if (named) {
            release(physical_key, out);
            break;
        }
        // The code of a release depends on the modifiers at release: free every key it can stand for.
        release(lower(code), out);
        if (is_control_letter(code)) release(letter_of_control(code), out);
        break;
    case InputKind::Character:
        out.character = static_cast<unsigned>(code);  // typed as it is: no key slot, nothing held
        break;
    case InputKind::Motion:
    case InputKind::MouseButton: break;
    }
    return out;
}

}  // namespace tk
