// The five buttons' actions and the reset to the default parameters, and long work: its progress line, the
// look through the input for a stop, and what is kept to put back when it is stopped. Writes the parameters
// only through the control window's fields; reads the generation run's outcome into the status line.
#include "panel/panel.h"

#include "panel/internal.h"

#include "generation/generation.h"
#include "render/render.h"
#include "text/number.h"
#include "toolkit/toolkit.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr float play_speed_y = 0.4f;    // degrees per drawn frame

using txt::with_thousands;  // 62130 -> "62,130"

constexpr double stop_look_interval = 0.01;  // seconds between looks through the input during long work
const std::string escape_offer = " (Escape to stop)";  // ends a progress line while long work can be stopped

void show_progress(int percent) { panel_internal::show_progress_line("Growing the tree", percent); }

void show_drawing_progress(int percent) {
    if (!control_window.drawing_progress_shown) {
        control_window.status_before_drawing = control_window.status_line->get_text();
        control_window.drawing_progress_shown = true;
    }
    // At 100 the first frame is still to be drawn: within long work the line stays until the work's own end
    // says what it did; in a frame of the main loop it gives back what the status line said.
    if (percent < 100 || control_window.working) {
        panel_internal::show_progress_line("Drawing the tree", percent);
    } else {
        control_window.status_line->set_text(control_window.status_before_drawing);
        control_window.drawing_progress_shown = false;
        control_window.control_window->redraw_now();
    }
}

[[noreturn]] void quit();

void generate() {
    const GenerationOutcome outcome = panel_internal::stoppable_run(
        nullptr, [](ProgressWatch watch) { return generate_tree(tree_parameters.seed, watch); },
        "Generate stopped; the tree is as it was");
    if (!outcome.stopped) panel_internal::after_run(outcome);
}

void reset() {
    view_state.speed_y = 0.0f;
    reset_defaults();
    clear_geometry();
    control_window.drawing_grown = false;
    panel_internal::stop_live_regrow();
    control_window.status_line->set_text("");
    control_window.control_window->sync_live();
}

[[noreturn]] void quit() {
    control_window.control_window->close();
    glutSetWindow(scene_setup.main_window);
    glFinish();
    glutDestroyWindow(scene_setup.main_window);
    std::exit(0);
}

}  // namespace

namespace {

// "12,480 segments, 2,745 leaves"; with the leaves hidden they are not counted, as the drawing and the saved
// model have none: "12,480 segments, leaves hidden".
std::string counts_text(const ControlWindow::Counts& counts) {
    const std::string segments =
        with_thousands(counts.segments) + (counts.segments == 1 ? " segment, " : " segments, ");
    if (!counts.leaves_shown) return segments + "leaves hidden";
    return segments + with_thousands(counts.leaves) + (counts.leaves == 1 ? " leaf" : " leaves");
}

}  // namespace

std::string panel_internal::describe(const GenerationOutcome& outcome) {
    if (outcome.too_large) return outcome.message;
    control_window.counted = {outcome.segments, outcome.leaves, tree_parameters.show_leaves != 0};
    return counts_text(control_window.counted);
}

void panel_internal::renew_counts() {
    ControlWindow& c = control_window;
    const bool shown = tree_parameters.show_leaves != 0;
    if (c.counted.leaves_shown == shown) return;
    const std::string was = counts_text(c.counted);
    c.counted.leaves_shown = shown;
    std::string text = c.status_line->get_text();
    // The counts start the line, or follow what was done ("Opened oak: ", "Redone: Generate").
    const std::size_t at = text.find(was);
    if (at == std::string::npos || (at != 0 && (at < 2 || text.compare(at - 2, 2, ": ") != 0))) return;
    text.replace(at, was.size(), counts_text(c.counted));
    c.status_line->set_text(text);
}

void panel_internal::after_run(const GenerationOutcome& outcome) {
    control_window.last_run_values = tree_parameters;  // the run read these; none changes while it runs
    control_window.drawing_grown = true;
    control_window.status_line->set_text(with_live_note(describe(outcome)) + panel_internal::run_notes());
}

bool panel_internal::glut_running() { return glutGet(GLUT_INIT_STATE) != 0; }

double panel_internal::steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// From inside long work: no input is taken and the drawing window is not drawn meanwhile.
void panel_internal::show_progress_line(const std::string& what, int percent) {
    // Escape is offered only where it stops something: long work looks for it, a frame of the main loop not.
    const std::string how_to_stop = control_window.working ? escape_offer : "";
    control_window.status_line->set_text(what + ": " + std::to_string(percent) + "%" + how_to_stop);
    control_window.control_window->redraw_now();
}

ProgressWatch panel_internal::progress_watch() {
    return ProgressWatch{steady_seconds, show_progress, panel_internal::stop_asked};
}

// Set once at start-up; its stop is asked only while long work runs (draw_now), never in GLUT's own frames.
ProgressWatch drawing_progress_watch() {
    return ProgressWatch{panel_internal::steady_seconds, show_drawing_progress, panel_internal::stop_asked};
}

panel_internal::LongWork::LongWork() {
    assert(!control_window.working && "long work does not nest");
    control_window.working = true;
    control_window.stop = ControlWindow::Stop::none;
    control_window.next_stop_look = 0.0;
    tk::master.begin_busy();
}

