// The files' encoders against independent readers and the formatting they replace: every PNG decoded by
// libpng gives back the very pixels (sizes past row, piece and zlib-window boundaries, flat and noisy
// pictures); every OBJ of grown trees equals, byte for byte, the text of a literal writer that formats each
// number on its own with std::to_chars, as the writer did before it kept the texts of its colours and of the
// last points (trees with more depths than it keeps colours of, leaves whose base repeats a segment's start).
#include "grow/grow.h"
#include "model/model.h"
#include "model/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> decoded(const std::string& png, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return rgb;
}

class RefusingSink final : public ByteSink {
public:
    using ByteSink::put;
    bool put(const char*, std::size_t) override { return false; }
};

TEST(PngWriter, LibpngReadsBackTheVeryPixels) {
    struct Size {
        int width, height;
        bool noisy;
    };
    const Size sizes[] = {{1, 1, true},    {7, 3, true},       {600, 600, false}, {601, 599, true},
                          {8192, 2, true}, {3, 5000, false},   {1200, 900, true}};
    std::mt19937 random(7);
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        std::vector<unsigned char> rgb(static_cast<std::size_t>(size.width) * size.height * 3, 255);
        for (std::size_t i = 0; i < rgb.size(); ++i) {
            if (size.noisy ? true : i % 997 < 40) rgb[i] = static_cast<unsigned char>(random());
        }
        StringSink png;
        ASSERT_TRUE(write_png(size.width, size.height, rgb.data(), png));
        int width = 0, height = 0;
        EXPECT_EQ(decoded(png.text, width, height), rgb);
        EXPECT_EQ(width, size.width);
        EXPECT_EQ(height, size.height);
    }
    const unsigned char pixel[3] = {1, 2, 3};
    RefusingSink refusing;
    EXPECT_FALSE(write_png(1, 1, pixel, refusing));
    StringSink empty;
    EXPECT_FALSE(write_png(0, 5, pixel, empty));
}

// The OBJ as a literal writer gives it: each number by std::to_chars, one field after another.
std::string literal_obj_body(const DrawnTree& tree) {
    const TreeGeometry& g = *tree.store;
    std::string text;
    const auto number = [&text](auto value) {
        char buffer[64];
        text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    };
    const auto vertex = [&](const tree_look::Point& p, const Rgb& c) {
        text += "v ";
        for (const float value : {p.x, 0.0f - p.z, p.y, std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                                  std::clamp(c.b, 0.0f, 1.0f)}) {
            number(value);
            text += ' ';
        }
        text.back() = '\n';
    };
    const tree_look::DepthSteps steps = tree_look::depth_steps(tree.iterations);
    const auto leaf = [&](std::size_t i) {
        return tree_look::bears_leaf(g.point_depth[i], tree.iterations, tree.leaves_shown) && !g.leaf_a.empty();
    };
    for (std::size_t i = 0; i < g.point_x.size(); i += 2) {
        for (std::size_t j = i; j < i + 2; ++j) {
            vertex({g.point_x[j], g.point_y[j], g.point_z[j]}, tree_look::branch_colour(steps, g.point_depth[j]));
        }
        if (leaf(i)) {
            const tree_look::LeafCorners corners = tree_look::leaf_corners(g, i, tree.scale);
            vertex(corners.base, tree.leaf_base_colour);
            vertex(corners.tip_abc, tree.leaf_tip_colour);
            vertex(corners.tip_cab, tree.leaf_tip_colour);
        }
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < g.point_x.size(); i += 2) {
        text += "l ";
        number(n + 1);
        text += ' ';
        number(n + 2);
        text += '\n';
        n += 2;
        if (leaf(i)) {
            text += "f ";
            number(n + 1);
            text += ' ';
            number(n + 2);
            text += ' ';
            number(n + 3);
            text += '\n';
            n += 3;
        }
    }
    return text;
}

TEST(ObjWriter, EqualsTheLiteralWriterByteForByte) {
    struct Tree {
        const char* rule1;
        int iterations;
        const char* scale;
    };
    // The default tree, one whose deepest nesting passes the kept colours, and others.
    const Tree trees[] = {{"\"FF\"", 7, "1"}, {"\"F[[[[[F]]]]]F\"", 7, "1"}, {"\"FF\"", 4, "0.37"},
                          {"\"F[F]\"", 6, "2.5"}};
    std::size_t values = 0;
    std::int32_t deepest = 0;
    for (const Tree& t : trees) {
        for (std::uint64_t k = 0; k < 3; ++k) {
            Recipe recipe;
            ASSERT_EQ(set_recipe_value(recipe, "rule1_successor", t.rule1), "");
            ASSERT_EQ(set_recipe_value(recipe, "iterations", std::to_string(t.iterations)), "");
            ASSERT_EQ(set_recipe_value(recipe, "scale_factor", t.scale), "");
            ASSERT_EQ(set_recipe_value(recipe, "show_leaves", "1"), "");
            ASSERT_EQ(grow_recipe_tree(variant_recipe(recipe, k)), "");
            const DrawnTree tree = drawn_tree();
            const TreeModel model = obj_model(tree);
            const std::string body = literal_obj_body(tree);
            ASSERT_GE(model.text.size(), body.size());
            EXPECT_TRUE(model.text.compare(model.text.size() - body.size(), body.size(), body) == 0)
                << t.rule1 << " variant " << k;
            values += 6 * model.vertices;
            for (const std::int32_t depth : tree.store->point_depth) deepest = std::max(deepest, depth);
        }
    }
    EXPECT_GT(values, 1'000'000u);  // many numbers
    EXPECT_GE(deepest, 32);  // 32 depths and two leaf colours: more colours than the writer keeps texts of
}

}  // namespace
