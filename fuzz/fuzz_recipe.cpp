// libFuzzer target over the recipe reader: any bytes, or a bundled recipe with the input spliced into it.
// A text either reads, with every value within its field's limits, and then writes and reads back the very
// same recipe, or is refused with a message; it never crashes. set_recipe_value keeps the same promises.
#include "model/recipe.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Turns one fuzzer input into either a text for read_recipe or a single key and value for
// set_recipe_value, and holds the result to fixed rules. Both routes meet in check_recipe, which
// tests the limits, and then check_round_trip, which writes the recipe and reads it again. A
// broken rule ends in abort, which libFuzzer records as a crash along with the input; unlike
// assert, this also works in builds that define NDEBUG.
void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Compares bytes because == would take -0 for 0 and would never find a NaN equal to itself.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void check_recipe(const Recipe& recipe) {
    const TreeParameters& v = recipe.values;
    for (const ParameterInfo& info : parameter_table) {
        // Only the member pointer matching the kind is set and the others are null, so the kind
        // must be looked at before any is followed.
        switch (info.kind) {
        case ParameterKind::Text: check((v.*info.text).size() <= recipe_text_limit_bytes, "texts within the limit"); break;
        case ParameterKind::Flag: check(v.*info.whole == 0 || v.*info.whole == 1, "a flag is 0 or 1"); break;
        case ParameterKind::Int:
            check(v.*info.whole >= info.range.floor && v.*info.whole <= info.range.ceiling, "whole numbers in range");
            break;
        // Written as two comparisons that must hold, so a NaN fails as well.
        case ParameterKind::Float:
            check(v.*info.real >= info.range.floor && v.*info.real <= info.range.ceiling, "floats in range");
            break;
        }
    }
    check(v.theta_min <= v.theta_max && v.phi_min <= v.phi_max && v.length_min <= v.length_max,
          "no minimum above its maximum");
    check(std::isfinite(recipe.segment_length), "segment length finite");
    for (const float value : {recipe.view.angle_x, recipe.view.angle_y, recipe.view.distance, recipe.view.pan_x,
                              recipe.view.pan_y, recipe.view.tilt, recipe.view.near_scale, recipe.view.far_scale}) {
        check(std::isfinite(value), "view finite");
    }
    check(recipe.view.distance > 0.0f, "distance above 0");
}

// Stricter than the first read: there an accepted text may carry a message, here the writer's own
// output must give none.
void check_round_trip(const Recipe& recipe) {
    const RecipeRead again = read_recipe(write_recipe(recipe));
    check(again.ok && again.message.empty(), "a written recipe reads back without a note");
    const Recipe& r = again.recipe;
    for (const ParameterInfo& info : parameter_table) {
        switch (info.kind) {
        case ParameterKind::Text: check(r.values.*info.text == recipe.values.*info.text, "texts read back"); break;
        case ParameterKind::Flag:
        case ParameterKind::Int: check(r.values.*info.whole == recipe.values.*info.whole, "numbers read back"); break;
        case ParameterKind::Float:
            check(same_bits(r.values.*info.real, recipe.values.*info.real), "floats read back bit for bit");
            break;
        }
    }
    check(r.grown == recipe.grown && r.random_state == recipe.random_state, "the random start reads back");
    // These values have no row in parameter_table, so the loop above misses them; a new one must
    // be added here by hand.
    check(same_bits(r.segment_length, recipe.segment_length) && same_bits(r.view.angle_x, recipe.view.angle_x) &&
              same_bits(r.view.angle_y, recipe.view.angle_y) && same_bits(r.view.distance, recipe.view.distance) &&
              same_bits(r.view.pan_x, recipe.view.pan_x) && same_bits(r.view.pan_y, recipe.view.pan_y) && same_bits(r.view.tilt, recipe.view.tilt) &&
              same_bits(r.view.near_scale, recipe.view.near_scale) && same_bits(r.view.far_scale, recipe.view.far_scale),
          "the segment length and view read back bit for bit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Numbers are taken from the end of the input and strings from its front, so the last byte
    // picks the mode: 4 gives 4 % 3 = 1. Empty input gives mode 0 and an empty text.
    const int mode = input.ConsumeIntegralInRange(0, 2);
    std::string text;
    if (mode == 0) {
        text = input.ConsumeRemainingBytesAsString();
    } else {
        // A whole recipe with a piece replaced: the reader's deeper paths, not only its first line.
        const RecipePresets presets = recipe_presets();
        // Needs at least one preset, since count - 1 would wrap around at zero.
        const std::size_t which = input.ConsumeIntegralInRange<std::size_t>(0, presets.count - 1);
        text = presets.first[which].text;
        const std::size_t at = input.ConsumeIntegralInRange<std::size_t>(0, text.size());
        // Bounded by what follows the start, so a start at text.size() leaves a cut of 0 and the
        // piece is appended.
        const std::size_t cut = input.ConsumeIntegralInRange<std::size_t>(0, text.size() - at);
        const std::string piece = input.ConsumeRemainingBytesAsString();
        if (mode == 1) {
            text.replace(at, cut, piece);
        } else {
            // One line as set_recipe_value gets it: the piece up to its first '=' is the key.
            Recipe recipe;
            const std::size_t equals = piece.find('=');
            const std::string key = piece.substr(0, equals);
            // Later '=' signs stay in the value: "a=b=c" gives key "a" and value "b=c". Without
            // any, the whole piece is the key and the value is empty.
            const std::string value = equals == std::string::npos ? "" : piece.substr(equals + 1);
            const Recipe before = recipe;
            const std::string error = set_recipe_value(recipe, key, value);
            if (error.empty()) {
                // Tests the whole recipe, so the untouched defaults must keep the limits too.
                check_recipe(recipe);
                check_round_trip(recipe);
            } else {
                // Compares the written forms, which covers everything the writer puts out in one
                // test.
                check(write_recipe(recipe) == write_recipe(before), "a refused value changes nothing");
            }
            return 0;
        }
    }

    const RecipeRead read = read_recipe(text);
    if (!read.ok) {
        check(!read.message.empty(), "a refusal says why");
        return 0;
    }
    check_recipe(read.recipe);
    check_round_trip(read.recipe);
    return 0;
}
