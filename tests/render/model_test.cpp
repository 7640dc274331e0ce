// The OBJ model of a tree, read back: a table of small stores, each written with obj_model(drawn_tree()), parsed, and
// compared with what one frame draws of the same store (recorded by the GL stand-in at the starting view),
// element for element and vertex for vertex, plus the counts, the leaf triples used and the header.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "generation/generation.h"
#include "render/render.h"
#include "tests/model/hand_made_store.h"
#include "tests/render/fake_gl.h"

namespace {

struct Vertex {
    float x, y, z, r, g, b;
};

struct Element {
    char kind;  // 'l' or 'f'
    std::vector<std::size_t> corners;  // 1-based vertex numbers as written
};

struct ReadModel {
    std::vector<Vertex> vertices;
    std::vector<Element> elements;
    std::vector<std::string> comments;
};

float read_float(std::istringstream& in) {
    std::string word;
    in >> word;
    float value = NAN;
    const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
    EXPECT_TRUE(result.ec == std::errc() && result.ptr == word.data() + word.size()) << "not a number: " << word;
    return value;
}

ReadModel read_obj(const std::string& text) {
    ReadModel model;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "#") {
            model.comments.push_back(line);
        } else if (kind == "v") {
            Vertex v{};
            for (float* field : {&v.x, &v.y, &v.z, &v.r, &v.g, &v.b}) *field = read_float(in);
            model.vertices.push_back(v);
        } else if (kind == "l" || kind == "f") {
            Element e{kind[0], {}};
            std::size_t n = 0;
            while (in >> n) e.corners.push_back(n);
            model.elements.push_back(e);
        } else {
            ADD_FAILURE() << "unexpected line: " << line;
        }
    }
    return model;
}

// One primitive as the frame drew it: GL_LINES or GL_TRIANGLES, its vertices with their colours.
struct DrawnPrimitive {
    GLenum mode;
    std::vector<Vertex> vertices;  // model coordinates
};

std::vector<DrawnPrimitive> drawn_primitives() {
    std::vector<DrawnPrimitive> found;
    float colour[3] = {0, 0, 0};
    for (const GlCall& call : fake_gl.calls) {
        if (call.name == "glBegin") {
            found.push_back({static_cast<GLenum>(call.args.at(0)), {}});
        } else if (call.name == "glColor3f") {
            for (int i = 0; i < 3; ++i) colour[i] = static_cast<float>(call.args.at(i));
        } else if (call.name == "glVertex3f") {
            found.back().vertices.push_back({static_cast<float>(call.args.at(0)), static_cast<float>(call.args.at(1)),
                                             static_cast<float>(call.args.at(2)), colour[0], colour[1], colour[2]});
        }
    }
    return found;
}

struct ModelCase {
    const char* name;
    std::vector<Segment> segments;
    std::vector<Triple> triples;
    int iterations;
    float scale;
    int show_leaves;
    std::size_t expected_leaves;
    std::vector<std::size_t> expected_triples;  // the triple each written leaf uses, in order
};

std::ostream& operator<<(std::ostream& out, const ModelCase& c) { return out << c.name; }

class ModelFile : public ::testing::TestWithParam<ModelCase> {
protected:
    void SetUp() override {
        reset_fake_gl();
        view_state = ViewState{};
        scene_setup = SceneSetup{};
        scene_setup.main_window = fake_gl.current_window;
        set_leaf_colours();
        clear_geometry();
        tree_parameters = TreeParameters{};

        const ModelCase& c = GetParam();
        put_into(tree_geometry, c.segments, c.triples);
        generation_snapshot = GenerationSnapshot{c.iterations, c.scale};
        tree_parameters.show_leaves = c.show_leaves;
    }
    void TearDown() override { clear_geometry(); }
};

// The file's axes: the model's (x, y, z) is written as (x, -z, y).
Vertex as_written(const Vertex& model_vertex) {
    return Vertex{model_vertex.x, -model_vertex.z, model_vertex.y, model_vertex.r, model_vertex.g, model_vertex.b};
}

bool same(const Vertex& a, const Vertex& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.r == b.r && a.g == b.g && a.b == b.b;
}

