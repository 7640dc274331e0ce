// orvandel-grow's command line: a table of good command lines and the options each gives, a table of bad
// ones and the problem each names, and the recipe file's place in it. Also the variants' random starts,
// which every batch ever written depends on.
#include "grow/grow.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

ArgumentsRead read(std::vector<std::string> words) {
    words.insert(words.begin(), "orvandel-grow");
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    return read_arguments(static_cast<int>(words.size()), argv.data());
}

// A recipe file in a folder of the test's own, removed with it.
class GrowRecipeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("grow-args-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string file(const std::string& name, const std::string& text) {
        const std::filesystem::path path = folder_ / name;
        std::ofstream(path) << text;
        return path.string();
    }

    std::filesystem::path folder_;
};

struct GoodCase {
    std::vector<std::string> words;
    std::function<void(const GrowOptions&)> check;
};

TEST(GrowArguments, GoodCommandLinesGiveTheirOptions) {
    const Recipe defaults;
    const std::vector<GoodCase> cases = {
        {{}, [&](const GrowOptions& o) {
             EXPECT_FALSE(o.variants);
             EXPECT_EQ(o.count, 1u);
             EXPECT_EQ(o.first, 0u);
             EXPECT_EQ(o.out_dir, ".");
             EXPECT_EQ(o.name, "tree");
             EXPECT_TRUE(o.png && o.obj);
             EXPECT_EQ(o.width, 600);
             EXPECT_EQ(o.height, 600);
             EXPECT_EQ(o.jobs, available_cores());
             EXPECT_FALSE(o.quiet);
             EXPECT_EQ(write_recipe(o.recipe), write_recipe(defaults));
         }},
        {{"--variants", "100", "--out", "forest"}, [](const GrowOptions& o) {
             EXPECT_TRUE(o.variants);
             EXPECT_EQ(o.count, 100u);
             EXPECT_EQ(o.first, 0u);
             EXPECT_EQ(o.out_dir, "forest");
         }},
        {{"-n", "5", "--first", "10", "-o", "f", "-j", "3", "-q"}, [](const GrowOptions& o) {
             EXPECT_EQ(o.count, 5u);
             EXPECT_EQ(o.first, 10u);
             EXPECT_EQ(o.jobs, 3);
             EXPECT_TRUE(o.quiet);
         }},
        {{"--variants", "1", "--first", "4294967295"}, [](const GrowOptions& o) { EXPECT_EQ(o.first, 4294967295u); }},
        {{"--formats", "obj"}, [](const GrowOptions& o) { EXPECT_TRUE(!o.png && o.obj); }},
        {{"--formats", "png,tree"}, [](const GrowOptions& o) { EXPECT_TRUE(o.png && !o.obj); }},
        {{"--formats", "tree"}, [](const GrowOptions& o) { EXPECT_TRUE(!o.png && !o.obj); }},
        {{"--size", "1200x900"}, [](const GrowOptions& o) {
             EXPECT_EQ(o.width, 1200);
             EXPECT_EQ(o.height, 900);
         }},
        {{"--size", "1x8192"}, [](const GrowOptions& o) { EXPECT_EQ(o.height, 8192); }},
        {{"--set", "iterations=7", "--set", "show_leaves=1", "--set", "seed=\"FX\""}, [](const GrowOptions& o) {
             EXPECT_EQ(o.recipe.values.iterations, 7);
             EXPECT_EQ(o.recipe.values.show_leaves, 1);
             EXPECT_EQ(o.recipe.values.seed, "FX");
         }},
        // Held to limits as the recipe reader holds them: the ceiling, and a minimum at its maximum.
        {{"--set", "iterations=12", "--set", "theta_max=20", "--set", "theta_min=30"}, [](const GrowOptions& o) {
             EXPECT_EQ(o.recipe.values.iterations, 7);
             EXPECT_EQ(o.recipe.values.theta_min, 20);
         }},
        {{"--set", "random_state=77", "--set", "view_angle_y=30"}, [](const GrowOptions& o) {
             EXPECT_EQ(o.recipe.random_state, 77u);
             EXPECT_EQ(o.recipe.view.angle_y, 30.0f);
         }},
        {{"--name", "oak"}, [](const GrowOptions& o) { EXPECT_EQ(o.name, "oak"); }},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const ArgumentsRead got = read(c.words);
        ASSERT_EQ(got.verdict, ArgumentsVerdict::run) << got.text;
        c.check(got.options);
    }
}

