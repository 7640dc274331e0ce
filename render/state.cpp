// The view record and the part of it a recipe keeps, the scene set-up record, and the program's records as one
// state: taken, put back, at their start, and set from a recipe. No GL here, so the generation tests and the
// fuzzer can link it without a window.
#include "render/render.h"

#include "generation/generation.h"

#include <cassert>
#include <cstdint>
#include <string>

ViewState view_state;

SceneSetup scene_setup;

namespace {

std::size_t tree_bytes(const TreeGeometry& g) {
    return g.point_x.size() * (3 * sizeof(float) + sizeof(std::int32_t)) + g.leaf_a.size() * 3 * sizeof(float);
}

void swap_sequences(TreeGeometry& a, TreeGeometry& b) {
    a.point_x.swap(b.point_x);
    a.point_y.swap(b.point_y);
    a.point_z.swap(b.point_z);
    a.point_depth.swap(b.point_depth);
    a.leaf_a.swap(b.leaf_a);
    a.leaf_b.swap(b.leaf_b);
    a.leaf_c.swap(b.leaf_c);
}

// The records hold again the very tree they held under `earlier`: they take a new revision (revisions only
// go forward, so nothing made from a tree in between can pass for this one), and what was made from the
// tree under `earlier` (the GL copy, the measured size) is made from this one.
void tree_came_back(std::uint64_t earlier) {
    const std::uint64_t now = ++tree_geometry.revision;
    const auto relabel = [&](StoreSource& source) {
        if (source.geometry_revision != earlier || source.point_count != tree_geometry.point_x.size() ||
            source.leaf_count != tree_geometry.leaf_a.size())
            return;
        source.geometry_revision = now;
        source.points = tree_geometry.point_x.data();
    };
    if (scene_setup.tree_store.filled) relabel(scene_setup.tree_store.filled_from);
    if (scene_setup.tree_size.known) relabel(scene_setup.tree_size.measured_from);
}

}  // namespace

ProgramRecords take_records(TreeTaken tree) {
    ProgramRecords kept;
    kept.values = tree_parameters;
    kept.snapshot = generation_snapshot;
    kept.random_state = random_source.state;
    kept.segment_length = segment_length;
    kept.view = kept_view(view_state);
    kept.speed_y = view_state.speed_y;
    kept.tree_revision = tree_geometry.revision;
    kept.tree_points = tree_geometry.point_x.size();
    kept.tree_moved = tree == TreeTaken::moved_if_small && tree_bytes(tree_geometry) <= tree_moved_aside_bytes;
    if (kept.tree_moved) {
        swap_sequences(kept.geometry, tree_geometry);
        ++tree_geometry.revision;
        kept.word.swap(current_word);
    }
    return kept;
}

ProgramRecords start_records() {
    ProgramRecords start;
    start.values = default_tree_parameters();
    start.random_state = RandomSource{}.state;
    start.view = kept_view(ViewState{});
    start.tree_moved = true;  // an empty tree and word, put in place
    return start;
}

void put_back_records(ProgramRecords&& kept, const TreeParameters& tree_grown_from, ProgressWatch regrow_watch) {
    if (kept.tree_moved) {
        swap_sequences(kept.geometry, tree_geometry);
        current_word.swap(kept.word);
        if (kept.tree_points == 0) {
            ++tree_geometry.revision;  // emptied
        } else {
            tree_came_back(kept.tree_revision);
        }
    } else if (tree_geometry.revision != kept.tree_revision) {
        if (kept.tree_points == 0) {
            clear_geometry();
            std::string().swap(current_word);
        } else {
            // The work grew into the tree's memory: the same run again gives the very same tree.
            random_source.state = kept.snapshot.start_random_state;
            segment_length = kept.snapshot.start_segment_length;
            regrow_watch.stop = nullptr;  // putting back is not itself stopped
            generate_tree_with(tree_grown_from, regrow_watch);
            tree_came_back(kept.tree_revision);
        }
    }
    tree_parameters = kept.values;
    generation_snapshot = kept.snapshot;
    random_source.state = kept.random_state;
    segment_length = kept.segment_length;
    restore_kept_view(view_state, kept.view);
    view_state.speed_y = kept.speed_y;
}

void reset_program_state() {
    put_back_records(start_records(), TreeParameters{});
    random_source = RandomSource{};
    view_state = ViewState{};
}

GenerationOutcome grow_recipe(const Recipe& recipe, ProgressWatch watch) {
    assert(grows_same_tree(tree_parameters, recipe.values) && "the recipe's values are written first");
    view_state.speed_y = 0.0f;
    random_source.state = recipe.random_state;
    segment_length = recipe.segment_length;
    GenerationOutcome outcome;
    if (recipe.grown) {
        outcome = generate_tree(tree_parameters.seed, watch);
        if (outcome.stopped) return outcome;  // the view stays for whoever puts everything back
    } else {
        // As after start-up: no run to regrow, so what a regrow does next comes from this recipe alone.
        clear_geometry();
        generation_snapshot = GenerationSnapshot{};
        std::string().swap(current_word);
    }
    restore_kept_view(view_state, recipe.view);
    return outcome;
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
