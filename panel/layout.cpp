// Builds the control window: four framed panels of fields bound to the tree parameters, the five buttons,
// the status line and, below it, the "Recipe", "Bending", "More rules:" and "Save" panels. Owns the program's handles into that
// window and the "Save" panel's values; the toolkit owns the controls themselves.
#include "panel/panel.h"

#include "panel/internal.h"

#include "generation/generation.h"
#include "render/render.h"
#include "toolkit/toolkit.h"

#include <GL/glut.h>

#include <cassert>
#include <initializer_list>

ControlWindow control_window;

namespace {

constexpr int control_window_x = 800;  // screen pixels
constexpr int control_window_y = 50;
constexpr int top_level_flags = 0;     // a window of its own, not a subwindow of the drawing window
constexpr int position_from_glut = -1;

constexpr int panel_width = 300;       // pixels, width requests
constexpr int short_field_width = 30;
constexpr int rule3_field_width = 100;
// "Recursive code" shares the panels' width between its columns so that the seeds and rules of the presets
// show whole: the left column's boxes take 13 characters (the longest seed, Bush's, has 11), the "->" boxes
// 32 (the longest rule has 27), and the window keeps its width.
constexpr int seed_field_width = 160;
constexpr int successor_field_width = 250;
constexpr int spinner_width = 100;
constexpr int recipe_list_width = 250;  // narrower than the panels above, so that none of them widens
constexpr int save_list_width = 210;    // the GLB's two lists, label and box: their labels start in one line
constexpr int more_rules_lines = 4;     // rows the extra rules' box shows; more scroll
constexpr int status_lines = 2;         // the status line's room, whatever it says: nothing below it moves
constexpr int open_button_id = 0;       // the Open button has a callback of its own

using I = ParameterId;
using C = ControlWindow;

// Indexed by ParameterId.
const ParameterHandle parameter_handles[parameter_count] = {
    {&C::seed_edit, nullptr, nullptr},
    {&C::rule1_predecessor_edit, nullptr, nullptr},
    {&C::rule2_predecessor_edit, nullptr, nullptr},
    {&C::rule3_predecessor_edit, nullptr, nullptr},
    {&C::rule1_successor_edit, nullptr, nullptr},
    {&C::rule2_successor_edit, nullptr, nullptr},
    {&C::rule3_successor_edit, nullptr, nullptr},
    {nullptr, &C::theta_min_spinner, nullptr},
    {nullptr, &C::theta_max_spinner, nullptr},
    {nullptr, &C::phi_min_spinner, nullptr},
    {nullptr, &C::phi_max_spinner, nullptr},
    {nullptr, &C::length_min_spinner, nullptr},
    {nullptr, &C::length_max_spinner, nullptr},
    {nullptr, &C::scale_factor_spinner, nullptr},
    {nullptr, &C::iterations_spinner, nullptr},
    {nullptr, nullptr, &C::show_leaves_checkbox},
    {nullptr, &C::bend_theta_spinner, nullptr},
    {nullptr, &C::bend_phi_spinner, nullptr},
    {nullptr, &C::bend_strength_spinner, nullptr},
    {&C::more_rules_edit, nullptr, nullptr},
};

// A text field with the parameter's label, bound to its field; the handle is kept in the record.
tk::EditText* add_text(tk::Panel* panel, ParameterId id) {
    const ParameterInfo& info = parameter(id);
    assert(info.kind == ParameterKind::Text);
    tk::EditText* edit =
        control_window.control_window->add_edittext_to_panel(panel, info.label, &(tree_parameters.*info.text));
    edit->set_max_bytes(text_value_limit_bytes);  // what a recipe reads back
    control_window.*handle_of(id).edit = edit;
    return edit;
}

// A number field bound to its field; a fixed range becomes its clamp limits at once, a linked range is
// set every frame by the linked limits.
tk::Spinner* add_number(tk::Panel* panel, ParameterId id) {
    const ParameterInfo& info = parameter(id);
    tk::Window& w = *control_window.control_window;
    tk::Spinner* spinner = nullptr;
    if (info.kind == ParameterKind::Int) {
        spinner = w.add_spinner_to_panel(panel, info.label, &(tree_parameters.*info.whole));
        if (info.range.kind == RangeKind::Fixed)
            spinner->set_int_limits(static_cast<int>(info.range.floor), static_cast<int>(info.range.ceiling),
                                    tk::LimitKind::Clamp);
    } else {
        assert(info.kind == ParameterKind::Float);
        spinner = w.add_spinner_to_panel(panel, info.label, &(tree_parameters.*info.real));
        if (info.range.kind == RangeKind::Fixed)
            spinner->set_float_limits(static_cast<float>(info.range.floor), static_cast<float>(info.range.ceiling),
                                      tk::LimitKind::Clamp);
    }
    control_window.*handle_of(id).spinner = spinner;
    return spinner;
}

tk::Checkbox* add_flag(tk::Panel* panel, ParameterId id) {
    const ParameterInfo& info = parameter(id);
    assert(info.kind == ParameterKind::Flag);
    tk::Checkbox* box =
        control_window.control_window->add_checkbox_to_panel(panel, info.label, &(tree_parameters.*info.whole));
    control_window.*handle_of(id).checkbox = box;
    return box;
}

// Shown on the status line while it is empty, as it is while the drawing is: the drawing window's gestures,
// and undo once there is a step to undo.
constexpr const char* view_hint = "Drag to turn, wheel to zoom, F to fit";
constexpr const char* view_and_undo_hint = "Drag to turn, wheel to zoom, F to fit, Ctrl+Z to undo";

// Every value the user writes: the ranges are coupled at once, before any further input is taken, then live
// regrowing takes note.
void on_user_change() {
    update_linked_limits();
    panel_internal::renew_counts();
    panel_internal::note_value_changed();
    if (!control_window.regrow_pending) record_history_step("a change of a value");  // else with its regrow
}

// Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo, as in the drawing window.
void on_shortcut(int key) {
    if (key == 'z') undo_step();
    if (key == 'y' || key == 'z' + tk::Window::shortcut_shift) redo_step();
}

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

const ParameterHandle& handle_of(ParameterId id) { return parameter_handles[static_cast<std::size_t>(id)]; }

void panel_internal::renew_hint() {
    if (control_window.status_line == nullptr) return;
    control_window.status_line->set_hint(control_window.history.current > 0 ? view_and_undo_hint : view_hint);
}

void end_control_edit() { control_window.control_window->end_open_edit(); }

bool pass_key_to_open_field(unsigned char key, int modifiers) {
    return control_window.control_window->pass_key_to_open_edit(key, modifiers);
}

void build_control_window() {
    ControlWindow& c = control_window;
    c.save_folder = panel_internal::start_folder();

    glutInitWindowPosition(control_window_x, control_window_y);
    c.control_window = tk::master.create_glui("Orvandel options", top_level_flags, position_from_glut,
                                               position_from_glut);
    tk::Window& w = *c.control_window;

    tk::Panel* code = w.add_panel("Recursive code", tk::PanelStyle::Embossed);
    code->set_w(panel_width);
    sized(add_text(code, I::rule1_predecessor), short_field_width);
    sized(add_text(code, I::rule2_predecessor), short_field_width);
    sized(add_text(code, I::rule3_predecessor), rule3_field_width);
    sized(add_text(code, I::seed), seed_field_width);
    w.add_column_to_panel(code, false);
    sized(add_text(code, I::rule1_successor), successor_field_width);
    sized(add_text(code, I::rule2_successor), successor_field_width);
    sized(add_text(code, I::rule3_successor), successor_field_width);

    tk::Panel* tree = w.add_panel("Tree options", tk::PanelStyle::Embossed);
    tree->set_w(panel_width);
    sized_right(add_number(tree, I::theta_min), spinner_width);
    sized_right(add_number(tree, I::phi_min), spinner_width);
    sized_right(add_number(tree, I::length_min), spinner_width);
    add_number(tree, I::scale_factor)->set_alignment(tk::Align::Right);
    add_flag(tree, I::show_leaves)->set_alignment(tk::Align::Right);
    w.add_column_to_panel(tree, false);
    sized_right(add_number(tree, I::theta_max), spinner_width);
    sized_right(add_number(tree, I::phi_max), spinner_width);
    sized_right(add_number(tree, I::length_max), spinner_width);
    sized_right(add_number(tree, I::iterations), panel_width);
    w.add_button_to_panel(tree, "Generate", generate_button, control_button);

    tk::Panel* rotate = w.add_panel("Rotate tree", tk::PanelStyle::Embossed);
    rotate->set_w(panel_width);
    w.add_button_to_panel(rotate, "Play", play_button, control_button);
    w.add_column_to_panel(rotate, false);
    w.add_button_to_panel(rotate, "Stop", stop_button, control_button);

    tk::Panel* reset_quit = w.add_panel("Reset/Quit", tk::PanelStyle::Embossed);
    w.add_button_to_panel(reset_quit, "Reset", reset_button, control_button);
    w.add_column_to_panel(reset_quit, false);
    c.quit_control = w.add_button_to_panel(reset_quit, "Quit", quit_button, control_button);
    c.quit_control->set_acts_while_busy(true);

    c.status_line = w.add_statictext("");
    c.status_line->set_hint(view_hint);
    c.status_line->set_lines(status_lines);

    // Below everything that was there before, so that nothing above it moves.
    tk::Panel* recipe = w.add_panel("Recipe", tk::PanelStyle::Embossed);
    c.recipe_list = w.add_dropdown_to_panel(recipe, "");
    c.recipe_list->set_w(recipe_list_width);
    c.recipe_list->set_open_callback(panel_internal::list_recipes);
    c.recipe_list->set_opens_above(true);  // as it always has: the panels below do not turn it downwards
    panel_internal::list_recipes(*c.recipe_list);
    w.add_column_to_panel(recipe, false);
    w.add_button_to_panel(recipe, "Open", open_button_id, panel_internal::open_listed_recipe);

    // Last of all, for the same reason: the bending came after everything above.
    tk::Panel* bending = w.add_panel("Bending", tk::PanelStyle::Embossed);
    bending->set_w(panel_width);
    sized_right(add_number(bending, I::bend_theta), spinner_width)
        ->set_tooltip("The direction the branches bend toward, in degrees: 180 (the default) is straight down,\n"
                      "0 up, -90 to the right, 90 to the left");
    sized_right(add_number(bending, I::bend_strength), spinner_width)
        ->set_tooltip("How hard the branches bend: 0 not at all, 1 a radian per segment at right angles");
    w.add_column_to_panel(bending, false);
    sized_right(add_number(bending, I::bend_phi), spinner_width)
        ->set_tooltip("Tilts the direction out of the picture, -90 to 90 degrees; at -90 or 90 theta makes no "
                      "difference");

    // Below the bending, for the same reason: the extra rules, one a line. The panel's title is the field's
    // own label, beside its first row.
    tk::Panel* more_rules = w.add_panel("", tk::PanelStyle::Embossed);
    more_rules->set_w(panel_width);
    {
        const ParameterInfo& info = parameter(I::more_rules);
        tk::EditTextMultiline* edit = w.add_edittext_multiline_to_panel(more_rules, info.label,
                                                                        &(tree_parameters.*info.text), more_rules_lines);
        edit->set_max_bytes(text_value_limit_bytes);
        c.*handle_of(I::more_rules).edit = edit;
    }

    // Below the extra rules, last for the same reason: what S writes. No tree parameter, so neither Reset nor a
    // recipe touches it.
    tk::Panel* save = w.add_panel("Save", tk::PanelStyle::Embossed);
    save->set_w(panel_width);
    SavePanelValues& values = c.save_values;
    c.save_png_checkbox = w.add_checkbox_to_panel(save, "PNG picture", &values.png);
    c.save_obj_checkbox = w.add_checkbox_to_panel(save, "OBJ model", &values.obj);
    c.save_recipe_checkbox = w.add_checkbox_to_panel(save, "Recipe (.tree)", &values.recipe);
    c.save_glb_checkbox = w.add_checkbox_to_panel(save, "GLB mesh", &values.glb);
    w.add_column_to_panel(save, false);
    c.glb_sides_spinner = sized_right(w.add_spinner_to_panel(save, "GLB tube sides:", &values.glb_sides), spinner_width);
    c.glb_sides_spinner->set_int_limits(min_tube_sides, max_tube_sides, tk::LimitKind::Clamp);
    c.glb_encoding_list = w.add_dropdown_to_panel(save, "GLB encoding:");
    c.glb_encoding_list->set_items(glb_encoding_names());  // the default first, and chosen
    c.glb_thickness_list = w.add_dropdown_to_panel(save, "GLB thickness:");
    c.glb_thickness_list->set_items(glb_thickness_names());
    for (tk::DropDown* list : {c.glb_encoding_list, c.glb_thickness_list}) {
        list->set_w(save_list_width);
        list->set_alignment(tk::Align::Right);
    }
    c.glb_levels_checkbox = w.add_checkbox_to_panel(save, "GLB levels of detail", &values.glb_levels);
    c.glb_levels_checkbox->set_alignment(tk::Align::Right);
    c.glb_level_files_checkbox = w.add_checkbox_to_panel(save, "GLB level files", &values.glb_level_files);
    c.glb_level_files_checkbox->set_alignment(tk::Align::Right);
    // The GLB's options count only when the GLB is written: greyed while "GLB mesh" is clear.
    c.save_glb_checkbox->set_enables({c.glb_sides_spinner, c.glb_encoding_list, c.glb_thickness_list,
                                      c.glb_levels_checkbox, c.glb_level_files_checkbox});
    // Read when S saves; a change of them is no step to undo and nothing to regrow.
    for (tk::Control* quiet : std::initializer_list<tk::Control*>{c.save_png_checkbox, c.save_obj_checkbox,
                                                                  c.save_recipe_checkbox, c.save_glb_checkbox,
                                                                  c.glb_sides_spinner, c.glb_levels_checkbox,
                                                                  c.glb_level_files_checkbox})
        quiet->set_reports_changes(false);

    w.set_main_gfx_window(scene_setup.main_window);
    w.set_change_callback(on_user_change);
    w.set_refusal_callback(panel_internal::refusal_shown);
    w.set_shortcut_callback(on_shortcut);
    follow_turning();
}
