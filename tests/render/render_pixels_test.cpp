// The renderer drawing into a real 600 x 600 GLUT window (Mesa, under the private Xvfb of with_xvfb.sh):
// a small hand-made tree, read back from the back buffer in the frame-end hook, before the swap.
#include <GL/gl.h>
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "generation/generation.h"
#include "model/recipe.h"
#include "render/render.h"
#include "tests/generation/allocation_probe.h"
#include "tests/generation/default_parameters.h"

namespace {

constexpr int window_size = 600;  // pixels, width and height
constexpr int max_event_turns = 2000;
constexpr double channel_tolerance = 1.0 / 255.0;

// What the frame-end hook read back; rows from the bottom, three bytes per pixel.
struct Capture {
    bool taken = false;
    std::array<GLint, 4> viewport{};
    std::array<GLdouble, 16> projection{};
    std::vector<unsigned char> pixels;
    std::vector<GLuint> depths;  // the depth buffer, same order
    std::vector<unsigned char> at_nearest;  // a literal frame's count of primitives at each nearest depth
};
Capture capture;

void read_back_frame() {
    glGetIntegerv(GL_VIEWPORT, capture.viewport.data());
    glGetDoublev(GL_PROJECTION_MATRIX, capture.projection.data());
    capture.pixels.assign(std::size_t{window_size} * window_size * 3, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, window_size, window_size, GL_RGB, GL_UNSIGNED_BYTE, capture.pixels.data());
    capture.depths.assign(std::size_t{window_size} * window_size, 0);
    glReadPixels(0, 0, window_size, window_size, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, capture.depths.data());
    capture.taken = true;
}

// Runs GLUT's event loop until a frame has been drawn and read back after the window's first reshape: the
// full-size viewport and a perspective projection (bottom row 0, 0, -1, 0) in force.
// Pages the process has touched for the first time (zero-filled by the kernel), all threads.
long minor_page_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Bigger than any block the driver takes for one frame's work (the transformed vertices of a piece of a long
// draw take some 210 KB); the tree's own data going to GL again would take such blocks.
constexpr std::size_t big_block_bytes = 1024 * 1024;

bool draw_one_frame() {
    capture = Capture{};
    for (int turn = 0; turn < max_event_turns; ++turn) {
        idle_redisplay();
        glutMainLoopEvent();
        const bool reshaped = capture.viewport[2] == window_size && capture.viewport[3] == window_size &&
                              capture.projection[11] == -1.0 && capture.projection[15] == 0.0;
        if (capture.taken && reshaped) {
            return true;
        }
        capture.taken = false;
    }
    return false;
}

struct Pixel {
    double r;
    double g;
    double b;
};

// x, y in window pixels from the bottom-left corner.
Pixel pixel_at(int x, int y) {
    const std::size_t at = (std::size_t(y) * window_size + std::size_t(x)) * 3;
    return Pixel{capture.pixels.at(at) / 255.0, capture.pixels.at(at + 1) / 255.0,
                 capture.pixels.at(at + 2) / 255.0};
}

// Leaf pixels lie between the dark base and the light tip green: darker in red than any branch colour of
// this tree and clearly green.
bool is_leaf_green(const Pixel& p) { return p.r < 0.33 && p.g > p.r + 0.08 && p.b < p.r; }

int leaf_pixel_count() {
    int count = 0;
    for (int y = 0; y < window_size; ++y) {
        for (int x = 0; x < window_size; ++x) {
            count += is_leaf_green(pixel_at(x, y)) ? 1 : 0;
        }
    }
    return count;
}

void add_segment(std::array<float, 3> from, std::array<float, 3> to, std::int32_t depth) {
    for (const auto& p : {from, to}) {
        tree_geometry.point_x.push_back(p[0]);
        tree_geometry.point_y.push_back(p[1]);
        tree_geometry.point_z.push_back(p[2]);
        tree_geometry.point_depth.push_back(depth);
    }
}

// At angle_x 90 the model's -z points up the screen and +y towards the viewer; one model unit at the
// origin's distance spans 300 / 0.8 = 375 pixels. The trunk runs from 187.5 pixels below the centre to
// the centre; two branches lean up to either side, each with a leaf at its start.
void build_small_tree() {
    clear_geometry();
    generation_snapshot.generated_iterations = 2;
    generation_snapshot.generated_scale = 3.0f;
    add_segment({0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.0f}, 1);
    add_segment({0.0f, 0.0f, 0.0f}, {0.25f, 0.0f, -0.3f}, 2);
    tree_geometry.leaf_a.push_back(0.02f);
    tree_geometry.leaf_b.push_back(0.005f);
    tree_geometry.leaf_c.push_back(0.015f);
    add_segment({0.0f, 0.0f, 0.0f}, {-0.25f, 0.0f, -0.3f}, 2);
    tree_geometry.leaf_a.push_back(0.015f);
    tree_geometry.leaf_b.push_back(0.02f);
    tree_geometry.leaf_c.push_back(0.005f);
}

class RenderPixels : public ::testing::Test {
protected:
    void SetUp() override {
        reset_program_state();
        scene_setup.frame_end_hook = read_back_frame;
    }
    void TearDown() override {
        scene_setup.frame_end_hook = nullptr;
        reset_program_state();
    }
};

TEST_F(RenderPixels, EmptyStoreGivesAWhiteFrame) {
    ASSERT_TRUE(draw_one_frame());
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{300, 300}, std::pair{599, 599}, std::pair{450, 120}}) {
        const Pixel p = pixel_at(x, y);
        EXPECT_EQ(p.r + p.g + p.b, 3.0) << "at " << x << ", " << y;
    }
}

