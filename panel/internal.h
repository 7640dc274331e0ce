// Pieces shared among the panel's own .cpp files: where each parameter's control handle lives in the
// ControlWindow record. Other folders use panel.h only.
#pragma once

#include "generation/generation.h"
#include "panel/panel.h"

// Exactly one of the three members is set, matching the parameter's kind.
struct ParameterHandle {
    tk::EditText* ControlWindow::*edit = nullptr;        // Text
    tk::Spinner* ControlWindow::*spinner = nullptr;      // Int, Float
    tk::Checkbox* ControlWindow::*checkbox = nullptr;    // Flag
};

const ParameterHandle& handle_of(ParameterId id);

// Frames on every idle turn while the tree turns; none at rest, where the main loop waits for events.
void follow_turning();
