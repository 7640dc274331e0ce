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

}  // namespace panel_internal
