// The drawing window's callbacks checked through the GL and GLUT calls they make, recorded by the stand-in
// in fake_gl.cpp (no display). Each test starts from an empty store, the starting view and a fresh record.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "generation/generation.h"
#include "render/render.h"
#include "tests/generation/allocation_probe.h"
#include "tests/generation/default_parameters.h"
#include "tests/render/fake_gl.h"

namespace {

constexpr int drawing_window = 1;
constexpr int control_window_id = 2;

std::vector<std::string> call_names() {
    std::vector<std::string> names;
    for (const GlCall& call : fake_gl.calls) {
        names.push_back(call.name);
    }
    return names;
}

std::vector<GlCall> calls_named(const std::string& name) {
    std::vector<GlCall> found;
    for (const GlCall& call : fake_gl.calls) {
        if (call.name == name) {
            found.push_back(call);
        }
    }
    return found;
}

struct Point {
    float x;
    float y;
    float z;
};

void add_segment(Point from, Point to, std::int32_t depth) {
    for (const Point& p : {from, to}) {
        tree_geometry.point_x.push_back(p.x);
        tree_geometry.point_y.push_back(p.y);
        tree_geometry.point_z.push_back(p.z);
        tree_geometry.point_depth.push_back(depth);
    }
}

void add_leaf_triple(float a, float b, float c) {
    tree_geometry.leaf_a.push_back(a);
    tree_geometry.leaf_b.push_back(b);
    tree_geometry.leaf_c.push_back(c);
}

// The calls between one glBegin(mode) and its glEnd, for every such pair in the frame.
std::vector<std::vector<GlCall>> primitives(GLenum mode) {
    std::vector<std::vector<GlCall>> found;
    bool inside = false;
    for (const GlCall& call : fake_gl.calls) {
        if (call.name == "glBegin") {
            inside = call.args.at(0) == mode;
            if (inside) {
                found.emplace_back();
            }
        } else if (call.name == "glEnd") {
            inside = false;
        } else if (inside) {
            found.back().push_back(call);
        }
    }
    return found;
}

// Each vertex of a primitive with the colour in force when it was given (within the primitive).
struct ColouredVertex {
    std::vector<double> colour;
    std::vector<double> vertex;
};

std::vector<ColouredVertex> coloured_vertices(const std::vector<GlCall>& primitive) {
    std::vector<ColouredVertex> found;
    std::vector<double> colour;
    for (const GlCall& call : primitive) {
        if (call.name == "glColor3f") colour = call.args;
        if (call.name == "glVertex3f") found.push_back({colour, call.args});
    }
    return found;
}

class RenderCalls : public ::testing::Test {
protected:
    void SetUp() override { reset_records(); }
    void TearDown() override { reset_records(); }

    static void reset_records() {
        reset_fake_gl();
        fake_gl.current_window = drawing_window;
        reset_program_state();
        scene_setup = SceneSetup{};
        scene_setup.main_window = drawing_window;
        set_leaf_colours();
    }
};

// ---- Projection -------------------------------------------------------------------------------------------

struct ReshapeCase {
    int width;
    int height;
    float aspect;             // single precision, as the frustum uses it
    double expected_right;    // model units on the near plane
};

class ReshapeFrustum : public RenderCalls, public ::testing::WithParamInterface<ReshapeCase> {};

TEST_P(ReshapeFrustum, FixesTheVerticalExtentAndScalesTheHorizontalOne) {
    const ReshapeCase& c = GetParam();
    reshape_view(c.width, c.height);

    EXPECT_EQ(call_names(), (std::vector<std::string>{"glViewport", "glMatrixMode", "glLoadIdentity",
                                                       "glFrustum", "glutPostRedisplay"}));
    EXPECT_EQ(fake_gl.calls.at(0).args, (std::vector<double>{0, 0, double(c.width), double(c.height)}));
    EXPECT_EQ(fake_gl.calls.at(1).args.at(0), GL_PROJECTION);

    const std::vector<double>& f = fake_gl.calls.at(3).args;
    EXPECT_EQ(f.at(1), 0.08 * double(c.aspect));
    EXPECT_NEAR(f.at(1), c.expected_right, 1e-8);
    EXPECT_EQ(f.at(0), -f.at(1));
    EXPECT_EQ(f.at(2), -0.08);
    EXPECT_EQ(f.at(3), 0.08);
    EXPECT_EQ(f.at(4), 0.1);
    EXPECT_EQ(f.at(5), 15.0);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ReshapeFrustum,
                         ::testing::Values(ReshapeCase{600, 600, 1.0f, 0.08},
                                           ReshapeCase{800, 600, 1.3333334f, 0.10666667},
                                           ReshapeCase{300, 600, 0.5f, 0.04}));

class ReshapeEmpty : public RenderCalls, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(ReshapeEmpty, KeepsTheProjectionButStillSetsTheViewportAndPostsARedraw) {
    const auto [width, height] = GetParam();
    reshape_view(600, 600);
    reset_fake_gl();

    reshape_view(width, height);

    EXPECT_EQ(call_names(), (std::vector<std::string>{"glViewport", "glutPostRedisplay"}));
    EXPECT_EQ(fake_gl.calls.at(0).args, (std::vector<double>{0, 0, double(width), double(height)}));
}

INSTANTIATE_TEST_SUITE_P(ZeroSizes, ReshapeEmpty,
                         ::testing::Values(std::pair{600, 0}, std::pair{0, 0}, std::pair{0, 600}));

struct IdleCase {
    int current_window;
    std::vector<std::string> expected_calls;
};

class IdleRedisplay : public RenderCalls, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleRedisplay, PostsTheRedrawForTheDrawingWindowAndLeavesItCurrent) {
    fake_gl.current_window = GetParam().current_window;
    idle_redisplay();

