// The drawing window's keys and mouse gestures. Every key the window answers to is a row of drawing_keys;
// the gestures are the mouse callbacks below. Each action is a change, so each posts one frame; each first
// lets the control window's input that came before it take effect, so that actions keep their order.
// Needs GLUT, the control panel's actions and the renderer's view.
#include "app/drawing_input.h"

#include "panel/panel.h"
#include "render/render.h"

#include <GL/glut.h>
#include <GL/freeglut_ext.h>

#include <cctype>

namespace {

constexpr unsigned char ctrl_s = 19;  // GLUT hands Ctrl+letter over as 1..26
constexpr unsigned char ctrl_y = 25;
constexpr unsigned char ctrl_z = 26;  // with Shift too

// Ctrl+Z undoes, Ctrl+Shift+Z redoes.
void undo_or_redo() {
    if ((glutGetModifiers() & GLUT_ACTIVE_SHIFT) != 0) {
        redo_step();
    } else {
        undo_step();
    }
}

// A view gesture ended: one step of the history.
void fit_and_record() {
    fit_view();
    record_history_step("a view change");
}

struct KeyBinding {
    unsigned char key;  // as GLUT reports it; letters are matched in either case
    const char* what;   // for the README and the hint line
    void (*action)();
    bool reads_values;  // ends the control window's open edit first, as a click on Generate does
    bool field_first = false;  // while a field of the control window is open, the key acts on its typing
};

constexpr unsigned char escape = 27;

// The drawing window's keys, all of them.
constexpr KeyBinding drawing_keys[] = {
    // Found in the input by long work itself while it runs; with none running there is nothing to stop.
    {escape, "stop the long work in progress", nullptr, false},
    {'f', "fit the whole tree into the window", fit_and_record, false},
    {'s', "save the picture and the model", save_tree, true},
    {ctrl_s, "save the picture and the model", save_tree, true},
    {'r', "regrow the last tree with the current values", regrow_tree, true},
    {'l', "live regrowing on or off", toggle_live_regrow, true},
    {ctrl_z, "undo (with Shift: redo)", undo_or_redo, true, true},
    {ctrl_y, "redo", redo_step, true, true},
};

void on_key(unsigned char key, int /*x*/, int /*y*/) {
    take_earlier_control_input();
    const auto lower = static_cast<unsigned char>(std::tolower(key));
    for (const KeyBinding& binding : drawing_keys) {
        if (binding.key != lower || binding.action == nullptr) continue;
        if (binding.field_first && pass_key_to_open_field(key, glutGetModifiers())) return;
        if (binding.reads_values) end_control_edit();
        binding.action();
        return;
    }
}

// The mouse: left drag turns, right or middle drag pans, the wheel zooms, a left double click fits.
// Motion is reported while a button is held, to the window where it was pressed.
constexpr int wheel_in_button = 3;  // the wheel's notches as buttons, when GLUT hands them over so
constexpr int wheel_out_button = 4;

void zoom(int notches) {
    zoom_tree(notches);
    record_history_step("a view change");
}

void on_mouse(int button, int state, int x, int y) {
    take_earlier_control_input();
    if (button == wheel_in_button || button == wheel_out_button) {
        if (state == GLUT_DOWN) zoom(button == wheel_in_button ? 1 : -1);
        return;
    }
    if (state == GLUT_UP) {
        end_drag(view_state);
        record_history_step("a view change");
        return;
    }
    if (button == GLUT_LEFT_BUTTON) {
        if (is_double_click(view_state.drag, x, y, glutGet(GLUT_ELAPSED_TIME))) fit_view();
        begin_drag(view_state, ViewDragKind::turn, x, y);
    } else if (button == GLUT_RIGHT_BUTTON || button == GLUT_MIDDLE_BUTTON) {
        begin_drag(view_state, ViewDragKind::pan, x, y);
    }
}

void on_motion(int x, int y) {
    if (view_state.drag.kind == ViewDragKind::none) return;
    drag_to(view_state, x, y, glutGet(GLUT_WINDOW_HEIGHT));
    request_frame();
}

void on_wheel(int /*wheel*/, int direction, int /*x*/, int /*y*/) {
    take_earlier_control_input();
    zoom(direction);
}

}  // namespace

void install_drawing_input() {
    glutKeyboardFunc(on_key);
    glutMouseFunc(on_mouse);
    glutMotionFunc(on_motion);
    glutMouseWheelFunc(on_wheel);
}
