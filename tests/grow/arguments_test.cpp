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

// Command lines go through read_arguments here as they would from a shell, and the tests compare
// the verdict, the options and the text that come back. Tests pass only the words after the
// program name, and read puts that name in front. The pointers in argv point into the strings of
// words, so the name has to be inserted before they are taken, and words, held by value, keeps
// them good until the call returns. The tests with recipe files use a real folder, and the last
// ones follow the options on to the variants' random starts and to the names of the trees and the
// manifest.
ArgumentsRead read(std::vector<std::string> words) {
    words.insert(words.begin(), "orvandel-grow");
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    // The count is that of words, so it takes in the program name but not the closing null: an
    // empty list gives a count of 1 and an argv of two entries.
    return read_arguments(static_cast<int>(words.size()), argv.data());
}

// A recipe file in a folder of the test's own, removed with it.
class GrowRecipeFiles : public ::testing::Test {
protected:
    // The process number in the folder's name keeps test programs that run at the same time apart.
    // Tests of one process share the name, so each relies on the one before it having removed the
    // folder.
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("grow-args-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
    }
    // remove_all reports no error for a folder that is already gone, so a test may empty or remove
    // the folder itself.
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // The stream is a temporary, so the file is flushed and closed at the end of its statement,
    // before the path is handed to read. A second call with the same name replaces the earlier
    // text, which the loop over odd.tree needs.
    std::string file(const std::string& name, const std::string& text) {
        const std::filesystem::path path = folder_ / name;
        std::ofstream(path) << text;
        return path.string();
    }

    std::filesystem::path folder_;
};

// A command line that must be accepted. Its check looks only at the options the case is about, and
// it is called only once the verdict is known to be run.
struct GoodCase {
    std::vector<std::string> words;
    std::function<void(const GrowOptions&)> check;
};

