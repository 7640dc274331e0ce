// What a control window's keys mean on X11, read from X itself. freeglut reads modifiers its own way (Num Lock
// as Super, Caps Lock as Shift, no Super at all), passes no keycode to match a release with its press, drops
// Shift+Tab (ISO_Left_Tab) and, looking keys up with XLookupString, calls no callback for characters beyond
// Latin-1. A hook on Xlib's conversion of key events off the wire (on freeglut's own connection, so in the
// order freeglut reads them) gives each press and release on a control window its modifiers as the desktop
// means them and its keycode (x_state.h), turns Shift+Tab into Tab with Shift, and turns a press that types
// such a character into a plain key carrying it (wide_chars.h). A second hook, on the X input extension's
// events (freeglut reads the mouse through it), notes left-button presses on a control window. Keymaps are read
// on a connection of our own, since the hooks run with freeglut's locked. While the program is busy, the same
// connection's queue and the noted presses are looked through for what may stop the work (read_busy_input).
// Needs Xlib, the input extension's header and GLX (the control window's context names freeglut's display and
// the window).
#include "toolkit/view.h"
#include "toolkit/wide_chars.h"
#include "toolkit/x_state.h"

#include <algorithm>
#include <vector>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>  // XESetWireToEvent's xEvent; it also defines min and max
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#undef min
#undef max

namespace tk {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
using WireToCookie = Bool (*)(Display*, XGenericEventCookie*, xEvent*);

// A mouse press on a control window, as read off the wire.
struct WirePress {
    ::Window window = 0;
    int x = 0;
    int y = 0;
};

struct KeyHook {
    Display* display = nullptr;   // freeglut's
    Display* keymaps = nullptr;   // our own, for keymap reads inside the hook
    WireToEvent previous_press = nullptr;
    WireToEvent previous_release = nullptr;
    KeyCode plain_key = 0;        // a key XLookupString reads as a printable character without modifiers
    KeyCode tab_key = 0;
    std::vector<KeyCode> modifier_keys;  // the modifier table the locks were read from
    unsigned locks = LockMask;
    std::vector<::Window> windows;  // the control windows' X windows
    // freeglut reads the mouse through the X input extension. Its presses are noted as they are read off the
    // wire, so that a click made while the program is busy is found even when it was let go before a look.
    int input_extension = 0;
    WireToCookie previous_cookie = nullptr;
    std::vector<WirePress> presses;  // since the last look (or the start of the busy stretch)

    static Bool convert(Display* display, XEvent* event, xEvent* wire);
    static Bool convert_cookie(Display* display, XGenericEventCookie* cookie, xEvent* wire);
};

namespace {

constexpr int wire_type_bits = 0x7F;  // the top bit marks events sent by SendEvent

// The keymap's lock modifiers. Read again whenever the modifier table changed (a desktop may move Num Lock).
unsigned current_locks(KeyHook& hook) {
    XModifierKeymap* map = XGetModifierMapping(hook.keymaps);
    if (map == nullptr) return hook.locks;
    constexpr int modifier_count = 8;  // Shift, Lock, Control, Mod1..Mod5
    const std::vector<KeyCode> keys(map->modifiermap, map->modifiermap + modifier_count * map->max_keypermod);
    if (keys != hook.modifier_keys) {
        ModifierKeysyms modifiers(modifier_count);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == 0) continue;
            int per_key = 0;
            KeySym* listed = XGetKeyboardMapping(hook.keymaps, keys[i], 1, &per_key);
            if (listed == nullptr) continue;
            auto& held = modifiers[i / static_cast<std::size_t>(map->max_keypermod)];
            held.insert(held.end(), listed, listed + std::max(per_key, 0));
            XFree(listed);
        }
        hook.locks = lock_modifiers(modifiers);
        hook.modifier_keys = keys;
    }
    XFreeModifiermap(map);
    return hook.locks;
}

}  // namespace