TEST_P(ModelFile, HoldsWhatTheFrameDrawsTurnedUpright) {
    const ModelCase& c = GetParam();
    const TreeModel written = obj_model(drawn_tree());
    display_scene();
    const std::vector<DrawnPrimitive> drawn = drawn_primitives();
    const ReadModel model = read_obj(written.text);

    EXPECT_EQ(written.segments, c.segments.size());
    EXPECT_EQ(written.leaves, c.expected_leaves);
    EXPECT_EQ(written.vertices, model.vertices.size());
    EXPECT_EQ(model.vertices.size(), 2 * c.segments.size() + 3 * c.expected_leaves);

    // Element for element as the frame draws them, each with vertices of its own. The frame draws the lines
    // grouped by width, so each of the file's segments is matched to a drawn line with the same two points, each
    // drawn line used once; the leaves come in the frame's order, each written right after its segment (the
    // frame draws all leaves after the last segment).
    ASSERT_EQ(model.elements.size(), drawn.size());
    std::vector<const DrawnPrimitive*> drawn_in_file_order;
    std::vector<bool> line_used(drawn.size(), false);
    std::size_t next_leaf = 0;
    while (next_leaf < drawn.size() && drawn[next_leaf].mode == GL_LINES) ++next_leaf;
    for (const Element& element : model.elements) {
        if (element.kind == 'l') {
            std::size_t found = drawn.size();
            for (std::size_t d = 0; d < drawn.size() && found == drawn.size(); ++d) {
                if (line_used[d] || drawn[d].mode != GL_LINES || drawn[d].vertices.size() != element.corners.size())
                    continue;
                bool all = true;
                for (std::size_t k = 0; k < element.corners.size() && all; ++k)
                    all = same(model.vertices.at(element.corners[k] - 1), as_written(drawn[d].vertices[k]));
                if (all) found = d;
            }
            ASSERT_LT(found, drawn.size()) << "a segment of the file that the frame does not draw";
            line_used[found] = true;
            drawn_in_file_order.push_back(&drawn[found]);
            continue;
        }
        ASSERT_LT(next_leaf, drawn.size()) << "more leaves than the frame draws";
        drawn_in_file_order.push_back(&drawn[next_leaf]);
        do ++next_leaf;
        while (next_leaf < drawn.size() && drawn[next_leaf].mode == GL_LINES);
    }
    std::size_t next_vertex = 1;
    for (std::size_t e = 0; e < model.elements.size(); ++e) {
        const Element& element = model.elements[e];
        const DrawnPrimitive& primitive = *drawn_in_file_order[e];
        EXPECT_EQ(element.kind, primitive.mode == GL_LINES ? 'l' : 'f') << "element " << e;
        ASSERT_EQ(element.corners.size(), primitive.vertices.size()) << "element " << e;
        // The frame's leaf triangle begins at the first tip corner and ends at the base, as GL divides the
        // polygon (base, tip, tip) the file holds.
        const std::size_t drawn_from = element.kind == 'f' ? 1 : 0;
        for (std::size_t k = 0; k < element.corners.size(); ++k) {
            EXPECT_EQ(element.corners[k], next_vertex++);
            const Vertex& v = model.vertices.at(element.corners[k] - 1);
            const Vertex& drawn_vertex = primitive.vertices[(k + primitive.vertices.size() - drawn_from) %
                                                            primitive.vertices.size()];
            EXPECT_TRUE(same(v, as_written(drawn_vertex))) << "element " << e << " corner " << k;
        }
        if (element.kind == 'f') {
            ASSERT_GT(e, 0u);
            ASSERT_EQ(model.elements[e - 1].kind, 'l') << "leaf " << e << " right after its segment";
            const Vertex& base = model.vertices.at(element.corners[0] - 1);
            const Vertex& start = model.vertices.at(model.elements[e - 1].corners[0] - 1);
            EXPECT_TRUE(base.x == start.x && base.y == start.y && base.z == start.z) << "element " << e;
        }
    }

    // Each leaf's tip corners are its base moved by the scaled triple (a, b, c) and (c, a, b), in model axes.
    std::vector<std::size_t> triples_used;
    for (const Element& element : model.elements) {
        if (element.kind != 'f') continue;
        const Vertex& base = model.vertices.at(element.corners[0] - 1);
        const Vertex& tip = model.vertices.at(element.corners[1] - 1);
        const Vertex& tip_rotated = model.vertices.at(element.corners[2] - 1);
        const double s = c.scale;
        for (std::size_t k = 0; k < c.triples.size(); ++k) {
            const Triple& t = c.triples[k];
            constexpr double close = 1e-6;  // model units; float sums of numbers near 1
            const bool matches = std::abs(tip.x - base.x - s * t.a) < close &&
                                 std::abs(-(tip.y - base.y) - s * t.c) < close &&
                                 std::abs(tip.z - base.z - s * t.b) < close &&
                                 std::abs(tip_rotated.x - base.x - s * t.c) < close &&
                                 std::abs(-(tip_rotated.y - base.y) - s * t.b) < close &&
                                 std::abs(tip_rotated.z - base.z - s * t.a) < close;
            if (matches) {
                triples_used.push_back(k);
                break;
            }
        }
    }
    EXPECT_EQ(triples_used, c.expected_triples);

    // The header tells the counts.
    ASSERT_GE(model.comments.size(), 2u);
    EXPECT_EQ(model.comments[1], "# " + std::to_string(c.segments.size()) + " segments (l), " +
                                     std::to_string(c.expected_leaves) + " leaves (f), " +
                                     std::to_string(model.vertices.size()) + " vertices (v)");
}