TEST_F(RenderPixels, TrunkHasTheDepthOneColourOnAWhiteBackground) {
    build_small_tree();
    ASSERT_TRUE(draw_one_frame());

    // Depth 1 of 2: halfway from the base colour to the end colour.
    const Pixel trunk = pixel_at(300, 200);
    EXPECT_NEAR(trunk.r, 0.545098 - 0.12549 / 2, channel_tolerance);
    EXPECT_NEAR(trunk.g, 0.270588 + 0.286275 / 2, channel_tolerance);
    EXPECT_NEAR(trunk.b, 0.0745098 + (0.137255 - 0.0745098) / 2, channel_tolerance);

    for (const auto& [x, y] : {std::pair{5, 5}, std::pair{300, 590}, std::pair{100, 200}, std::pair{500, 200}}) {
        const Pixel p = pixel_at(x, y);
        EXPECT_EQ(p.r + p.g + p.b, 3.0) << "at " << x << ", " << y;
    }
}

TEST_F(RenderPixels, LeafGreenAppearsOnlyWhileLeavesAreShown) {
    build_small_tree();

    tree_parameters.show_leaves = 0;
    ASSERT_TRUE(draw_one_frame());
    EXPECT_EQ(leaf_pixel_count(), 0);

    tree_parameters.show_leaves = 1;
    ASSERT_TRUE(draw_one_frame());
    EXPECT_GT(leaf_pixel_count(), 20);

    tree_parameters.show_leaves = 0;
    ASSERT_TRUE(draw_one_frame());
    EXPECT_EQ(leaf_pixel_count(), 0);
}

// ---- The arrays path against drawing each primitive on its own ------------------------------------------