Bool KeyHook::convert(Display* display, XEvent* event, xEvent* wire) {
    KeyHook* hook = master.key_hook_.get();
    const int type = wire->u.u.type & wire_type_bits;
    const Bool kept = (type == KeyPress ? hook->previous_press : hook->previous_release)(display, event, wire);
    if (!kept || display != hook->display) return kept;
    XKeyEvent& key = event->xkey;
    if (std::find(hook->windows.begin(), hook->windows.end(), key.window) == hook->windows.end()) return kept;

    const KeyFacts facts{glut_modifiers(key.state, current_locks(*hook)), static_cast<int>(key.keycode)};
    int per_key = 0;
    KeySym* listed = XGetKeyboardMapping(hook->keymaps, static_cast<KeyCode>(key.keycode), 1, &per_key);
    std::vector<unsigned long> keysyms;
    if (listed != nullptr) {
        keysyms.assign(listed, listed + std::max(per_key, 0));
        XFree(listed);
    }
    const unsigned long keysym = keysym_for_state(keysyms, key.state);

    const unsigned character = wide_character(keysym);
    if (type == KeyPress && character != 0 && !is_shortcut(facts.modifiers)) {
        key.keycode = hook->plain_key;  // freeglut handles any other key as before
        key.state = 0;
        key.x = static_cast<int>(character);
        key.y = wide_key_mark_y;
        return kept;
    }
    if (keysym == XK_ISO_Left_Tab && hook->tab_key != 0) {  // Shift+Tab: Tab, with Shift among the facts
        key.keycode = hook->tab_key;
        key.state &= ~static_cast<unsigned>(ShiftMask);
    }
    key.x = pack_key_facts(facts);
    key.y = key_facts_mark_y;
    return kept;
}

Bool KeyHook::convert_cookie(Display* display, XGenericEventCookie* cookie, xEvent* wire) {
    KeyHook* hook = master.key_hook_.get();
    const Bool kept = hook->previous_cookie != nullptr && hook->previous_cookie(display, cookie, wire);
    constexpr std::size_t most_presses = 64;  // a burst of clicks; only where they fell matters
    if (!kept || display != hook->display || cookie->evtype != XI_ButtonPress || cookie->data == nullptr ||
        hook->presses.size() >= most_presses)
        return kept;
    const auto* press = static_cast<const XIDeviceEvent*>(cookie->data);
    constexpr int left_button = 1;
    if (press->detail != left_button ||
        std::find(hook->windows.begin(), hook->windows.end(), press->event) == hook->windows.end())
        return kept;
    hook->presses.push_back(
        WirePress{press->event, static_cast<int>(press->event_x), static_cast<int>(press->event_y)});
    return kept;
}

// Called with the control window's GL context current.
void watch_x_keys(unsigned long& x_window) {
    Display* display = glXGetCurrentDisplay();
    x_window = glXGetCurrentDrawable();
    if (display == nullptr || x_window == 0) return;
    if (master.key_hook_ == nullptr) {
        auto hook = std::make_unique<KeyHook>();
        hook->display = display;
        hook->plain_key = XKeysymToKeycode(display, XK_space);
        hook->tab_key = XKeysymToKeycode(display, XK_Tab);
        hook->keymaps = XOpenDisplay(DisplayString(display));
        if (hook->plain_key == 0 || hook->keymaps == nullptr) {
            if (hook->keymaps != nullptr) XCloseDisplay(hook->keymaps);
            return;  // keys as freeglut reads them
        }
        hook->previous_press = XESetWireToEvent(display, KeyPress, &KeyHook::convert);
        hook->previous_release = XESetWireToEvent(display, KeyRelease, &KeyHook::convert);
        int first_event = 0, first_error = 0;
        if (XQueryExtension(display, "XInputExtension", &hook->input_extension, &first_event, &first_error)) {
            hook->previous_cookie = XESetWireToEventCookie(display, hook->input_extension, &KeyHook::convert_cookie);
            if (hook->previous_cookie == nullptr) {  // nobody reads the extension's events: leave them be
                XESetWireToEventCookie(display, hook->input_extension, nullptr);
            }
        }
        master.key_hook_ = std::move(hook);
    }
    if (master.key_hook_->display == display) master.key_hook_->windows.push_back(x_window);
}

void unwatch_x_keys(unsigned long x_window) {
    if (master.key_hook_ == nullptr) return;
    auto& windows = master.key_hook_->windows;
    windows.erase(std::remove(windows.begin(), windows.end(), x_window), windows.end());
}

