// Builds the control window: four framed panels of fields bound to the tree parameters, the five buttons and
// the status line. Owns the program's handles into that window; the toolkit owns the controls themselves.
#include "panel/panel.h"

#include "generation/generation.h"
#include "render/render.h"
#include "toolkit/toolkit.h"

#include <GL/glut.h>

ControlWindow control_window;

namespace {

constexpr int control_window_x = 800;  // screen pixels
constexpr int control_window_y = 50;
constexpr int top_level_flags = 0;     // a window of its own, not a subwindow of the drawing window
constexpr int position_from_glut = -1;

constexpr int panel_width = 300;       // pixels, width requests
constexpr int short_field_width = 30;
constexpr int rule3_field_width = 100;
constexpr int spinner_width = 100;

constexpr float scale_factor_low = 0.0f;
constexpr float scale_factor_high = 5.0f;
constexpr int iterations_low = 1;
constexpr int iterations_high = 7;

// Shown on the status line while it is empty, as it is while the drawing is: the drawing window's gestures.
constexpr const char* view_hint = "Drag to turn, wheel to zoom, F to fit";

tk::EditText* sized(tk::EditText* edit, int width) {
    edit->set_w(width);
    return edit;
}

// A range or count field: its width request, then right alignment in its column.
tk::Spinner* sized_right(tk::Spinner* spinner, int width) {
    spinner->set_w(width);
    spinner->set_alignment(tk::Align::Right);
    return spinner;
}

}  // namespace

void build_control_window() {
    ControlWindow& c = control_window;
    TreeParameters& p = tree_parameters;

    glutInitWindowPosition(control_window_x, control_window_y);
    c.control_window = tk::master.create_glui("Orvandel options", top_level_flags, position_from_glut,
                                               position_from_glut);
    tk::Window& w = *c.control_window;

    tk::Panel* code = w.add_panel("Recursive code", tk::PanelStyle::Embossed);
    code->set_w(panel_width);
    c.rule1_predecessor_edit = sized(w.add_edittext_to_panel(code, "Rule 1: ", &p.rule1_predecessor), short_field_width);
    c.rule2_predecessor_edit = sized(w.add_edittext_to_panel(code, "Rule 2: ", &p.rule2_predecessor), short_field_width);
    c.rule3_predecessor_edit = sized(w.add_edittext_to_panel(code, "Rule 3: ", &p.rule3_predecessor), rule3_field_width);
    c.seed_edit = sized(w.add_edittext_to_panel(code, "Seed: ", &p.seed), short_field_width);
    w.add_column_to_panel(code, false);
    c.rule1_successor_edit = sized(w.add_edittext_to_panel(code, "->", &p.rule1_successor), panel_width);
    c.rule2_successor_edit = sized(w.add_edittext_to_panel(code, "->", &p.rule2_successor), panel_width);
    c.rule3_successor_edit = sized(w.add_edittext_to_panel(code, "->", &p.rule3_successor), panel_width);

    tk::Panel* tree = w.add_panel("Tree options", tk::PanelStyle::Embossed);
    tree->set_w(panel_width);
    c.theta_min_spinner = sized_right(w.add_spinner_to_panel(tree, "Branch theta min:", &p.theta_min), spinner_width);
    c.phi_min_spinner = sized_right(w.add_spinner_to_panel(tree, "Branch phi min:", &p.phi_min), spinner_width);
    c.length_min_spinner = sized_right(w.add_spinner_to_panel(tree, "Branch length min:", &p.length_min), spinner_width);
    c.scale_factor_spinner = w.add_spinner_to_panel(tree, "Scale factor:", &p.scale_factor);
    c.scale_factor_spinner->set_float_limits(scale_factor_low, scale_factor_high, tk::LimitKind::Clamp);
    c.scale_factor_spinner->set_alignment(tk::Align::Right);
    c.show_leaves_checkbox = w.add_checkbox_to_panel(tree, "Show leaves", &p.show_leaves);
    c.show_leaves_checkbox->set_alignment(tk::Align::Right);
    w.add_column_to_panel(tree, false);
    c.theta_max_spinner = sized_right(w.add_spinner_to_panel(tree, "max:", &p.theta_max), spinner_width);
    c.phi_max_spinner = sized_right(w.add_spinner_to_panel(tree, "max:", &p.phi_max), spinner_width);
    c.length_max_spinner = sized_right(w.add_spinner_to_panel(tree, "max:", &p.length_max), spinner_width);
    c.iterations_spinner = w.add_spinner_to_panel(tree, "Iterations:", &p.iterations);
    c.iterations_spinner->set_int_limits(iterations_low, iterations_high, tk::LimitKind::Clamp);
    sized_right(c.iterations_spinner, panel_width);
    w.add_button_to_panel(tree, "Generate", generate_button, control_button);

    tk::Panel* rotate = w.add_panel("Rotate tree", tk::PanelStyle::Embossed);
    rotate->set_w(panel_width);
    w.add_button_to_panel(rotate, "Play", play_button, control_button);
    w.add_column_to_panel(rotate, false);
    w.add_button_to_panel(rotate, "Stop", stop_button, control_button);

    tk::Panel* reset_quit = w.add_panel("Reset/Quit", tk::PanelStyle::Embossed);
    w.add_button_to_panel(reset_quit, "Reset", reset_button, control_button);
    w.add_column_to_panel(reset_quit, false);
    w.add_button_to_panel(reset_quit, "Quit", quit_button, control_button);

    c.status_line = w.add_statictext("");
    c.status_line->set_hint(view_hint);

    w.set_main_gfx_window(scene_setup.main_window);
    tk::master.set_glutIdleFunc(idle_redisplay);
}
