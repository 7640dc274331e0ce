// Pieces shared among the panel's own .cpp files: where each parameter's control handle lives in the
// ControlWindow record, the turning, the status line's text for a generation run, and live regrowing as
// the buttons see it. Other folders use panel.h only.
#pragma once

#include "generation/generation.h"
#include "model/recipe.h"
#include "panel/panel.h"

#include <cstdint>
#include <string>

// Exactly one of the three members is set, matching the parameter's kind.
struct ParameterHandle {
    tk::EditText* ControlWindow::*edit = nullptr;        // Text
    tk::Spinner* ControlWindow::*spinner = nullptr;      // Int, Float
    tk::Checkbox* ControlWindow::*checkbox = nullptr;    // Flag
};

const ParameterHandle& handle_of(ParameterId id);

namespace panel_internal {

// After a Generate or a regrow: the run's outcome on the status line, noting live regrowing when it is on,
// and the values it grew from kept for live regrowing (actions.cpp).
void after_run(const GenerationOutcome& outcome);

// The status text for a message: the message itself while live regrowing is off (regrow.cpp).
std::string with_live_note(const std::string& message);

// A long Generate or regrow shows its progress on the status line through this.
ProgressWatch progress_watch();

// Live regrowing off and nothing due; leaves the status line to the caller (regrow.cpp).
void stop_live_regrow();

// The working directory as an absolute path, or "." when it has none (save.cpp).
std::string start_folder();

// After the user's own input wrote a value: with live regrowing on, a regrow becomes due (regrow.cpp).
void note_value_changed();

// The six range fields opened to their whole fixed range, so that any valid set of values passes (recipe.cpp).
void open_linked_limits();

// Writes every parameter through its field, in the table's order, as the reset to defaults does (actions.cpp).
void write_values(const TreeParameters& values);

// The "Recipe" panel's list and its Open button (recipe.cpp): the presets' names, then the working folder's
// .tree files by name, renewed whenever the list opens.
void list_recipes(tk::DropDown& list);
void open_listed_recipe(int button_id);

// A number field refused a typed text: the status line says which and why (notes.cpp).
void refusal_shown(tk::Spinner& field, const std::string& text);
// What the status line adds after a run, each on a line of its own: every number field still refusing its
// text, and F when the tree runs out of the drawing window (notes.cpp). Empty when there is nothing to add.
std::string run_notes();

// The status line's text for a run's outcome, without the live note (actions.cpp).
std::string describe(const GenerationOutcome& outcome);

// Seconds on the steady clock, for progress lines and the pace of looking for a stop (actions.cpp).
double steady_seconds();
// A long action's progress, drawn at once (the main loop does not turn while it runs): "<what>: N%", and
// how to stop it.
void show_progress_line(const std::string& what, int percent);

// Long work (actions.cpp). While an action's work runs, stop_asked looks through the input now and then:
// Escape in either window asks to stop, Quit or a window closed asks to stop and end the program.
class LongWork {
public:
    LongWork();
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;
};
bool stop_asked();
// Draws the drawing window's frame now (a new tree goes to GL there, which long work may stop). False when
// stopped; a GL copy stopped half filled is filled again at the next frame.
bool draw_now();
// At the end of a frame drawn by draw_now, before the swap: the drawing of a big tree's first frame takes
// seconds too, and a stop asked meanwhile leaves the picture as it was. Throws FrameStopped.
void stop_at_frame_end();
struct FrameStopped {};

// What an action that grows a tree changes, kept from before it so that a stopped action puts it all back:
// the tree (moved aside, not copied), the word, the snapshot, the random sequence, the view and the panel's
// own record. The values are kept for the caller that wrote new ones (an opened recipe) to write back.
class KeptProgram {
public:
    KeptProgram();
    void put_back();
    const TreeParameters& values() const { return values_; }

private:
    TreeGeometry geometry_;
    std::uint64_t revision_ = 0;
    std::string word_;
    GenerationSnapshot snapshot_;
    std::uint32_t random_state_ = 0;
    float segment_length_ = 0.0f;
    TreeParameters values_;
    RecipeView view_;
    float speed_y_ = 0.0f;
    TreeParameters last_run_values_;
    bool drawing_grown_ = false;
    bool live_regrow_ = false;
    bool regrow_pending_ = false;
};

// A run and the frame that shows its tree, as one action that can be stopped. `run` is handed the watch to
// grow with.
GenerationOutcome grow_and_show(GenerationOutcome (*run)(std::string seed, ProgressWatch watch), const std::string& seed);
// After an action was stopped: Quit or a closed window ends the program; Escape says so on the status line.
void after_stop(const std::string& message);

}  // namespace panel_internal
