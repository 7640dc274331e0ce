// The view record and the part of it a recipe keeps, and the one return of every program-wide record to its
// start-up state. No GL here, so the generation tests and the fuzzer can link it without a window.
#include "render/render.h"

#include "generation/generation.h"

ViewState view_state;

void reset_program_state() {
    tree_parameters = default_tree_parameters();
    generation_snapshot = GenerationSnapshot{};
    std::string().swap(current_word);
    clear_geometry();
    segment_length = 0.0f;
    random_source = RandomSource{};
    view_state = ViewState{};
}

RecipeView kept_view(const ViewState& view) {
    RecipeView kept;
    kept.angle_x = view.angle_x;
    kept.angle_y = view.angle_y;
    kept.distance = view.distance;
    kept.pan_x = view.pan_x;
    kept.pan_y = view.pan_y;
    kept.tilt = view.tilt;
    kept.near_scale = view.near_scale;
    kept.far_scale = view.far_scale;
    return kept;
}

void restore_kept_view(ViewState& view, const RecipeView& kept) {
    view.angle_x = kept.angle_x;
    view.angle_y = kept.angle_y;
    view.distance = kept.distance;
    view.pan_x = kept.pan_x;
    view.pan_y = kept.pan_y;
    view.tilt = kept.tilt;
    view.near_scale = kept.near_scale;
    view.far_scale = kept.far_scale;
}