    EXPECT_EQ(call_names(), GetParam().expected_calls);
    EXPECT_EQ(calls_named("glutPostRedisplay").at(0).args.at(0), drawing_window);
    EXPECT_EQ(fake_gl.current_window, drawing_window);
}

INSTANTIATE_TEST_SUITE_P(
    CurrentWindow, IdleRedisplay,
    ::testing::Values(IdleCase{drawing_window, {"glutGetWindow", "glutPostRedisplay"}},
                      IdleCase{control_window_id, {"glutGetWindow", "glutSetWindow", "glutPostRedisplay"}}));

// ---- One frame --------------------------------------------------------------------------------------------

TEST_F(RenderCalls, EmptyStoreFrameClearsSetsTheViewAndSwaps) {
    view_state.angle_y = 10.0f;
    view_state.speed_y = 0.4f;

    display_scene();

    EXPECT_EQ(call_names(),
              (std::vector<std::string>{"glClearColor", "glClear", "glMatrixMode", "glLoadIdentity",
                                        "glTranslatef", "glRotatef", "glRotatef", "glutSwapBuffers"}));
    EXPECT_EQ(fake_gl.calls.at(0).args, (std::vector<double>{1, 1, 1, 1}));
    EXPECT_EQ(fake_gl.calls.at(1).args.at(0), GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    EXPECT_EQ(fake_gl.calls.at(2).args.at(0), GL_MODELVIEW);
    EXPECT_EQ(fake_gl.calls.at(4).args, (std::vector<double>{0, 0, -1}));
    const float advanced = 10.0f + 0.4f;
    EXPECT_EQ(fake_gl.calls.at(5).args, (std::vector<double>{advanced, 0, 1, 0}));
    EXPECT_EQ(fake_gl.calls.at(6).args, (std::vector<double>{90, 1, 0, 0}));
}

// The angle stays within one turn, so the spin never stalls where a float stops changing by 0.4.
TEST_F(RenderCalls, AngleYAdvancesBySpeedEveryFrameWithinOneTurn) {
    struct Case {
        float start;
        float speed;
        float expected;  // after one frame
    } cases[] = {
        {10.0f, 0.4f, 10.0f + 0.4f},
        {359.5f, 0.4f, 359.5f + 0.4f},
        {359.8f, 0.4f, (359.8f + 0.4f) - 360.0f},       // exact: fmod of a float loses nothing
        {8388608.0f, 0.4f, 8388608.0f - 23301.0f * 360.0f},  // a stalled angle from before is brought back
        {33.0f, 0.0f, 33.0f},                             // still: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        reset_fake_gl();
        view_state.angle_y = c.start;
        view_state.speed_y = c.speed;
        display_scene();
        EXPECT_EQ(view_state.angle_y, c.expected);
        EXPECT_EQ(calls_named("glRotatef").at(0).args.at(0), c.expected);
    }

    // Hours of turning: every frame still moves by the speed, within float rounding of the angle.
    view_state.angle_y = 0.0f;
    view_state.speed_y = 0.4f;
    for (int frame = 0; frame < 100000; ++frame) {
        const float before = view_state.angle_y;
        display_scene();
        const float moved = std::fmod(view_state.angle_y - before + 360.0f, 360.0f);
        ASSERT_NEAR(moved, 0.4f, 1e-3f) << "frame " << frame;
        ASSERT_GE(view_state.angle_y, 0.0f);
        ASSERT_LT(view_state.angle_y, 360.0f);
        if (frame % 1000 == 0) reset_fake_gl();
    }
}

TEST_F(RenderCalls, SegmentsAreLinePairsOfTheStoredPointsInStoreOrder) {
    add_segment({0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, 1);
    add_segment({-0.1f, -0.2f, -0.3f}, {0.7f, 0.8f, 0.9f}, 2);
    generation_snapshot.generated_iterations = 3;

    display_scene();

    const std::vector<std::vector<GlCall>> lines = primitives(GL_LINES);
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<std::vector<double>> expected_vertices{{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f},
                                                             {-0.1f, -0.2f, -0.3f}, {0.7f, 0.8f, 0.9f}};
    for (std::size_t k = 0; k < lines.size(); ++k) {
        ASSERT_EQ(lines[k].size(), 4u);
        EXPECT_EQ(lines[k][0].name, "glColor3f");
        EXPECT_EQ(lines[k][1].name, "glVertex3f");
        EXPECT_EQ(lines[k][1].args, expected_vertices[2 * k]);
        EXPECT_EQ(lines[k][2].name, "glColor3f");
        EXPECT_EQ(lines[k][3].name, "glVertex3f");
        EXPECT_EQ(lines[k][3].args, expected_vertices[2 * k + 1]);
    }
    EXPECT_EQ(calls_named("glLineWidth").size(), 2u);
}

TEST_F(RenderCalls, LineWidthIsThreeTimesScaleOverDepth) {
    generation_snapshot.generated_scale = 1.5f;
    generation_snapshot.generated_iterations = 4;
    for (std::int32_t depth = 1; depth <= 4; ++depth) {
        add_segment({0, 0, 0}, {0, 0, -0.1f}, depth);
    }

    display_scene();

    std::vector<double> widths;
    for (const GlCall& call : calls_named("glLineWidth")) {
        widths.push_back(call.args.at(0));
    }
    EXPECT_EQ(widths, (std::vector<double>{4.5, 2.25, 1.5, 1.125}));
}

struct ColourCase {
    std::int32_t depth;
    float red;
    float green;
    float blue;
};

class BranchColour : public RenderCalls, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(BranchColour, FollowsTheStraightLineFromBaseToEndColourWithoutClamping) {
    const ColourCase& c = GetParam();
    generation_snapshot.generated_iterations = 6;
    add_segment({0, 0, 0}, {0, 0, -0.1f}, c.depth);

    display_scene();

    const std::vector<GlCall> colours = calls_named("glColor3f");
    ASSERT_EQ(colours.size(), 2u);
    for (const GlCall& colour : colours) {
        EXPECT_NEAR(colour.args.at(0), c.red, 1e-6);
        EXPECT_NEAR(colour.args.at(1), c.green, 1e-6);
        EXPECT_NEAR(colour.args.at(2), c.blue, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(SixIterations, BranchColour,
                         ::testing::Values(ColourCase{1, 0.524183f, 0.318301f, 0.084967f},
                                           ColourCase{2, 0.503268f, 0.366013f, 0.095425f},
                                           ColourCase{6, 0.419608f, 0.556863f, 0.137255f},
                                           ColourCase{12, 0.294118f, 0.843138f, 0.2f}));

TEST_F(RenderCalls, LeafColoursAreTheEightBitGreensInSinglePrecision) {
    scene_setup = SceneSetup{};
    set_leaf_colours();
    const Rgb& tip = scene_setup.leaf_tip_colour;
    const Rgb& base = scene_setup.leaf_base_colour;
    EXPECT_EQ(tip.r, static_cast<float>(77 / 255.0));
    EXPECT_EQ(tip.g, static_cast<float>(128 / 255.0));
    EXPECT_EQ(tip.b, static_cast<float>(26 / 255.0));
    EXPECT_EQ(base.r, static_cast<float>(48 / 255.0));
    EXPECT_EQ(base.g, static_cast<float>(75 / 255.0));
    EXPECT_EQ(base.b, static_cast<float>(16 / 255.0));
    EXPECT_NEAR(tip.g, 0.5019608, 1e-7);
    EXPECT_NEAR(base.r, 0.1882353, 1e-7);
}

// Five segments off the leaf depth (points 0..9), then four at it (points 10, 12, 14, 16), then one deeper.
class Leaves : public RenderCalls {
protected:
    static constexpr std::int32_t leaf_depth = 3;
    static constexpr float scale = 2.0f;

    void SetUp() override {
        RenderCalls::SetUp();
        generation_snapshot.generated_iterations = leaf_depth;
        generation_snapshot.generated_scale = scale;
        for (std::int32_t depth : {1, 2, 2, 4, 1}) {
            add_segment({0, 0, 0.7f}, {0, 0, 0.5f}, depth);
        }
        for (int k = 0; k < 4; ++k) {
            const float at = 0.1f * float(k);
            add_segment({at, at + 0.01f, at + 0.02f}, {at, 0, -0.5f}, leaf_depth);
        }
        add_segment({0, 0, 0}, {0, 0, -0.1f}, leaf_depth + 1);
        add_leaf_triple(0.005f, 0.006f, 0.007f);
        add_leaf_triple(0.008f, 0.009f, 0.010f);
        add_leaf_triple(0.011f, 0.012f, 0.013f);
        add_leaf_triple(0.014f, 0.015f, 0.016f);
    }
};

TEST_F(Leaves, PickTheTripleByPointIndexModuloTheTripleCount) {
    tree_parameters.show_leaves = 1;
    display_scene();

    const std::vector<std::vector<GlCall>> polygons = primitives(GL_TRIANGLES);
    ASSERT_EQ(polygons.size(), 4u);
    const std::vector<std::size_t> expected_triples{2, 0, 2, 0};
    for (std::size_t n = 0; n < polygons.size(); ++n) {
        const std::size_t i = 10 + 2 * n;
        const std::size_t k = expected_triples[n];
        const double x = tree_geometry.point_x[i];
        const double y = tree_geometry.point_y[i];
        const double z = tree_geometry.point_z[i];
        const double a = tree_geometry.leaf_a[k];
        const double b = tree_geometry.leaf_b[k];
        const double c = tree_geometry.leaf_c[k];
        const Rgb& base = scene_setup.leaf_base_colour;
        const Rgb& tip = scene_setup.leaf_tip_colour;
        // The triangle begins at the first tip corner and ends at the base, as GL divides a polygon (base,
        // tip, tip) into a triangle: the same triangle, rasterized to the same pixels.
        const std::vector<ColouredVertex> drawn = coloured_vertices(polygons[n]);
        ASSERT_EQ(drawn.size(), 3u);
        const std::vector<ColouredVertex> p{drawn[2], drawn[0], drawn[1]};
        EXPECT_EQ(p[0].colour, (std::vector<double>{base.r, base.g, base.b}));
        EXPECT_EQ(p[0].vertex, (std::vector<double>{x, y, z}));
        // Products in double, each sum passed in single precision. The volatile store keeps the rounding:
        // GCC 12's -O2 vectorizer drops a double -> float -> double round trip done on two lanes at once.
        const auto corner = [](double from, double offset) {
            const volatile float rounded = static_cast<float>(from + scale * offset);
            return double(rounded);
        };
        EXPECT_EQ(p[1].colour, (std::vector<double>{tip.r, tip.g, tip.b}));
        EXPECT_EQ(p[1].vertex, (std::vector<double>{corner(x, a), corner(y, b), corner(z, c)}));
        EXPECT_EQ(p[2].colour, (std::vector<double>{tip.r, tip.g, tip.b}));
        EXPECT_EQ(p[2].vertex, (std::vector<double>{corner(x, c), corner(y, a), corner(z, b)}));
    }
}

TEST_F(Leaves, AllComeAfterTheLastLineInOneDraw) {
    tree_parameters.show_leaves = 1;
    display_scene();

    // Ten line pairs, then the triangles of the four at the leaf depth (the 6th to 9th), in store order.
    std::vector<std::string> sequence;
    for (const GlCall& call : fake_gl.calls) {
        if (call.name == "glBegin") {
            sequence.push_back(call.args.at(0) == GL_LINES ? "line" : "leaf");
        }
    }
    EXPECT_EQ(sequence, (std::vector<std::string>{"line", "line", "line", "line", "line", "line", "line",
                                                  "line", "line", "line", "leaf", "leaf", "leaf", "leaf"}));
    const std::vector<GlCall> draws = calls_named("glDrawArrays");
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().args, (std::vector<double>{GL_TRIANGLES, 20, 12}));
    for (std::size_t k = 0; k + 1 < draws.size(); ++k) EXPECT_EQ(draws[k].args.at(0), GL_LINES) << k;
}

class LeafSwitch : public Leaves, public ::testing::WithParamInterface<std::pair<int, std::size_t>> {};

TEST_P(LeafSwitch, DrawsPolygonsOnlyWhileShowLeavesIsNonZero) {
    tree_parameters.show_leaves = GetParam().first;
    display_scene();
    EXPECT_EQ(primitives(GL_TRIANGLES).size(), GetParam().second);
    EXPECT_EQ(primitives(GL_LINES).size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(ShowLeaves, LeafSwitch,
                         ::testing::Values(std::pair{0, std::size_t{0}}, std::pair{1, std::size_t{4}},
                                           std::pair{7, std::size_t{4}}));

TEST_F(Leaves, FrameEndHookRunsOnceAfterAllDrawingAndRightBeforeTheSwap) {
    tree_parameters.show_leaves = 1;
    scene_setup.frame_end_hook = [] { record_gl_call("frame_end_hook"); };

    display_scene();
    display_scene();

    std::vector<std::size_t> hooks;
    std::vector<std::size_t> swaps;
    for (std::size_t n = 0; n < fake_gl.calls.size(); ++n) {
        if (fake_gl.calls[n].name == "frame_end_hook") {
            hooks.push_back(n);
        } else if (fake_gl.calls[n].name == "glutSwapBuffers") {
            swaps.push_back(n);
        }
    }
    ASSERT_EQ(hooks.size(), 2u);
    ASSERT_EQ(swaps.size(), 2u);
    EXPECT_EQ(swaps[0], hooks[0] + 1);
    EXPECT_EQ(swaps[1], hooks[1] + 1);
    EXPECT_EQ(swaps[1], fake_gl.calls.size() - 1);
    // The whole first frame, ten lines and four leaves, is drawn before its hook.
    std::size_t drawn_before_hook = 0;
    for (std::size_t n = 0; n < hooks[0]; ++n) drawn_before_hook += fake_gl.calls[n].name == "glBegin";
    EXPECT_EQ(drawn_before_hook, 14u);
    EXPECT_EQ(fake_gl.calls.at(swaps[0] + 1).name, "glClearColor");
}

TEST_F(RenderCalls, FrameEndHookRunsAlsoForAnEmptyStore) {
    scene_setup.frame_end_hook = [] { record_gl_call("frame_end_hook"); };
    display_scene();
    const std::vector<std::string> names = call_names();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "frame_end_hook");
    EXPECT_EQ(names.back(), "glutSwapBuffers");
}

// ---- Runs of lines: one width call per change, one draw per run, every primitive kept ------------------

// The width GL draws an aliased line at, for the widths the tree uses: up to one pixel, one pixel.
double drawn_width(double width) { return width <= 1.0 ? 1.0 : width; }

// A store of `count` segments whose depths cycle through `depths`, each with its own vertices.
struct RunCase {
    const char* name;
    std::vector<std::int32_t> depths;
    std::size_t count;
    int show_leaves;
    std::size_t block_vertices = gl_store_block_vertices;  // of the GL copy
};

class LineRuns : public RenderCalls, public ::testing::WithParamInterface<RunCase> {
protected:
    static constexpr std::int32_t leaf_depth = 2;
    static constexpr float scale = 1.5f;

    void SetUp() override {
        RenderCalls::SetUp();
        const RunCase& c = GetParam();
        generation_snapshot.generated_iterations = leaf_depth;
        generation_snapshot.generated_scale = scale;
        tree_parameters.show_leaves = c.show_leaves;
        scene_setup.tree_store.block_vertices = c.block_vertices;
        for (std::size_t n = 0; n < c.count; ++n) {
            const float at = 0.001f * float(n);
            add_segment({at, -at, 0.5f}, {at, at, 0.25f}, c.depths[n % c.depths.size()]);
        }
        add_leaf_triple(0.01f, 0.02f, 0.03f);
    }
};

TEST_P(LineRuns, DrawEverySegmentGroupedByDrawnWidthThenEveryLeaf) {
    display_scene();

    // What the frame must show: the segments' lines, widest drawn width first and in store order within one
    // width (a stable sort of the store), each at the width in force; then, with leaves on, the leaf of every
    // segment at the leaf depth, in store order.
    std::vector<std::size_t> order;  // first point of each segment
    for (std::size_t i = 0; i < tree_geometry.point_depth.size(); i += 2) order.push_back(i);
    const auto drawn_at = [](std::size_t i) {
        return drawn_width(static_cast<float>(scale * 3.0 / tree_geometry.point_depth[i]));
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return drawn_at(a) > drawn_at(b); });
    std::vector<std::string> expected_kinds;
    std::vector<double> expected_widths;
    std::vector<std::vector<double>> expected_vertices;
    for (const std::size_t i : order) {
        expected_kinds.push_back("line");
        expected_widths.push_back(drawn_at(i));
        for (std::size_t j = i; j < i + 2; ++j)
            expected_vertices.push_back({tree_geometry.point_x[j], tree_geometry.point_y[j], tree_geometry.point_z[j]});
    }
    std::vector<std::vector<double>> expected_leaf_bases;
    for (std::size_t i = 0; i < tree_geometry.point_depth.size(); i += 2) {
        if (GetParam().show_leaves != 0 && tree_geometry.point_depth[i] == leaf_depth)
            expected_leaf_bases.push_back({tree_geometry.point_x[i], tree_geometry.point_y[i], tree_geometry.point_z[i]});
    }
    expected_kinds.insert(expected_kinds.end(), expected_leaf_bases.size(), "leaf");

    std::vector<std::string> kinds;
    std::vector<double> widths;
    std::vector<std::vector<double>> vertices;
    std::vector<std::vector<double>> leaf_bases;
    double width = 0;
    std::size_t width_calls = 0;
    std::size_t leaf_corner = 0;
    for (const GlCall& call : fake_gl.calls) {
        if (call.name == "glLineWidth") {
            if (width_calls > 0) {
                EXPECT_NE(drawn_width(call.args.at(0)), drawn_width(width)) << "the width was already in force";
            }
            width = call.args.at(0);
            ++width_calls;
        } else if (call.name == "glBegin") {
            kinds.push_back(call.args.at(0) == GL_LINES ? "line" : "leaf");
            if (kinds.back() == "line") widths.push_back(drawn_width(width));
            leaf_corner = 0;
        } else if (call.name == "glVertex3f" && kinds.back() == "line") {
            vertices.push_back(call.args);
        } else if (call.name == "glVertex3f" && leaf_corner++ == 2) {  // a leaf's triangle ends at its base
            leaf_bases.push_back(call.args);
        }
    }
    EXPECT_TRUE(calls_named("vertex outside its array").empty());
    EXPECT_EQ(kinds, expected_kinds);
    EXPECT_EQ(widths, expected_widths);
    EXPECT_EQ(leaf_bases, expected_leaf_bases);
    EXPECT_EQ(vertices, expected_vertices);

    // One width call per drawn width the store holds.
    std::vector<double> distinct = expected_widths;
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(width_calls, distinct.size());
}

INSTANTIATE_TEST_SUITE_P(
    Stores, LineRuns,
    ::testing::Values(RunCase{"MixedDepths", {1, 1, 2, 2, 2, 1, 3}, 7, 0},
                      RunCase{"MixedDepthsWithLeaves", {1, 1, 2, 2, 2, 1, 3}, 7, 1},
                      RunCase{"OneLongRunPastManyChunks", {3}, 20000, 0},
                      RunCase{"LeavesAcrossChunks", {2, 2, 1}, 20000, 1},
                      // 1.125, 0.9, 0.75 and 0.643 pixels: the last three all draw one pixel wide
                      RunCase{"ThinLinesShareAWidth", {4, 5, 6, 7, 5, 2, 6, 4}, 16, 1},
                      // Blocks of 30 vertices: runs that fill a block exactly, stop just short of its end
                      // or go on past it, leaves whose three vertices do not fit the rest of a block
                      RunCase{"RunFillsItsBlockExactly", {3}, 15, 0, 30},
                      RunCase{"RunFillsSeveralBlocksExactly", {5, 6}, 45, 0, 30},
                      RunCase{"RunEndsJustBeforeABoundary", {3}, 14, 0, 30},
                      RunCase{"RunGoesOnPastABoundary", {3}, 16, 0, 30},
                      RunCase{"LeavesAcrossSmallBlocks", {2, 2, 1}, 50, 1, 30},
                      RunCase{"LeavesOnEverySegmentInSmallBlocks", {2}, 31, 1, 30}),
    [](const ::testing::TestParamInfo<RunCase>& run) { return std::string(run.param.name); });

// Lines go down one draw per drawn width and block, widest first, each width set once to that of the
// shallowest depth drawn at it; then leaves one draw per block.
TEST_F(RenderCalls, OneDrawPerDrawnWidthAndBlockThenOnePerBlockOfLeaves) {
    const struct {
        float scale;
        std::vector<std::int32_t> depths;
        std::vector<double> vertices_per_draw;
        std::vector<double> widths_set;  // pixels, in order
        int show_leaves = 0;             // at depth 7
        std::size_t block_vertices = gl_store_block_vertices;
    } cases[] = {
        {1.0f, {1, 1, 1, 2, 2, 1}, {8, 4}, {3, 1.5}},
        // 3, 1.5, 1, 0.75, 0.6 and 0.5 pixels: depths 3 to 6 draw one pixel wide
        {1.0f, {3, 4, 5, 6, 3, 2, 4}, {2, 12}, {1.5, 1}},
        {1.0f, {6, 2, 6}, {2, 4}, {1.5, 0.5}},
        // Leaves do not break a group of lines: they all come after the lines, in one draw
        {1.0f, {7, 7, 2, 7, 6, 7}, {2, 10, 12}, {1.5, 0.5}, 1},
        // Blocks of 12 vertices: a width's lines go on in the next block without setting the width again
        {1.0f, {2, 1, 2, 1, 2, 1, 2, 1, 2}, {8, 4, 6}, {3, 1.5}, 0, 12},
        // Blocks of 12 vertices: six lines fill the first, the seventh and three leaves the second, the
        // last four leaves the third
        {1.0f, {7, 7, 7, 7, 7, 7, 7}, {12, 2, 9, 12}, {3.0 / 7}, 1, 12},
    };
    for (const auto& c : cases) {
        reset_records();
        generation_snapshot.generated_iterations = 7;
        generation_snapshot.generated_scale = c.scale;
        tree_parameters.show_leaves = c.show_leaves;
        scene_setup.tree_store.block_vertices = c.block_vertices;
        for (std::int32_t depth : c.depths) add_segment({0, 0, 0}, {0, 0, -0.1f}, depth);
        add_leaf_triple(0.01f, 0.02f, 0.03f);

        display_scene();

        std::vector<double> line_draws;
        for (const GlCall& call : calls_named("glDrawArrays")) line_draws.push_back(call.args.at(2));
        std::vector<double> widths;
        for (const GlCall& call : calls_named("glLineWidth")) widths.push_back(call.args.at(0));
        EXPECT_EQ(line_draws, c.vertices_per_draw);
        ASSERT_EQ(widths.size(), c.widths_set.size());
        for (std::size_t k = 0; k < widths.size(); ++k) EXPECT_FLOAT_EQ(static_cast<float>(widths[k]), static_cast<float>(c.widths_set[k])) << k;
    }
}

// Without buffer objects (GL before 1.5) the frame draws the same primitives from client memory.
TEST_F(RenderCalls, WithoutBufferObjectsTheSamePrimitivesComeFromClientMemory) {
    const auto grow_store = [] {
        generation_snapshot.generated_iterations = 2;
        generation_snapshot.generated_scale = 1.5f;
        tree_parameters.show_leaves = 1;
        for (std::int32_t depth : {1, 2, 2, 1, 2, 3, 3, 2}) {
            const float at = 0.01f * float(depth);
            add_segment({at, -at, 0.5f}, {at, at, 0.25f}, depth);
        }
        add_leaf_triple(0.01f, 0.02f, 0.03f);
    };

    const auto drawn_calls = [] {
        std::vector<GlCall> kept;
        for (const GlCall& call : fake_gl.calls)
            if (call.name == "glBegin" || call.name == "glEnd" || call.name == "glColor3f" ||
                call.name == "glVertex3f" || call.name == "glLineWidth")
                kept.push_back(call);
        return kept;
    };
    grow_store();
    display_scene();
    const std::vector<GlCall> from_buffers = drawn_calls();

    reset_records();
    fake_gl.version = "1.4 fake";
    grow_store();
    display_scene();

    EXPECT_TRUE(calls_named("glBufferData").empty());
    const std::vector<GlCall> from_memory = drawn_calls();
    ASSERT_EQ(from_memory.size(), from_buffers.size());
    ASSERT_FALSE(from_memory.empty());
    for (std::size_t k = 0; k < from_memory.size(); ++k) {
        EXPECT_EQ(from_memory[k].name, from_buffers[k].name) << k;
        EXPECT_EQ(from_memory[k].args, from_buffers[k].args) << k;
    }
}

// ---- The GL store: filled once per change of what is drawn ---------------------------------------------

// Writes to the GL store since the record was last reset: blocks filled (glBufferData) and emptyings
// (glDeleteBuffers).
struct StoreWrites {
    std::size_t fills = 0;
    std::size_t empties = 0;
};

StoreWrites store_writes() {
    StoreWrites w;
    for (const GlCall& call : fake_gl.calls) {
        if (call.name == "glBufferData" && call.args.at(1) > 0) ++w.fills;
        if (call.name == "glDeleteBuffers") ++w.empties;
    }
    return w;
}

// The first vertex the frame draws, or nothing for a frame without lines.
std::vector<double> first_drawn_vertex() {
    const std::vector<std::vector<GlCall>> lines = primitives(GL_LINES);
    if (lines.empty()) return {};
    return coloured_vertices(lines.front()).at(0).vertex;
}

class GlStore : public RenderCalls {
protected:
    void SetUp() override {
        RenderCalls::SetUp();
        tree_parameters = default_parameters(4);
        tree_parameters.show_leaves = 1;
        view_state.speed_y = 0.4f;
    }
};

// Each step changes the records (or not) and then draws one frame; the table says whether that frame
// refilled the GL store, emptied it, or drew from what it held.
TEST_F(GlStore, IsRefilledByEveryChangeOfWhatIsDrawnAndByNothingElse) {
    enum Expect { drawn_from_store, refilled, emptied };
    const struct {
        const char* what;
        void (*change)();
        Expect expect;
    } steps[] = {
        {"Generate", [] { ASSERT_FALSE(generate_tree(default_seed).too_large); }, refilled},
        {"a plain turning frame", [] {}, drawn_from_store},
        {"another", [] {}, drawn_from_store},
        {"a new view", [] { view_state.angle_x = 30.0f; view_state.distance = 2.0f; }, drawn_from_store},
        {"live values that only the next run reads", [] {
             tree_parameters.scale_factor = 4.0f;
             tree_parameters.iterations = 6;
         }, drawn_from_store},
        {"Show leaves off", [] { tree_parameters.show_leaves = 0; }, refilled},
        {"still off", [] {}, drawn_from_store},
        {"Show leaves on, as any non-zero", [] { tree_parameters.show_leaves = 5; }, refilled},
        {"another non-zero", [] { tree_parameters.show_leaves = 1; }, drawn_from_store},
        // Same sizes and the same blocks: only the store's revision tells the trees apart.
        {"a regrow with other angles", [] {
             tree_parameters.iterations = 4;
             tree_parameters.theta_max = 20;
             ASSERT_FALSE(regenerate_tree(default_seed).too_large);
         }, refilled},
        {"a second Generate", [] { ASSERT_FALSE(generate_tree(default_seed).too_large); }, refilled},
        {"Reset's emptying", [] { clear_geometry(); }, emptied},
        {"an empty drawing", [] {}, drawn_from_store},
        {"a failed run after a drawn tree", [] {
             ASSERT_FALSE(generate_tree(default_seed).too_large);
             display_scene();
             tree_parameters.rule1_successor = std::string(64, 'F');
             tree_parameters.iterations = 7;
             ASSERT_TRUE(generate_tree("F").too_large);
         }, emptied},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        fake_gl.calls.clear();  // the GL state, buffers included, stays
        display_scene();
        const StoreWrites w = store_writes();
        EXPECT_EQ(w.fills, step.expect == refilled ? 1u : 0u);  // a small tree fills one block
        EXPECT_EQ(w.empties, step.expect == emptied ? 1u : 0u);
        // What is drawn is the store as it is now.
        if (tree_geometry.point_x.empty()) {
            EXPECT_TRUE(primitives(GL_LINES).empty());
        } else {
            EXPECT_EQ(first_drawn_vertex(), (std::vector<double>{tree_geometry.point_x[0], tree_geometry.point_y[0],
                                                                 tree_geometry.point_z[0]}));
            EXPECT_EQ(primitives(GL_LINES).size(), tree_geometry.point_x.size() / 2);
            EXPECT_EQ(primitives(GL_TRIANGLES).size() > 0, tree_parameters.show_leaves != 0);
        }
    }
}

// A frame of a drawn tree takes nothing from the heap, whatever its size; the stand-in keeps no record here
// so that only the renderer's own requests count.
TEST_F(GlStore, FramesOfADrawnTreeAllocateNothing) {
    if (!AllocationProbe::available()) GTEST_SKIP() << "the allocator belongs to the sanitizer";
    tree_parameters = default_parameters(6);
    tree_parameters.show_leaves = 1;
    ASSERT_FALSE(generate_tree(default_seed).too_large);
    fake_gl.recording = false;
    display_scene();  // fills the store

    constexpr int frames = 100;
    const AllocationProbe probe(1);
    for (int frame = 0; frame < frames; ++frame) display_scene();
    EXPECT_EQ(probe.large_requests(), 0u) << "largest request " << probe.largest_bytes() << " bytes";
    EXPECT_EQ(probe.large_frees(), 0u);
}

// A clock that moves on by a set step at every reading, and the percentages a refill showed.
struct ScriptedWatch {
    double seconds = 0.0;
    double step = 0.0;
    std::vector<int> shown;
};
ScriptedWatch scripted_watch;
double scripted_now() { return scripted_watch.seconds += scripted_watch.step; }
void record_shown(int percent) { scripted_watch.shown.push_back(percent); }

// A refill that takes a while (more than progress_delay_seconds) says how far it has come, in steps that
// follow the vertices written, and ends at 100; a quick one shows nothing.
TEST_F(GlStore, ALongRefillShowsHowFarItHasCome) {
    const struct {
        const char* what;
        std::size_t segments;
        double seconds_per_reading;
        bool shows;
    } cases[] = {
        {"a big tree on a slow machine", 200000, 0.25, true},  // 400,000 vertices: seven staging blocks
        {"a big tree on a fast machine", 200000, 0.01, false},
        {"a small tree", 100, 0.05, false},
    };
    for (const auto& c : cases) {
        reset_records();
        fake_gl.recording = false;
        generation_snapshot.generated_iterations = 3;
        for (std::size_t n = 0; n < c.segments; ++n)
            add_segment({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -0.1f}, static_cast<std::int32_t>(1 + n % 3));
        add_leaf_triple(0.01f, 0.02f, 0.03f);
        scripted_watch = ScriptedWatch{};
        scripted_watch.step = c.seconds_per_reading;

        GlTreeStore store;
        ASSERT_EQ(refresh_tree_store(store, tree_geometry, 3, 1.0f, true, Rgb{}, Rgb{},
                                     ProgressWatch{scripted_now, record_shown}),
                  StoreRefresh::filled)
            << c.what;

        const std::vector<int>& shown = scripted_watch.shown;
        if (!c.shows) {
            EXPECT_TRUE(shown.empty()) << c.what;
            continue;
        }
        ASSERT_GE(shown.size(), 3u) << c.what;
        EXPECT_EQ(shown.back(), 100) << c.what;
        for (std::size_t k = 1; k < shown.size(); ++k) {
            EXPECT_GE(shown[k], shown[k - 1]) << c.what;
            EXPECT_LE(shown[k] - shown[k - 1], 25) << c.what << ": a jump at " << k;
        }
    }
}

}  // namespace

namespace {

// A stop asked at the n-th look (counting from 1); 0 never stops. Counts the looks.
struct ScriptedStop {
    std::size_t looks = 0;
    std::size_t stop_at = 0;
};
ScriptedStop scripted_stop;
bool stop_when_scripted() { return ++scripted_stop.looks == scripted_stop.stop_at; }

bool same_draws(const std::vector<TreeDraw>& a, const std::vector<TreeDraw>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k].leaf != b[k].leaf || a[k].first != b[k].first || a[k].count != b[k].count ||
            a[k].width != b[k].width)
            return false;
    }
    return true;
}

}  // namespace

