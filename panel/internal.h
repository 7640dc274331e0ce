// Pieces shared among the panel's own .cpp files: where each parameter's control handle lives in the
// ControlWindow record, the turning, the status line's text for a generation run, and live regrowing as
// the buttons see it. Other folders use panel.h only.
#pragma once

#include "generation/generation.h"
#include "panel/panel.h"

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

// The status line's text for a run's outcome, without the live note (actions.cpp).
std::string describe(const GenerationOutcome& outcome);

}  // namespace panel_internal
