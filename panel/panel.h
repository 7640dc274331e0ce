// The control window: its layout and bindings, the five button actions with the reset to defaults, and
// the per-frame coupling of the range fields, and the drawing window's key actions (saving a tree). Writes the
// parameters only through the toolkit's controls.
#pragma once

#include "generation/generation.h"
#include "model/glb.h"
#include "model/recipe.h"
#include <cstdint>
#include <string>
#include <vector>

namespace tk {
class Button;
class Window;
class EditText;
class Spinner;
class Checkbox;
class StaticText;
class DropDown;
}  // namespace tk

// One step of undo and redo: what the fields held, what was drawn (a recipe regrows it exactly) and where the
// random sequence stood after it.
struct HistoryStep {
    TreeParameters live_values;
    Recipe drawn;
    std::uint32_t random_after = 1;
    float segment_after = 0.0f;  // model units
    std::string what;            // for the status line: "Undone: Generate"
};
struct UndoHistory {
    std::vector<HistoryStep> steps;
    std::size_t current = 0;  // the step shown now
    bool restoring = false;   // an undo or redo is being carried out: its own changes are no steps
};

// What S writes: which files of the set, and the GLB's options. The default is the whole set with the GLB's
// default options.
struct SaveChoice {
    bool png = true;
    bool obj = true;
    bool recipe = true;
    bool glb = true;
    GlbOptions glb_options;  // its `stop` is the save's own
    // Said on a line of its own after the save's message: a field of the "Save" panel that refused the text
    // typed into it, so that a save made with the value it kept says so. Empty when there is none.
    std::string note;
    bool any() const { return png || obj || recipe || glb; }
};

// The variables the "Save" panel's boxes and field are bound to (0 or 1, and the most tube sides). No tree
// parameter: neither Reset, a recipe nor undo changes them; they are kept until the program ends.
struct SavePanelValues {
    int png = 1;
    int obj = 1;
    int recipe = 1;
    int glb = 1;
    int glb_sides = GlbOptions{}.most_sides;
    int glb_levels = 0;
    int glb_level_files = 0;  // also each coarser level as a file of its own
};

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
    tk::Spinner* bend_theta_spinner = nullptr;     // the "Bending" panel
    tk::Spinner* bend_phi_spinner = nullptr;
    tk::Spinner* bend_strength_spinner = nullptr;
    tk::EditText* more_rules_edit = nullptr;       // the "More rules:" panel: a tk::EditTextMultiline
    tk::StaticText* status_line = nullptr;  // outcome of the last Generate, regrow or save
    tk::DropDown* recipe_list = nullptr;    // the bundled presets and the working folder's .tree files
    std::string recipe_opened_elsewhere;    // the path of a recipe opened from another folder, listed last
    SavePanelValues save_values;            // the "Save" panel: what S writes
    tk::Checkbox* save_png_checkbox = nullptr;
    tk::Checkbox* save_obj_checkbox = nullptr;
    tk::Checkbox* save_recipe_checkbox = nullptr;
    tk::Checkbox* save_glb_checkbox = nullptr;
    tk::Spinner* glb_sides_spinner = nullptr;
    tk::DropDown* glb_encoding_list = nullptr;   // the names of glb_encodings, in their order
    tk::DropDown* glb_thickness_list = nullptr;  // the names of glb_thicknesses
    tk::Checkbox* glb_levels_checkbox = nullptr;
    tk::Checkbox* glb_level_files_checkbox = nullptr;
    bool live_regrow = false;     // every committed change of a value regrows the tree
    bool regrow_pending = false;  // a change came in; one regrow with the latest values is due
    TreeParameters last_run_values;  // what the last Generate or regrow grew from, seed included
    int saves_asked = 0;          // S presses not yet saved: each frame's end saves that frame for one
    std::string save_folder;      // the working directory at start-up, as saves name and use it
    bool drawing_grown = false;   // the drawing holds the last run's tree (Reset empties it)
    // The counts the status line gave for the last run, and whether it gave the leaves (they are counted only
    // while shown), so that ticking "Show leaves" renews them there.
    struct Counts {
        std::size_t segments = 0;
        std::size_t leaves = 0;
        bool leaves_shown = false;
    } counted;
    std::string status_before_drawing;  // what the status line said before a big tree went to GL
    bool drawing_progress_shown = false;
    tk::Button* quit_control = nullptr;  // acts while long work runs: it stops the work and ends the program
    // Long work in progress (a Generate, regrow, save or recipe open): the input is looked through for a stop
    // now and then, and what it asked is kept until the work has ended.
    bool working = false;
    enum class Stop { none, escape, quit } stop = Stop::none;
    double next_stop_look = 0.0;  // seconds on the steady clock
    UndoHistory history;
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
// For the drawing window's tree store: a tree that takes a while to go to GL (millions of segments) says so on
// the status line, which then says again what it said before.
ProgressWatch drawing_progress_watch();

// Ends the control window's open edit as a click on Generate does: the text is committed and the field closed
// on screen. Every drawing-window action that reads values calls this first.
void end_control_edit();

// A key of the drawing window that acts on the control window's open field, as if typed there (Ctrl+Z undoes
// its typing): `key` and `modifiers` as GLUT reports them. False when no field is open.
bool pass_key_to_open_field(unsigned char key, int modifiers);

// Before any action of the drawing window: the control window's input that came before it takes effect first,
// so that every action acts in the order it was made.
void take_earlier_control_input();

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
// with the first number for which no file of the set exists, even while other programs save there too.
// Returns the status line's message, which names `directory`. A save that fails leaves no file behind.
// A long save shows its progress through `watch`.
std::string save_tree_into(const std::string& directory, const Picture& picture, ProgressWatch watch = {});
// The same, as S saves: with the tree's recipe as orvandel-NNN.tree and its mesh as orvandel-NNN.glb of the same
// number, all named in the message; a mesh over its budget is left out and the message says why.
std::string save_tree_into(const std::string& directory, const Picture& picture, const std::string& recipe_text,
                           ProgressWatch watch = {});
// As S saves with `choice`: only the chosen files, the GLB with the chosen options. A number is then passed over
// while any file of the whole set has it, so that one number is always one save. With nothing chosen, nothing
// is written and the message says so.
std::string save_tree_into(const std::string& directory, const Picture& picture, const std::string& recipe_text,
                           const SaveChoice& choice, ProgressWatch watch = {});
// What the "Save" panel chooses now.
SaveChoice chosen_save();

// Undo and redo (panel/history.cpp). Every change of what the user can see or set records a step, unless
// nothing changed; a new step drops those that could be redone. The history keeps at most 200 steps and 16 MiB.
void record_history_step(const char* what);
void start_history();  // the state at start-up, the first step
void undo_step();      // one step back, said on the status line
void redo_step();

// Recipes in the program (panel/recipe.cpp).
// What is drawn, as a recipe: the values the tree was grown from (with the live values that only the drawing
// reads), the random state and segment length its run began with, and the current view. Without a grown tree:
// the live values, the random state and segment length as they stand now.
Recipe current_recipe();
// Grows the recipe's tree: the values through the control window's fields as the reset writes them, the
// random state and segment length of the recipe, a run as a regrow makes it, then the view. The turning stops.
// The outcome goes to the status line.
void open_recipe(const Recipe& recipe, const std::string& name);
// Reads and opens a file; a file that cannot be read changes nothing and says why on the status line and on
// stderr. True when opened.
bool open_recipe_file(const std::string& path);
// A text as it may go to a terminal: control characters (C0, DEL and C1) as \xHH.
std::string for_terminal(const std::string& text);
