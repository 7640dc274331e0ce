// What a person does in the control window, as steps a panel test runs without a display: each ends as a
// frame does, with the linked limits renewed. Shared by the regrow and recipe tests.
#pragma once

#include "panel/panel.h"
#include "toolkit/toolkit.h"

#include <functional>
#include <string>

namespace panel_steps {

using Step = std::function<void()>;
using SpinnerHandle = tk::Spinner* ControlWindow::*;
using EditHandle = tk::EditText* ControlWindow::*;

inline Step framed(Step step) {
    return [step] {
        step();
        update_linked_limits();
    };
}

// Generate is pressed as a button is: any open edit ends first.
inline Step generate() {
    return framed([] {
        control_window.control_window->end_open_edit();
        control_button(generate_button);
    });
}
inline Step regrow() { return framed(regrow_tree); }
inline Step reset() { return framed([] { control_button(reset_button); }); }

// Typed into a field; a number field's edit may be left open (no Enter).
inline Step type(SpinnerHandle handle, std::string text, bool end_edit = true) {
    return framed([handle, text, end_edit] {
        tk::Spinner* spinner = control_window.*handle;
        spinner->begin_edit();
        spinner->edit_buffer() = text;
        if (end_edit) spinner->end_edit();
    });
}
inline Step type(EditHandle handle, std::string text) {
    return framed([handle, text] {
        tk::EditText* edit = control_window.*handle;
        edit->begin_edit();
        edit->edit_buffer() = text;
        edit->end_edit();
    });
}

}  // namespace panel_steps
