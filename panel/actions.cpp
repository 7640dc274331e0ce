// The five buttons' actions and the reset to the default parameters, and long work: its progress line, the
// look through the input for a stop, and what is kept to put back when it is stopped. Writes the parameters
// only through the control window's fields; reads the generation run's outcome into the status line.
#include "panel/panel.h"

#include "panel/internal.h"

#include "generation/generation.h"
#include "render/render.h"
#include "toolkit/toolkit.h"

#include <GL/freeglut.h>

#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr float play_speed_y = 0.4f;    // degrees per drawn frame

// 62130 -> "62,130"
std::string with_thousands(std::size_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

constexpr double stop_look_interval = 0.01;  // seconds between looks through the input during long work

void show_progress(int percent) { panel_internal::show_progress_line("Growing the tree", percent); }

void show_drawing_progress(int percent) {
    if (!control_window.drawing_progress_shown) {
        control_window.status_before_drawing = control_window.status_line->get_text();
        control_window.drawing_progress_shown = true;
    }
    if (percent < 100) {
        panel_internal::show_progress_line("Drawing the tree", percent);
    } else {
        control_window.status_line->set_text(control_window.status_before_drawing);
        control_window.drawing_progress_shown = false;
        control_window.control_window->redraw_now();
    }
}

bool glut_running() { return glutGet(GLUT_INIT_STATE) != 0; }

[[noreturn]] void quit();

GenerationOutcome run_generation(std::string seed, ProgressWatch watch) {
    return generate_tree(std::move(seed), watch);
}

void generate() {
    panel_internal::KeptProgram kept;
    const GenerationOutcome outcome = panel_internal::grow_and_show(run_generation, tree_parameters.seed);
    if (outcome.stopped) {
        kept.put_back();
        panel_internal::after_stop("Generate stopped; the tree is as it was");
        return;
    }
    panel_internal::after_run(outcome);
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

// The generation records' sequences change hands; each record keeps its revision.
void swap_sequences(TreeGeometry& a, TreeGeometry& b) {
    a.point_x.swap(b.point_x);
    a.point_y.swap(b.point_y);
    a.point_z.swap(b.point_z);
    a.point_depth.swap(b.point_depth);
    a.leaf_a.swap(b.leaf_a);
    a.leaf_b.swap(b.leaf_b);
    a.leaf_c.swap(b.leaf_c);
}

[[noreturn]] void quit() {
    control_window.control_window->close();
    glutSetWindow(scene_setup.main_window);
    glFinish();
    glutDestroyWindow(scene_setup.main_window);
    std::exit(0);
}

}  // namespace

std::string panel_internal::describe(const GenerationOutcome& outcome) {
    if (outcome.too_large) return outcome.message;
    return with_thousands(outcome.segments) + (outcome.segments == 1 ? " segment, " : " segments, ") +
           with_thousands(outcome.leaves) + (outcome.leaves == 1 ? " leaf" : " leaves");
}

void panel_internal::after_run(const GenerationOutcome& outcome) {
    control_window.last_run_values = tree_parameters;  // the run read these; none changes while it runs
    control_window.drawing_grown = true;
    control_window.status_line->set_text(with_live_note(describe(outcome)) + panel_internal::run_notes());
}

double panel_internal::steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// From inside long work: no input is taken and the drawing window is not drawn meanwhile.
void panel_internal::show_progress_line(const std::string& what, int percent) {
    control_window.status_line->set_text(what + ": " + std::to_string(percent) + "% (Escape to stop)");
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

panel_internal::LongWork::~LongWork() { control_window.working = false; }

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
    if (!glut_running() || scene_setup.main_window == 0) return true;
    const int previous = glutGetWindow();
    glutSetWindow(scene_setup.main_window);
    bool drawn = true;
    try {
        display_scene();
    } catch (const WorkStopped&) {
        drawn = false;
        scene_setup.tree_store.filled = false;  // half filled: the next frame fills it again
    } catch (const panel_internal::FrameStopped&) {
        drawn = false;  // the GL copy is whole; only the frame was not shown
    }
    if (!drawn && control_window.drawing_progress_shown) {
        control_window.status_line->set_text(control_window.status_before_drawing);
        control_window.drawing_progress_shown = false;
    }
    if (previous != 0) glutSetWindow(previous);
    return drawn;
}

void panel_internal::stop_at_frame_end() {
    if (!control_window.working) return;
    glFinish();  // the drawing done, so that only the swap is left once no stop was asked
    if (stop_asked()) throw FrameStopped{};
}

panel_internal::KeptProgram::KeptProgram()
    : revision_(tree_geometry.revision),
      snapshot_(generation_snapshot),
      random_state_(random_source.state),
      segment_length_(segment_length),
      values_(tree_parameters),
      view_(kept_view(view_state)),
      speed_y_(view_state.speed_y),
      last_run_values_(control_window.last_run_values),
      drawing_grown_(control_window.drawing_grown),
      live_regrow_(control_window.live_regrow),
      regrow_pending_(control_window.regrow_pending) {
    swap_sequences(geometry_, tree_geometry);
    ++tree_geometry.revision;
    word_.swap(current_word);
}

// The GL copy may still hold the kept tree (the work was stopped before it went to GL): then it is the same
// tree under the same revision, and nothing is filled again.
void panel_internal::KeptProgram::put_back() {
    swap_sequences(geometry_, tree_geometry);
    const GlTreeStore& store = scene_setup.tree_store;
    const bool gl_copy_kept = store.filled && store.filled_from.geometry_revision == revision_;
    tree_geometry.revision = gl_copy_kept ? revision_ : tree_geometry.revision + 1;
    current_word.swap(word_);
    generation_snapshot = snapshot_;
    random_source.state = random_state_;
    segment_length = segment_length_;
    restore_kept_view(view_state, view_);
    reload_view_frustum();
    view_state.speed_y = speed_y_;
    ControlWindow& c = control_window;
    c.last_run_values = last_run_values_;
    c.drawing_grown = drawing_grown_;
    c.live_regrow = live_regrow_;
    c.regrow_pending = regrow_pending_;
}

GenerationOutcome panel_internal::grow_and_show(GenerationOutcome (*run)(std::string seed, ProgressWatch watch),
                                                const std::string& seed) {
    const LongWork work;
    GenerationOutcome outcome = run(seed, progress_watch());
    if (!outcome.stopped && !outcome.too_large && !draw_now()) outcome.stopped = true;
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

void stop_long_work() {}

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
    record_history_step(id == generate_button ? "Generate" : id == reset_button ? "Reset" : "the turning");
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