panel_internal::LongWork::~LongWork() {
    ControlWindow& c = control_window;
    c.working = false;
    c.drawing_progress_shown = false;  // the work's end says what it did on the status line
    // Until it does (and through the frame that may follow, which takes a while for a big tree and cannot be
    // stopped), a progress line still shown no longer offers Escape.
    const std::string text = c.status_line->get_text();
    const std::size_t offer = text.size() - std::min(text.size(), escape_offer.size());
    if (text.compare(offer, std::string::npos, escape_offer) == 0) {
        c.status_line->set_text(text.substr(0, offer));
        c.control_window->redraw_now();
    }
}

// Looks through the input at most every stop_look_interval, and only while long work runs. Once asked, stays
// asked until the work has ended.
bool panel_internal::stop_asked() {
    ControlWindow& c = control_window;
    if (!c.working) return false;
    if (c.stop != ControlWindow::Stop::none) return true;
    const double now = steady_seconds();
    if (now < c.next_stop_look) return false;
    c.next_stop_look = now + stop_look_interval;
    const tk::BusyInput input = tk::master.read_busy_input();
    if (input.window_closed || (input.button != nullptr && input.button == c.quit_control)) {
        c.stop = ControlWindow::Stop::quit;
    } else if (input.escape) {
        c.stop = ControlWindow::Stop::escape;
    }
    return c.stop != ControlWindow::Stop::none;
}

bool panel_internal::draw_now() {
    if (!panel_internal::glut_running() || scene_setup.main_window == 0) return true;
    const int previous = glutGetWindow();
    glutSetWindow(scene_setup.main_window);
    const bool drawn = draw_scene_now(stop_asked) == FrameResult::shown;
    if (!drawn && control_window.drawing_progress_shown) {
        control_window.status_line->set_text(control_window.status_before_drawing);
        control_window.drawing_progress_shown = false;
    }
    if (previous != 0) glutSetWindow(previous);
    return drawn;
}

panel_internal::ProgramState panel_internal::take_program_state() {
    const ControlWindow& c = control_window;
    return ProgramState{take_records(TreeTaken::moved_if_small), c.last_run_values, c.drawing_grown, c.live_regrow,
                        c.regrow_pending};
}

namespace {

void show_putting_back(int percent) { panel_internal::show_progress_line("Putting the tree back", percent); }

}  // namespace

void panel_internal::put_back(ProgramState&& state) {
    ControlWindow& c = control_window;
    // The fields show the values again, written through them; when they already hold them nothing is
    // written, so that an edit open in one is kept.
    const bool values_changed = !same_values(tree_parameters, state.records.values, ValuesCompared::bit_for_bit);
    const TreeParameters values = state.records.values;
    put_back_records(std::move(state.records), state.last_run_values,
                     ProgressWatch{steady_seconds, show_putting_back, nullptr});
    if (values_changed) {
        open_linked_limits();
        write_values(values);
        update_linked_limits();
    }
    reload_view_frustum();
    c.last_run_values = state.last_run_values;
    c.drawing_grown = state.drawing_grown;
    c.live_regrow = state.live_regrow;
    c.regrow_pending = state.regrow_pending;
}

GenerationOutcome panel_internal::stoppable_run(const std::function<void()>& prepare,
                                                const std::function<GenerationOutcome(ProgressWatch)>& run,
                                                const std::string& stopped_message) {
    ProgramState kept = take_program_state();
    GenerationOutcome outcome;
    {
        const LongWork work;
        if (prepare) prepare();
        outcome = run(progress_watch());
        if (!outcome.stopped && !outcome.too_large && !draw_now()) outcome.stopped = true;
    }
    if (outcome.stopped) {
        put_back(std::move(kept));
        after_stop(stopped_message);
    }
    return outcome;
}

void panel_internal::after_stop(const std::string& message) {
    if (control_window.stop == ControlWindow::Stop::quit) quit();
    control_window.stop = ControlWindow::Stop::none;
    control_window.status_line->set_text(with_live_note(message));
    follow_turning();
    request_frame();
}

void take_earlier_control_input() {
    if (control_window.control_window != nullptr) control_window.control_window->take_queued_input();
}

void follow_turning() {
    const bool turning = view_state.speed_y != 0.0f && scene_setup.drawing_window_shown;
    tk::master.set_glutIdleFunc(turning ? idle_redisplay : nullptr);
}

void control_button(int id) {
    switch (id) {
    case generate_button: generate(); break;
    case play_button: view_state.speed_y = play_speed_y; break;
    case stop_button: view_state.speed_y = 0.0f; break;
    case reset_button: reset(); break;
    case quit_button: quit();
    default: std::fprintf(stderr, "Invalid Button ID selected: %d\n", id); return;
    }
    // Each of these can change the picture; the drawing window is drawn only when something changed.
    follow_turning();
    request_frame();
    using panel_internal::turning_step_name;
    record_history_step(id == generate_button ? "Generate" : id == reset_button ? "Reset" : turning_step_name);
}

void reset_defaults() {
    restore_start_view();  // not the speed

    panel_internal::write_values(default_tree_parameters());
}

// One call per parameter, through its field, in the table's order.
void panel_internal::write_values(const TreeParameters& values) {
    for (const ParameterInfo& info : parameter_table) {
        const ParameterHandle& handle = handle_of(info.id);
        switch (info.kind) {
        case ParameterKind::Text: (control_window.*handle.edit)->set_text(values.*info.text); break;
        case ParameterKind::Int: (control_window.*handle.spinner)->set_int_val(values.*info.whole); break;
        case ParameterKind::Float: (control_window.*handle.spinner)->set_float_val(values.*info.real); break;
        case ParameterKind::Flag: (control_window.*handle.checkbox)->set_int_val(values.*info.whole); break;
        }
    }
}
