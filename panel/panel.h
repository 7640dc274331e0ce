// The control window: its layout and bindings, the five button actions with the reset to defaults, and
// the per-frame coupling of the range fields, and the drawing window's key actions (saving a tree). Writes the
// parameters only through the toolkit's controls.
#pragma once

#include "generation/generation.h"
#include <string>
#include <vector>

namespace tk {
class Window;
class EditText;
class Spinner;
class Checkbox;
class StaticText;
}  // namespace tk

// Non-owning handles into the control window, set once by build_control_window, and live regrowing.
struct ControlWindow {
    tk::Window* control_window = nullptr;
    tk::EditText* rule1_predecessor_edit = nullptr;
    tk::EditText* rule2_predecessor_edit = nullptr;
    tk::EditText* rule3_predecessor_edit = nullptr;
    tk::EditText* seed_edit = nullptr;
    tk::EditText* rule1_successor_edit = nullptr;
    tk::EditText* rule2_successor_edit = nullptr;
    tk::EditText* rule3_successor_edit = nullptr;
    tk::Spinner* theta_min_spinner = nullptr;
    tk::Spinner* phi_min_spinner = nullptr;
    tk::Spinner* length_min_spinner = nullptr;
    tk::Spinner* scale_factor_spinner = nullptr;
    tk::Checkbox* show_leaves_checkbox = nullptr;
    tk::Spinner* theta_max_spinner = nullptr;
    tk::Spinner* phi_max_spinner = nullptr;
    tk::Spinner* length_max_spinner = nullptr;
    tk::Spinner* iterations_spinner = nullptr;
    tk::StaticText* status_line = nullptr;  // outcome of the last Generate, regrow or save
    bool live_regrow = false;     // every committed change of a value regrows the tree
    bool regrow_pending = false;  // a change came in; one regrow with the latest values is due
    TreeParameters last_run_values;  // what the last Generate or regrow grew from, seed included
    bool save_asked = false;      // S was pressed: the next frame's end saves that frame
};
extern ControlWindow control_window;

enum ButtonId { generate_button = 0, play_button = 1, stop_button = 2, reset_button = 3, quit_button = 4 };

void build_control_window();
void control_button(int id);
void reset_defaults();
void update_linked_limits();
// Frames on every idle turn while the tree turns and the drawing window is shown; none at rest or while
// the window is unmapped or iconified, where the main loop waits for events.
void follow_turning();
// The drawing window's end of frame, right before the swap: the linked limits, then a save asked for.
void frame_end();

// Actions of the drawing window's keys.
void save_tree();           // the picture and the model, into the working directory; reported on the status line
void regrow_tree();         // the last Generate again, with the current values
void toggle_live_regrow();  // regrow after every committed change of a value
// The regrow that live changes marked as due, if any; a zero-delay GLUT timer calls it, and without GLUT
// (tests, benchmarks) whoever drives the controls does.
void run_pending_regrow();

// A picture of the drawing window: RGB, one byte a channel, rows from the top down.
struct Picture {
    int width = 0;   // pixels
    int height = 0;  // pixels
    std::vector<unsigned char> rgb;
};

// Writes `picture` as orvandel-NNN.png and the current tree's model as orvandel-NNN.obj into `directory`,
// with the first number for which neither file exists. Returns the status line's message. Each file is
// written under a temporary name and renamed; a save that fails leaves neither file behind.
std::string save_tree_into(const std::string& directory, const Picture& picture);
