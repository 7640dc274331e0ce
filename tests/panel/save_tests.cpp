// Saving into a directory, without a window: the numbered pair of files, read back (the PNG decoded, the
// OBJ's elements counted against the status line of the Generate that made the tree), and failed saves
// that leave no file behind; what the "Save" panel chooses, against the model's own writers. Each test works in
// a scratch directory of its own.
#include "panel/panel.h"

#include "generation/generation.h"
#include "model/glb.h"
#include "model/model.h"
#include "model/png.h"
#include "model/recipe.h"
#include "model/safe_file.h"
#include "render/render.h"
#include "toolkit/toolkit.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> names_in(const fs::path& directory) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A 3 x 2 picture with every pixel different, so a row or channel out of place shows.
Picture small_picture() {
    Picture p;
    p.width = 3;
    p.height = 2;
    for (unsigned char v = 0; v < 18; ++v) p.rgb.push_back(static_cast<unsigned char>(v * 14));
    return p;
}

class SaveTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (control_window.control_window == nullptr) build_control_window();
        set_leaf_colours();
    }

    void SetUp() override {
        control_button(reset_button);
        random_source = RandomSource{};
        segment_length = 0.0f;
        char pattern[] = "/tmp/orvandel-save-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch_ = pattern;
    }

    void TearDown() override {
        control_button(reset_button);
        // The "Save" panel as at start-up: Reset leaves it alone.
        ControlWindow& c = control_window;
        for (tk::Checkbox* box : {c.save_png_checkbox, c.save_obj_checkbox, c.save_recipe_checkbox, c.save_glb_checkbox})
            box->set_int_val(1);
        c.glb_levels_checkbox->set_int_val(0);
        c.glb_level_files_checkbox->set_int_val(0);
        c.glb_sides_spinner->set_int_val(default_tube_sides);
        c.glb_encoding_list->choose(0);
        c.glb_thickness_list->choose(0);
        if (c.live_regrow) toggle_live_regrow();
        std::error_code ignored;
        fs::remove_all(scratch_, ignored);
    }

    fs::path scratch_;
};

TEST_F(SaveTree, WritesTheNextFreeNumberedPairAndNeverOverwrites) {
    const Picture picture = small_picture();
    EXPECT_EQ(save_tree_into(scratch_.string(), picture), "Saved orvandel-001.png and orvandel-001.obj");
    EXPECT_EQ(save_tree_into(scratch_.string(), picture), "Saved orvandel-002.png and orvandel-002.obj");

    // A number with either file taken is passed over, and the file there is left as it was.
    std::ofstream(scratch_ / "orvandel-003.obj") << "someone else's";
    EXPECT_EQ(save_tree_into(scratch_.string(), picture), "Saved orvandel-004.png and orvandel-004.obj");
    EXPECT_EQ(read_file(scratch_ / "orvandel-003.obj"), "someone else's");

    EXPECT_EQ(names_in(scratch_), (std::set<std::string>{"orvandel-001.png", "orvandel-001.obj", "orvandel-002.png",
                                                          "orvandel-002.obj", "orvandel-003.obj", "orvandel-004.png",
                                                          "orvandel-004.obj"}));
}

TEST_F(SaveTree, ThePngHoldsThePictureTopRowFirst) {
    const Picture picture = small_picture();
    ASSERT_EQ(save_tree_into(scratch_.string(), picture), "Saved orvandel-001.png and orvandel-001.obj");

    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* decoded = stbi_load((scratch_ / "orvandel-001.png").c_str(), &width, &height, &channels, 0);
    ASSERT_NE(decoded, nullptr);
    const std::vector<unsigned char> pixels(decoded, decoded + width * height * channels);
    stbi_image_free(decoded);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(channels, 3);
    EXPECT_EQ(pixels, picture.rgb);
}

