// Recipes in the program, driven through the control window's fields with no display: the recipe of what is
// drawn, opened in a fresh program, must leave everything as the session that saved it left it (store, word,
// snapshot, segment length, next random draw, view); opening what cannot be read changes nothing.
#include "panel/panel.h"

#include "panel/internal.h"

#include "generation/generation.h"
#include "model/glb.h"
#include "render/render.h"
#include "toolkit/toolkit.h"

#include "tests/panel/steps.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace panel_steps;

Step leaves() { return framed([] { control_window.show_leaves_checkbox->toggle(); }); }
Step turn(int dx, int dy) { return framed([dx, dy] { turn_view(view_state, dx, dy); }); }
Step zoom(int notches) { return framed([notches] { zoom_view(view_state, notches); }); }
Step pan(int dx, int dy) { return framed([dx, dy] { pan_view(view_state, dx, dy, 600); }); }

// What the drawing shows and what comes next.
struct Aftermath {
    TreeParameters values;  // the fields as they show
    std::string word;
    TreeGeometry store;
    GenerationSnapshot snapshot;
    float segment_length;
    ViewState view;
    int next_draw;
};

Aftermath aftermath() {
    Aftermath a{tree_parameters, current_word, tree_geometry, generation_snapshot, segment_length, view_state, 0};
    a.next_draw = next_random();
    return a;
}

// Without a grown tree only what the next Generate starts from counts: the word and snapshot of an earlier
// run are not part of the recipe.
void expect_same_tree(const Aftermath& opened, const Aftermath& saved, bool grown = true) {
    EXPECT_EQ(opened.segment_length, saved.segment_length);
    EXPECT_EQ(opened.next_draw, saved.next_draw);
    EXPECT_EQ(opened.view.angle_x, saved.view.angle_x);
    EXPECT_EQ(opened.view.angle_y, saved.view.angle_y);
    EXPECT_EQ(opened.view.distance, saved.view.distance);
    EXPECT_EQ(opened.view.pan_x, saved.view.pan_x);
    EXPECT_EQ(opened.view.pan_y, saved.view.pan_y);
    EXPECT_EQ(opened.view.tilt, saved.view.tilt);
    EXPECT_EQ(opened.view.near_scale, saved.view.near_scale);
    EXPECT_EQ(opened.view.far_scale, saved.view.far_scale);
    EXPECT_EQ(opened.values.show_leaves, saved.values.show_leaves);
    EXPECT_EQ(opened.store.point_x, saved.store.point_x);
    if (!grown) return;
    EXPECT_TRUE(opened.word == saved.word) << "the words differ";
    EXPECT_EQ(opened.store.point_y, saved.store.point_y);
    EXPECT_EQ(opened.store.point_z, saved.store.point_z);
    EXPECT_EQ(opened.store.point_depth, saved.store.point_depth);
    EXPECT_EQ(opened.store.leaf_a, saved.store.leaf_a);
    EXPECT_EQ(opened.store.leaf_b, saved.store.leaf_b);
    EXPECT_EQ(opened.store.leaf_c, saved.store.leaf_c);
    EXPECT_EQ(opened.snapshot.generated_iterations, saved.snapshot.generated_iterations);
    EXPECT_EQ(opened.snapshot.generated_scale, saved.snapshot.generated_scale);
    EXPECT_EQ(opened.snapshot.start_random_state, saved.snapshot.start_random_state);
    EXPECT_EQ(opened.snapshot.start_segment_length, saved.snapshot.start_segment_length);
}

class RecipeInWindow : public panel_steps::FreshProgram {
protected:
    static void run(const std::vector<Step>& steps) {
        start_afresh();
        for (const Step& s : steps) s();
    }

    // The recipe of the session as text, opened in a fresh program that first did `before`.
    static Aftermath opened(const std::string& text, const std::vector<Step>& before = {}) {
        run(before);
        const RecipeRead read = read_recipe(text);
        EXPECT_TRUE(read.ok) << read.message;
        open_recipe(read.recipe, "test.tree");
        update_linked_limits();
        return aftermath();
    }
};

struct SessionCase {
    const char* name;
    std::vector<Step> session;
    std::vector<Step> before_opening;  // what the fresh program did before opening
};

