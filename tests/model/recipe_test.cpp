// Recipes as text: a table of texts and what each reads as (values or the exact error), write then read bit
// for bit for every preset and for randomised recipes, and files that must be refused without blocking.
#include "model/recipe.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Compares the bytes because == would accept 0.0 for -0.0 and would reject a NaN that came back
// unchanged. A lost sign of zero therefore counts as a difference.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every field of two recipes equal, floats bit for bit.
void expect_same(const Recipe& a, const Recipe& b) {
    // Going through the table means a parameter added to it is compared here with no further
    // change. SCOPED_TRACE adds the key to a failure, which would otherwise show just the member
    // pointer expression.
    for (const ParameterInfo& info : parameter_table) {
        SCOPED_TRACE(info.recipe_key);
        switch (info.kind) {
        case ParameterKind::Text: EXPECT_EQ(a.values.*info.text, b.values.*info.text); break;
        case ParameterKind::Int:
        // Flags are stored as whole numbers, so both kinds go through the same member pointer.
        case ParameterKind::Flag: EXPECT_EQ(a.values.*info.whole, b.values.*info.whole); break;
        case ParameterKind::Float: EXPECT_TRUE(same_bits(a.values.*info.real, b.values.*info.real)); break;
        }
    }
    // From here on the fields are outside parameter_table and are listed by hand. A field added to
    // Recipe or its view must be added here too, or the round-trip tests will not notice when it
    // is lost.
    EXPECT_EQ(a.grown, b.grown);
    EXPECT_EQ(a.random_state, b.random_state);
    EXPECT_TRUE(same_bits(a.segment_length, b.segment_length));
    EXPECT_TRUE(same_bits(a.view.angle_x, b.view.angle_x));
    EXPECT_TRUE(same_bits(a.view.angle_y, b.view.angle_y));
    EXPECT_TRUE(same_bits(a.view.distance, b.view.distance));
    EXPECT_TRUE(same_bits(a.view.pan_x, b.view.pan_x));
    EXPECT_TRUE(same_bits(a.view.pan_y, b.view.pan_y));
    EXPECT_TRUE(same_bits(a.view.tilt, b.view.tilt));
    EXPECT_TRUE(same_bits(a.view.near_scale, b.view.near_scale));
    EXPECT_TRUE(same_bits(a.view.far_scale, b.view.far_scale));
}

// The default recipe's text with the line of `key` replaced by `line` (or removed when `line` is empty).
std::string with_line(const std::string& key, const std::string& line) {
    // Starts from what the writer produces now, so the tests built on this follow the format by
    // themselves. The exact line numbers expected further down do depend on the order of its
    // lines.
    const std::string text = write_recipe(Recipe{});
    // The line break in front and the " = " behind make the whole key match at the start of a
    // line, not the tail of a longer key or a word in the comment lines.
    const std::size_t start = text.find("\n" + key + " = ");
    // An ASSERT needs a function returning void, so an unknown key records a failure here and the
    // function still returns a text.
    EXPECT_NE(start, std::string::npos) << key;
    const std::size_t end = text.find('\n', start + 1);
    // start + 1 keeps the line break that ends the line before, and end + 1 drops the one that
    // ended the old line. A replacement therefore brings its own break, and a removal leaves no
    // blank line behind.
    return text.substr(0, start + 1) + (line.empty() ? "" : line + "\n") + text.substr(end + 1);
}

// The value goes in as raw text, so a caller testing a text field supplies the quotes and escapes
// itself. An empty value leaves "key = " standing, which is a malformed line rather than an absent
// key.
std::string with_value(const std::string& key, const std::string& value) {
    return with_line(key, key + " = " + value);
}

TEST(Recipe, KeysAreTheParameterTableNamesAndTheDefaultRecipeReadsBack) {
    const std::string text = write_recipe(Recipe{});
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // prefix test.
    EXPECT_EQ(text.rfind("orvandel-recipe 1\n", 0), 0u);
    // Every key of the first format; the keys added later only when their value is not the default.
    for (const ParameterInfo& info : parameter_table) {
        // Searched as in with_line, so a key mentioned inside a comment or a value does not count
        // as written.
        const bool written = text.find("\n" + std::string(info.recipe_key) + " = ") != std::string::npos;
        EXPECT_EQ(written, !info.optional_in_recipe) << info.recipe_key;
    }
    // The fields' own way of showing numbers.
    EXPECT_NE(text.find("\nlength_min = 0.100\n"), std::string::npos);
    EXPECT_NE(text.find("\nscale_factor = 1.500\n"), std::string::npos);
    EXPECT_NE(text.find("\ntheta_max = 35\n"), std::string::npos);
    EXPECT_NE(text.find("\nrule2_successor = \"F-)[[X]-X]+)[+FX]-)F[+FX]-X\"\n"), std::string::npos);
    // Reads the unedited default text. The empty message below matters as much as ok: a note there
    // would mean that a default lies outside its own limits.
    const RecipeRead read = read_recipe(text);
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.message, "");
    expect_same(read.recipe, Recipe{});
}