TEST_F(SaveTree, TheObjHoldsTheSegmentsAndLeavesTheStatusLineReported) {
    control_window.iterations_spinner->set_int_val(4);
    control_window.show_leaves_checkbox->set_int_val(1);
    control_button(generate_button);
    const std::string reported = control_window.status_line->get_text();
    const TreeGeometry before = tree_geometry;

    ASSERT_EQ(save_tree_into(scratch_.string(), small_picture()), "Saved orvandel-001.png and orvandel-001.obj");

    std::istringstream obj(read_file(scratch_ / "orvandel-001.obj"));
    std::size_t lines = 0;
    std::size_t triangles = 0;
    std::string line;
    while (std::getline(obj, line)) {
        lines += line.rfind("l ", 0) == 0;
        triangles += line.rfind("f ", 0) == 0;
    }
    EXPECT_EQ(std::to_string(lines) + " segments, " + std::to_string(triangles) + " leaves", reported);
    EXPECT_GT(triangles, 0u);
    // Saving changed nothing of the tree.
    EXPECT_EQ(tree_geometry.point_x, before.point_x);
    EXPECT_EQ(tree_geometry.leaf_a, before.leaf_a);
}

// As root, permissions do not stop a write: a directory below a regular file cannot exist for anyone.
TEST_F(SaveTree, IntoADirectoryThatCannotExistGivesTheReasonAndNoFile) {
    std::ofstream(scratch_ / "plain-file") << "x";
    const std::string impossible = (scratch_ / "plain-file" / "trees").string();

    EXPECT_EQ(save_tree_into(impossible, small_picture()), "Could not save in " + impossible + ": Not a directory");
    EXPECT_EQ(names_in(scratch_), (std::set<std::string>{"plain-file"}));
    EXPECT_EQ(control_window.status_line->get_text(), "");  // the message is the caller's to show
}

// What once stood at fixed temporary names (a directory, a link to someone's file) neither stops a save nor
// is written through.
TEST_F(SaveTree, ThingsAtTheOldTemporaryNamesAreLeftAlone) {
    fs::create_directory(scratch_ / "orvandel-001.obj.tmp");
    std::ofstream(scratch_ / "victim.txt") << "victim";
    fs::create_symlink(scratch_ / "victim.txt", scratch_ / "orvandel-001.png.tmp");

    EXPECT_EQ(save_tree_into(scratch_.string(), small_picture()), "Saved orvandel-001.png and orvandel-001.obj");
    EXPECT_EQ(read_file(scratch_ / "victim.txt"), "victim");
    EXPECT_FALSE(fs::is_symlink(scratch_ / "orvandel-001.png"));
    EXPECT_EQ(names_in(scratch_), (std::set<std::string>{"orvandel-001.obj.tmp", "orvandel-001.png.tmp", "victim.txt",
                                                          "orvandel-001.png", "orvandel-001.obj"}));
}

// ---- what S writes, as the "Save" panel chooses it

// The GLB the model's writer makes of what is drawn, with these options.
std::string glb_of_drawing(const std::string& recipe, const GlbOptions& options) {
    std::string bytes;
    const GlbWritten written = write_glb(
        drawn_tree(), recipe, [&bytes](const char* data, std::size_t size) { bytes.append(data, size); return true; },
        options);
    EXPECT_TRUE(written.ok) << written.message;
    return bytes;
}

// The JSON chunk of a GLB, read by the container's layout: a 12-byte header, then the chunk's length and type.
std::string json_chunk(const std::string& glb) {
    constexpr std::size_t header_bytes = 12;
    constexpr std::size_t chunk_header_bytes = 8;
    if (glb.size() < header_bytes + chunk_header_bytes || glb.compare(0, 4, "glTF") != 0 ||
        glb.compare(header_bytes + 4, 4, "JSON") != 0)
        return "";
    std::uint32_t length = 0;
    std::memcpy(&length, glb.data() + header_bytes, sizeof length);
    return glb.substr(header_bytes + chunk_header_bytes, length);
}

void grow_small_tree_with_leaves() {
    control_window.iterations_spinner->set_int_val(4);
    control_window.show_leaves_checkbox->set_int_val(1);
    control_button(generate_button);
}

