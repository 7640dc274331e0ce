// Regrowing: the last tree again from the same random start with the current values (key R), and live
// regrowing (key L), which regrows after every committed change of a value. Changes coalesce into one due
// regrow that a zero-delay GLUT timer runs. State: the live and pending flags in `control_window`.
#include "panel/panel.h"

#include "panel/internal.h"

#include "generation/generation.h"
#include "render/render.h"
#include "toolkit/toolkit.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <string>

namespace {

const std::string live_note = "live regrowing on";
const std::string live_note_after_message = "; " + live_note;
const std::string live_note_alone = "Live regrowing on";

constexpr unsigned int at_once = 0;  // milliseconds: the next main-loop turn
constexpr int unused_timer_value = 0;

// The message a status text was made from: the text less the live note, which ends its first line.
std::string without_live_note(const std::string& text) {
    if (text == live_note_alone) return "";
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::size_t n = live_note_after_message.size();
    if (end >= n && text.compare(end - n, n, live_note_after_message) == 0) return text.substr(0, end - n) + text.substr(end);
    return text;
}

// Whether a regrow now would grow another tree than the last run did.
bool values_differ_from_last_run() {
    return !grows_same_tree(tree_parameters, control_window.last_run_values);
}

void regrow_now() {
    control_window.regrow_pending = false;
    update_linked_limits();  // from the values the fields show once the ranges are coupled
    const GenerationOutcome outcome = panel_internal::stoppable_run(
        nullptr, [](ProgressWatch watch) { return regenerate_tree(tree_parameters.seed, watch); },
        "Regrow stopped; the tree is as it was");
    if (outcome.stopped) return;
    panel_internal::after_run(outcome);
    request_frame();
    record_history_step("Regrow");  // with the changes it came from, as one step
}

void on_timer(int /*value*/) {
    run_pending_regrow();
}

}  // namespace

// After the user's own input wrote a value. Show leaves, the third rule's left-hand side, or a Generate that
// already used the new values leave nothing to regrow.
void panel_internal::note_value_changed() {
    ControlWindow& c = control_window;
    if (!c.live_regrow || c.regrow_pending || !generation_snapshot.has_run) return;
    if (!values_differ_from_last_run()) return;
    c.regrow_pending = true;
    if (panel_internal::glut_running()) glutTimerFunc(at_once, on_timer, unused_timer_value);
}

namespace panel_internal {

std::string with_live_note(const std::string& message) {
    if (!control_window.live_regrow) return message;
    if (message.empty()) return live_note_alone;
    const std::size_t end = std::min(message.find('\n'), message.size());  // the notes below the first line stay
    return message.substr(0, end) + live_note_after_message + message.substr(end);
}

void stop_live_regrow() {
    control_window.live_regrow = false;
    control_window.regrow_pending = false;
}

}  // namespace panel_internal

void regrow_tree() {
    if (!generation_snapshot.has_run) return;
    control_window.control_window->end_open_edit();  // what is typed counts, as it does for Generate
    regrow_now();
}

void toggle_live_regrow() {
    ControlWindow& c = control_window;
    const std::string message = without_live_note(c.status_line->get_text());
    c.live_regrow = !c.live_regrow;
    c.regrow_pending = false;
    c.status_line->set_text(panel_internal::with_live_note(message));
}

// Values may have changed back to those of the last run while the regrow waited; then there is nothing to do.
void run_pending_regrow() {
    ControlWindow& c = control_window;
    if (!c.regrow_pending) return;
    c.regrow_pending = false;
    if (c.live_regrow && generation_snapshot.has_run && values_differ_from_last_run()) regrow_now();
}
