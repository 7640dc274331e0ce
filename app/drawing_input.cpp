// The drawing window's keys and mouse gestures. Every key the window answers to is a row of drawing_keys;
// the gestures are the mouse callbacks below. Each action is a change, so each posts one frame.
// Needs GLUT, the control panel's actions and the renderer's view.
#include "app/drawing_input.h"

#include "panel/panel.h"
#include "render/render.h"

#include <GL/glut.h>

#include <cctype>

namespace {

constexpr unsigned char ctrl_s = 19;  // GLUT hands Ctrl+letter over as 1..26

struct KeyBinding {
    unsigned char key;  // as GLUT reports it; letters are matched in either case
    const char* what;   // for the README and the hint line
    void (*action)();
};

// The drawing window's keys, all of them.
constexpr KeyBinding drawing_keys[] = {
    {'f', "fit the whole tree into the window", fit_view},
    {'s', "save the picture and the model", save_tree},
    {ctrl_s, "save the picture and the model", save_tree},
    {'r', "regrow the last tree with the current values", regrow_tree},
    {'l', "live regrowing on or off", toggle_live_regrow},
};

void on_key(unsigned char key, int /*x*/, int /*y*/) {
    const auto lower = static_cast<unsigned char>(std::tolower(key));
    for (const KeyBinding& binding : drawing_keys) {
        if (binding.key == lower) {
            binding.action();
            return;
        }
    }
}

}  // namespace

void install_drawing_input() {
    glutKeyboardFunc(on_key);
}
