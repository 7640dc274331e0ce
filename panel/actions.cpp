// The five buttons' actions and the reset to the default parameters. Writes the parameters only through the
// control window's fields; reads the generation run's outcome into the status line.
#include "panel/panel.h"

#include "panel/internal.h"

#include "generation/generation.h"
#include "render/render.h"
#include "toolkit/toolkit.h"

#include <GL/glut.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr float play_speed_y = 0.4f;    // degrees per drawn frame

// 62130 -> "62,130"
std::string with_thousands(std::size_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// From inside a long run: the status line says how far it has come, drawn at once (the main loop is not
// turning while the run goes on). No input is taken and the drawing window is not drawn meanwhile.
void show_progress(int percent) {
    control_window.status_line->set_text("Growing the tree: " + std::to_string(percent) + "%");
    control_window.control_window->redraw_now();
}

void show_drawing_progress(int percent) {
    if (!control_window.drawing_progress_shown) {
        control_window.status_before_drawing = control_window.status_line->get_text();
        control_window.drawing_progress_shown = true;
    }
    if (percent < 100) {
        control_window.status_line->set_text("Drawing the tree: " + std::to_string(percent) + "%");
    } else {
        control_window.status_line->set_text(control_window.status_before_drawing);
        control_window.drawing_progress_shown = false;
    }
    control_window.control_window->redraw_now();
}

void generate() {
    const std::string seed_copy = tree_parameters.seed;
    const GenerationOutcome outcome = generate_tree(seed_copy, panel_internal::progress_watch());
    panel_internal::after_run(outcome);
}

void reset() {
    view_state.speed_y = 0.0f;
    reset_defaults();
    clear_geometry();
    control_window.drawing_grown = false;
    panel_internal::stop_live_regrow();
    control_window.status_line->set_text("");
    control_window.control_window->sync_live();
}

[[noreturn]] void quit() {
    control_window.control_window->close();
    glutSetWindow(scene_setup.main_window);
    glFinish();
    glutDestroyWindow(scene_setup.main_window);
    std::exit(0);
}

}  // namespace

std::string panel_internal::describe(const GenerationOutcome& outcome) {
    if (outcome.too_large) return outcome.message;
    return with_thousands(outcome.segments) + (outcome.segments == 1 ? " segment, " : " segments, ") +
           with_thousands(outcome.leaves) + (outcome.leaves == 1 ? " leaf" : " leaves");
}

void panel_internal::after_run(const GenerationOutcome& outcome) {
    control_window.last_run_values = tree_parameters;  // the run read these; none changes while it runs
    control_window.drawing_grown = true;
    control_window.status_line->set_text(with_live_note(describe(outcome)));
}

ProgressWatch panel_internal::progress_watch() { return ProgressWatch{steady_seconds, show_progress}; }

ProgressWatch drawing_progress_watch() { return ProgressWatch{steady_seconds, show_drawing_progress}; }

void follow_turning() {
    const bool turning = view_state.speed_y != 0.0f && scene_setup.drawing_window_shown;
    tk::master.set_glutIdleFunc(turning ? idle_redisplay : nullptr);
}

void control_button(int id) {
    switch (id) {
    case generate_button: generate(); break;
    case play_button: view_state.speed_y = play_speed_y; break;
    case stop_button: view_state.speed_y = 0.0f; break;
    case reset_button: reset(); break;
    case quit_button: quit();
    default: std::fprintf(stderr, "Invalid Button ID selected: %d\n", id); return;
    }
    // Each of these can change the picture; the drawing window is drawn only when something changed.
    follow_turning();
    request_frame();
    record_history_step(id == generate_button ? "Generate" : id == reset_button ? "Reset" : "the turning");
}

void reset_defaults() {
    restore_start_view();  // not the speed

    panel_internal::write_values(default_tree_parameters());
}

// One call per parameter, through its field, in the table's order.
void panel_internal::write_values(const TreeParameters& values) {
    for (const ParameterInfo& info : parameter_table) {
        const ParameterHandle& handle = handle_of(info.id);
        switch (info.kind) {
        case ParameterKind::Text: (control_window.*handle.edit)->set_text(values.*info.text); break;
        case ParameterKind::Int: (control_window.*handle.spinner)->set_int_val(values.*info.whole); break;
        case ParameterKind::Float: (control_window.*handle.spinner)->set_float_val(values.*info.real); break;
        case ParameterKind::Flag: (control_window.*handle.checkbox)->set_int_val(values.*info.whole); break;
        }
    }
}
