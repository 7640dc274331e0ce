// Undo and redo: every change of what the user can see or set is a step, kept as the values in the fields,
// the recipe of what is drawn (which regrows the very tree from its random start) and the random state after
// it. Going back or forth changes only what differs (the tree is grown again only when another tree is
// drawn); a stopped undo or redo leaves everything as it was. Needs the control window's fields, the
// generation records and the view; the history lives in `control_window.history`.
#include "panel/panel.h"

#include "panel/internal.h"

#include "generation/generation.h"
#include "render/render.h"
#include "toolkit/toolkit.h"

#include <cstring>
#include <string>

namespace {

// The history is bounded by both: the oldest steps go first.
constexpr std::size_t most_steps = 200;
constexpr std::size_t most_bytes = std::size_t{16} * 1024 * 1024;  // the steps' texts, roughly

std::size_t text_bytes(const TreeParameters& values) {
    std::size_t bytes = 0;
    for (const ParameterInfo& info : parameter_table) {
        if (info.kind == ParameterKind::Text) bytes += (values.*info.text).size();
    }
    return bytes;
}

std::size_t step_bytes(const HistoryStep& step) {
    return sizeof step + text_bytes(step.live_values) + text_bytes(step.drawn.values) + step.what.size();
}

bool same_view(const RecipeView& a, const RecipeView& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether two steps show and hold the same: then the later one is no step of its own.
bool same_state(const HistoryStep& a, const HistoryStep& b) {
    constexpr ValuesCompared exactly = ValuesCompared::bit_for_bit;
    return same_values(a.live_values, b.live_values, exactly) && a.drawn.grown == b.drawn.grown &&
           (!a.drawn.grown || (same_values(a.drawn.values, b.drawn.values, exactly) &&
                               a.drawn.random_state == b.drawn.random_state &&
                               std::memcmp(&a.drawn.segment_length, &b.drawn.segment_length, sizeof(float)) == 0)) &&
           same_view(a.drawn.view, b.drawn.view) && a.random_after == b.random_after &&
           std::memcmp(&a.segment_after, &b.segment_after, sizeof(float)) == 0;
}

HistoryStep current_step(const char* what) {
    HistoryStep step;
    step.live_values = tree_parameters;
    step.drawn = current_recipe();
    step.random_after = random_source.state;
    step.segment_after = segment_length;
    step.what = what;
    return step;
}

// Whether two recipes draw the very same tree: then going from one to the other regrows nothing.
bool same_drawn_tree(const Recipe& a, const Recipe& b) {
    if (a.grown != b.grown) return false;
    return !a.grown || (grows_same_tree(a.values, b.values) && a.random_state == b.random_state &&
                        std::memcmp(&a.segment_length, &b.segment_length, sizeof(float)) == 0);
}

// Puts the step's state in place, changing only what differs from now: its tree is grown only when another
// tree is drawn. False when the growing was stopped: then everything is as it was, and `stopped_message`
// shown. `refusal` gets the message of a tree the step's values make too large, as its Generate said it.
bool restore(const HistoryStep& step, const std::string& stopped_message, std::string& refusal) {
    ControlWindow& c = control_window;
    c.history.restoring = true;
    bool restored = true;
    if (!same_drawn_tree(current_recipe(), step.drawn)) {
        GenerationOutcome outcome;
        restored = panel_internal::open_recipe_quietly(step.drawn, stopped_message, outcome);
        if (restored && outcome.too_large) refusal = outcome.message;
    } else {
        if (step.drawn.grown) c.last_run_values = step.drawn.values;  // bit for bit as the step holds them
        view_state.speed_y = 0.0f;
        if (!same_view(kept_view(view_state), step.drawn.view)) {
            restore_kept_view(view_state, step.drawn.view);
            reload_view_frustum();
        }
    }
    if (restored) {
        if (!same_values(tree_parameters, step.live_values, ValuesCompared::bit_for_bit)) {
            panel_internal::open_linked_limits();
            panel_internal::write_values(step.live_values);
            update_linked_limits();
        }
        random_source.state = step.random_after;
        segment_length = step.segment_after;
        follow_turning();
        request_frame();
    }
    c.history.restoring = false;
    return restored;
}

}  // namespace

void record_history_step(const char* what) {
    UndoHistory& h = control_window.history;
    if (h.restoring) return;
    HistoryStep step = current_step(what);
    if (!h.steps.empty() && same_state(h.steps[h.current], step)) return;
    if (!h.steps.empty()) h.steps.resize(h.current + 1);  // a new change drops the steps to redo
    h.steps.push_back(std::move(step));
    std::size_t bytes = 0;
    for (const HistoryStep& kept : h.steps) bytes += step_bytes(kept);
    while (h.steps.size() > 1 && (h.steps.size() > most_steps || bytes > most_bytes)) {
        bytes -= step_bytes(h.steps.front());
        h.steps.erase(h.steps.begin());
    }
    h.current = h.steps.size() - 1;
    panel_internal::renew_hint();
}

void start_history() {
    if (control_window.history.steps.empty()) record_history_step("start");
}

namespace {

// What the status line says after an undo or redo: the step, and a refusal its tree met again.
std::string undo_said(const std::string& done, const std::string& refusal) {
    return refusal.empty() ? done : done + "\n" + refusal;
}

// Undo and redo while the tree turns: the turning is a change of the view like a drag, made by Play. It is
// stopped where it stands and kept as a step of its own, so that Ctrl+Z undoes the turning itself (the view
// goes back to where Play found it), never the step before Play. True when the turning had moved the view.
bool stop_turning_as_a_step() {
    if (view_state.speed_y == 0.0f) return false;
    view_state.speed_y = 0.0f;
    follow_turning();
    const UndoHistory& h = control_window.history;
    const std::size_t steps_before = h.steps.size(), current_before = h.current;
    record_history_step(panel_internal::turning_step_name);
    return h.steps.size() != steps_before || h.current != current_before;
}

}  // namespace

void undo_step() {
    UndoHistory& h = control_window.history;
    if (view_state.speed_y != 0.0f && !stop_turning_as_a_step()) {
        // Play was pressed but no frame has turned the tree yet: stopping it is the whole undo.
        control_window.status_line->set_text(std::string("Undone: ") + panel_internal::turning_step_name);
        return;
    }
    if (h.steps.empty() || h.current == 0) {
        control_window.status_line->set_text("Nothing to undo");
        return;
    }
    const std::string what = h.steps[h.current].what;
    std::string refusal;
    if (!restore(h.steps[h.current - 1], "Undo stopped; everything is as it was", refusal)) return;
    --h.current;
    panel_internal::renew_hint();
    control_window.status_line->set_text(undo_said("Undone: " + what, refusal));
}

void redo_step() {
    UndoHistory& h = control_window.history;
    stop_turning_as_a_step();  // a turned view is a new change: like any other, it leaves nothing to redo
    if (h.steps.empty() || h.current + 1 >= h.steps.size()) {
        control_window.status_line->set_text("Nothing to redo");
        return;
    }
    std::string refusal;
    if (!restore(h.steps[h.current + 1], "Redo stopped; everything is as it was", refusal)) return;
    ++h.current;
    panel_internal::renew_hint();
    control_window.status_line->set_text(undo_said("Redone: " + h.steps[h.current].what, refusal));
}