TEST(GrowArguments, GoodCommandLinesGiveTheirOptions) {
    // Declared ahead of the table because the first check holds it by reference and is called
    // later, in the loop.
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
             // Compared with the count asked for at run time, so the case holds on a machine with
             // whatever number of cores.
             EXPECT_EQ(o.jobs, available_cores());
             EXPECT_FALSE(o.quiet);
             // Recipes are compared as written text, so one line covers all the values that
             // write_recipe puts out.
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
        // The bending by its recipe keys, held to its limits too.
        {{"--set", "bend_strength=0.2", "--set", "bend_theta=-90", "--set", "bend_phi=100"}, [](const GrowOptions& o) {
             EXPECT_EQ(o.recipe.values.bend_strength, 0.2f);
             EXPECT_EQ(o.recipe.values.bend_theta, -90);
             // Only the last of the three is out of range: 100 comes down to 90, while -90 is kept
             // as given.
             EXPECT_EQ(o.recipe.values.bend_phi, 90);
         }},
        {{"--name", "oak"}, [](const GrowOptions& o) { EXPECT_EQ(o.name, "oak"); }},
        // Numbers copied from padded file names are decimal, never octal.
        {{"--variants", "010", "--first", "0050"}, [](const GrowOptions& o) {
             EXPECT_EQ(o.count, 10u);
             EXPECT_EQ(o.first, 50u);
         }},
        {{"--variants", "2", "--first", "0099", "--jobs", "007"}, [](const GrowOptions& o) {
             EXPECT_EQ(o.first, 99u);
             EXPECT_EQ(o.jobs, 7);
         }},
        // --set goes through the recipe reader: held values said, pairs held once after all, in any order.
        {{"--set", "iterations=99"}, [](const GrowOptions& o) { EXPECT_EQ(o.recipe.values.iterations, 7); }},
        {{"--set", "theta_min=30", "--set", "theta_max=20"}, [](const GrowOptions& o) {
             EXPECT_EQ(o.recipe.values.theta_min, 20);
             EXPECT_EQ(o.recipe.values.theta_max, 20);
         }},
        {{"--set", "theta_max=20", "--set", "theta_min=30"}, [](const GrowOptions& o) {
             EXPECT_EQ(o.recipe.values.theta_min, 20);
             EXPECT_EQ(o.recipe.values.theta_max, 20);
         }},
        {{"--set", "length_max=0.2", "--set", "length_min=1", "--set", "length_max=0.3"}, [](const GrowOptions& o) {
             // Shows that the pair is held after the last --set and not along the way. Held at
             // each word, length_min=1 would have dropped to the 0.2 then in force and stayed
             // there; held once at the end, it meets the final maximum and becomes 0.3.
             EXPECT_EQ(o.recipe.values.length_min, 0.3f);  // the last --set of a key counts
             EXPECT_EQ(o.recipe.values.length_max, 0.3f);
         }},
        {{"--preset", "Windswept tree"}, [](const GrowOptions& o) {
             EXPECT_EQ(o.name, "windswept-tree");
             // The preset is taken by position, so "Windswept tree" has to stay third in
             // recipe_presets(). The tree's name comes from the preset's, in lower case and with a
             // hyphen for the blank, and the recipe path stays empty because no file was read.
             const RecipePreset& preset = *(recipe_presets().begin() + 2);
             EXPECT_EQ(write_recipe(o.recipe), write_recipe(read_recipe(preset.text).recipe));
             EXPECT_TRUE(o.recipe_path.empty());
         }},
        {{"--preset", "BUSH", "--name", "b", "--variants", "3"}, [](const GrowOptions& o) { EXPECT_EQ(o.name, "b"); }},
        // --shard I/N: the I-th of N parts of the variants, the parts differing by one at most.
        {{"--variants", "10", "--shard", "2/3"}, [](const GrowOptions& o) {
             // Ten variants in three parts make 3, 3 and 4: numbers 0 to 2, 3 to 5 and 6 to 9. The
             // second part therefore starts at 3. After reading, first and count describe the
             // part, no longer the whole batch.
             EXPECT_EQ(o.first, 3u);
             EXPECT_EQ(o.count, 3u);
             EXPECT_EQ(o.shard_index, 2u);
             EXPECT_EQ(o.shard_count, 3u);
         }},
        {{"--variants", "10", "--first", "100", "--shard", "03/3"}, [](const GrowOptions& o) {
             // The part's offset is added to --first: the third part starts 6 into the batch, at
             // 106, and takes the remaining four. The index is read as decimal, so 03 is 3.
             EXPECT_EQ(o.first, 106u);
             EXPECT_EQ(o.count, 4u);
         }},
        {{"--variants", "00000000000000000000004294967296"}, [](const GrowOptions& o) {
             // This is 2 to the power of 32, the largest count accepted and one more than 32 bits
             // can hold, so count needs a wider type. The leading zeros must not count towards an
             // overflow.
             EXPECT_EQ(o.count, 4294967296u);
         }},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const ArgumentsRead got = read(c.words);
        // A wrong verdict ends the whole test here, since the options mean little without it.
        // Expectations that fail inside a check let the remaining cases go on.
        ASSERT_EQ(got.verdict, ArgumentsVerdict::run) << got.text;
        c.check(got.options);
    }
}

// A command line that must be refused, with a piece of the message it must give. Some pieces are
// only the option's name, others fix the wording as well.
struct BadCase {
    std::vector<std::string> words;
    std::string names;  // the problem message contains this
};