TEST_F(RecipeInWindow, OpeningTheRecipeOfATreeGivesBackThatTreeAndWhatFollows) {
    const SessionCase cases[] = {
        {"the default tree", {generate()}, {}},
        {"a later tree, turned, zoomed and moved",
         {generate(), generate(), type(&ControlWindow::theta_max_spinner, "20"), regrow(), turn(37, -12), zoom(3),
          pan(25, -40), leaves()},
         {}},
        {"values changed after the tree was grown are not its values",
         {type(&ControlWindow::iterations_spinner, "4"), generate(), type(&ControlWindow::length_max_spinner, "0.6"),
          type(&ControlWindow::rule2_successor_edit, "F[+X]FX"), type(&ControlWindow::scale_factor_spinner, "3")},
         {}},
        {"narrow ranges opened over other narrow ranges",
         {type(&ControlWindow::theta_min_spinner, "30"), type(&ControlWindow::phi_max_spinner, "40"),
          type(&ControlWindow::length_min_spinner, "1.2"), type(&ControlWindow::iterations_spinner, "5"), generate()},
         {type(&ControlWindow::theta_max_spinner, "12"), type(&ControlWindow::phi_min_spinner, "90"),
          type(&ControlWindow::length_max_spinner, "0.3"), generate()}},
        {"no tree after Reset: the next Generate continues the same",
         {generate(), reset(), type(&ControlWindow::seed_edit, "FX")},
         {generate(), generate()}},
    };
    for (const SessionCase& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.session);
        const Recipe recipe = current_recipe();
        const TreeParameters grown_from = control_window.last_run_values;
        const bool grown = control_window.drawing_grown;
        const std::string text = write_recipe(recipe);
        const Aftermath saved = aftermath();

        const Aftermath opened_tree = opened(text, c.before_opening);
        expect_same_tree(opened_tree, saved, grown);
        if (grown) {
            EXPECT_TRUE(grows_same_tree(opened_tree.values, grown_from));
            EXPECT_EQ(control_window.status_line->get_text().rfind("Opened test.tree: ", 0), 0u);
        } else {
            EXPECT_TRUE(grows_same_tree(opened_tree.values, saved.values));
            EXPECT_TRUE(tree_geometry.point_x.empty());
        }
        // The fields show the recipe's values, none moved by the coupling of the values before them.
        EXPECT_EQ(control_window.theta_min_spinner->get_int_val(), opened_tree.values.theta_min);
        EXPECT_EQ(control_window.length_max_spinner->get_float_val(), opened_tree.values.length_max);
    }
}

// After opening, Generate and R work on the opened tree exactly as in the session that saved it.
TEST_F(RecipeInWindow, GenerateAndRegrowContinueAsAfterTheSavedTree) {
    const std::vector<Step> session = {generate(), type(&ControlWindow::theta_max_spinner, "25"), generate()};
    run(session);
    const std::string text = write_recipe(current_recipe());
    for (const Step& s : {type(&ControlWindow::phi_max_spinner, "60"), regrow(), generate()}) s();
    const Aftermath continued = aftermath();

    opened(text, {generate(), generate(), generate()});
    for (const Step& s : {type(&ControlWindow::phi_max_spinner, "60"), regrow(), generate()}) s();
    expect_same_tree(aftermath(), continued);
}

// A recipe without a tree leaves nothing to regrow, whatever the program did before: R then changes nothing,
// and the next Generate is the same in every program that opened it.
TEST_F(RecipeInWindow, AfterARecipeWithoutATreeRegrowDependsOnTheRecipeAlone) {
    run({generate(), reset(), type(&ControlWindow::seed_edit, "FX")});
    const std::string text = write_recipe(current_recipe());
    ASSERT_NE(text.find("\ngrown = 0\n"), std::string::npos);
    std::vector<Aftermath> after;
    for (const std::vector<Step>& before : std::vector<std::vector<Step>>{
             {}, {generate(), generate()}, {type(&ControlWindow::theta_max_spinner, "20"), generate(), regrow()}}) {
        opened(text, before);
        regrow()();
        EXPECT_TRUE(tree_geometry.point_x.empty()) << "R grew a tree from before the recipe";
        generate()();
        after.push_back(aftermath());
    }
    for (std::size_t i = 1; i < after.size(); ++i) expect_same_tree(after[i], after[0]);
}