// One row of the table below: value is the raw text put after "key = ", and the result is checked
// through the writer. So 2.5e0 is looked for as 2.500, and a row tests the reader and the writer's
// number format together.
struct ValueCase {
    const char* key;
    const char* value;
    const char* expected_message;  // "" when read without a note
    const char* check_key;         // a value to look at afterwards, by key ...
    const char* check_value;       // ... as write_recipe writes it
};

// Values that read, some held to their field's limits as a typed value is.
TEST(Recipe, ValuesReadAndHeldToTheirLimits) {
    // Numbers too big for their type are held, not refused: 1e999 becomes 5.000 and a 23-digit
    // theta_max becomes 35. Too small ones become zero without a note, as 12345e-999 does. The
    // sign of zero survives in the view (view_pan_x -0 gives -0.000) but not in scale_factor.
    // Where three decimals would not give the same float back, more digits are written, as for
    // 1e-40. Notes quote the number as typed, except that view_near_scale, held to its partner, is
    // shown as 100.000.
    const ValueCase cases[] = {
        {"seed", R"("F\"[\\]\n\r\t\x01\x7f é")", "", "seed", R"("F\"[\\]\n\r\t\x01\x7F é")"},
        {"seed", R"("")", "", "seed", R"("")"},
        {"theta_min", "20", "", "theta_min", "20"},
        {"theta_max", "40", "Held to limits: theta_max 40 to 35", "theta_max", "35"},
        {"theta_max", "99999999999999999999999", "Held to limits: theta_max 99999999999999999999999 to 35",
         "theta_max", "35"},
        {"phi_min", "-5", "Held to limits: phi_min -5 to 0", "phi_min", "0"},
        {"iterations", "0", "Held to limits: iterations 0 to 1", "iterations", "1"},
        {"iterations", "9", "Held to limits: iterations 9 to 7", "iterations", "7"},
        {"scale_factor", "6", "Held to limits: scale_factor 6 to 5.000", "scale_factor", "5.000"},
        {"scale_factor", "-1", "Held to limits: scale_factor -1 to 0.000", "scale_factor", "0.000"},
        {"scale_factor", "1e999", "Held to limits: scale_factor 1e999 to 5.000", "scale_factor", "5.000"},
        {"scale_factor", "-123.4e99999999999999999999", "Held to limits: scale_factor -123.4e99999999999999999999 to 0.000",
         "scale_factor", "0.000"},
        {"scale_factor", "0.00001e-999", "", "scale_factor", "0.000"},
        {"scale_factor", "12345e-999", "", "scale_factor", "0.000"},
        {"view_pan_y", "-0.0000e-400", "", "view_pan_y", "-0.000"},
        {"scale_factor", "0.05e400", "Held to limits: scale_factor 0.05e400 to 5.000", "scale_factor", "5.000"},
        {"scale_factor", "0.05e-400", "", "scale_factor", "0.000"},
        {"scale_factor", "2.5e0", "", "scale_factor", "2.500"},
        {"length_max", "0.05", "Held to limits: length_max 0.05 to 0.100", "length_max", "0.100"},
        {"length_min", "0.1", "", "length_min", "0.100"},  // the float nearest one tenth, as the field has it
        {"show_leaves", "1", "", "show_leaves", "1"},
        {"random_state", "4294967295", "", "random_state", "4294967295"},
        {"view_angle_y", "-1234.5", "", "view_angle_y", "-1234.500"},
        {"view_pan_x", "-0", "", "view_pan_x", "-0.000"},
        {"segment_length", "1e-40", "", "segment_length", "9.9999461e-41"},
        // Written as the number fields take them: a plus, a decimal comma, a whole number with a point or an
        // exponent, a comment after the value.
        {"theta_min", "+20", "", "theta_min", "20"},
        {"theta_min", "20.0", "", "theta_min", "20"},
        {"theta_min", "2e1", "", "theta_min", "20"},
        {"theta_max", "35 # the widest", "", "theta_max", "35"},
        {"scale_factor", "1,5", "", "scale_factor", "1.500"},
        {"scale_factor", "+.5", "", "scale_factor", "0.500"},
        {"scale_factor", "-0", "", "scale_factor", "0.000"},  // as the field: never -0
        {"random_state", "7e2", "", "random_state", "700"},
        {"seed", R"("X#1" # the start)", "", "seed", R"("X#1")"},
        {"view_tilt", "1,25#", "", "view_tilt", "1.250"},
        // Held as a run of the program would have it.
        {"segment_length", "3e38", "Held to limits: segment_length 3e38 to 0.300", "segment_length", "0.300"},
        {"segment_length", "-2", "Held to limits: segment_length -2 to 0.000", "segment_length", "0.000"},
        {"view_near_scale", "100", "Held to limits: view_near_scale 100.000 to 1.000 (its far scale)",
         "view_near_scale", "1.000"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        const RecipeRead read = read_recipe(with_value(c.key, c.value));
        // An ASSERT leaves the whole test at the first row that is refused, since its recipe would
        // have nothing useful to check. The EXPECTs let the later rows run.
        ASSERT_TRUE(read.ok) << read.message;
        EXPECT_EQ(read.message, c.expected_message);
        const std::string written = write_recipe(read.recipe);
        // The line breaks on both sides compare the full line, so an expected 35 is not satisfied
        // by 350 or by 35.5.
        EXPECT_NE(written.find("\n" + std::string(c.check_key) + " = " + c.check_value + "\n"), std::string::npos)
            << written;
    }
}

// A minimum above its maximum is held to the maximum, as the control window holds a typed minimum.
TEST(Recipe, MinimumAboveItsMaximumIsHeldToIt) {
    // theta_min = 30 is within its own range and is too high only once theta_max is lowered to 25
    // on the next line. This separates the pair rule from the field's own limits.
    std::string text = with_value("theta_min", "30");
    // 14 is the length of "theta_max = 35", and 18 below that of "length_min = 0.100". If a
    // default or its format changes, the search text and the count have to change together.
    text.replace(text.find("theta_max = 35"), 14, "theta_max = 25");
    text.replace(text.find("length_min = 0.100"), 18, "length_min = 2");
    const RecipeRead read = read_recipe(text);
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.recipe.values.theta_min, 25);
    EXPECT_EQ(read.recipe.values.theta_max, 25);
    EXPECT_EQ(read.recipe.values.length_min, 1.5f);
    // length_min is held by its own limit, so its note has no "(its maximum)". It comes first
    // although theta_min stands earlier in the text, because fields are held to their own limits
    // before pairs are compared.
    EXPECT_EQ(read.message,
              "Held to limits: length_min 2 to 1.500; theta_min 30 to 25 (its maximum)");
}

// text is a std::string because one row holds a real NUL byte, which would end a C string early.
// message is a plain pointer, so whatever it points to has to outlive the table.
struct ErrorCase {
    const char* what;
    std::string text;
    const char* message;
};

// Every refusal names what is wrong, and where.
TEST(Recipe, BadTextsAreRefusedWithAClearMessage) {
    const std::string good = write_recipe(Recipe{});
    // Declared before the table because several rows keep its c_str(), which stays valid as long
    // as this string lives unchanged.
    const std::string not_recipe = "not an Orvandel recipe: the first line must be \"orvandel-recipe 1\"";
    const std::vector<ErrorCase> cases = {
        {"empty", "", not_recipe.c_str()},
        {"another format", "P3\n1 1\n", not_recipe.c_str()},
        {"no version", "orvandel-recipe\nseed = \"X\"\n", not_recipe.c_str()},
        {"version glued on", "orvandel-recipe1\n", not_recipe.c_str()},
        {"version zero", "orvandel-recipe 0\n", not_recipe.c_str()},
        {"newer version", "orvandel-recipe 2\nseed = \"X\"\n",
         "recipe format version 2 is newer than this Orvandel reads (version 1)"},
        {"unknown key", with_line("seed", "sead = \"X\""), "line 4: unknown key \"sead\""},
        {"key twice", good + "theta_min = 12\n", "line 31: theta_min given twice (first on line 11)"},
        {"no equals sign", with_line("seed", "seed \"X\""), "line 4: \"key = value\" expected, found \"seed \"X\"\""},
        {"text without quotes", with_value("seed", "X"),
         "line 4: malformed value of seed: \"X\"; a text in double quotes expected"},
        {"quote inside", with_value("seed", R"("a"b")"),
         "line 4: after the closing quote only a comment (# ...) may follow, found \"b\"\" (a quote inside a text "
         "is written \\\")"},
        {"unknown escape", with_value("seed", R"("\q")"), "line 4: malformed value of seed: \"\\q\"; unknown escape \\q"},
        {"short hex escape", with_value("seed", R"("\x4")"),
         "line 4: malformed value of seed: \"\\x4\"; \\x takes two hexadecimal digits"},
        {"hidden NUL", with_value("seed", R"("F\x00")"),
         "line 4: malformed value of seed: \"F\\x00\"; \\x00 (a NUL byte) is refused: a text field cannot show or "
         "hold it"},
        {"fraction for a whole number", with_value("theta_min", "12.5"),
         "line 11: malformed value of theta_min: \"12.5\"; a whole number expected, such as 10"},
        {"word for a number", with_value("scale_factor", "big"),
         "line 17: malformed value of scale_factor: \"big\"; a number expected, such as 1.500"},
        {"nan", with_value("length_max", "nan"),
         "line 16: malformed value of length_max: \"nan\"; a number expected, such as 1.500"},
        {"comma and point", with_value("length_max", "1,2.5"),
         "line 16: malformed value of length_max: \"1,2.5\"; a number expected, such as 1.500"},
        {"two signs", with_value("length_max", "+-1"),
         "line 16: malformed value of length_max: \"+-1\"; a number expected, such as 1.500"},
        {"empty", with_value("length_max", ""), "line 16: malformed value of length_max: nothing; a number expected, such as 1.500"},
        {"flag 2", with_value("show_leaves", "2"), "line 19: malformed value of show_leaves: \"2\"; 0 or 1 expected"},
        {"random state too big", with_value("random_state", "4294967296"),
         "line 21: malformed value of random_state: \"4294967296\"; a whole number from 0 to 4294967295 expected"},
        {"infinite view", with_value("view_angle_x", "1e39"),
         "line 23: malformed value of view_angle_x: \"1e39\"; a finite number expected"},
        {"zero distance", with_value("view_distance", "0"),
         "line 25: malformed value of view_distance: \"0\"; a number above 0 expected"},
        {"missing keys", with_line("view_pan_y", ""), "missing: view_pan_y"},
        {"text too long", with_value("rule1_successor", "\"" + std::string(recipe_text_limit_bytes + 1, 'F') + "\""),
         "line 8: rule1_successor is too long: 262,145 bytes, at most 262,144"},
        {"cut inside the last number", good.substr(0, good.size() - 3),
         "line 30: the file ends inside this line: a recipe ends with a line break after its last line (cut short?)"},
        {"no line break after the last line", good.substr(0, good.size() - 1),
         "line 30: the file ends inside this line: a recipe ends with a line break after its last line (cut short?)"},
        {"NUL byte", good.substr(0, 30) + std::string(1, '\0') + good.substr(30),
         "line 2: a NUL byte; a recipe is text"},
        {"invalid UTF-8", with_value("seed", "\"\xC3\x28\""), "line 4: not valid UTF-8"},
        {"overlong UTF-8", with_value("seed", "\"\xC0\xAF\""), "line 4: not valid UTF-8"},
        {"surrogate", with_value("seed", "\"\xED\xA0\x80\""), "line 4: not valid UTF-8"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RecipeRead read = read_recipe(c.text);
        EXPECT_FALSE(read.ok);
        // The message is compared whole, wording and line number included, so rewording an error
        // in the reader means changing its row here.
        EXPECT_EQ(read.message, c.message);
    }
}

TEST(Recipe, CommentsBlankLinesByteOrderMarkAndCarriageReturnsAreAllowed) {
    std::string text = "\xEF\xBB\xBF" "orvandel-recipe 1\r\n# a note\r\n\r\n";
    // The format line is already in text with its own line ending, so it is cut from the default
    // recipe to avoid giving it twice.
    const std::string body = write_recipe(Recipe{}).substr(std::string("orvandel-recipe 1\n").size());
    for (const char c : body) {
        // Puts a carriage return before each line feed, so the body has the same line endings as
        // the lines above it.
        if (c == '\n') text += '\r';
        text += c;
    }
    // Done after the body is added, so the indent, the tab and the trailing blanks sit on a line
    // that also ends in a carriage return. All of them have to be stripped for 12 to read as a
    // whole number.
    text.replace(text.find("theta_min = 10"), 14, "  theta_min\t=   12  ");
    // Offset 3 is just past the three bytes of the mark, which must stay at the very start. The
    // added lines end in a bare line feed, so the text also mixes both kinds of line ending.
    text.insert(3, "# comments and blank lines may come first\n\n");  // after the byte order mark
    const RecipeRead read = read_recipe(text);
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.recipe.values.theta_min, 12);
    EXPECT_EQ(read.recipe.values.seed, "X");
}

TEST(Recipe, EveryPresetReadsAndWritesBackBitForBit) {
    std::size_t count = 0;
    std::vector<std::string> names;
    for (const RecipePreset& preset : recipe_presets()) {
        SCOPED_TRACE(preset.name);
        ++count;
        names.emplace_back(preset.name);
        const RecipeRead read = read_recipe(preset.text);
        ASSERT_TRUE(read.ok) << read.message;
        EXPECT_EQ(read.message, "") << "a preset holds nothing to limits";
        // The second reading is compared with the first, not with the preset's own text, so a
        // preset may be laid out differently from what the writer produces as long as its values
        // survive.
        const RecipeRead again = read_recipe(write_recipe(read.recipe));
        ASSERT_TRUE(again.ok) << again.message;
        expect_same(again.recipe, read.recipe);
    }
    // Without a lower bound an empty or shortened list would pass, since the loop would have
    // little or nothing to check.
    EXPECT_GE(count, 8u);
    // front() on an empty vector is undefined, so this has to stop the test rather than just
    // record a failure.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "Default tree");
    const RecipeRead first = read_recipe(recipe_presets().begin()->text);
    ASSERT_TRUE(first.ok);
    EXPECT_TRUE(grows_same_tree(first.recipe.values, default_tree_parameters()));
    EXPECT_EQ(first.recipe.values.show_leaves, default_tree_parameters().show_leaves);
}

// Random bit patterns: every float in its field's range, every finite float in the view, any bytes in texts.
TEST(Recipe, RandomisedRecipesReadBackBitForBit) {
    // The fixed seed and plain use of the generator, with no library distribution, give the same
    // recipes on each run, so a failing round can be repeated.
    std::mt19937 random(20);
    // Draws raw bit patterns until one is a finite float within the range, which reaches tiny
    // values and odd last digits that evenly spread numbers would rarely hit. NaN and the
    // infinities are thrown away by isfinite.
    const auto any_float = [&](float low, float high) {
        for (;;) {
            const auto bits = static_cast<std::uint32_t>(random());
            float value;
            std::memcpy(&value, &bits, sizeof value);
            if (std::isfinite(value) && value >= low && value <= high) return value;
            // Few patterns fit a narrow range: for 0.1 to 1.5 it is under one in a hundred. After
            // one miss in four, a point between the ends is taken instead, which keeps the loop
            // short. t runs from 0 to 1 in steps of 1/999, so both ends can come up.
            if (random() % 4 == 0) {
                const float t = static_cast<float>(random() % 1000) / 999.0f;
                return low * (1.0f - t) + high * t;  // no overflow for ranges as wide as the floats
            }
        }
    };
    const float huge = std::numeric_limits<float>::max();
    for (int round = 0; round < 2000; ++round) {
        Recipe recipe;
        for (const ParameterInfo& info : parameter_table) {
            switch (info.kind) {
            case ParameterKind::Text: {
                // Lengths run from 0 to 11, so empty texts are covered as well.
                std::string text(random() % 12, ' ');
                // Many of these byte runs are not valid UTF-8, which the reader refuses in its
                // input. They come back just because the writer turns such bytes into \x escapes.
                for (char& c : text) c = static_cast<char>(1 + random() % 255);  // no field holds a NUL
                recipe.values.*info.text = text;
                break;
            }
            case ParameterKind::Flag: recipe.values.*info.whole = static_cast<int>(random() % 2); break;
            case ParameterKind::Int: {
                const int low = static_cast<int>(info.range.floor), high = static_cast<int>(info.range.ceiling);
                // The + 1 lets the ceiling itself come up: for iterations, 1 to 7, the remainder
                // of 7 is 0 to 6 and the result 1 to 7.
                recipe.values.*info.whole = low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
                break;
            }
            case ParameterKind::Float:
                recipe.values.*info.real =
                    any_float(static_cast<float>(info.range.floor), static_cast<float>(info.range.ceiling));
                break;
            }
        }
        // Pairs in order, as the control window keeps them.
        if (recipe.values.theta_min > recipe.values.theta_max) std::swap(recipe.values.theta_min, recipe.values.theta_max);
        // A pair left in the wrong order would be held by the reader, and the round would then
        // fail on its message and on the changed minimum although nothing was lost in the text.
        if (recipe.values.phi_min > recipe.values.phi_max) std::swap(recipe.values.phi_min, recipe.values.phi_max);
        if (recipe.values.length_min > recipe.values.length_max)
            std::swap(recipe.values.length_min, recipe.values.length_max);
        recipe.grown = random() % 2 == 0;
        recipe.random_state = static_cast<std::uint32_t>(random());
        // The reader holds a longer or negative segment length, so the draw stays between the two
        // ends that it leaves alone.
        recipe.segment_length = any_float(0.0f, longest_segment_length());
        recipe.view.angle_x = any_float(-huge, huge);
        recipe.view.angle_y = any_float(-1e6f, 1e6f);
        // A distance of 0 is refused, so the range starts at the smallest float above it, which
        // also tests that the writer does not round a tiny distance down to 0.000.
        recipe.view.distance = any_float(std::numeric_limits<float>::denorm_min(), huge);
        recipe.view.pan_x = any_float(-huge, huge);
        recipe.view.pan_y = any_float(-1.0f, 1.0f);
        recipe.view.tilt = any_float(-huge, huge);
        recipe.view.near_scale = any_float(1e-3f, 1e3f);
        recipe.view.far_scale = any_float(1e-3f, 1e3f);
        // A near scale above the far one is held to it by the reader, so this pair needs the same
        // ordering as the minimum and maximum pairs.
        if (recipe.view.near_scale > recipe.view.far_scale) std::swap(recipe.view.near_scale, recipe.view.far_scale);

        const RecipeRead read = read_recipe(write_recipe(recipe));
        ASSERT_TRUE(read.ok) << read.message << "\n" << write_recipe(recipe);
        EXPECT_EQ(read.message, "");
        expect_same(read.recipe, recipe);
        // expect_same records failures without stopping, so this ends the loop after the first bad
        // round and keeps the report to one recipe.
        if (HasFailure()) break;
    }
}

TEST(Recipe, SetOneValueChecksAndHoldsAsTheReaderDoes) {
    Recipe recipe;
    EXPECT_EQ(set_recipe_value(recipe, "seed", "\"FX\""), "");
    EXPECT_EQ(recipe.values.seed, "FX");
    // An empty result means the value was taken, not that it was taken unchanged: 12 is held to 7
    // and, unlike in the file reader, nothing is reported.
    EXPECT_EQ(set_recipe_value(recipe, "iterations", "12"), "");
    EXPECT_EQ(recipe.values.iterations, 7);
    // The order of these calls matters. With the maximum at 20, a minimum of 30 becomes 20. A
    // maximum of 15 then meets that minimum and becomes 20 too. The value being set gives way and
    // its partner stays as it was.
    EXPECT_EQ(set_recipe_value(recipe, "theta_max", "20"), "");
    EXPECT_EQ(set_recipe_value(recipe, "theta_min", "30"), "");  // held to its maximum
    EXPECT_EQ(recipe.values.theta_min, 20);
    EXPECT_EQ(set_recipe_value(recipe, "theta_max", "15"), "");  // held to its minimum
    EXPECT_EQ(recipe.values.theta_max, 20);
    EXPECT_EQ(set_recipe_value(recipe, "random_state", "77"), "");
    EXPECT_EQ(recipe.random_state, 77u);

    // Taken after the accepted changes, so the comparison at the end shows that a refused call,
    // for an unknown key or a malformed value, leaves the recipe untouched.
    const Recipe before = recipe;
    EXPECT_EQ(set_recipe_value(recipe, "colour", "1"), "unknown key \"colour\"");
    EXPECT_EQ(set_recipe_value(recipe, "seed", "FX"), "malformed value of seed: \"FX\"; a text in double quotes expected");
    expect_same(recipe, before);
}

// A recipe written before the bending (every preset of that release, word for word in the format) reads with
// the bending at its defaults and writes back byte for byte; the bending's keys appear only when used, read
// back, and are held to their limits like any value.
TEST(Recipe, FilesFromBeforeTheBendingReadTheSameAndBendingKeysAreOptional) {
    // Spelled out rather than made with write_recipe, because a text from today's writer would
    // change along with it and prove nothing about older files.
    const std::string before = "orvandel-recipe 1\n"
        "# An Orvandel tree: the sixteen values of the control window, the random start of the tree's run\n"
        "# and the view it is shown at. Opens in Orvandel's \"Recipe\" panel or as `orvandel FILE.tree`.\n"
        "seed = \"X\"\nrule1_predecessor = \"F\"\nrule2_predecessor = \"X\"\nrule3_predecessor = \"X\"\n"
        "rule1_successor = \"FF\"\nrule2_successor = \"F[+X]F[-X]+X\"\nrule3_successor = \"F[-X]F[+X]-X\"\n"
        "theta_min = 20\ntheta_max = 30\nphi_min = 0\nphi_max = 90\nlength_min = 0.500\nlength_max = 1.200\n"
        "scale_factor = 2.000\niterations = 5\nshow_leaves = 1\ngrown = 1\nrandom_state = 12345\n"
        "segment_length = 0.0123\nview_angle_x = 90.000\nview_angle_y = 15.000\nview_distance = 1.500\n"
        "view_pan_x = 0.000\nview_pan_y = -0.250\nview_tilt = 0.000\nview_near_scale = 1.000\n"
        "view_far_scale = 1.000\n";
    const RecipeRead read = read_recipe(before);
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.message, "");
    const TreeParameters defaults = default_tree_parameters();
    EXPECT_EQ(read.recipe.values.bend_theta, defaults.bend_theta);
    EXPECT_EQ(read.recipe.values.bend_phi, defaults.bend_phi);
    EXPECT_EQ(read.recipe.values.bend_strength, 0.0f);
    // The reader keeps no comments, so this equality also pins the writer's two comment lines and
    // the 0.0123 that needs a fourth decimal. Changing any of them alters what older files turn
    // into when saved again.
    EXPECT_EQ(write_recipe(read.recipe), before);

    Recipe bent = read.recipe;
    // 0.25 is exact in binary, so the three decimals looked for below are certain to be enough.
    bent.values.bend_strength = 0.25f;
    const std::string written = write_recipe(bent);
    EXPECT_NE(written.find("\nbend_strength = 0.250\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("bend_theta"), std::string::npos) << "a direction at its default is left out";
    // With the directions set as well, the round trip covers the bending keys together, through
    // the same reader that filled in their defaults above.
    bent.values.bend_theta = -90;
    bent.values.bend_phi = 30;
    const RecipeRead again = read_recipe(write_recipe(bent));
    ASSERT_TRUE(again.ok) << again.message;
    expect_same(again.recipe, bent);

    const RecipeRead held = read_recipe(before + "bend_strength = 3\nbend_theta = 270\n");
    ASSERT_TRUE(held.ok) << held.message;
    EXPECT_EQ(held.message, "Held to limits: bend_strength 3 to 1.000; bend_theta 270 to 180");
    EXPECT_EQ(read_recipe(before + "bend_phi = 1\nbend_phi = 2\n").message, "line 32: bend_phi given twice (first on line 31)");

    Recipe set;
    EXPECT_EQ(set_recipe_value(set, "bend_strength", "0.4"), "");
    // The f matters: the field holds the float nearest to 0.4, which is not equal to the double
    // 0.4.
    EXPECT_EQ(set.values.bend_strength, 0.4f);
    EXPECT_EQ(set_recipe_value(set, "bend_phi", "-200"), "");
    EXPECT_EQ(set.values.bend_phi, -90);
}

// The extra rules: an optional key, written only when there are rules, so the file of a tree without them is
// what it was; lines that do not parse are kept and named with the recipe's line and their own.
TEST(Recipe, ExtraRulesAreOptionalAndTheirRefusedLinesNamed) {
    Recipe plain;
    const std::string without = write_recipe(plain);
    EXPECT_EQ(without.find("more_rules"), std::string::npos);
    const RecipeRead old = read_recipe(without);
    ASSERT_TRUE(old.ok) << old.message;
    EXPECT_EQ(old.recipe.values.more_rules, "");
    EXPECT_EQ(old.refused_rules, "");

    Recipe with = plain;
    // Holds a carriage return, line feeds and a double quote. Each must be escaped, since the
    // value has to stay on one line of the recipe and inside its quotes.
    with.values.more_rules = "A -> F[+A]\r\nA -> F[-A] : 2\nB < A > C -> \"\n";
    const std::string written = write_recipe(with);
    EXPECT_NE(written.find("\nmore_rules = \"A -> F[+A]\\r\\nA -> F[-A] : 2\\nB < A > C -> \\\"\\n\"\n"),
              std::string::npos)
        << written;
    const RecipeRead again = read_recipe(written);
    ASSERT_TRUE(again.ok) << again.message;
    expect_same(again.recipe, with);
    // The lone quote in the third rule is accepted as a replacement, so escaping it for the file
    // must not change how the rule parses.
    EXPECT_EQ(again.refused_rules, "");

    const RecipeRead refused = read_recipe(without + "\nmore_rules = \"A -> B\\nnothing\\n\\n[ -> F\"\n");
    // A bad rule line does not make the recipe unreadable: ok stays true, message stays empty, and
    // the complaints go to refused_rules.
    ASSERT_TRUE(refused.ok) << refused.message;
    EXPECT_EQ(refused.message, "");
    // Counting line breaks gives the number of lines in the text, 30 here. One more for the blank
    // line made by the leading break and one for the key itself gives 32.
    const std::size_t line = static_cast<std::size_t>(std::count(without.begin(), without.end(), '\n')) + 2;
    EXPECT_EQ(refused.refused_rules,
              "line " + std::to_string(line) + ": more_rules line 2 not used: no \"->\" between the symbol and its "
              "replacement; line " + std::to_string(line) + ": more_rules line 4 not used: the symbol replaced must "
              "be one symbol (a printable ASCII character other than [ ] + - ( ) < > :), not \"[\"");
    // The refused lines stay in the value exactly as given, so saving the recipe again does not
    // drop what the user typed.
    EXPECT_EQ(refused.recipe.values.more_rules, "A -> B\nnothing\n\n[ -> F");
}

// ---- Files ------------------------------------------------------------------------------------------------

class RecipeFile : public ::testing::Test {
protected:
    // The process number in the name keeps test programs running at the same time out of each
    // other's files. The framework runs this before each test of the fixture and TearDown after
    // it, even when an ASSERT ended the test early.
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("orvandel-recipe-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string path(const char* name) const { return (folder_ / name).string(); }
    std::filesystem::path folder_;
};

TEST_F(RecipeFile, ReadsARegularFile) {
    Recipe recipe;
    recipe.values.seed = "FFX";
    recipe.random_state = 123456;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next line reads it. Binary mode keeps the line breaks as written.
    std::ofstream(path("a.tree"), std::ios::binary) << write_recipe(recipe);
    const RecipeRead read = read_recipe_file(path("a.tree"));
    ASSERT_TRUE(read.ok) << read.message;
    expect_same(read.recipe, recipe);
}

TEST_F(RecipeFile, RefusesWhatIsNotARegularFileOfABearableSize) {
    std::filesystem::create_directory(path("folder.tree"));
    ASSERT_EQ(::mkfifo(path("fifo.tree").c_str(), 0600), 0);  // nobody writes: opening must not wait
    {
        // The inner block closes the stream before the file is resized, so no buffered text is
        // written afterwards. The file starts with a good recipe and is then stretched to one byte
        // past the limit.
        std::ofstream big(path("big.tree"), std::ios::binary);
        big << write_recipe(Recipe{});
    }
    std::filesystem::resize_file(path("big.tree"), recipe_file_limit_bytes + 1);  // sparse, never read

    // This wording is the system's own text for a file that does not exist, while the messages
    // below are the reader's.
    EXPECT_EQ(read_recipe_file(path("missing.tree")).message, "No such file or directory");
    EXPECT_EQ(read_recipe_file(path("folder.tree")).message, "a directory, not a recipe");
    EXPECT_EQ(read_recipe_file(path("fifo.tree")).message, "not a regular file");
    EXPECT_EQ(read_recipe_file(path("big.tree")).message, "larger than 8 MiB; a recipe is a few hundred bytes");
    EXPECT_FALSE(read_recipe_file(path("big.tree")).ok);
}

}  // namespace