// A fill stopped at any of its looks for a stop, the very last one (after every vertex) among them, ends
// with WorkStopped in the caller's hands (not the process's end), and the store filled again afterwards is
// whole: the same draws and blocks as a fill never stopped.
TEST_F(GlStore, AFillStoppedAtAnyLookEndsInTheCallersHandsAndTheNextFillIsWhole) {
    constexpr std::size_t small_block = 60;  // vertices: the 70 segments and their leaves take 4 blocks
    constexpr int iterations = 3;
    fake_gl.recording = false;
    generation_snapshot.generated_iterations = iterations;
    for (std::int32_t n = 0; n < 70; ++n) {
        const float z = 0.1f * static_cast<float>(n);
        add_segment({0.0f, 0.0f, z}, {0.0f, 0.1f, z}, 1 + n % 3);
    }
    add_leaf_triple(0.01f, 0.02f, 0.03f);
    const ProgressWatch watch{nullptr, nullptr, stop_when_scripted};

    GlTreeStore whole;
    whole.block_vertices = small_block;
    scripted_stop = ScriptedStop{};
    ASSERT_EQ(refresh_tree_store(whole, tree_geometry, iterations, 1.0f, true, Rgb{}, Rgb{}, watch),
              StoreRefresh::filled);
    const std::size_t looks = scripted_stop.looks;
    ASSERT_EQ(looks, 4u) << "a look at every block's end";

    for (std::size_t stop_at = 1; stop_at <= looks; ++stop_at) {
        SCOPED_TRACE("stopped at look " + std::to_string(stop_at) + " of " + std::to_string(looks));
        GlTreeStore store;
        store.block_vertices = small_block;
        scripted_stop = ScriptedStop{0, stop_at};
        EXPECT_EQ(refresh_tree_store(store, tree_geometry, iterations, 1.0f, true, Rgb{}, Rgb{}, watch),
                  StoreRefresh::stopped);
        EXPECT_FALSE(store.filled) << "a stopped fill is filled again at the next frame";
        scripted_stop = ScriptedStop{};
        ASSERT_EQ(refresh_tree_store(store, tree_geometry, iterations, 1.0f, true, Rgb{}, Rgb{}, watch),
                  StoreRefresh::filled);
        EXPECT_TRUE(same_draws(store.draws, whole.draws));
        EXPECT_EQ(store.buffers.size(), whole.buffers.size());
    }
}