constexpr Triple t0{0.005f, 0.01f, 0.02f};
constexpr Triple t1{0.006f, 0.007f, 0.008f};
constexpr Triple t2{0.02f, 0.015f, 0.005f};
constexpr Triple t3{0.011f, 0.012f, 0.013f};

INSTANTIATE_TEST_SUITE_P(
    Stores, ModelFile,
    ::testing::Values(
        ModelCase{"Empty", {}, {}, 4, 1.0f, 1, 0, {}},
        ModelCase{"OneSegment", {{{0.0f, 0.0f, 0.7f}, {0.1f, 0.2f, 0.5f}, 1}}, {}, 4, 1.0f, 1, 0, {}},
        ModelCase{"LeavesOff",
                  {{{0.0f, 0.0f, 0.7f}, {0.0f, 0.0f, 0.6f}, 1}, {{0.0f, 0.0f, 0.6f}, {0.1f, 0.0f, 0.5f}, 2}},
                  {t0},
                  2, 1.5f, 0, 0, {}},
        ModelCase{"LeavesOn",
                  {{{0.0f, 0.0f, 0.7f}, {0.0f, 0.0f, 0.6f}, 1}, {{0.0f, 0.0f, 0.6f}, {0.1f, 0.0f, 0.5f}, 2}},
                  {t0},
                  2, 1.5f, 1, 1, {0}},
        // Leaf segments start at points 0, 4, 6 and 8: with four triples they take 0, 0, 2 and 0; the odd
        // triples are never used.
        ModelCase{"EvenTripleCountUsesOnlyEvenTriples",
                  {{{0.0f, 0.0f, 0.7f}, {0.0f, 0.1f, 0.6f}, 3},
                   {{0.0f, 0.1f, 0.6f}, {0.0f, 0.2f, 0.5f}, 1},
                   {{0.0f, 0.2f, 0.5f}, {0.1f, 0.2f, 0.4f}, 3},
                   {{0.1f, 0.2f, 0.4f}, {0.2f, 0.3f, 0.3f}, 3},
                   {{0.2f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.2f}, 3}},
                  {t0, t1, t2, t3},
                  3, 1.5f, 1, 4, {0, 0, 2, 0}}),
    [](const ::testing::TestParamInfo<ModelCase>& param) { return std::string(param.param.name); });

TEST(ModelFileAxes, TheTrunkGrowsUpTheYAxis) {
    clear_geometry();
    generation_snapshot = GenerationSnapshot{};
    tree_parameters = TreeParameters{};
    // The trunk starts at z = 0.7 and grows toward smaller z.
    for (const float z : {0.7f, 0.4f}) {
        tree_geometry.point_x.push_back(0.0f);
        tree_geometry.point_y.push_back(0.0f);
        tree_geometry.point_z.push_back(z);
        tree_geometry.point_depth.push_back(1);
    }
    const ReadModel model = read_obj(obj_model(drawn_tree()).text);
    clear_geometry();

    ASSERT_EQ(model.vertices.size(), 2u);
    EXPECT_EQ(model.vertices[0].y, -0.7f);
    EXPECT_EQ(model.vertices[1].y, -0.4f);
    EXPECT_EQ(model.vertices[0].z, 0.0f);
    EXPECT_FALSE(std::signbit(model.vertices[0].z)) << "written as -0";
}