// The frame as a plain transcription of the drawing rules: every segment its own glLineWidth and
// begin/end pair, every leaf its own polygon right after its segment, every colour given by glColor3f, in
// store order. With GL_LESS the first primitive to reach a pixel at its nearest depth shows there, with
// GL_LEQUAL the last: where the two frames differ, primitives of different colours tie at that depth.
// With `count_at_nearest`, also how many primitives reach each pixel at its nearest depth: more than one at
// every tie, including those of three or more primitives where the first and the last share a colour.
void draw_call_by_call(GLenum depth_test, bool count_at_nearest) {
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDepthFunc(depth_test);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(view_state.pan_x, view_state.pan_y, -view_state.distance);  // (0, 0, -1) but after a fit
    if (view_state.tilt != 0.0f) glRotatef(view_state.tilt, 1.0f, 0.0f, 0.0f);
    glRotatef(view_state.angle_y, 0.0f, 1.0f, 0.0f);
    glRotatef(view_state.angle_x, 1.0f, 0.0f, 0.0f);

    const TreeGeometry& g = tree_geometry;
    const int n = generation_snapshot.generated_iterations;
    const double s = generation_snapshot.generated_scale;
    const float step_r = static_cast<float>(0.12549 / n);
    const float step_g = static_cast<float>(0.286275 / n);
    const float step_b = static_cast<float>((0.137255 - 0.0745098) / n);
    const auto sum = [](float from, double scale, float offset) {
        const volatile float rounded = static_cast<float>(from + scale * offset);
        return float(rounded);
    };
    const auto leaf = [&](std::size_t i) {
        if (tree_parameters.show_leaves == 0 || g.point_depth[i] != n) return;
        const std::size_t k = i % g.leaf_a.size();
        const float a = g.leaf_a[k];
        const float b = g.leaf_b[k];
        const float c = g.leaf_c[k];
        const Rgb& base = scene_setup.leaf_base_colour;
        const Rgb& tip = scene_setup.leaf_tip_colour;
        glBegin(GL_POLYGON);
        glColor3f(base.r, base.g, base.b);
        glVertex3f(g.point_x[i], g.point_y[i], g.point_z[i]);
        glColor3f(tip.r, tip.g, tip.b);
        glVertex3f(sum(g.point_x[i], s, a), sum(g.point_y[i], s, b), sum(g.point_z[i], s, c));
        glVertex3f(sum(g.point_x[i], s, c), sum(g.point_y[i], s, a), sum(g.point_z[i], s, b));
        glEnd();
    };
    const auto draw_everything = [&] {
        for (std::size_t i = 0; i < g.point_x.size(); i += 2) {
            glLineWidth(static_cast<float>(s * 3.0 / g.point_depth[i]));
            glBegin(GL_LINES);
            for (std::size_t j = i; j < i + 2; ++j) {
                const double e = g.point_depth[j];
                glColor3f(static_cast<float>(0.545098 - e * step_r), static_cast<float>(0.270588 + e * step_g),
                          static_cast<float>(0.0745098 + e * step_b));
                glVertex3f(g.point_x[j], g.point_y[j], g.point_z[j]);
            }
            glEnd();
            leaf(i);
        }
    };
    draw_everything();
    if (count_at_nearest) {
        // Everything again over the finished depth buffer, counting in the stencil buffer the primitives
        // that reach each pixel at its nearest depth.
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 0, 0xff);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
        glDepthFunc(GL_EQUAL);
        glDepthMask(GL_FALSE);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        draw_everything();
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glDisable(GL_STENCIL_TEST);
    }
    glDepthFunc(GL_LESS);  // the program's
    read_back_frame();
    if (count_at_nearest) {
        capture.at_nearest.assign(std::size_t{window_size} * window_size, 0);
        glReadPixels(0, 0, window_size, window_size, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, capture.at_nearest.data());
    }
    glutSwapBuffers();
}

void display_first_at_a_tie() { draw_call_by_call(GL_LESS, true); }
void display_last_at_a_tie() { draw_call_by_call(GL_LEQUAL, false); }

struct SameFrameCase {
    int iterations;
    float scale;
    int show_leaves;
    float angle_y;  // degrees
    const char* rule1_successor = nullptr;  // the default rule when null
    const char* seed = nullptr;             // the default seed when null
};

// Frames compared with a literal drawing, at the start-up frustum (a fitted view before changes it); the
// window's display callback is the program's again afterwards.
class LiteralComparison : public RenderPixels {
protected:
    void SetUp() override {
        RenderPixels::SetUp();
        reload_view_frustum();
    }
    void TearDown() override {
        glutSetWindow(scene_setup.main_window);
        glutDisplayFunc(display_scene);
        RenderPixels::TearDown();
    }
};

class SameFrames : public LiteralComparison, public ::testing::WithParamInterface<SameFrameCase> {};

// The program's frame against the literal drawing of the same records. The depth buffer keeps the nearest
// depth at every pixel whatever the order of drawing, so it must match everywhere; the order shows only at
// tie pixels, where the literal drawing's two depth tests disagree, and the program's colour must match the
// literal GL_LESS frame at every other pixel.
struct TieComparison {
    std::size_t tie_pixels = 0;         // where the two literal frames differ in colour
    std::size_t changed_at_ties = 0;    // tie pixels where the program shows another colour than GL_LESS
    // Pixels where the two literal frames agree but three or more primitives tie, and the program shows
    // the colour of neither the first nor the last of them.
    std::size_t changed_at_hidden_ties = 0;
    std::size_t changed_elsewhere = 0;  // every other pixel where it shows another colour
    std::size_t depths_differing = 0;
};