struct BadCase {
    std::vector<std::string> words;
    std::string names;  // the problem message contains this
};

TEST(GrowArguments, BadCommandLinesNameTheProblem) {
    const std::vector<BadCase> cases = {
        {{"--variants", "0"}, "--variants"},
        {{"--variants", "many"}, "--variants"},
        {{"--variants", "-3"}, "--variants"},
        {{"--variants", "4294967297"}, "--variants"},
        {{"--first", "3"}, "--variants"},  // --first needs --variants
        {{"-n", "10", "--first", "4294967290"}, "--first 4294967290 --variants 10"},
        {{"--size", "600"}, "--size 600"},
        {{"--size", "0x600"}, "--size 0x600"},
        {{"--size", "9000x10"}, "--size 9000x10"},
        {{"--size", "600x-6"}, "--size 600x-6"},
        {{"--formats", "gif"}, "gif"},
        {{"--formats", "png,jpg"}, "jpg"},
        {{"--jobs", "0"}, "--jobs"},
        {{"--jobs", "two"}, "--jobs"},
        {{"--set", "iterations"}, "--set iterations: give it as KEY=VALUE"},
        {{"--set", "=7"}, "--set =7"},
        {{"--set", "leaves=1"}, "--set leaves=1: unknown key"},
        {{"--set", "iterations=seven"}, "--set iterations=seven: malformed value of iterations"},
        {{"--set", "seed=FX"}, "--set seed=FX: malformed value of seed"},  // texts go in double quotes
        {{"--name", "a/b"}, "--name a/b"},
        {{"--name", ".hidden"}, "--name .hidden"},
        {{"--bogus"}, "--bogus"},
        {{"/no/such/recipe.tree"}, "/no/such/recipe.tree: "},
        {{"a.tree", "b.tree"}, "b.tree"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const ArgumentsRead got = read(c.words);
        ASSERT_EQ(got.verdict, ArgumentsVerdict::error);
        EXPECT_NE(got.text.find(c.names), std::string::npos) << got.text;
    }
}

// The GLB's options: the plain file by default; each option read, and bad values named.
TEST(GrowArguments, GlbOptions) {
    const GlbOptions plain = read({}).options.glb_options;
    EXPECT_EQ(plain.most_sides, default_tube_sides);
    EXPECT_EQ(plain.encoding, GlbEncoding::plain);
    EXPECT_FALSE(plain.levels);
    EXPECT_EQ(plain.thickness, GlbThickness::drawn);
    const ArgumentsRead got = read({"--formats", "glb", "--glb-sides", "12", "--glb-encoding", "meshopt", "--glb-levels",
                                    "--glb-thickness", "pipe"});
    ASSERT_EQ(got.verdict, ArgumentsVerdict::run) << got.text;
    EXPECT_EQ(got.options.glb_options.most_sides, 12);
    EXPECT_EQ(got.options.glb_options.encoding, GlbEncoding::meshopt);
    EXPECT_TRUE(got.options.glb_options.levels);
    EXPECT_EQ(got.options.glb_options.thickness, GlbThickness::pipe);
    EXPECT_EQ(read({"--glb-encoding", "quantized"}).options.glb_options.encoding, GlbEncoding::quantized);
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--glb-sides", "2"}, {"--glb-sides", "65"}, {"--glb-encoding", "draco"}, {"--glb-thickness", "thick"}}) {
        const ArgumentsRead wrong = read(bad);
        EXPECT_EQ(wrong.verdict, ArgumentsVerdict::error) << bad[0];
        EXPECT_NE(wrong.text.find(bad[0]), std::string::npos) << wrong.text;
    }
}

TEST(GrowArguments, HelpListsTheOptionsWithExamples) {
    const ArgumentsRead got = read({"--help"});
    ASSERT_EQ(got.verdict, ArgumentsVerdict::help);
    for (const char* word : {"--variants", "--first", "--out", "--formats", "--size", "--jobs", "--set", "--quiet",
                             "Examples:", "Exit status"}) {
        EXPECT_NE(got.text.find(word), std::string::npos) << word;
    }
}

