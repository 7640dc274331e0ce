// Recipes in the program: the recipe of what is drawn, and opening one, which grows its tree through the
// same path as the reset to defaults and a regrow. Needs the control window's fields, the generation records
// and the view; model/ reads and writes the text.
#include "panel/panel.h"

#include "panel/internal.h"

#include "generation/generation.h"
#include "render/render.h"
#include "toolkit/toolkit.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// The six range fields open to their whole fixed range, so that every held recipe value passes its field
// unchanged whatever the coupling of the values before it; the next linked-limits update couples them again.
void panel_internal::open_linked_limits() {
    for (const ParameterInfo& info : parameter_table) {
        if (info.range.kind != RangeKind::Linked) continue;
        tk::Spinner* spinner = control_window.*handle_of(info.id).spinner;
        if (info.kind == ParameterKind::Int) {
            spinner->set_int_limits(static_cast<int>(info.range.floor), static_cast<int>(info.range.ceiling),
                                    tk::LimitKind::Clamp);
        } else {
            spinner->set_float_limits(static_cast<float>(info.range.floor), static_cast<float>(info.range.ceiling),
                                      tk::LimitKind::Clamp);
        }
    }
}

namespace {

void report_failure(const std::string& message) {
    control_window.status_line->set_text(message);
    std::fprintf(stderr, "%s\n", message.c_str());
}

constexpr const char* recipe_extension = ".tree";

// The .tree files of the working folder (regular files, or links to them), by name, sorted.
std::vector<std::string> recipe_files() {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(".", error), end; !error && entry != end; entry.increment(error)) {
        const std::filesystem::path& path = entry->path();
        std::error_code kind_error;
        if (path.extension() == recipe_extension && entry->is_regular_file(kind_error))
            names.push_back(path.filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

void panel_internal::list_recipes(tk::DropDown& list) {
    std::vector<std::string> items;
    for (const RecipePreset& preset : recipe_presets()) items.emplace_back(preset.name);
    for (std::string& name : recipe_files()) items.push_back(std::move(name));
    list.set_items(std::move(items));
}

// A preset by its name; anything else is a file of the working folder.
void panel_internal::open_listed_recipe(int /*button_id*/) {
    const std::string chosen = control_window.recipe_list->chosen_text();
    if (chosen.empty()) return;
    for (const RecipePreset& preset : recipe_presets()) {
        if (chosen != preset.name) continue;
        const RecipeRead read = read_recipe(preset.text);
        assert(read.ok && "every preset reads (a test reads each one)");
        open_recipe(read.recipe, chosen);
        return;
    }
    open_recipe_file(chosen);
}

Recipe current_recipe() {
    const ControlWindow& c = control_window;
    Recipe recipe;
    recipe.grown = c.drawing_grown && generation_snapshot.has_run;
    recipe.values = recipe.grown ? c.last_run_values : tree_parameters;
    // What no run reads (leaves shown, the third rule's left-hand side) is taken as it is now, as drawn.
    for (const ParameterInfo& info : parameter_table) {
        if (info.grows_tree) continue;
        switch (info.kind) {
        case ParameterKind::Text: recipe.values.*info.text = tree_parameters.*info.text; break;
        case ParameterKind::Int:
        case ParameterKind::Flag: recipe.values.*info.whole = tree_parameters.*info.whole; break;
        case ParameterKind::Float: recipe.values.*info.real = tree_parameters.*info.real; break;
        }
    }
    recipe.random_state = recipe.grown ? generation_snapshot.start_random_state : random_source.state;
    recipe.segment_length = recipe.grown ? generation_snapshot.start_segment_length : segment_length;
    recipe.view = kept_view(view_state);
    return recipe;
}

void open_recipe(const Recipe& recipe, const std::string& name) {
    ControlWindow& c = control_window;
    view_state.speed_y = 0.0f;
    c.regrow_pending = false;  // the opened tree replaces whatever was due

    panel_internal::open_linked_limits();
    panel_internal::write_values(recipe.values);
    update_linked_limits();

    random_source.state = recipe.random_state;
    segment_length = recipe.segment_length;
    std::string what = "Opened " + name;
    if (recipe.grown) {
        const GenerationOutcome outcome = generate_tree(tree_parameters.seed, panel_internal::progress_watch());
        panel_internal::after_run(outcome);
        what += ": " + panel_internal::describe(outcome);
    } else {
        clear_geometry();
        c.drawing_grown = false;
    }

    restore_kept_view(view_state, recipe.view);
    reload_view_frustum();

    c.status_line->set_text(panel_internal::with_live_note(what));
    follow_turning();
    request_frame();
    record_history_step(what.c_str());
}

bool open_recipe_file(const std::string& path) {
    const RecipeRead read = read_recipe_file(path);
    if (!read.ok) {
        report_failure("Could not open " + path + ": " + read.message);
        return false;
    }
    open_recipe(read.recipe, std::filesystem::path(path).filename().string());
    if (!read.message.empty()) {
        control_window.status_line->set_text(control_window.status_line->get_text() + ". " + read.message);
    }
    return true;
}
