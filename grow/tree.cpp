// One tree of a batch: the random start of a variant, its file names, and growing a recipe's tree into this
// process's generation records with the view it is shown at. Needs generation/ and render/'s view record.
#include "grow/grow.h"

#include "generation/generation.h"
#include "render/render.h"

#include <algorithm>
#include <string>

namespace {

constexpr std::size_t least_variant_digits = 4;  // tree-0007; 10000 and on take more digits

// splitmix64's constants (Steele, Lea, Flood 2014).
constexpr std::uint64_t golden_gamma = 0x9E3779B97F4A7C15u;
constexpr std::uint64_t mix_multiplier_1 = 0xBF58476D1CE4E5B9u;
constexpr std::uint64_t mix_multiplier_2 = 0x94D049BB133111EBu;
constexpr unsigned state_bits = 32;

}  // namespace

std::uint32_t variant_random_state(std::uint32_t recipe_state, std::uint64_t k) {
    std::uint64_t z = (std::uint64_t{recipe_state} << state_bits) + k + golden_gamma;
    z = (z ^ (z >> 30)) * mix_multiplier_1;
    z = (z ^ (z >> 27)) * mix_multiplier_2;
    z ^= z >> 31;
    return static_cast<std::uint32_t>(z >> state_bits);
}

Recipe variant_recipe(const Recipe& recipe, std::uint64_t k) {
    Recipe variant = recipe;
    variant.random_state = variant_random_state(recipe.random_state, k);
    variant.grown = true;
    return variant;
}

std::string variant_digits(const GrowOptions& options, std::uint64_t k) {
    // Padded to the batch's widest number, so that a listing sorts the trees in their order.
    const std::size_t width = std::max(least_variant_digits, std::to_string(options.widest).size());
    std::string digits = std::to_string(k);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

std::string output_stem(const GrowOptions& options, std::uint64_t k) {
    if (!options.variants) return options.name;
    return options.name + "-" + variant_digits(options, k);
}

std::vector<std::string> output_extensions(const GrowOptions& options) {
    std::vector<std::string> extensions;
    for (const SavedFileKind& kind : saved_file_kinds) {
        const bool asked = kind.kind == SavedKind::png   ? options.png
                           : kind.kind == SavedKind::obj ? options.obj
                           : kind.kind == SavedKind::glb ? options.glb
                                                         : true;  // the recipe always
        if (asked) extensions.emplace_back(kind.ending);
        if (kind.kind == SavedKind::glb && options.glb && options.glb_options.level_files) {
            for (std::size_t level = 1; level < glb_most_levels; ++level) extensions.push_back(glb_level_file_ending(level));
        }
    }
    return extensions;
}

std::string grow_recipe_tree(const Recipe& recipe) {
    tree_parameters = recipe.values;
    random_source = RandomSource{};
    view_state = ViewState{};
    set_leaf_colours();
    const GenerationOutcome outcome = grow_recipe(recipe);
    return outcome.too_large ? outcome.message : std::string();
}