Capture literal_frame(void (*display)()) {
    glutSetWindow(scene_setup.main_window);
    glutDisplayFunc(display);
    EXPECT_TRUE(draw_one_frame());
    return capture;
}

// Draws the current records three times (both literal frames, then the program's) and compares them; also
// that the literal frame shows a tree at all.
TieComparison compare_with_literal_frames() {
    const Capture first = literal_frame(display_first_at_a_tie);
    const Capture last = literal_frame(display_last_at_a_tie);
    std::size_t drawn = 0;
    for (const unsigned char channel : first.pixels) drawn += channel != 255;
    EXPECT_GT(drawn, 100u) << "a tree was drawn";
    EXPECT_EQ(first.depths, last.depths) << "the depth test changes no depth";

    glutDisplayFunc(display_scene);
    EXPECT_TRUE(draw_one_frame());
    TieComparison found;
    if (capture.pixels.size() != first.pixels.size() || capture.depths.size() != first.depths.size()) {
        ADD_FAILURE() << "frames of different sizes";
        return found;
    }
    const auto same_colour = [](const Capture& a, const Capture& b, std::size_t at) {
        return a.pixels[3 * at] == b.pixels[3 * at] && a.pixels[3 * at + 1] == b.pixels[3 * at + 1] &&
               a.pixels[3 * at + 2] == b.pixels[3 * at + 2];
    };
    for (std::size_t at = 0; at < first.depths.size(); ++at) {
        const bool tie = !same_colour(first, last, at);
        const bool changed = !same_colour(capture, first, at);
        found.tie_pixels += tie;
        found.changed_at_ties += tie && changed;
        const bool hidden_tie = !tie && first.at_nearest[at] > 2;
        found.changed_at_hidden_ties += hidden_tie && changed;
        found.changed_elsewhere += !tie && !hidden_tie && changed;
        found.depths_differing += capture.depths[at] != first.depths[at];
    }
    return found;
}

void expect_same_but_at_ties(const char* what) {
    const TieComparison found = compare_with_literal_frames();
    EXPECT_EQ(found.depths_differing, 0u) << what << ": the depth buffers differ";
    EXPECT_EQ(found.changed_elsewhere, 0u) << what << ": pixels that are no ties differ";
    std::printf("%s: %zu tie pixels, %zu of them in another colour than the store order's; %zu more at ties "
                "of three or more\n",
                what, found.tie_pixels, found.changed_at_ties, found.changed_at_hidden_ties);
}

TEST_P(SameFrames, AsDrawingEveryPrimitiveOnItsOwnButAtTies) {
    const SameFrameCase& c = GetParam();
    tree_parameters = default_parameters(c.iterations);
    tree_parameters.scale_factor = c.scale;
    tree_parameters.show_leaves = c.show_leaves;
    if (c.rule1_successor != nullptr) tree_parameters.rule1_successor = c.rule1_successor;
    if (c.seed != nullptr) tree_parameters.seed = c.seed;
    random_source = RandomSource{};
    ASSERT_FALSE(generate_tree(tree_parameters.seed).too_large);
    view_state.angle_y = c.angle_y;
    if (c.rule1_successor != nullptr) fit_view();  // a tall tree, seen whole

    char what[96];
    std::snprintf(what, sizeof what, "%d iterations, scale %.1f, leaves %d, at %.1f degrees%s", c.iterations,
                  static_cast<double>(c.scale), c.show_leaves, static_cast<double>(c.angle_y),
                  c.rule1_successor != nullptr ? ", several blocks" : "");
    expect_same_but_at_ties(what);
}

INSTANTIATE_TEST_SUITE_P(DefaultRules, SameFrames,
                         ::testing::Values(SameFrameCase{7, 1.5f, 1, 0.0f}, SameFrameCase{7, 1.5f, 1, 137.2f},
                                           SameFrameCase{7, 1.5f, 0, 60.0f}, SameFrameCase{5, 3.0f, 1, 250.0f},
                                           SameFrameCase{3, 0.5f, 1, 10.0f}, SameFrameCase{7, 0.5f, 1, 222.0f},
                                           SameFrameCase{6, 3.0f, 1, 301.0f},
                                           // 1.2 million segments, seen whole: the GL copy takes two blocks
                                           SameFrameCase{7, 1.5f, 1, 137.2f, "FFFFFFF"},
                                           // 1,771,561 segments in one straight line: the first block
                                           // of the GL copy fills exactly, the tree takes three
                                           SameFrameCase{6, 1.0f, 1, 0.0f, "FFFFFFFFFFF", "F"}));