// ---- A fill's looks for a stop, and the memory of its blocks ---------------------------------------------

namespace {

constexpr double vertex_bytes = 6 * sizeof(float);  // x, y, z, r, g, b

// Bytes of vertices handed to GL so far, as the recorded calls say.
double bytes_handed_to_gl() {
    double bytes = 0.0;
    for (const GlCall& call : fake_gl.calls) {
        if (call.name == "glBufferData") bytes += call.args.at(1);
        if (call.name == "glBufferSubData") bytes += call.args.at(2);
    }
    return bytes;
}

std::vector<double> handed_at_looks;  // bytes_handed_to_gl() at every look for a stop
bool note_look() {
    handed_at_looks.push_back(bytes_handed_to_gl());
    return false;
}

// Segments of depths 1 to 3 along a line, no leaves.
void add_segments(std::size_t count) {
    for (std::size_t n = 0; n < count; ++n) {
        const float z = 1e-6f * static_cast<float>(n);
        add_segment({0.0f, 0.0f, z}, {0.0f, 0.1f, z}, static_cast<std::int32_t>(1 + n % 3));
    }
}

double resident_bytes() {
    long pages = 0;
    long resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1.0;
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) : -1.0;
}

}  // namespace

// Escape waits at most for what a fill hands GL between two looks for a stop: the driver allocates, clears
// and copies each block in one call that cannot be stopped, and where first touching fresh memory is slow
// (some 4 ms a MB in a container on a busy 2-core machine) 12 MiB is already 0.05 s of the half second a stop
// may take. 400,000 segments: 19.2 MB of vertices, more than one block.
TEST_F(GlStore, AFillHandsGlAtMost12MiBBetweenTwoLooksForAStop) {
    constexpr std::size_t segments = 400000;
    generation_snapshot.generated_iterations = 3;
    add_segments(segments);
    handed_at_looks.clear();

    GlTreeStore store;
    ASSERT_EQ(refresh_tree_store(store, tree_geometry, 3, 1.0f, false, Rgb{}, Rgb{},
                                 ProgressWatch{nullptr, nullptr, note_look}),
              StoreRefresh::filled);

    std::vector<double> marks{0.0};
    marks.insert(marks.end(), handed_at_looks.begin(), handed_at_looks.end());
    marks.push_back(bytes_handed_to_gl());
    EXPECT_EQ(marks.back(), 2 * segments * vertex_bytes) << "every vertex goes to GL once";
    double most = 0.0;
    for (std::size_t k = 1; k < marks.size(); ++k) most = std::max(most, marks[k] - marks[k - 1]);
    EXPECT_LE(most, 12.0 * 1024 * 1024) << "bytes handed to GL between two looks, of " << marks.back();
}

