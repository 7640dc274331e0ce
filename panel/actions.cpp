// The five buttons' actions and the reset to the default parameters. Writes the parameters only through the
// control window's fields; reads the generation run's outcome into the status line.
#include "panel/panel.h"

#include "generation/generation.h"
#include "render/render.h"
#include "toolkit/toolkit.h"

#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr float start_angle_x = 90.0f;  // degrees
constexpr float start_angle_y = 0.0f;   // degrees
constexpr float play_speed_y = 0.4f;    // degrees per drawn frame

constexpr int default_theta_min = 10;   // degrees
constexpr int default_theta_max = 35;
constexpr int default_phi_min = 0;      // degrees
constexpr int default_phi_max = 180;
constexpr float default_length_min = 0.1f;  // model units
constexpr float default_length_max = 1.5f;
constexpr float default_scale_factor = 1.5f;
constexpr int default_iterations = 6;
constexpr int default_show_leaves = 0;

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

std::string describe(const GenerationOutcome& outcome) {
    if (outcome.too_large) return outcome.message;
    return with_thousands(outcome.segments) + (outcome.segments == 1 ? " segment, " : " segments, ") +
           with_thousands(outcome.leaves) + (outcome.leaves == 1 ? " leaf" : " leaves");
}

void generate() {
    const std::string seed_copy = tree_parameters.seed;
    const GenerationOutcome outcome = generate_tree(seed_copy);
    control_window.status_line->set_text(describe(outcome));
}

void reset() {
    view_state.speed_y = 0.0f;
    reset_defaults();
    clear_geometry();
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

void control_button(int id) {
    switch (id) {
    case generate_button: generate(); break;
    case play_button: view_state.speed_y = play_speed_y; break;
    case stop_button: view_state.speed_y = 0.0f; break;
    case reset_button: reset(); break;
    case quit_button: quit();
    default: std::fprintf(stderr, "Invalid Button ID selected: %d\n", id); break;
    }
}

void reset_defaults() {
    view_state.angle_x = start_angle_x;
    view_state.angle_y = start_angle_y;
    const ViewState start_view;  // the distance and pan the program starts with
    view_state.distance = start_view.distance;
    view_state.pan_x = start_view.pan_x;
    view_state.pan_y = start_view.pan_y;

    const ControlWindow& c = control_window;
    c.seed_edit->set_text(default_seed);
    c.rule1_predecessor_edit->set_text(default_rule1_predecessor);
    c.rule2_predecessor_edit->set_text(default_rule2_predecessor);
    c.rule3_predecessor_edit->set_text(default_rule3_predecessor);
    c.rule1_successor_edit->set_text(default_rule1_successor);
    c.rule2_successor_edit->set_text(default_rule2_successor);
    c.rule3_successor_edit->set_text(default_rule3_successor);
    c.theta_min_spinner->set_int_val(default_theta_min);
    c.theta_max_spinner->set_int_val(default_theta_max);
    c.phi_min_spinner->set_int_val(default_phi_min);
    c.phi_max_spinner->set_int_val(default_phi_max);
    c.length_min_spinner->set_float_val(default_length_min);
    c.length_max_spinner->set_float_val(default_length_max);
    c.scale_factor_spinner->set_float_val(default_scale_factor);
    c.iterations_spinner->set_int_val(default_iterations);
    c.show_leaves_checkbox->set_int_val(default_show_leaves);
}