// The header's values for a drawn tree, or the empty drawing said as such (a run's iteration count and scale
// mean nothing without a tree).
TEST(ModelFileHeader, NamesTheProgramAndEverySixteenValuesAndTheGeneration) {
    clear_geometry();
    generation_snapshot = GenerationSnapshot{7, 1.25f};
    TreeParameters& p = tree_parameters;
    p = TreeParameters{};
    p.seed = "X";
    p.rule1_predecessor = "F";
    p.rule1_successor = "FF";
    p.rule2_predecessor = "X";
    p.rule2_successor = "F[+X]\"-X";
    p.rule3_predecessor = "Y";
    p.rule3_successor = "F\nX";
    p.theta_min = 10;
    p.theta_max = 35;
    p.phi_min = 0;
    p.phi_max = 180;
    p.length_min = 0.1f;
    p.length_max = 1.5f;
    p.scale_factor = 2.5f;
    p.show_leaves = 1;
    p.iterations = 6;

    const std::vector<std::string> values{
        "# The control window's values when saved:",
        "# Rule 1: \"F\" -> \"FF\"",
        "# Rule 2: \"X\" -> \"F[+X]\\\"-X\"",
        "# Rule 3: \"Y\" -> \"F\\x0aX\"",
        "# Seed: \"X\"",
        "# Branch theta min: 10 max: 35 (degrees)",
        "# Branch phi min: 0 max: 180 (degrees)",
        "# Branch length min: 0.1 max: 1.5",
        "# Scale factor: 2.5",
        "# Iterations: 6",
        "# Show leaves: 1",
    };
    const auto with_values = [&values](std::vector<std::string> lines) {
        lines.insert(lines.end(), values.begin(), values.end());
        return lines;
    };

    const ReadModel empty = read_obj(obj_model(drawn_tree()).text);
    EXPECT_TRUE(empty.vertices.empty());
    EXPECT_TRUE(empty.elements.empty());
    EXPECT_EQ(empty.comments,
              with_values({"# Orvandel tree model: Wavefront OBJ, vertex colours as v x y z r g b (0..1)",
                           "# 0 segments (l), 0 leaves (f), 0 vertices (v)",
                           "# +y is up: a model point (x, y, z) is written as (x, -z, y)",
                           "# The drawing is empty"}));

    for (const float z : {0.7f, 0.4f}) {
        tree_geometry.point_x.push_back(0.0f);
        tree_geometry.point_y.push_back(0.0f);
        tree_geometry.point_z.push_back(z);
        tree_geometry.point_depth.push_back(1);
    }
    tree_geometry.leaf_a.push_back(0.01f);
    tree_geometry.leaf_b.push_back(0.01f);
    tree_geometry.leaf_c.push_back(0.01f);
    const ReadModel grown = read_obj(obj_model(drawn_tree()).text);
    clear_geometry();
    EXPECT_EQ(grown.comments,
              with_values({"# Orvandel tree model: Wavefront OBJ, vertex colours as v x y z r g b (0..1)",
                           "# 1 segments (l), 0 leaves (f), 2 vertices (v)",
                           "# +y is up: a model point (x, y, z) is written as (x, -z, y)",
                           "# Generated with Iterations: 7, Scale factor: 1.25"}));
    tree_parameters = TreeParameters{};
}

// The extra rules follow the sixteen values, one quoted line each, and only when there are any: without them
// the header ends at "Show leaves" as it always did.
TEST(ModelFileHeader, ListsTheMoreRulesOneQuotedLineEachOnlyWhenThereAreAny) {
    clear_geometry();
    const std::string last_value = "# Show leaves: 0";
    const struct {
        std::string text;
        std::vector<std::string> after_values;
    } cases[] = {
        {"", {}},
        {"A -> AB", {"# More rules:", "#   \"A -> AB\""}},
        {"A -> AB\n", {"# More rules:", "#   \"A -> AB\""}},
        {"A -> B : 2\n\nB < A > \"C -> [+A]\r\nB -> A",
         {"# More rules:", "#   \"A -> B : 2\"", "#   \"\"", "#   \"B < A > \\\"C -> [+A]\\x0d\"",
          "#   \"B -> A\""}},
        {"\n", {"# More rules:", "#   \"\""}},
    };
    for (const auto& c : cases) {
        tree_parameters = TreeParameters{};
        tree_parameters.more_rules = c.text;
        const std::vector<std::string> comments = read_obj(obj_model(drawn_tree()).text).comments;
        const auto values_end = std::find(comments.begin(), comments.end(), last_value);
        ASSERT_NE(values_end, comments.end()) << c.text;
        EXPECT_EQ(std::vector<std::string>(values_end + 1, comments.end()), c.after_values) << c.text;
    }
    tree_parameters = TreeParameters{};
}