// A file's name reaches the terminal with its control characters escaped, and the status line whole unless
// very long.
TEST_F(RecipeInWindow, NamesOfFilesAreEscapedOnStderrAndCutShortOnTheStatusLine) {
    run({});
    const std::string hostile = "/nonexistent/\x1B]0;PWNED\x07\x1B[2J\xC2\x9B" "x.tree";
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(open_recipe_file(hostile));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Could not open /nonexistent/\\x1B]0;PWNED\\x07\\x1B[2J\\xC2\\x9Bx.tree: No such file or directory\n");
    const std::string long_path = "/" + std::string(3824, 'a');
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(open_recipe_file(long_path));
    ::testing::internal::GetCapturedStderr();
    const std::string status = control_window.status_line->get_text();
    EXPECT_LT(status.size(), 200u) << status;
    EXPECT_NE(status.find("/aaaa"), std::string::npos);
    EXPECT_NE(status.find("..."), std::string::npos);
}

// A chosen file that has gone when the list is read again is said, not silently swapped for the first item.
TEST_F(RecipeInWindow, AChosenFileThatHasGoneIsSaid) {
    run({});
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvandel-list-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    std::ofstream("oak##1.tree") << write_recipe(Recipe{});
    tk::DropDown& list = *control_window.recipe_list;
    panel_internal::list_recipes(list);
    const auto& items = list.items();
    const auto at = std::find(items.begin(), items.end(), "oak##1.tree");
    ASSERT_NE(at, items.end());
    list.choose(static_cast<int>(at - items.begin()));
    control_window.status_line->set_text("");
    panel_internal::list_recipes(list);
    EXPECT_EQ(control_window.status_line->get_text(), "");  // still there: nothing to say
    std::filesystem::remove("oak##1.tree");
    panel_internal::list_recipes(list);
    EXPECT_EQ(control_window.status_line->get_text(),
              "oak##1.tree is no longer in the folder; Default tree is chosen instead");
    std::filesystem::current_path(was);
    std::filesystem::remove_all(folder);
}

// After a file is opened (as `orvandel FILE.tree` does) the Recipe box shows it: a file of the working folder
// by its name, one from elsewhere by its path, kept in the list after the folder's files. The folder's files
// come below a divider after the presets; without files there is none.
TEST_F(RecipeInWindow, TheListShowsTheFileOpenedAndItsFilesBelowTheDivider) {
    run({});
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("orvandel-shown-test-" + std::to_string(::getpid()));
    const fs::path elsewhere = folder / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path was = fs::current_path();
    fs::current_path(folder);
    tk::DropDown& list = *control_window.recipe_list;
    const int presets = static_cast<int>(recipe_presets().count);

    panel_internal::list_recipes(list);
    EXPECT_EQ(list.divider_before(), -1) << "no file, no divider";
    std::ofstream("oak.tree") << write_recipe(Recipe{});
    std::ofstream(elsewhere / "far.tree") << write_recipe(Recipe{});
    const std::string far = (elsewhere / "far.tree").string();
    const struct {
        std::string opened;
        std::string shown;
    } cases[] = {{"oak.tree", "oak.tree"}, {(folder / "oak.tree").string(), "oak.tree"}, {far, far}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened);
        list.choose(0);
        ASSERT_TRUE(open_recipe_file(c.opened));
        EXPECT_EQ(list.chosen_text(), c.shown);
        EXPECT_EQ(list.divider_before(), presets);
        EXPECT_EQ(list.items()[static_cast<std::size_t>(presets)], "oak.tree");
        panel_internal::list_recipes(list);  // as the list opens again
        EXPECT_EQ(list.chosen_text(), c.shown);
    }
    EXPECT_EQ(list.items().back(), far);

    fs::current_path(was);
    fs::remove_all(folder);
    control_window.recipe_opened_elsewhere.clear();
    list.choose(0);
}