TEST_F(SaveTree, TheDefaultChoiceWritesTheWholeSetByteForByteAsTheWritersMakeIt) {
    grow_small_tree_with_leaves();
    const std::string recipe = write_recipe(current_recipe());
    const Picture picture = small_picture();
    const SaveChoice choice = chosen_save();  // the panel as it starts

    ASSERT_EQ(save_tree_into(scratch_.string(), picture, recipe, choice),
              "Saved orvandel-001.png, orvandel-001.obj, orvandel-001.glb and orvandel-001.tree");
    StringSink png;
    ASSERT_TRUE(write_png(picture.width, picture.height, picture.rgb.data(), png));
    StringSink obj;
    ASSERT_TRUE(write_obj(drawn_tree(), obj));
    EXPECT_EQ(read_file(scratch_ / "orvandel-001.png"), png.text);
    EXPECT_EQ(read_file(scratch_ / "orvandel-001.obj"), obj.text);
    EXPECT_EQ(read_file(scratch_ / "orvandel-001.tree"), recipe);
    EXPECT_EQ(read_file(scratch_ / "orvandel-001.glb"), glb_of_drawing(recipe, GlbOptions{}));
    const std::string json = json_chunk(read_file(scratch_ / "orvandel-001.glb"));
    ASSERT_FALSE(json.empty());
    for (const char* option : {"EXT_meshopt_compression", "KHR_mesh_quantization", "MSFT_lod"})
        EXPECT_EQ(json.find(option), std::string::npos) << option;

    // The same as the save that takes no choice at all.
    ASSERT_EQ(save_tree_into(scratch_.string(), picture, recipe),
              "Saved orvandel-002.png, orvandel-002.obj, orvandel-002.glb and orvandel-002.tree");
    for (const char* ending : {".png", ".obj", ".tree", ".glb"})
        EXPECT_EQ(read_file(scratch_ / ("orvandel-001" + std::string(ending))),
                  read_file(scratch_ / ("orvandel-002" + std::string(ending))))
            << ending;
    EXPECT_EQ(names_in(scratch_).size(), 8u);
}

SaveChoice choice_of(bool png, bool obj, bool recipe, bool glb, GlbOptions options = {}) {
    SaveChoice choice;
    choice.png = png;
    choice.obj = obj;
    choice.recipe = recipe;
    choice.glb = glb;
    choice.glb_options = options;
    return choice;
}

GlbOptions glb_options(int sides, GlbEncoding encoding, bool levels, GlbThickness thickness) {
    GlbOptions options;
    options.most_sides = sides;
    options.encoding = encoding;
    options.levels = levels;
    options.thickness = thickness;
    return options;
}