namespace {

// What one look through X's queue is after, and what it found. Filled before the look: a predicate of
// XCheckIfEvent may make no Xlib call.
struct BusyLook {
    KeyCode escape_key = 0;
    Atom protocols = None;
    Atom delete_window = None;
    BusyInput found;
};

bool inside(const Control::Rect& rect, int x, int y) {
    return x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
}

// True takes the event out of the queue: only an Escape press.
Bool look_at(Display*, XEvent* event, XPointer context) {
    BusyLook& look = *reinterpret_cast<BusyLook*>(context);
    switch (event->type) {
    case KeyPress:
        if (look.escape_key != 0 && event->xkey.keycode == look.escape_key) return True;
        break;
    case ClientMessage:
        if (look.delete_window != None && event->xclient.message_type == look.protocols &&
            static_cast<Atom>(event->xclient.data.l[0]) == look.delete_window)
            look.found.window_closed = true;
        break;
    default: break;
    }
    return False;
}

// Whether the left button is held with the pointer over `window` itself, seen through every window stacked
// above it: the deepest window under the pointer, from the root down, must be `window` or lie inside it.
// (x, y) then in `window`'s pixels.
bool left_button_held_over(Display* display, ::Window window, int& x, int& y) {
    ::Window root = 0, child = 0;
    int root_x = 0, root_y = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(display, window, &root, &child, &root_x, &root_y, &x, &y, &buttons) ||
        (buttons & Button1Mask) == 0)
        return false;
    ::Window under = root;
    for (;;) {
        ::Window deeper = 0;
        int ignored_x = 0, ignored_y = 0, ignored_rx = 0, ignored_ry = 0;
        unsigned int ignored_buttons = 0;
        if (under == window) return true;
        if (!XQueryPointer(display, under, &root, &deeper, &ignored_rx, &ignored_ry, &ignored_x, &ignored_y,
                           &ignored_buttons) ||
            deeper == None)
            return false;
        under = deeper;
    }
}

}  // namespace

void Master::begin_busy() {
    if (key_hook_ != nullptr) key_hook_->presses.clear();  // presses before the work started it or were seen
}

BusyInput Master::read_busy_input() {
    if (key_hook_ == nullptr) return {};
    Display* display = key_hook_->display;
    BusyLook look;
    look.escape_key = XKeysymToKeycode(display, XK_Escape);
    look.protocols = XInternAtom(display, "WM_PROTOCOLS", True);
    look.delete_window = XInternAtom(display, "WM_DELETE_WINDOW", True);
    XEventsQueued(display, QueuedAfterReading);  // what has come in so far, in the order it came
    XEvent taken;
    while (XCheckIfEvent(display, &taken, look_at, reinterpret_cast<XPointer>(&look))) look.found.escape = true;

    // A button that acts while busy, at (x, y) in the window.
    const auto busy_button_at = [](const Window& window, int x, int y) {
        const Control* found = nullptr;
        for (const auto& control : window.controls_)
            if (control->acts_while_busy() && inside(control->rect(), x, y)) found = control.get();
        return found;
    };

    // Pressed since the last look, as read off the wire: a click may be let go before the work looks again
    // (a save waiting for the disk holds it for seconds).
    for (const WirePress& press : key_hook_->presses) {
        for (const auto& window : windows_) {
            const WindowView* view = WindowView::of(*window);
            if (view == nullptr || static_cast<::Window>(view->x_window) != press.window) continue;
            if (const Control* button = busy_button_at(*window, press.x, press.y)) look.found.button = button;
        }
    }
    key_hook_->presses.clear();

    // Held down now: pressed before the work began, or where the input extension's events are not read. Only
    // where the pointer really is over the window: another window lying over it takes the press.
    for (const auto& window : windows_) {
        const WindowView* view = WindowView::of(*window);
        if (view == nullptr || view->x_window == 0) continue;
        int x = 0, y = 0;
        if (!left_button_held_over(display, static_cast<::Window>(view->x_window), x, y)) continue;
        if (const Control* button = busy_button_at(*window, x, y)) look.found.button = button;
    }
    return look.found;
}

// Here, where the hook's record is complete. The hook stays on freeglut's display to the process's end (that
// display may be gone by then); only our own connection is closed.
Master::Master() = default;
Master::~Master() {
    if (key_hook_ != nullptr && key_hook_->keymaps != nullptr) XCloseDisplay(key_hook_->keymaps);
}

}  // namespace tk