TEST_F(RecipeInWindow, AFileThatCannotBeReadChangesNothing) {
    run({type(&ControlWindow::theta_max_spinner, "22"), generate(), turn(10, 10)});
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvandel-open-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string bad = (folder / "bad.tree").string();
    {
        std::string text = write_recipe(current_recipe());
        text += "colour = 3\n";
        std::ofstream(bad, std::ios::binary) << text;
    }
    const TreeParameters values = tree_parameters;
    const std::vector<float> store = tree_geometry.point_x;
    const std::uint32_t state = random_source.state;
    const float angle = view_state.angle_y;

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(open_recipe_file(bad));
    EXPECT_FALSE(open_recipe_file((folder / "none.tree").string()));
    EXPECT_FALSE(open_recipe_file(folder.string()));
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(errors, "Could not open " + bad + ": line 31: unknown key \"colour\"\nCould not open " +
                          (folder / "none.tree").string() + ": No such file or directory\nCould not open " +
                          folder.string() + ": a directory, not a recipe\n");
    EXPECT_EQ(control_window.status_line->get_text(), "Could not open " + folder.string() + ": a directory, not a recipe");
    EXPECT_TRUE(grows_same_tree(tree_parameters, values));
    EXPECT_EQ(tree_geometry.point_x, store);
    EXPECT_EQ(random_source.state, state);
    EXPECT_EQ(view_state.angle_y, angle);

    // A good file opens, and says which values it held.
    std::string held = write_recipe(current_recipe());
    held.replace(held.find("iterations = 6"), 14, "iterations = 9");
    std::ofstream(folder / "held.tree", std::ios::binary) << held;
    EXPECT_TRUE(open_recipe_file((folder / "held.tree").string()));
    EXPECT_EQ(tree_parameters.iterations, 7);
    const std::string status = control_window.status_line->get_text();
    EXPECT_EQ(status.rfind("Opened held.tree: ", 0), 0u) << status;
    EXPECT_NE(status.find("Held to limits: iterations 9 to 7"), std::string::npos) << status;
    std::filesystem::remove_all(folder);
}

// S's whole set: the picture, the model, the recipe, and the mesh that carries the same recipe.
TEST_F(RecipeInWindow, SavingWritesTheRecipeBesideThePictureAndTheModel) {
    run({generate()});
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvandel-save-recipe-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Picture picture;
    picture.width = 2;
    picture.height = 1;
    picture.rgb.assign(6, 255);
    const std::string text = write_recipe(current_recipe());
    EXPECT_EQ(save_tree_into(folder.string(), picture, text),
              "Saved orvandel-001.png, orvandel-001.obj, orvandel-001.glb and orvandel-001.tree");
    std::ofstream(folder / "orvandel-002.tree") << "someone else's";
    EXPECT_EQ(save_tree_into(folder.string(), picture, text),
              "Saved orvandel-003.png, orvandel-003.obj, orvandel-003.glb and orvandel-003.tree");
    const auto bytes_of = [&folder](const char* name) {
        std::ifstream saved(folder / name, std::ios::binary);
        std::stringstream bytes;
        bytes << saved.rdbuf();
        return bytes.str();
    };
    EXPECT_EQ(bytes_of("orvandel-001.tree"), text);
    const std::string mesh = bytes_of("orvandel-001.glb");
    EXPECT_EQ(mesh.rfind("glTF", 0), 0u);
    EXPECT_NE(mesh.find("orvandel-recipe 1"), std::string::npos) << "the mesh carries the recipe";
    std::filesystem::remove_all(folder);
}

// A mesh over its budget is left out of the save, and the line says so with the sides that would fit; the
// picture, the model and the recipe are still written. The store is filled by hand: no rule set grows a tree
// just over the budget quickly.
TEST_F(RecipeInWindow, AMeshOverItsBudgetIsLeftOutAndTheRestIsSaved) {
    run({generate()});
    const std::size_t segments = glb_budget_bytes / glb_mesh_bytes(GlbCounts{1, 0}, default_tube_sides) + 1;
    clear_geometry();
    for (std::size_t k = 0; k < segments; ++k) {
        for (const float y : {0.0f, 0.001f}) {
            tree_geometry.point_x.push_back(static_cast<float>(k) * 1e-6f);
            tree_geometry.point_y.push_back(y);
            tree_geometry.point_z.push_back(0.7f);
            tree_geometry.point_depth.push_back(1);
        }
    }
    const GlbPlan plan = plan_glb(drawn_tree());
    ASSERT_FALSE(plan.fits);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvandel-save-budget-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Picture picture;
    picture.width = 2;
    picture.height = 1;
    picture.rgb.assign(6, 255);
    EXPECT_EQ(save_tree_into(folder.string(), picture, write_recipe(current_recipe())),
              "Saved orvandel-001.png, orvandel-001.obj and orvandel-001.tree; " + plan.message);
    EXPECT_NE(plan.message.find("5 tube sides would fit"), std::string::npos) << plan.message;
    EXPECT_FALSE(std::filesystem::exists(folder / "orvandel-001.glb"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 3);
    std::filesystem::remove_all(folder);
}

}  // namespace
