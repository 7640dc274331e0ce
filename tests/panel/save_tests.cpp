// Saving into a directory, without a window: the numbered pair of files, read back (the PNG decoded, the
// OBJ's elements counted against the status line of the Generate that made the tree), and failed saves
// that leave no file behind. Each test works in a scratch directory of its own.
#include "panel/panel.h"

#include "generation/generation.h"
#include "render/render.h"
#include "toolkit/toolkit.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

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

}  // namespace