TEST(GrowArguments, BadCommandLinesNameTheProblem) {
    // Several cases sit just past a limit. 4294967297 is one above the largest count, 257 one
    // above the most jobs, and a name of 201 bytes one above the longest. Ten variants from
    // 4294967290 would end at 4294967299, past 4294967295, the highest variant number, although
    // each of the two values is acceptable alone; the message therefore gives both. Three parts of
    // two variants would leave a part with nothing to do.
    const std::vector<BadCase> cases = {
        {{"--variants", "0"}, "--variants"},
        {{"--variants", "many"}, "--variants"},
        {{"--variants", "-3"}, "--variants"},
        {{"--variants", "4294967297"}, "--variants"},
        {{"--first", "3"}, "--variants"},  // --first needs --variants
        // Decimal digits only: no hexadecimal, exponent, point, sign or blank.
        {{"--variants", "0x10"}, "--variants 0x10: a whole decimal number is expected"},
        {{"--variants", "1e9"}, "--variants 1e9: a whole decimal number is expected"},
        {{"--variants", "2.0"}, "--variants 2.0: a whole decimal number is expected"},
        {{"--variants", "+5"}, "--variants +5: a whole decimal number is expected"},
        {{"--variants", " 5"}, "a whole decimal number is expected"},
        {{"--variants", "2", "--first", "0x10"}, "--first 0x10: a whole decimal number is expected"},
        {{"--jobs", "1e1"}, "--jobs 1e1: a whole decimal number is expected"},
        {{"--jobs", "257"}, "--jobs 257: give a whole number from 1 to 256"},
        {{"--variants", "99999999999999999999999"}, "give a whole number from 1 to 4294967296"},
        {{"--name", ""}, "--name : give a file name of 1 to 200 bytes"},
        {{"--name", std::string(201, 'a')}, "give a file name of 1 to 200 bytes"},
        {{"--preset", "maple"}, "--preset maple: no such preset"},
        {{"--preset", "bush", "x.tree"}, "give a recipe or a preset, not both"},
        {{"--shard", "1/2"}, "--variants"},
        {{"--variants", "2", "--shard", "3/2"}, "--shard 3/2: give it as I/N"},
        {{"--variants", "2", "--shard", "1/3"}, "--shard 1/3: more parts than the 2 variants"},
        {{"--variants", "4", "--shard", "0x1/4"}, "--shard 0x1/4"},
        {{"--variants", "4", "--shard", "1"}, "--shard 1: give it as I/N"},
        {{"--set", "seed=\"a\nb\""}, "give it on one line"},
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
        // An empty value is a mistake (an unset variable in a script), never the option's default.
        {{"--variants", "3", "--shard", ""}, "--shard: an empty value"},
        {{"--variants", "3", "--first", ""}, "--first: an empty value"},
        {{"--jobs", ""}, "--jobs: an empty value"},
        {{"--preset", ""}, "--preset: an empty value"},
        {{"--out", ""}, "--out: an empty value"},
        {{"-o", ""}, "--out: an empty value"},
        {{"--size", ""}, "--size: an empty value"},
        {{"--glb-sides", ""}, "--glb-sides: an empty value"},
        {{"--variants", ""}, "--variants"},
        {{""}, "an empty recipe file name"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const ArgumentsRead got = read(c.words);
        ASSERT_EQ(got.verdict, ArgumentsVerdict::error);
        EXPECT_NE(got.text.find(c.names), std::string::npos) << got.text;
    }
}

// Every part of every split, put together, is the batch, each variant once.
TEST(GrowArguments, ShardsCoverTheBatchOnce) {
    for (const std::uint64_t count : {1u, 2u, 7u, 10u, 100u, 1001u}) {
        for (const std::uint64_t parts : {1u, 2u, 3u, 4u, 7u, 64u}) {
            // More parts than variants is refused by the reader, as the table of bad command lines
            // has it, so those pairs have no split to look at.
            if (parts > count) continue;
            // The number at which the coming part has to start. Each part moves it on by its
            // count, so a gap or an overlap shows at the next part. Ten variants in three parts
            // from 5 give 5 to 7, 8 to 10 and 11 to 14, and it ends at 15, which is 5 + 10.
            std::uint64_t next = 5;  // --first 5
            for (std::uint64_t i = 1; i <= parts; ++i) {
                const ArgumentsRead got = read({"--variants", std::to_string(count), "--first", "5", "--shard",
                                                std::to_string(i) + "/" + std::to_string(parts)});
                ASSERT_EQ(got.verdict, ArgumentsVerdict::run) << got.text;
                EXPECT_EQ(got.options.first, next) << count << " " << i << "/" << parts;
                // Each part has the rounded-down share or one more. Where the division is exact
                // the upper bound looks loose, but no part may fall below the share and the total
                // is checked after the loop, so the parts must then be equal.
                EXPECT_LE(got.options.count, count / parts + 1);
                EXPECT_GE(got.options.count, count / parts);
                next += got.options.count;
            }
            EXPECT_EQ(next, 5 + count);
        }
    }
}

// What is held is said, as the recipe reader says it.
TEST(GrowArguments, HeldSettingsAreSaid) {
    const ArgumentsRead got = read({"--set", "iterations=99", "--set", "theta_min=30", "--set", "theta_max=20"});
    ASSERT_EQ(got.verdict, ArgumentsVerdict::run) << got.text;
    // An accepted command line can still carry text: here it is a notice, not an error. theta_min
    // comes first on the line, yet it is held to the 20 given after it, and each held value is
    // told once, with what was asked and what it became.
    EXPECT_EQ(got.text, "--set: Held to limits: iterations 99 to 7; theta_min 30 to 20 (its maximum)");
    // With nothing held the text is empty, so a caller can tell from it whether there is anything
    // to say.
    EXPECT_EQ(read({"--set", "iterations=5"}).text, "");
    EXPECT_NE(read({"--set", "grown=0"}).text.find("grown = 0"), std::string::npos);
}

TEST(GrowArguments, HelpVersionAndPresetsStopBeforeAnythingElse) {
    // The mistake stands before the request for help and still does not win, so the reader cannot
    // simply stop at the first bad value.
    EXPECT_EQ(read({"--variants", "0", "--help"}).verdict, ArgumentsVerdict::help);
    EXPECT_EQ(read({"--formats", "gif", "-h"}).verdict, ArgumentsVerdict::help);
    const ArgumentsRead version = read({"--version"});
    ASSERT_EQ(version.verdict, ArgumentsVerdict::help);
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the text begins with the program's name and a blank.
    EXPECT_EQ(version.text.rfind("orvandel-grow ", 0), 0u);
    const ArgumentsRead presets = read({"--list-presets"});
    ASSERT_EQ(presets.verdict, ArgumentsVerdict::help);
    for (const RecipePreset& preset : recipe_presets()) {
        EXPECT_NE(presets.text.find(preset.name), std::string::npos) << preset.name;
        // Each listed name is also given back to --preset, so the list cannot offer a name that
        // the option would refuse.
        EXPECT_EQ(read({"--preset", preset.name}).verdict, ArgumentsVerdict::run) << preset.name;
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
    // The link between the two options goes one way: asking for levels does not ask for level
    // files, while asking for level files turns the levels on.
    EXPECT_FALSE(got.options.glb_options.level_files);
    // The encoding is read and kept even though no --formats on this line names glb.
    EXPECT_EQ(read({"--glb-encoding", "quantized"}).options.glb_options.encoding, GlbEncoding::quantized);
    // The level files are the levels' own: asking for them asks for the levels too.
    const GlbOptions files = read({"--formats", "glb", "--glb-level-files"}).options.glb_options;
    EXPECT_TRUE(files.level_files);
    EXPECT_TRUE(files.levels);
    // Each case starts with its option, so bad[0] is also the name that the message has to
    // contain.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--glb-sides", "2"}, {"--glb-sides", "65"}, {"--glb-encoding", "draco"}, {"--glb-thickness", "thick"}}) {
        const ArgumentsRead wrong = read(bad);
        EXPECT_EQ(wrong.verdict, ArgumentsVerdict::error) << bad[0];
        EXPECT_NE(wrong.text.find(bad[0]), std::string::npos) << wrong.text;
    }
}

// The manifest's digest: SHA-256 unless asked otherwise; each word read, and a wrong one named.
TEST(GrowArguments, DigestOption) {
    EXPECT_EQ(read({}).options.digest, FileDigest::sha256);
    for (const auto& [word, digest] : {std::pair{"sha256", FileDigest::sha256}, std::pair{"xxh128", FileDigest::xxh128},
                                       std::pair{"none", FileDigest::none}}) {
        const ArgumentsRead got = read({"--digest", word});
        ASSERT_EQ(got.verdict, ArgumentsVerdict::run) << got.text;
        EXPECT_EQ(got.options.digest, digest) << word;
    }
    // The digest words are matched exactly, capitals included, so SHA256 is refused although
    // sha256 is accepted. Preset names differ in this: BUSH is taken for --preset.
    for (const char* bad : {"md5", "SHA256", "xxh64"}) {
        const ArgumentsRead wrong = read({"--digest", bad});
        EXPECT_EQ(wrong.verdict, ArgumentsVerdict::error) << bad;
        EXPECT_NE(wrong.text.find("--digest"), std::string::npos) << wrong.text;
    }
}

TEST(GrowArguments, HelpListsTheOptionsWithExamples) {
    const ArgumentsRead got = read({"--help"});
    ASSERT_EQ(got.verdict, ArgumentsVerdict::help);
    for (const char* word : {"--variants", "--first", "--out", "--formats", "--size", "--jobs", "--set", "--quiet",
                             "--digest", "Examples:", "Exit status"}) {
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
    // The recipe has gone out to a file and come back through the reader, so equal texts show that
    // nothing written was lost or held on the way. The tree's name is the file's name without its
    // extension.
    EXPECT_EQ(write_recipe(plain.options.recipe), write_recipe(oak));
    EXPECT_EQ(plain.options.name, "oak");
    EXPECT_EQ(plain.options.recipe_path, path);

    const ArgumentsRead changed = read({path, "--set", "iterations=5", "--name", "birch"});
    ASSERT_EQ(changed.verdict, ArgumentsVerdict::run) << changed.text;
    EXPECT_EQ(changed.options.recipe.values.iterations, 5);
    EXPECT_EQ(changed.options.recipe.values.theta_max, 22);  // the rest from the file
    EXPECT_EQ(changed.options.recipe.random_state, 12345u);
    EXPECT_EQ(changed.options.name, "birch");

    // A hidden recipe's trees are not hidden, and no --name is blamed for its name.
    const ArgumentsRead hidden = read({file(".hidden.tree", write_recipe(oak))});
    ASSERT_EQ(hidden.verdict, ArgumentsVerdict::run) << hidden.text;
    EXPECT_EQ(hidden.options.name, "hidden");
}

TEST_F(GrowRecipeFiles, AChangedTreeNeverReplacesTheRecipeRead) {
    const std::string path = file("oak.tree", write_recipe(Recipe{}));
    const std::string folder = folder_.string();
    // The run would write oak.tree into the folder from which oak.tree was just read, now with 5
    // iterations, and the recipe as it was would be gone.
    const ArgumentsRead changed = read({path, "--out", folder, "--set", "iterations=5"});
    ASSERT_EQ(changed.verdict, ArgumentsVerdict::error);
    EXPECT_NE(changed.text.find("would replace it"), std::string::npos) << changed.text;

    EXPECT_EQ(read({path, "--out", folder}).verdict, ArgumentsVerdict::run);  // its own tree: the file stays
    EXPECT_EQ(read({path, "--out", folder, "--set", "iterations=5", "--name", "oak5"}).verdict,
              ArgumentsVerdict::run);
    // With variants the trees are oak-0000.tree and oak-0001.tree, so the changed recipe has
    // nothing to collide with.
    EXPECT_EQ(read({path, "--out", folder, "--set", "iterations=5", "--variants", "2"}).verdict,
              ArgumentsVerdict::run);
}

// Whatever the options and names, no batch replaces the file it read; the refusal names that file and the
// file of the batch that would go there.
TEST_F(GrowRecipeFiles, NoBatchReplacesTheFileItRead) {
    // One recipe file in the output folder and one command line that reads it. Whether they
    // collide depends on the whole name the batch would write: stem, number, padding and the
    // extension of each format asked for.
    struct Case {
        std::string recipe;              // its name in the folder
        std::vector<std::string> words;  // after the recipe and --out folder
        std::string replaced;            // the batch's file that would replace it; empty: the batch may run
    };
    // The number has to fall within the batch: 5 variants from 0 write tree-0003, 3 variants stop
    // at tree-0002, and 5 variants from 4 begin after it. The padding has to match too: a batch of
    // 10 writes oak-0007.tree, so oak-00007.tree is left alone. An oak.obj is in danger only while
    // obj is among the formats, as it is by default.
    const std::vector<Case> cases = {
        {"tree-0003.tree", {"--variants", "5", "--name", "tree"}, "tree-0003.tree"},
        {"tree-0003.tree", {"--variants", "2", "--first", "0003", "--name", "tree"}, "tree-0003.tree"},
        {"tree-0003.tree", {"--variants", "3", "--name", "tree"}, ""},             // 0..2 only
        {"tree-0003.tree", {"--variants", "5", "--first", "4", "--name", "tree"}, ""},
        {"tree-0003.tree", {"--variants", "5"}, ""},                               // tree-0003-0000.tree ..
        {"oak.obj", {}, "oak.obj"},                                                 // a recipe not named .tree
        {"oak.png", {}, "oak.png"},
        {"oak.obj", {"--formats", "png"}, ""},
        {"oak.glb", {"--formats", "glb"}, "oak.glb"},
        {"oak.tree", {}, ""},                                                       // its own tree: left as it is
        {"oak.tree", {"--set", "iterations=5"}, "oak.tree"},
        {"oak.tree", {"--set", "iterations=5", "--name", "oak5"}, ""},
        {"oak-0007.tree", {"--variants", "1", "--first", "7", "--name", "oak"}, "oak-0007.tree"},
        {"oak-12345.png", {"--variants", "1", "--first", "12345", "--name", "oak"}, "oak-12345.png"},
        {"oak-00007.tree", {"--variants", "10", "--name", "oak"}, ""},              // not a name the batch writes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipe + " " + ::testing::PrintToString(c.words));
        // Each case starts from an empty folder, so a recipe left by the case before cannot be the
        // file that collides.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        const std::string path = file(c.recipe, write_recipe(Recipe{}));
        std::vector<std::string> words = {path, "--out", folder_.string()};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const ArgumentsRead got = read(words);
        if (c.replaced.empty()) {
            EXPECT_EQ(got.verdict, ArgumentsVerdict::run) << got.text;
            continue;
        }
        ASSERT_EQ(got.verdict, ArgumentsVerdict::error);
        // The message begins with the file that was read, and the next line looks for the file
        // that would take its place. The two can have different paths, so both are needed.
        EXPECT_EQ(got.text.rfind(path + ": ", 0), 0u) << got.text;
        EXPECT_NE(got.text.find("replace it with " + (folder_ / c.replaced).string()), std::string::npos) << got.text;
    }

    // Through a link in the output folder as well.
    std::filesystem::remove_all(folder_);
    // Makes both levels at once, since the fixture's folder was removed just above.
    std::filesystem::create_directories(folder_ / "out");
    const std::string path = file("mine.tree", write_recipe(Recipe{}));
    // Two variants write mine-0000.tree and mine-0001.tree, and the second of these names is a
    // link to the recipe. Comparing the paths as text would miss it; the refusal has to come from
    // where the path leads.
    std::filesystem::create_symlink(path, folder_ / "out" / "mine-0001.tree");
    EXPECT_EQ(read({path, "--out", (folder_ / "out").string(), "--variants", "2"}).verdict, ArgumentsVerdict::error);
}

TEST_F(GrowRecipeFiles, ABrokenRecipeIsAnErrorNamingTheFile) {
    const std::string path = file("broken.tree", "orvandel-recipe 1\niterations = lots\n");
    const ArgumentsRead got = read({path});
    ASSERT_EQ(got.verdict, ArgumentsVerdict::error);
    EXPECT_EQ(got.text.rfind(path + ": ", 0), 0u) << got.text;
    EXPECT_NE(got.text.find("iterations"), std::string::npos) << got.text;

    // A folder given as the recipe is an error as well. Only the verdict is checked, not the
    // wording.
    const ArgumentsRead folder = read({folder_.string()});
    ASSERT_EQ(folder.verdict, ArgumentsVerdict::error);

    // What the reader's "the first line must be ..." leaves unsaid is said.
    struct Case {
        std::string text;
        std::string says;
    };
    // The first two have no content, the second because the mark by itself does not count as any.
    // A line end after the mark makes a first line, which is then the wrong one. Two of the mark's
    // three bytes are no mark at all, only a broken character.
    const Case cases[] = {
        {"", ": empty: a recipe starts with its first line"},
        {"\xEF\xBB\xBF", ": empty but for a UTF-8 byte order mark"},
        {"\xEF\xBB\xBF\n", ": not an Orvandel recipe"},
        {"\xEF\xBB", ": line 1: not valid UTF-8"},
    };
    for (const Case& c : cases) {
        const ArgumentsRead odd = read({file("odd.tree", c.text)});
        ASSERT_EQ(odd.verdict, ArgumentsVerdict::error) << c.says;
        EXPECT_NE(odd.text.find("odd.tree" + c.says), std::string::npos) << odd.text;
    }
    // The same mark in front of a complete recipe is accepted, so the refusals above come from
    // what follows the mark and not from the mark itself.
    EXPECT_EQ(read({file("marked.tree", "\xEF\xBB\xBF" + write_recipe(Recipe{}))}).verdict, ArgumentsVerdict::run);
}

// Variant starts are part of every batch's identity: the documented formula, worked out apart from the code
// (splitmix64's finaliser of recipe_state * 2^32 + k + 0x9E3779B97F4A7C15, high half), must never change.
TEST(GrowVariants, RandomStartsFollowTheDocumentedFormula) {
    // The variant number has 64 bits while both states have 32, because the formula mixes one
    // 64-bit sum and keeps only its upper half.
    struct Start {
        std::uint32_t recipe_state;
        std::uint64_t k;
        std::uint32_t variant_state;
    };
    // The last row has the highest variant number. Its sum before the constant, 4294967296 +
    // 4294967295 = 8589934591, is one below 2 * 4294967296, where recipe state 2 begins, so the
    // sums of different recipe states do not run into each other.
    const Start starts[] = {{1, 0, 3291240986u}, {1, 1, 541299110u}, {1, 99, 2234980906u}, {2, 0, 3887225554u},
                            {1, 4294967295u, 2966088970u}};
    for (const Start& s : starts) {
        EXPECT_EQ(variant_random_state(s.recipe_state, s.k), s.variant_state) << s.recipe_state << " " << s.k;
    }
    Recipe oak;
    oak.random_state = 2;
    // Set to false so that the check below shows variant_recipe turning it on, rather than the
    // value having been true all along.
    oak.grown = false;
    const Recipe variant = variant_recipe(oak, 0);
    EXPECT_EQ(variant.random_state, 3887225554u);
    EXPECT_TRUE(variant.grown);
    // The new state also has to reach the written recipe, so that a variant's own file starts from
    // its own state and not from that of the recipe it came from.
    EXPECT_NE(write_recipe(variant).find("random_state = 3887225554\n"), std::string::npos);
}

TEST(GrowVariants, FileNamesHoldTheVariantNumber) {
    GrowOptions options;
    options.name = "oak";
    // Without variants the number is ignored and the bare name is used. With them, four digits are
    // the least: 7 becomes 0007, while 12345 keeps all its five.
    EXPECT_EQ(output_stem(options, 7), "oak");
    options.variants = true;
    EXPECT_EQ(output_stem(options, 7), "oak-0007");
    EXPECT_EQ(output_stem(options, 12345), "oak-12345");
}

// Numbers are padded to the widest number of the whole batch (at least four digits), whatever part of it a
// run makes, so that a listing sorts the trees in their order and the parts name them as the batch does; a
// --first part's manifest is named after its first and last trees, padded alike.
TEST(GrowVariants, NumbersArePaddedToTheBatchsWidestNumber) {
    struct Case {
        std::vector<std::string> words;
        std::string first_tree;
        std::string last_tree;
        std::string manifest;
    };
    // The width comes from the last number of the batch: 9999 and two variants end at 10000, so
    // the first tree is 09999. The first half of 10001 ends at 4999 but still has five digits,
    // because the whole batch ends at 10000. For the manifest it matters whether --first was
    // given, not its value: --first 0 names the range, while the same three trees without it go
    // into manifest.jsonl.
    const std::vector<Case> cases = {
        {{"--variants", "2", "--first", "9999"}, "tree-09999", "tree-10000", "manifest-09999-10000.jsonl"},
        {{"--variants", "2", "--first", "9998"}, "tree-9998", "tree-9999", "manifest-9998-9999.jsonl"},
        {{"--variants", "3"}, "tree-0000", "tree-0002", "manifest.jsonl"},
        {{"--variants", "3", "--first", "0"}, "tree-0000", "tree-0002", "manifest-0000-0002.jsonl"},
        {{"--variants", "10001"}, "tree-00000", "tree-10000", "manifest.jsonl"},
        {{"--variants", "10001", "--shard", "1/2"}, "tree-00000", "tree-04999", "manifest-1-of-2.jsonl"},
        {{"--variants", "10000", "--shard", "2/2"}, "tree-5000", "tree-9999", "manifest-2-of-2.jsonl"},
        {{"--variants", "1", "--first", "4294967295"}, "tree-4294967295", "tree-4294967295",
         "manifest-4294967295-4294967295.jsonl"},
        {{"--variants", "2", "--first", "99999", "--name", "oak"}, "oak-099999", "oak-100000",
         "manifest-099999-100000.jsonl"},
        {{}, "tree", "tree", "manifest.jsonl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const ArgumentsRead got = read(c.words);
        ASSERT_EQ(got.verdict, ArgumentsVerdict::run) << got.text;
        EXPECT_EQ(output_stem(got.options, got.options.first), c.first_tree);
        // The last number is first + count - 1, taken after any shard has narrowed the two to its
        // own part. A plain run has count 1, so both ends are the same tree.
        EXPECT_EQ(output_stem(got.options, got.options.first + got.options.count - 1), c.last_tree);
        EXPECT_EQ(manifest_file_name(got.options), c.manifest);
    }
}

}  // namespace