TEST_F(SaveTree, AChoiceWritesOnlyTheChosenFilesTheGlbWithItsOptions) {
    grow_small_tree_with_leaves();
    const std::string recipe = write_recipe(current_recipe());
    const GlbOptions meshopt = glb_options(6, GlbEncoding::meshopt, false, GlbThickness::drawn);
    const GlbOptions every_option = glb_options(3, GlbEncoding::quantized, true, GlbThickness::pipe);
    GlbOptions level_files = glb_options(6, GlbEncoding::plain, true, GlbThickness::drawn);
    level_files.level_files = true;
    struct Case {
        const char* what;
        SaveChoice choice;
        std::set<std::string> files;
        std::string message;
        std::vector<std::string> json_names;  // what the GLB's JSON chunk must name
    };
    const Case cases[] = {
        {"PNG only", choice_of(true, false, false, false), {"orvandel-001.png"}, "Saved orvandel-001.png", {}},
        {"OBJ and recipe", choice_of(false, true, true, false), {"orvandel-001.obj", "orvandel-001.tree"},
         "Saved orvandel-001.obj and orvandel-001.tree", {}},
        {"GLB only, meshopt", choice_of(false, false, false, true, meshopt), {"orvandel-001.glb"},
         "Saved orvandel-001.glb", {"\"extensionsRequired\"", "EXT_meshopt_compression"}},
        {"PNG and GLB, every option", choice_of(true, false, false, true, every_option),
         {"orvandel-001.png", "orvandel-001.glb"}, "Saved orvandel-001.png and orvandel-001.glb",
         {"KHR_mesh_quantization", "MSFT_lod", "tree_LOD2"}},
        {"GLB with its level files, and the recipe", choice_of(false, false, true, true, level_files),
         {"orvandel-001.glb", "orvandel-001_LOD1.glb", "orvandel-001_LOD2.glb", "orvandel-001.tree"},
         "Saved orvandel-001.glb, orvandel-001_LOD1.glb, orvandel-001_LOD2.glb and orvandel-001.tree",
         {"MSFT_lod", "MSFT_screencoverage"}},
        {"nothing", choice_of(false, false, false, false), {},
         "Nothing saved: choose at least one file in the \"Save\" panel", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = scratch_ / c.what;
        fs::create_directory(folder);
        EXPECT_EQ(save_tree_into(folder.string(), small_picture(), recipe, c.choice), c.message);
        EXPECT_EQ(names_in(folder), c.files);
        if (c.choice.glb) {
            const std::string glb = read_file(folder / "orvandel-001.glb");
            EXPECT_EQ(glb, glb_of_drawing(recipe, c.choice.glb_options));
            EXPECT_NE(glb, glb_of_drawing(recipe, GlbOptions{}));
            for (const std::string& name : c.json_names) EXPECT_NE(json_chunk(glb).find(name), std::string::npos) << name;
        }
        for (const char* level : {"1", "2"}) {
            if (!c.choice.glb_options.level_files) break;
            const std::string alone = json_chunk(read_file(folder / ("orvandel-001_LOD" + std::string(level) + ".glb")));
            EXPECT_NE(alone.find(std::string("\"tree_LOD") + level + "\""), std::string::npos) << alone;
            EXPECT_EQ(alone.find("MSFT_lod"), std::string::npos);
        }
    }
}

// A number is one save's: a save of fewer kinds passes over a number that any kind of file already has.
TEST_F(SaveTree, SavesOfFewerFilesKeepOneNumberToOneSave) {
    const std::string dir = scratch_.string();
    const std::string recipe = write_recipe(current_recipe());
    const Picture picture = small_picture();
    const SaveChoice all;
    EXPECT_EQ(save_tree_into(dir, picture, recipe, all),
              "Saved orvandel-001.png, orvandel-001.obj, orvandel-001.glb and orvandel-001.tree");
    EXPECT_EQ(save_tree_into(dir, picture, recipe, choice_of(true, false, false, false)), "Saved orvandel-002.png");
    EXPECT_EQ(save_tree_into(dir, picture, recipe, choice_of(false, true, false, false)), "Saved orvandel-003.obj");
    std::ofstream(scratch_ / "orvandel-004.glb") << "someone else's";
    EXPECT_EQ(save_tree_into(dir, picture, recipe, choice_of(false, false, true, false)), "Saved orvandel-005.tree");
    EXPECT_EQ(save_tree_into(dir, picture, recipe, all),
              "Saved orvandel-006.png, orvandel-006.obj, orvandel-006.glb and orvandel-006.tree");
    EXPECT_EQ(read_file(scratch_ / "orvandel-004.glb"), "someone else's");
    EXPECT_EQ(names_in(scratch_).size(), 12u);
}

// The panel's controls make the choice S reads; changing them is no step to undo and nothing to regrow, and
// Reset and an opened recipe leave them as they are.
TEST_F(SaveTree, ThePanelsChoiceIsKeptByResetAndIsNoStepNorARegrow) {
    ControlWindow& c = control_window;
    const SaveChoice start = chosen_save();
    EXPECT_TRUE(start.png && start.obj && start.recipe && start.glb);
    EXPECT_EQ(start.glb_options.most_sides, GlbOptions{}.most_sides);
    EXPECT_EQ(start.glb_options.encoding, GlbOptions{}.encoding);
    EXPECT_EQ(start.glb_options.levels, GlbOptions{}.levels);
    EXPECT_EQ(start.glb_options.level_files, GlbOptions{}.level_files);
    EXPECT_EQ(start.glb_options.thickness, GlbOptions{}.thickness);
    EXPECT_EQ(c.glb_encoding_list->items(), glb_encoding_names());
    EXPECT_EQ(c.glb_thickness_list->items(), glb_thickness_names());

    start_history();
    control_button(generate_button);
    toggle_live_regrow();
    view_state.angle_y += 30.0f;  // as a turning tree moves the view between steps
    const std::size_t steps = c.history.steps.size();
    c.save_png_checkbox->toggle();  // as a click does
    c.save_obj_checkbox->toggle();
    c.glb_levels_checkbox->toggle();
    c.glb_level_files_checkbox->toggle();
    c.glb_sides_spinner->step(-1);
    c.glb_sides_spinner->step(-1);
    c.glb_sides_spinner->step(-1);
    c.glb_sides_spinner->step(-1);  // held at 3
    c.glb_encoding_list->choose(2);
    c.glb_thickness_list->choose(1);
    EXPECT_EQ(c.history.steps.size(), steps);
    EXPECT_FALSE(c.regrow_pending);

    const auto expect_changed = [] {
        const SaveChoice now = chosen_save();
        EXPECT_FALSE(now.png);
        EXPECT_FALSE(now.obj);
        EXPECT_TRUE(now.recipe && now.glb);
        EXPECT_EQ(now.glb_options.most_sides, min_tube_sides);
        EXPECT_EQ(now.glb_options.encoding, GlbEncoding::meshopt);
        EXPECT_TRUE(now.glb_options.levels);
        EXPECT_TRUE(now.glb_options.level_files);
        EXPECT_EQ(now.glb_options.thickness, GlbThickness::pipe);
    };
    expect_changed();
    control_button(reset_button);
    expect_changed();
    Recipe values_only;
    values_only.grown = false;
    open_recipe(values_only, "defaults");
    expect_changed();
}

}  // namespace

