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
#include <initializer_list>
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

// A path as the status line shows it: whole unless very long, else its start and its end around "...", so a
// long path cannot make the control window tall. Characters, not bytes, are counted.
std::string shown_path(const std::string& path) {
    constexpr std::size_t most_characters = 120;
    constexpr std::size_t kept_each_side = 56;
    std::vector<std::size_t> starts;  // byte index of each UTF-8 character
    for (std::size_t i = 0; i < path.size(); ++i) {
        if ((static_cast<unsigned char>(path[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    if (starts.size() <= most_characters) return path;
    return path.substr(0, starts[kept_each_side]) + "..." + path.substr(starts[starts.size() - kept_each_side]);
}

void report_failure(const std::string& path, const std::string& reason) {
    control_window.status_line->set_text("Could not open " + shown_path(path) + ": " + reason);
    std::fprintf(stderr, "%s\n", for_terminal("Could not open " + path + ": " + reason).c_str());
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
    const std::size_t presets = items.size();
    for (std::string& name : recipe_files()) items.push_back(std::move(name));
    // A recipe opened from another folder stays listed by its path, so that the box can show it.
    const std::string& elsewhere = control_window.recipe_opened_elsewhere;
    if (!elsewhere.empty() && std::find(items.begin() + static_cast<std::ptrdiff_t>(presets), items.end(),
                                        elsewhere) == items.end())
        items.push_back(elsewhere);
    const std::string was = list.chosen_text();
    list.set_divider_before(items.size() > presets ? static_cast<int>(presets) : -1);  // the files below
    list.set_items(std::move(items));
    // A chosen file that has gone from the folder is not silently swapped for another.
    if (!was.empty() && list.chosen_text() != was) {
        control_window.status_line->set_text(panel_internal::with_live_note(
            shown_path(was) + " is no longer in the folder; " + list.chosen_text() + " is chosen instead"));
    }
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

bool panel_internal::open_recipe_quietly(const Recipe& recipe, const std::string& stopped_message,
                                         GenerationOutcome& outcome) {
    ControlWindow& c = control_window;
    const auto write_recipe_values = [&recipe] {
        control_window.regrow_pending = false;  // the opened tree replaces whatever was due
        open_linked_limits();
        write_values(recipe.values);
        update_linked_limits();
    };
    if (!recipe.grown) {
        write_recipe_values();
        outcome = grow_recipe(recipe);
        c.drawing_grown = false;
        reload_view_frustum();
        return true;
    }
    outcome = stoppable_run(
        write_recipe_values,
        [&recipe](ProgressWatch watch) {
            const GenerationOutcome grown = grow_recipe(recipe, watch);
            if (!grown.stopped) reload_view_frustum();  // the frame that shows the tree is drawn at its view
            return grown;
        },
        stopped_message);
    if (outcome.stopped) return false;
    after_run(outcome);
    return true;
}

void open_recipe(const Recipe& recipe, const std::string& name) {
    GenerationOutcome outcome;
    if (!panel_internal::open_recipe_quietly(recipe, "Opening " + name + " stopped; everything is as it was",
                                             outcome))
        return;
    std::string what = "Opened " + shown_path(name);
    if (recipe.grown) what += ": " + panel_internal::describe(outcome);
    control_window.status_line->set_text(panel_internal::with_live_note(what));
    follow_turning();
    request_frame();
    record_history_step(what.c_str());
}

namespace {

// The Recipe list's box shows the file just opened: a file of the working folder by its name, one from
// elsewhere by its path, listed after the folder's files.
void show_in_list(const std::string& path) {
    ControlWindow& c = control_window;
    if (c.recipe_list == nullptr) return;
    const std::filesystem::path file(path);
    std::error_code error;
    const bool here = std::filesystem::equivalent(file.has_parent_path() ? file.parent_path() : ".", ".", error);
    const std::string item = here ? file.filename().string() : path;
    c.recipe_opened_elsewhere = here ? "" : path;
    panel_internal::list_recipes(*c.recipe_list);
    const std::vector<std::string>& items = c.recipe_list->items();
    const auto at = std::find(items.begin(), items.end(), item);
    if (at != items.end()) c.recipe_list->choose(static_cast<int>(at - items.begin()));
}

}  // namespace

bool open_recipe_file(const std::string& path) {
    const RecipeRead read = read_recipe_file(path);
    if (!read.ok) {
        report_failure(path, read.message);
        return false;
    }
    open_recipe(read.recipe, std::filesystem::path(path).filename().string());
    show_in_list(path);
    for (const std::string* note : {&read.message, &read.refused_rules}) {
        if (!note->empty())
            control_window.status_line->set_text(control_window.status_line->get_text() + ". " + *note);
    }
    return true;
}

// A text as a terminal may be given it: control characters (escape among them, and the C1 ones, written
// as UTF-8 or as bare bytes) as \xHH, so a file's name can neither retitle nor clear the terminal.
std::string for_terminal(const std::string& text) {
    constexpr unsigned char first_printable = 0x20, delete_character = 0x7F;
    constexpr unsigned char c1_first = 0x80, c1_last = 0x9F, c1_lead = 0xC2;
    const auto is_c1 = [&](std::size_t i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        return byte >= c1_first && byte <= c1_last;
    };
    std::string out;
    const auto escape = [&](unsigned char byte) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        out += escaped;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == c1_lead && i + 1 < text.size() && is_c1(i + 1)) {
            escape(byte);
            escape(static_cast<unsigned char>(text[++i]));
        } else if (byte < first_printable || byte == delete_character ||
                   (is_c1(i) && (i == 0 || static_cast<unsigned char>(text[i - 1]) < c1_first))) {
            escape(byte);
        } else {
            out += text[i];
        }
    }
    return out;
}