TEST_F(GrowRecipeFiles, TheRecipeFileGivesValuesAndNameAndSetChangesThem) {
    Recipe oak;
    oak.values.iterations = 3;
    oak.values.theta_max = 22;
    oak.random_state = 12345;
    oak.view.angle_y = 45.0f;
    const std::string path = file("oak.tree", write_recipe(oak));

    const ArgumentsRead plain = read({path});
    ASSERT_EQ(plain.verdict, ArgumentsVerdict::run) << plain.text;
    EXPECT_EQ(write_recipe(plain.options.recipe), write_recipe(oak));
    EXPECT_EQ(plain.options.name, "oak");
    EXPECT_EQ(plain.options.recipe_path, path);

    const ArgumentsRead changed = read({path, "--set", "iterations=5", "--name", "birch"});
    ASSERT_EQ(changed.verdict, ArgumentsVerdict::run) << changed.text;
    EXPECT_EQ(changed.options.recipe.values.iterations, 5);
    EXPECT_EQ(changed.options.recipe.values.theta_max, 22);  // the rest from the file
    EXPECT_EQ(changed.options.recipe.random_state, 12345u);
    EXPECT_EQ(changed.options.name, "birch");
}

TEST_F(GrowRecipeFiles, AChangedTreeNeverReplacesTheRecipeRead) {
    const std::string path = file("oak.tree", write_recipe(Recipe{}));
    const std::string folder = folder_.string();
    const ArgumentsRead changed = read({path, "--out", folder, "--set", "iterations=5"});
    ASSERT_EQ(changed.verdict, ArgumentsVerdict::error);
    EXPECT_NE(changed.text.find("would replace it"), std::string::npos) << changed.text;

    EXPECT_EQ(read({path, "--out", folder}).verdict, ArgumentsVerdict::run);  // its own tree: the file stays
    EXPECT_EQ(read({path, "--out", folder, "--set", "iterations=5", "--name", "oak5"}).verdict,
              ArgumentsVerdict::run);
    EXPECT_EQ(read({path, "--out", folder, "--set", "iterations=5", "--variants", "2"}).verdict,
              ArgumentsVerdict::run);
}

TEST_F(GrowRecipeFiles, ABrokenRecipeIsAnErrorNamingTheFile) {
    const std::string path = file("broken.tree", "orvandel-recipe 1\niterations = lots\n");
    const ArgumentsRead got = read({path});
    ASSERT_EQ(got.verdict, ArgumentsVerdict::error);
    EXPECT_EQ(got.text.rfind(path + ": ", 0), 0u) << got.text;
    EXPECT_NE(got.text.find("iterations"), std::string::npos) << got.text;

    const ArgumentsRead folder = read({folder_.string()});
    ASSERT_EQ(folder.verdict, ArgumentsVerdict::error);
}

// Variant starts are part of every batch's identity: the documented formula, worked out apart from the code
// (splitmix64's finaliser of recipe_state * 2^32 + k + 0x9E3779B97F4A7C15, high half), must never change.
TEST(GrowVariants, RandomStartsFollowTheDocumentedFormula) {
    struct Start {
        std::uint32_t recipe_state;
        std::uint64_t k;
        std::uint32_t variant_state;
    };
    const Start starts[] = {{1, 0, 3291240986u}, {1, 1, 541299110u}, {1, 99, 2234980906u}, {2, 0, 3887225554u},
                            {1, 4294967295u, 2966088970u}};
    for (const Start& s : starts) {
        EXPECT_EQ(variant_random_state(s.recipe_state, s.k), s.variant_state) << s.recipe_state << " " << s.k;
    }
    Recipe oak;
    oak.random_state = 2;
    oak.grown = false;
    const Recipe variant = variant_recipe(oak, 0);
    EXPECT_EQ(variant.random_state, 3887225554u);
    EXPECT_TRUE(variant.grown);
    EXPECT_NE(write_recipe(variant).find("random_state = 3887225554\n"), std::string::npos);
}

TEST(GrowVariants, FileNamesHoldTheVariantNumber) {
    GrowOptions options;
    options.name = "oak";
    EXPECT_EQ(output_stem(options, 7), "oak");
    options.variants = true;
    EXPECT_EQ(output_stem(options, 7), "oak-0007");
    EXPECT_EQ(output_stem(options, 12345), "oak-12345");
}

}  // namespace