// Once the GL copy empties, the memory its blocks took goes back to the system (the process's resident size
// falls by at least most of it), with the program's heap settings. 1,300,000 segments: 62.4 MB of vertices,
// several blocks, the stand-in's copies of them on the heap as the driver's are.
TEST_F(GlStore, AnEmptiedGlCopyGivesItsMemoryBack) {
    if (!AllocationProbe::available()) GTEST_SKIP() << "the sanitizers' allocator keeps freed memory its own way";
    keep_frame_memory();
    fake_gl.recording = false;
    constexpr std::size_t segments = 1300000;
    generation_snapshot.generated_iterations = 3;
    add_segments(segments);

    GlTreeStore store;
    ASSERT_EQ(refresh_tree_store(store, tree_geometry, 3, 1.0f, false, Rgb{}, Rgb{}), StoreRefresh::filled);
    ASSERT_GT(store.buffers.size(), 1u);
    const double with_copy = resident_bytes();
    ASSERT_EQ(refresh_tree_store(store, TreeGeometry{}, 3, 1.0f, false, Rgb{}, Rgb{}), StoreRefresh::filled);
    ASSERT_TRUE(store.buffers.empty());
    const double copy = 2 * segments * vertex_bytes;
    EXPECT_GE(with_copy - resident_bytes(), 0.8 * copy) << "resident bytes with the copy: " << with_copy;
}
