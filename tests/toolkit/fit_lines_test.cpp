// The status line's room: a text fitted into a fixed number of lines of a given width, wrapped at blanks and cut
// short with "..." where it needs more. Runs Dear ImGui's built-in font without a window (7 px a character).
#include "toolkit/view.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

class FitLines : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(600.0f, 600.0f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
    }
    void TearDown() override {
        ImGui::EndFrame();
        ImGui::DestroyContext();
    }
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct FitCase {
    const char* text;
    int characters;  // the width, in characters of 7 px
    int lines;
    const char* fitted;
    bool cut;
};

TEST_F(FitLines, WrapsAtBlanksAndCutsWhatDoesNotFitWithTheMark) {
    const FitCase cases[] = {
        {"", 10, 2, "", false},
        {"short", 10, 2, "short", false},
        {"exactly 10", 10, 2, "exactly 10", false},
        {"one two three four", 10, 2, "one two\nthree four", false},
        {"one two three four five", 10, 2, "one two\nthree f...", true},
        {"one two three four five", 10, 1, "one two...", true},
        {"first\nsecond\nthird", 10, 2, "first\nsecond...", true},
        {"first\nsecond", 10, 2, "first\nsecond", false},
        {"averyveryverylongword and more", 10, 2, "averyveryv\nerylong...", true},
        {"12,480 segments, 2,745 leaves\nThe tree runs out", 63, 2,
         "12,480 segments, 2,745 leaves\nThe tree runs out", false},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.text);
        const float width = static_cast<float>(c.characters) * tk::glyph_width;
        const tk::FittedText fitted = tk::fit_lines(c.text, width, c.lines);
        EXPECT_EQ(fitted.text, c.fitted);
        EXPECT_EQ(fitted.cut, c.cut);
        const std::vector<std::string> lines = lines_of(fitted.text);
        EXPECT_LE(lines.size(), static_cast<std::size_t>(c.lines));
        for (const std::string& line : lines) EXPECT_LE(tk::text_width(line), width) << line;
    }
}

}  // namespace