// The 11.7-million-segment tree with leaves (16 blocks), seen whole: some 10 s and 1 GB.
TEST_F(LiteralComparison, BiggestTreeAsDrawingEveryPrimitiveOnItsOwn) {
    tree_parameters = default_parameters(7);
    tree_parameters.show_leaves = 1;
    tree_parameters.rule1_successor = "FFFFFFFFFFF";
    random_source = RandomSource{};
    ASSERT_FALSE(generate_tree(default_seed).too_large);
    fit_view();
    expect_same_but_at_ties("the biggest tree");
}

// Every bundled recipe (the Weeping willow's bent, hanging twigs among them) at the view it opens with.
TEST_F(LiteralComparison, EveryPresetAsDrawingEveryPrimitiveOnItsOwnButAtTies) {
    for (const RecipePreset& preset : recipe_presets()) {
        SCOPED_TRACE(preset.name);
        const RecipeRead read = read_recipe(preset.text);
        ASSERT_TRUE(read.ok);
        reset_program_state();
        tree_parameters = read.recipe.values;
        ASSERT_FALSE(grow_recipe(read.recipe).too_large);
        reload_view_frustum();
        expect_same_but_at_ties(preset.name);
    }
}

// The Weeping willow again with its GL copy cut into blocks of 300 vertices (some twenty of them), so that
// every width's lines go on across block boundaries where the willow's ties are.
TEST_F(LiteralComparison, WeepingWillowInManySmallBlocksAsDrawingEveryPrimitiveOnItsOwnButAtTies) {
    for (const RecipePreset& preset : recipe_presets()) {
        if (std::string(preset.name) != "Weeping willow") continue;
        const RecipeRead read = read_recipe(preset.text);
        ASSERT_TRUE(read.ok);
        tree_parameters = read.recipe.values;
        ASSERT_FALSE(grow_recipe(read.recipe).too_large);
        reload_view_frustum();
        scene_setup.tree_store.block_vertices = 300;
        scene_setup.tree_store.filled = false;
        expect_same_but_at_ties("Weeping willow in blocks of 300 vertices");
        std::size_t blocks = 0;
        for (const TreeDraw& draw : scene_setup.tree_store.draws)
            blocks = std::max(blocks, static_cast<std::size_t>(draw.first) / 300 + 1);
        EXPECT_GE(blocks, 10u) << "the tree spans many blocks";
        scene_setup.tree_store.block_vertices = gl_store_block_vertices;
        scene_setup.tree_store.filled = false;
        return;
    }
    FAIL() << "no Weeping willow preset";
}

// ---- Block boundaries of the GL copy ------------------------------------------------------------------------

// `count` upright segments side by side across the window, their depths cycling through `depths`, each
// with a leaf at its foot when at the leaf depth.
void build_row_of_segments(std::size_t count, const std::vector<std::int32_t>& depths, int leaf_depth) {
    clear_geometry();
    generation_snapshot.generated_iterations = leaf_depth;
    generation_snapshot.generated_scale = 2.0f;
    constexpr float half_row = 0.7f;  // model units: 262 pixels either side of the centre
    for (std::size_t n = 0; n < count; ++n) {
        const float x = -half_row + 2.0f * half_row * static_cast<float>(n) / static_cast<float>(count);
        const float top = -0.3f - 0.05f * static_cast<float>(n % 4);
        add_segment({x, 0.0f, 0.3f}, {x, 0.0f, top}, depths[n % depths.size()]);
    }
    tree_geometry.leaf_a.push_back(0.03f);
    tree_geometry.leaf_b.push_back(0.0f);
    tree_geometry.leaf_c.push_back(-0.02f);
}

struct BlockCase {
    const char* name;
    std::size_t block_vertices;  // a multiple of 6
    std::size_t segments;
    std::vector<std::int32_t> depths;
    int show_leaves;
};

class BlockBoundaries : public LiteralComparison, public ::testing::WithParamInterface<BlockCase> {
protected:
    void TearDown() override {
        use_block_size(gl_store_block_vertices);
        LiteralComparison::TearDown();
    }
    // The next fill cuts the GL copy into blocks of this many vertices.
    static void use_block_size(std::size_t vertices) {
        scene_setup.tree_store.block_vertices = vertices;
        scene_setup.tree_store.filled = false;
    }
};