// Depths past the run's iteration count carry the colour line past its end, and shallow ones of a one-step
// run below zero; GL holds each channel to 0..1 before drawing, and so does the file.
TEST(ModelFileColours, AreHeldToWhatGlShows) {
    clear_geometry();
    tree_parameters = TreeParameters{};
    struct Case {
        int iterations;
        std::int32_t depth;
    };
    for (const Case c : {Case{1, 1}, Case{1, 4}, Case{1, 9}, Case{7, 40}}) {
        generation_snapshot = GenerationSnapshot{c.iterations, 1.0f};
        clear_geometry();
        for (const float z : {0.7f, 0.4f}) {
            tree_geometry.point_x.push_back(0.0f);
            tree_geometry.point_y.push_back(0.0f);
            tree_geometry.point_z.push_back(z);
            tree_geometry.point_depth.push_back(c.depth);
        }
        const Rgb unclamped = tree_look::branch_colour(tree_look::depth_steps(c.iterations), c.depth);
        const ReadModel model = read_obj(obj_model(drawn_tree()).text);
        ASSERT_EQ(model.vertices.size(), 2u);
        const Vertex& v = model.vertices[0];
        EXPECT_EQ(v.r, std::clamp(unclamped.r, 0.0f, 1.0f)) << c.iterations << " " << c.depth;
        EXPECT_EQ(v.g, std::clamp(unclamped.g, 0.0f, 1.0f)) << c.iterations << " " << c.depth;
        EXPECT_EQ(v.b, std::clamp(unclamped.b, 0.0f, 1.0f)) << c.iterations << " " << c.depth;
        EXPECT_TRUE(unclamped.g > 1.0f || c.depth <= 4) << "the case does not pass the end";
    }
    clear_geometry();
    generation_snapshot = GenerationSnapshot{};
}

// A sink that keeps the pieces it was handed and refuses the one numbered `refuse_at` (from 0).
class PieceSink final : public ByteSink {
public:
    using ByteSink::put;
    bool put(const char* data, std::size_t size) override {
        if (pieces.size() == refuse_at) {
            refused = true;
            return false;
        }
        EXPECT_FALSE(refused) << "a piece after a refusal";
        pieces.emplace_back(data, size);
        return true;
    }
    std::size_t refuse_at = SIZE_MAX;
    bool refused = false;
    std::vector<std::string> pieces;
};

// A tree of some 40,000 segments with leaves: the text goes out in bounded pieces that add up to the whole
// model, and a sink that refuses any one piece stops the write there.
TEST(ModelFileStreaming, GoesOutInBoundedPiecesAndStopsAtARefusal) {
    clear_geometry();
    tree_parameters = TreeParameters{};
    tree_parameters.show_leaves = 1;
    generation_snapshot = GenerationSnapshot{3, 1.0f};
    constexpr std::size_t segments = 40000;
    for (std::size_t i = 0; i < segments; ++i) {
        for (int end = 0; end < 2; ++end) {
            tree_geometry.point_x.push_back(static_cast<float>(i) * 0.001f);
            tree_geometry.point_y.push_back(static_cast<float>(end) * 0.25f);
            tree_geometry.point_z.push_back(0.7f - static_cast<float>(i % 97) * 0.01f);
            tree_geometry.point_depth.push_back(static_cast<std::int32_t>(1 + i % 3));
        }
    }
    tree_geometry.leaf_a.push_back(0.01f);
    tree_geometry.leaf_b.push_back(0.02f);
    tree_geometry.leaf_c.push_back(0.03f);
    const DrawnTree tree = drawn_tree();
    const std::string whole = obj_model(tree).text;

    PieceSink all;
    ASSERT_TRUE(write_obj(tree, all));
    ASSERT_GT(all.pieces.size(), 4u);
    std::string joined;
    for (const std::string& piece : all.pieces) {
        EXPECT_LE(piece.size(), obj_piece_bytes);
        joined += piece;
    }
    EXPECT_EQ(joined, whole);

    for (std::size_t refuse_at = 0; refuse_at < all.pieces.size(); ++refuse_at) {
        PieceSink refusing;
        refusing.refuse_at = refuse_at;
        EXPECT_FALSE(write_obj(tree, refusing)) << refuse_at;
        EXPECT_EQ(refusing.pieces.size(), refuse_at);
    }
    clear_geometry();
    tree_parameters = TreeParameters{};
    generation_snapshot = GenerationSnapshot{};
}

}  // namespace
