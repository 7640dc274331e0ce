// Typed characters beyond Latin-1 on X11. freeglut looks keys up with XLookupString, which yields Latin-1
// only, and calls no callback for any other character. A hook on Xlib's conversion of key presses off the
// wire (on freeglut's own connection, so in the order freeglut reads them) finds such a character, and turns
// the press into one freeglut does dispatch: a plain key whose pointer position carries the character
// (wide_chars.h). Keymaps are read on a connection of our own, since the hook runs with freeglut's locked.
// Needs Xlib and GLX (the control window's context names freeglut's display and the window).
#include "toolkit/view.h"
#include "toolkit/wide_chars.h"

#include <algorithm>
#include <vector>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>  // XESetWireToEvent's xEvent; it also defines min and max
#include <X11/keysym.h>
#undef min
#undef max

namespace tk {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

struct KeyHook {
    Display* display = nullptr;   // freeglut's
    Display* keymaps = nullptr;   // our own, for keymap reads inside the hook
    WireToEvent previous_press = nullptr;
    KeyCode plain_key = 0;        // a key XLookupString reads as a printable character without modifiers
    std::vector<::Window> windows;  // the control windows' X windows

    static Bool convert(Display* display, XEvent* event, xEvent* wire);
};

namespace {

constexpr unsigned shortcut_modifiers = ControlMask | Mod1Mask | Mod4Mask;  // Ctrl, Alt, Super as freeglut reads them
constexpr int wire_type_bits = 0x7F;  // the top bit marks events sent by SendEvent

}  // namespace

Bool KeyHook::convert(Display* display, XEvent* event, xEvent* wire) {
    KeyHook* hook = master.key_hook_.get();
    const Bool kept = hook->previous_press(display, event, wire);
    if (!kept || (wire->u.u.type & wire_type_bits) != KeyPress || display != hook->display) return kept;
    XKeyEvent& key = event->xkey;
    if (std::find(hook->windows.begin(), hook->windows.end(), key.window) == hook->windows.end()) return kept;
    if ((key.state & shortcut_modifiers) != 0) return kept;  // a shortcut, not typing

    int per_key = 0;
    KeySym* listed = XGetKeyboardMapping(hook->keymaps, static_cast<KeyCode>(key.keycode), 1, &per_key);
    if (listed == nullptr) return kept;
    const std::vector<unsigned long> keysyms(listed, listed + std::max(per_key, 0));
    XFree(listed);
    const unsigned character = wide_character(keysym_for_state(keysyms, key.state));
    if (character == 0) return kept;  // freeglut handles it as before
    key.keycode = hook->plain_key;
    key.state = 0;
    key.x = static_cast<int>(character);
    key.y = wide_key_mark_y;
    return kept;
}

// Called with the control window's GL context current.
void watch_wide_keys(unsigned long& x_window) {
    Display* display = glXGetCurrentDisplay();
    x_window = glXGetCurrentDrawable();
    if (display == nullptr || x_window == 0) return;
    if (master.key_hook_ == nullptr) {
        auto hook = std::make_unique<KeyHook>();
        hook->display = display;
        hook->plain_key = XKeysymToKeycode(display, XK_space);
        hook->keymaps = XOpenDisplay(DisplayString(display));
        if (hook->plain_key == 0 || hook->keymaps == nullptr) {
            if (hook->keymaps != nullptr) XCloseDisplay(hook->keymaps);
            return;  // typing stays Latin-1
        }
        hook->previous_press = XESetWireToEvent(display, KeyPress, &KeyHook::convert);
        master.key_hook_ = std::move(hook);
    }
    if (master.key_hook_->display == display) master.key_hook_->windows.push_back(x_window);
}

void unwatch_wide_keys(unsigned long x_window) {
    if (master.key_hook_ == nullptr) return;
    auto& windows = master.key_hook_->windows;
    windows.erase(std::remove(windows.begin(), windows.end(), x_window), windows.end());
}

// Here, where the hook's record is complete. The hook stays on freeglut's display to the process's end (that
// display may be gone by then); only our own connection is closed.
Master::Master() = default;
Master::~Master() {
    if (key_hook_ != nullptr && key_hook_->keymaps != nullptr) XCloseDisplay(key_hook_->keymaps);
}

}  // namespace tk