namespace {

// A line of a text that starts with `start`, or "" when none does.
std::string line_starting(const std::string& text, const std::string& start) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0) return line;
    return "";
}

// The segments a fresh run of a recipe grows, counted apart from the program: the recipe's values and random
// start in the records, one generation.
std::size_t segments_grown(const Recipe& recipe) {
    const TreeParameters live = tree_parameters;
    const std::uint32_t random_state = random_source.state;
    const float length = segment_length;
    tree_parameters = recipe.values;
    random_source.state = recipe.random_state;
    segment_length = recipe.segment_length;
    const std::size_t segments = generate_tree(recipe.values.seed).segments;
    tree_parameters = live;
    random_source.state = random_state;
    segment_length = length;
    return segments;
}

}  // namespace

// One S, one set: "Branch theta max" typed (the edit still open) and S over the drawing window. With live
// regrowing on, S's end of the edit regrows first, and the recipe, the OBJ's header and the OBJ's geometry are
// all of 20. With it off, the tree drawn (grown from 35) is saved: the recipe regrows it and the OBJ's geometry
// is it, while the OBJ's header gives the control window's values at the time of saving, as it says.
TEST_F(SaveTree, OneSOneSetWithLiveRegrowingOnOrOff) {
    struct Case {
        bool live;
        int theta_max;         // of the recipe and the OBJ's geometry
        int header_theta_max;  // of the OBJ's header: the field's
    };
    for (const Case c : {Case{false, 35, 20}, Case{true, 20, 20}}) {
        SCOPED_TRACE(c.live ? "live regrowing on" : "live regrowing off");
        control_button(reset_button);
        grow_small_tree_with_leaves();
        if (control_window.live_regrow != c.live) toggle_live_regrow();
        const fs::path folder = scratch_ / (c.live ? "on" : "off");
        fs::create_directories(folder);

        tk::Spinner* field = control_window.theta_max_spinner;
        field->begin_edit();
        field->edit_buffer() = "20";
        end_control_edit();  // as the S key does first
        save_tree();         // without a window the frame's end saves, as here
        const std::string message = save_tree_into(folder.string(), small_picture(), write_recipe(current_recipe()),
                                                   chosen_save());
        EXPECT_EQ(message.rfind("Saved ", 0), 0u) << message;
        control_window.saves_asked = 0;

        const RecipeRead recipe = read_recipe(read_file(folder / "orvandel-001.tree"));
        ASSERT_TRUE(recipe.ok) << recipe.message;
        const std::string obj = read_file(folder / "orvandel-001.obj");
        EXPECT_EQ(recipe.recipe.values.theta_max, c.theta_max);
        EXPECT_EQ(line_starting(obj, "# Branch theta min:"),
                  "# Branch theta min: 10 max: " + std::to_string(c.header_theta_max) + " (degrees)");
        EXPECT_NE(obj.find("# " + std::to_string(segments_grown(recipe.recipe)) + " segments (l)"), std::string::npos)
            << "the OBJ's geometry is the recipe's tree";
    }
}

