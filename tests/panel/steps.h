// What a person does in the control window, as steps a panel test runs without a display: each ends as a
// frame does, with the linked limits renewed. Shared by the regrow and recipe tests.
#pragma once

#include "generation/generation.h"
#include "panel/panel.h"
#include "toolkit/toolkit.h"

#include <gtest/gtest.h>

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

// A fixture whose every test starts from the program as it stands right after start-up: defaults, no tree,
// no run, the random sequence at its start. The control window is built once for the whole suite.
class FreshProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (control_window.control_window != nullptr) return;
        build_control_window();
        reset_defaults();
    }

    void SetUp() override { start_afresh(); }

    static void start_afresh() {
        reset_program_state();
        control_button(reset_button);  // the fields show the defaults again too
        update_linked_limits();
        control_window.live_regrow = false;
        control_window.regrow_pending = false;
        control_window.last_run_values = TreeParameters{};
        control_window.drawing_grown = false;
    }
};

}  // namespace panel_steps