// Leaf depth 2 at scale 2: depth 1 draws 6 pixels wide, depth 2 three, depths 6 and 7 one pixel.
TEST_P(BlockBoundaries, EverySegmentAndLeafIsDrawn) {
    const BlockCase& c = GetParam();
    build_row_of_segments(c.segments, c.depths, 2);
    tree_parameters.show_leaves = c.show_leaves;
    use_block_size(c.block_vertices);
    expect_same_but_at_ties(c.name);
}

INSTANTIATE_TEST_SUITE_P(
    SmallBlocks, BlockBoundaries,
    ::testing::Values(
        // One width throughout: a run of lines that fills its block exactly, then goes on in the next.
        BlockCase{"RunEndsOnTheBoundary", 60, 30, {6}, 0}, BlockCase{"RunGoesOnPastTheBoundary", 60, 31, {6}, 0},
        BlockCase{"RunEndsJustBeforeTheBoundary", 60, 29, {6}, 0},
        BlockCase{"RunFillsSeveralBlocksExactly", 60, 90, {6, 7}, 0},
        BlockCase{"RunSpansSeveralBlocks", 36, 95, {7}, 0},
        BlockCase{"WidthChangesOnTheBoundary", 60, 60, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 6}, 0},
        // Leaves at every other segment, and at every one: triples fall on, before and across boundaries.
        BlockCase{"LeavesEveryOtherSegment", 30, 40, {2, 6}, 1}, BlockCase{"LeavesEveryOtherSegmentWide", 36, 41, {2, 1}, 1},
        BlockCase{"LeavesOnEverySegment", 42, 43, {2}, 1}, BlockCase{"LeavesHidden", 30, 40, {2, 6}, 0}),
    [](const ::testing::TestParamInfo<BlockCase>& block) { return std::string(block.param.name); });



// ---- The GL store ------------------------------------------------------------------------------------------

// Turning a drawn tree takes no fresh memory from the kernel: the tree is in GL already, and what the driver
// frees after a frame stays in the heap for the next (before, the frames of some starts page-faulted their
// way through tens of megabytes each).
TEST_F(RenderPixels, TurningADrawnTreeTakesNoFreshMemory) {
    tree_parameters = default_parameters(7);
    tree_parameters.show_leaves = 1;
    random_source = RandomSource{};
    ASSERT_FALSE(generate_tree(default_seed).too_large);
    scene_setup.frame_end_hook = nullptr;
    glutSetWindow(scene_setup.main_window);
    view_state.speed_y = 0.4f;
    constexpr int warm_up_frames = 20;  // the first fills the GL store; the driver's pools then settle
    for (int frame = 0; frame < warm_up_frames; ++frame) display_scene();
    glFinish();

    // Settled, a frame touches some tens of fresh pages (thread stacks, the driver's pools growing); with the
    // heap handing the frame's memory back to the kernel, several thousand.
    constexpr int turning_frames = 30;
    constexpr long fresh_pages_per_frame = 600;
    constexpr std::size_t gl_vertex_bytes = 6 * sizeof(float);
    ASSERT_GT(tree_geometry.point_x.size() * gl_vertex_bytes, big_block_bytes) << "the tree's GL copy is big";
    const AllocationProbe probe(big_block_bytes);
    const long faults_before = minor_page_faults();
    for (int frame = 0; frame < turning_frames; ++frame) display_scene();
    glFinish();
    const long faults = minor_page_faults() - faults_before;
    EXPECT_LT(faults, fresh_pages_per_frame * turning_frames);
    EXPECT_EQ(probe.large_requests(), 0u) << "largest request " << probe.largest_bytes() << " bytes";
}


}  // namespace

int main(int argc, char** argv) {
    keep_frame_memory();
    // freeglut needs glutInit before the first window; it gets an argument list of our own.
    char program_name[] = "render_pixels_test";
    char* glut_argv[] = {program_name, nullptr};
    int glut_argc = 1;
    glutInit(&glut_argc, glut_argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);  // the stencil counts ties
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(window_size, window_size);
    scene_setup.main_window = glutCreateWindow("Orvandel");
    glutDisplayFunc(display_scene);
    glutReshapeFunc(reshape_view);
    set_leaf_colours();
    glEnable(GL_DEPTH_TEST);

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