namespace {

// S while "GLB tube sides:" refuses a typed text: the GLB is made with the sides the field kept, and the save's
// message says so below it, as a run says of a red tree field. Without the GLB chosen the field has no say.
TEST_F(SaveTree, ASaveWithARefusedTubeSidesFieldSaysWhichValueItUsed) {
    grow_small_tree_with_leaves();
    tk::Spinner* sides = control_window.glb_sides_spinner;
    sides->set_int_val(9);
    sides->begin_edit();
    sides->edit_buffer() = "12x";
    sides->end_edit();
    ASSERT_TRUE(sides->refused());
    const std::string note = "\"GLB tube sides:\" keeps 9: \"12x\" is not a number";
    const std::string recipe = write_recipe(current_recipe());
    const std::string message = save_tree_into(scratch_.string(), small_picture(), recipe, chosen_save());
    EXPECT_EQ(message, "Saved orvandel-001.png, orvandel-001.obj, orvandel-001.glb and orvandel-001.tree\n" + note);
    EXPECT_EQ(chosen_save().glb_options.most_sides, 9);

    control_window.save_glb_checkbox->set_int_val(0);
    EXPECT_EQ(save_tree_into(scratch_.string(), small_picture(), recipe, chosen_save()),
              "Saved orvandel-002.png, orvandel-002.obj and orvandel-002.tree");
}

// The GLB's options count only for a GLB: greyed (and deaf to the mouse) while "GLB mesh" is clear, whether
// the box is clicked or set; their values are kept for when it is ticked again.
TEST_F(SaveTree, TheGlbOptionsAreGreyedWhileGlbMeshIsClear) {
    ControlWindow& c = control_window;
    const std::vector<tk::Control*> options{c.glb_sides_spinner, c.glb_encoding_list, c.glb_thickness_list,
                                            c.glb_levels_checkbox};
    const auto all = [&options](bool enabled) {
        for (const tk::Control* option : options)
            if (option->enabled() != enabled) return false;
        return true;
    };
    EXPECT_TRUE(all(true));
    c.glb_sides_spinner->set_int_val(9);
    c.save_glb_checkbox->toggle();
    EXPECT_TRUE(all(false));
    c.save_glb_checkbox->toggle();
    EXPECT_TRUE(all(true));
    c.save_glb_checkbox->set_int_val(0);
    EXPECT_TRUE(all(false));
    EXPECT_TRUE(c.save_png_checkbox->enabled() && c.save_obj_checkbox->enabled() && c.save_recipe_checkbox->enabled());
    c.save_glb_checkbox->set_int_val(1);
    EXPECT_TRUE(all(true));
    EXPECT_EQ(chosen_save().glb_options.most_sides, 9);
}

}  // namespace
