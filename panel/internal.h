// Pieces shared among the panel's own .cpp files: where each parameter's control handle lives in the
// ControlWindow record, the turning, the status line's text for a generation run, and live regrowing as
// the buttons see it. Other folders use panel.h only.
#pragma once

#include "generation/generation.h"
#include "model/recipe.h"
#include "panel/panel.h"
#include "render/render.h"

#include <cstdint>
#include <functional>
#include <string>

// Exactly one of the three members is set, matching the parameter's kind.
struct ParameterHandle {
    tk::EditText* ControlWindow::*edit = nullptr;        // Text
    tk::Spinner* ControlWindow::*spinner = nullptr;      // Int, Float
    tk::Checkbox* ControlWindow::*checkbox = nullptr;    // Flag
};

const ParameterHandle& handle_of(ParameterId id);

namespace panel_internal {

// The history step the turning makes, recorded when Stop ends it (or an undo or redo during it): the view
// Play turned.
constexpr const char* turning_step_name = "Play";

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
// What the status line says of a field that still refuses its text: "\"GLB tube sides:\" keeps 12: ..." (notes.cpp).
std::string refusal_note(const tk::Spinner& field);
// What the status line adds after a run, each on a line of its own: every number field still refusing its
// text, and F when the tree runs out of the drawing window (notes.cpp). Empty when there is nothing to add.
std::string run_notes();

// The status line's text for a run's outcome, without the live note; the counts are kept (actions.cpp).
std::string describe(const GenerationOutcome& outcome);
// The status line's hint as the history stands: undo is mentioned once there is a step to undo (layout.cpp).
void renew_hint();
// After "Show leaves" changed: the counts on the status line follow it (actions.cpp).
void renew_counts();

// Whether GLUT runs: without it (tests, benchmarks) nothing is drawn and no timer is set (actions.cpp).
bool glut_running();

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
// stopped.
bool draw_now();

// The program's state: the records (render's one list of them) and the panel's own part, the last run's
// values, whether the drawing holds it, and live regrowing. Taken before an action that may be stopped or
// undone, and put back whole: the values through the control window's fields.
struct ProgramState {
    ProgramRecords records;
    TreeParameters last_run_values;
    bool drawing_grown = false;
    bool live_regrow = false;
    bool regrow_pending = false;
};
ProgramState take_program_state();
void put_back(ProgramState&& state);

// An action that grows a tree and shows it, as one piece of work that can be stopped: the state is taken,
// `prepare` writes what the run reads (may be empty), the run grows with the watch it is handed, and the frame
// shows the tree. When stopped, the state is put back whole and `stopped_message` shown, or the program ends
// when that was asked; the outcome then says `stopped`.
GenerationOutcome stoppable_run(const std::function<void()>& prepare,
                                const std::function<GenerationOutcome(ProgressWatch)>& run,
                                const std::string& stopped_message);

// Opens a recipe as open_recipe does, but for the status line and the history step: the values through the
// fields, the tree grown as the recipe's run grew it (a stop puts everything back and shows `stopped_message`),
// the view. False when stopped; `outcome` is the run's (recipe.cpp).
bool open_recipe_quietly(const Recipe& recipe, const std::string& stopped_message, GenerationOutcome& outcome);

// After an action was stopped: Quit or a closed window ends the program; Escape says so on the status line.
void after_stop(const std::string& message);

}  // namespace panel_internal
