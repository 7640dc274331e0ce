// Recipes: a tree kept as a small UTF-8 text file that grows the very same tree again: the sixteen values, the
// random start and start segment length of its run, and the view it was shown at. Reading is all or nothing:
// a recipe that is not wholly right changes nothing and says why. No GL; only read_recipe_file opens a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "generation/generation.h"

constexpr int recipe_format_version = 1;  // the number on the first line, "orvandel-recipe 1"
// A text value longer than this is refused: the most a text field holds, so whatever S saves reads back.
constexpr std::size_t recipe_text_limit_bytes = text_value_limit_bytes;
// Larger files are refused unread: seven texts at their limit, each byte written as \xHH at worst, and room
// for comments. Reading a file this size takes a small fraction of a second.
constexpr std::size_t recipe_file_limit_bytes = std::size_t{8} * 1024 * 1024;

// The view of the drawing window, as its record holds it.
struct RecipeView {
    float angle_x = 90.0f;  // degrees
    float angle_y = 0.0f;   // degrees
    float distance = 1.0f;  // model units from the eye to the model origin
    float pan_x = 0.0f;     // model units
    float pan_y = 0.0f;
    float tilt = 0.0f;        // degrees about the window's horizontal axis
    float near_scale = 1.0f;  // the frustum's planes as multiples of the start-up ones
    float far_scale = 1.0f;
};

struct Recipe {
    TreeParameters values = default_tree_parameters();
    bool grown = true;                 // false: the values alone, with an empty drawing
    std::uint32_t random_state = 1;    // the random source's state as the tree's run began
    float segment_length = 0.0f;       // model units, as the tree's run began
    RecipeView view;
};

// The recipe as text; read_recipe gives back the same recipe bit for bit.
std::string write_recipe(const Recipe& recipe);

struct RecipeRead {
    bool ok = false;
    Recipe recipe;        // meaningful when ok
    std::string message;  // when not ok, what is wrong (with the key and line); when ok, the values held to
                          // their limits, or empty
    // When ok: the extra rule lines that do not parse, each with the recipe's line and its own line within
    // the text, and why ("line 23: more_rules line 2 not used: ..."); kept in the text, left out by rewriting.
    std::string refused_rules;
};
RecipeRead read_recipe(std::string_view text);
// Refuses directories, FIFOs and other non-regular files without blocking, and files over the limit unread.
RecipeRead read_recipe_file(const std::string& path);

// One value by its recipe key, checked and held to limits as the reader does. Empty when set, else the error.
// `value` is written as after the `=` of a recipe line: texts in double quotes with their escapes.
std::string set_recipe_value(Recipe& recipe, std::string_view key, std::string_view value);

// The bundled recipes, compiled in (model/presets.cpp): the default tree first, then clearly different ones.
struct RecipePreset {
    const char* name;  // as the control window's list shows it
    const char* text;  // a recipe, read by read_recipe like any file
};
struct RecipePresets {
    const RecipePreset* first;
    std::size_t count;
    const RecipePreset* begin() const { return first; }
    const RecipePreset* end() const { return first + count; }
};
RecipePresets recipe_presets();
