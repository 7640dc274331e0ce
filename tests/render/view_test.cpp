// The view maths behind the drawing window's mouse gestures, and the fit action, checked without a window:
// points are projected here the way GL projects them with the frame's transform and the window's frustum.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "generation/generation.h"
#include "model/tube.h"
#include "render/internal.h"
#include "render/render.h"
#include "tests/render/fake_gl.h"

namespace {

using render_internal::max_view_distance;
using render_internal::min_view_distance;

constexpr double pi = 3.14159265358979323846;

struct Pixel {
    double x;  // window pixels from the left
    double y;  // window pixels from the top
    double depth;  // model units in front of the eye
};

// Model point -> window pixel, through glTranslatef(pan, -distance), glRotatef(tilt, x), glRotatef(angle_y, y),
// glRotatef(angle_x, x) and the frustum of reshape_view (whose shape no depth scale changes).
Pixel project(const ViewState& v, double x, double y, double z, int width, int height) {
    const double ax = v.angle_x * pi / 180.0;
    const double ay = v.angle_y * pi / 180.0;
    const double y1 = y * std::cos(ax) - z * std::sin(ax);
    const double z1 = y * std::sin(ax) + z * std::cos(ax);
    const double t = v.tilt * pi / 180.0;
    const double z2 = -x * std::sin(ay) + z1 * std::cos(ay);
    const double ex = x * std::cos(ay) + z1 * std::sin(ay) + v.pan_x;
    const double ey = y1 * std::cos(t) - z2 * std::sin(t) + v.pan_y;
    const double ez = y1 * std::sin(t) + z2 * std::cos(t) - v.distance;
    const double aspect = double(static_cast<float>(double(width) / double(height)));
    const double ndc_x = 0.1 * ex / -ez / (0.08 * aspect);
    const double ndc_y = 0.1 * ey / -ez / 0.08;
    return Pixel{(ndc_x + 1.0) / 2.0 * width, (1.0 - ndc_y) / 2.0 * height, -ez};
}

// ---- Turning ----------------------------------------------------------------------------------------------

struct TurnCase {
    float tilt, angle_y;  // before, degrees
    int dx, dy;           // pointer motion, pixels (y down)
    float expected_tilt, expected_y;
};

class Turn : public ::testing::TestWithParam<TurnCase> {};

TEST_P(Turn, HalfADegreePerPixelSidewaysAboutTheVerticalAndUpDownAboutTheWindowsHorizontal) {
    const TurnCase& c = GetParam();
    ViewState v;
    v.tilt = c.tilt;
    v.angle_y = c.angle_y;
    turn_view(v, c.dx, c.dy);
    EXPECT_EQ(v.tilt, c.expected_tilt);
    EXPECT_EQ(v.angle_y, c.expected_y);
    EXPECT_EQ(v.angle_x, start_angle_x);  // the model's own turn stays
    turn_view(v, -c.dx, -c.dy);  // the reverse motion gives the angles back exactly
    EXPECT_EQ(v.tilt, c.tilt);
    EXPECT_EQ(v.angle_y, c.angle_y);
}

INSTANTIATE_TEST_SUITE_P(Drags, Turn,
                         ::testing::Values(TurnCase{0, 0, 0, 0, 0, 0}, TurnCase{0, 0, 10, 0, 0, 5},
                                           TurnCase{0, 0, 0, 10, 5, 0}, TurnCase{0, 0, -7, 3, 1.5f, -3.5f},
                                           TurnCase{0, 359.5f, 300, -600, -300, 509.5f}));

// Up and down tips the tree toward or away from the viewer whatever the sideways angle; it never rolls it in
// the plane of the window. At no sideways angle it is the old turn about the model's x axis.
TEST(Turn, UpDownTipsTheTreeAboutTheWindowsHorizontalAfterASidewaysTurn) {
    for (const float sideways : {0.0f, 45.0f, 90.0f, 180.0f, -120.0f}) {
        ViewState v;
        v.angle_y = sideways;
        v.distance = 5.0f;
        const Pixel top = project(v, 0.0, 0.0, -1.0, 600, 600);   // -z is up the window
        const Pixel foot = project(v, 0.0, 0.0, 0.7, 600, 600);
        turn_view(v, 0, 20);  // pointer down by 20 pixels: 10 degrees
        const Pixel top_after = project(v, 0.0, 0.0, -1.0, 600, 600);
        const Pixel foot_after = project(v, 0.0, 0.0, 0.7, 600, 600);
        EXPECT_NEAR(top_after.x, top.x, 1e-9) << sideways;  // no roll: the trunk stays upright on screen
        EXPECT_NEAR(foot_after.x, foot.x, 1e-9) << sideways;
        EXPECT_LT(top_after.depth, top.depth) << sideways;   // the top comes toward the viewer
        EXPECT_GT(foot_after.depth, foot.depth) << sideways;
    }
    ViewState tipped;
    turn_view(tipped, 0, 20);
    ViewState old_way;
    old_way.angle_x = start_angle_x + 10.0f;
    for (const double z : {-1.0, 0.3}) {
        const Pixel a = project(tipped, 0.2, 0.1, z, 600, 600);
        const Pixel b = project(old_way, 0.2, 0.1, z, 600, 600);
        EXPECT_NEAR(a.x, b.x, 1e-6);
        EXPECT_NEAR(a.y, b.y, 1e-6);
    }
}

TEST(Turn, DragsWhileSpinningAndTheSpinGoesOnFromTheNewAngle) {
    reset_fake_gl();
    view_state = ViewState{};
    view_state.speed_y = 0.4f;
    display_scene();
    begin_drag(view_state, ViewDragKind::turn, 100, 100);
    drag_to(view_state, 120, 90, 600);
    EXPECT_EQ(view_state.angle_y, 0.4f + 10.0f);
    EXPECT_EQ(view_state.tilt, -5.0f);
    display_scene();
    EXPECT_EQ(view_state.angle_y, 0.4f + 10.0f + 0.4f);
    view_state = ViewState{};
}

// A nearer point on the tree's front moves the way the pointer does.
TEST(Turn, TheFrontOfTheTreeFollowsThePointer) {
    ViewState v;
    const Pixel before = project(v, 0.0, 0.3, 0.0, 600, 600);  // +y faces the viewer at angle_x 90
    turn_view(v, 4, 4);
    const Pixel after = project(v, 0.0, 0.3, 0.0, 600, 600);
    EXPECT_GT(after.x, before.x);
    EXPECT_GT(after.y, before.y);
}

// ---- Zooming ----------------------------------------------------------------------------------------------

struct ZoomCase {
    float from;
    int notches;
    double expected;
};

class Zoom : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(Zoom, EachNotchDividesTheDistanceByAConstantFactorWithinTheLimits) {
    const ZoomCase& c = GetParam();
    ViewState v;
    v.distance = c.from;
    zoom_view(v, c.notches);
    EXPECT_NEAR(v.distance, c.expected, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Notches, Zoom,
                         ::testing::Values(ZoomCase{1.0f, 0, 1.0}, ZoomCase{1.0f, 1, 1.0 / 1.125},
                                           ZoomCase{1.0f, -1, 1.125}, ZoomCase{1.0f, 3, 1.0 / (1.125 * 1.125 * 1.125)},
                                           ZoomCase{1.0f, 100, 0.2}, ZoomCase{1.0f, -100, 10.0},
                                           ZoomCase{0.21f, 1, 0.2}, ZoomCase{9.5f, -1, 10.0}));

TEST(Zoom, TheLimitsKeepTheTurningPointWellBetweenTheNearAndFarPlanes) {
    EXPECT_GT(min_view_distance, 0.1);
    EXPECT_LT(max_view_distance, 15.0);
    ViewState v;
    for (int n = 0; n < 40; ++n) zoom_view(v, 1);
    EXPECT_EQ(v.distance, static_cast<float>(min_view_distance));
    for (int n = 0; n < 80; ++n) zoom_view(v, -1);
    EXPECT_EQ(v.distance, static_cast<float>(max_view_distance));
}

TEST(Zoom, WheelInEnlargesTheTreeOnScreen) {
    ViewState v;
    const double before = project(v, 0.0, 0.0, -0.5, 600, 600).y;
    zoom_view(v, 1);
    const double after = project(v, 0.0, 0.0, -0.5, 600, 600).y;
    EXPECT_LT(after, before);  // the point above the centre moves further up
}

// ---- Panning ----------------------------------------------------------------------------------------------

struct PanCase {
    float distance;
    float angle_x, angle_y;
    int width, height;
    double grab_x, grab_y;  // the model-origin plane point under the pointer, as a pixel
    int dx, dy;
};

class Pan : public ::testing::TestWithParam<PanCase> {};

TEST_P(Pan, ThePointUnderThePointerFollowsIt) {
    const PanCase& c = GetParam();
    ViewState v;
    v.distance = c.distance;
    v.angle_x = c.angle_x;
    v.angle_y = c.angle_y;
    v.pan_x = 0.05f;
    // The point of the window plane through the origin that lies under (grab_x, grab_y): turned back into
    // model space, so it can be projected through the whole transform.
    const double aspect = double(static_cast<float>(double(c.width) / double(c.height)));
    const double ndc_x = c.grab_x / c.width * 2.0 - 1.0;
    const double ndc_y = 1.0 - c.grab_y / c.height * 2.0;
    const double ex = ndc_x * 0.08 * aspect / 0.1 * c.distance - v.pan_x;
    const double ey = ndc_y * 0.08 / 0.1 * c.distance - v.pan_y;
    const double ax = v.angle_x * pi / 180.0;
    const double ay = v.angle_y * pi / 180.0;
    const double x = ex * std::cos(ay);
    const double z1 = ex * std::sin(ay);
    const double y = ey * std::cos(ax) + z1 * std::sin(ax);
    const double z = -ey * std::sin(ax) + z1 * std::cos(ax);
    const Pixel before = project(v, x, y, z, c.width, c.height);
    ASSERT_NEAR(before.x, c.grab_x, 1e-6);
    ASSERT_NEAR(before.y, c.grab_y, 1e-6);

    pan_view(v, c.dx, c.dy, c.height);
    const Pixel after = project(v, x, y, z, c.width, c.height);
    EXPECT_NEAR(after.x, c.grab_x + c.dx, 1e-3);
    EXPECT_NEAR(after.y, c.grab_y + c.dy, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Drags, Pan,
                         ::testing::Values(PanCase{1.0f, 90, 0, 600, 600, 300, 300, 20, -30},
                                           PanCase{1.0f, 90, 0, 600, 600, 100, 500, -50, 5},
                                           PanCase{3.5f, 30, 120, 600, 600, 400, 200, 7, 7},
                                           PanCase{0.2f, 90, 45, 800, 600, 700, 50, -300, 200}));

TEST(Pan, NothingForAWindowWithoutHeight) {
    ViewState v;
    pan_view(v, 10, 10, 0);
    EXPECT_EQ(v.pan_x, 0.0f);
    EXPECT_EQ(v.pan_y, 0.0f);
}

// ---- Drags and double clicks ------------------------------------------------------------------------------

TEST(Drag, TurnsOrPansByEachStepSinceTheLastAndNothingAfterItEnds) {
    ViewState v;
    begin_drag(v, ViewDragKind::turn, 300, 300);
    drag_to(v, 310, 300, 600);
    drag_to(v, 330, 290, 600);
    EXPECT_EQ(v.angle_y, 15.0f);
    EXPECT_EQ(v.tilt, -5.0f);
    end_drag(v);
    drag_to(v, 0, 0, 600);
    EXPECT_EQ(v.angle_y, 15.0f);
    EXPECT_EQ(v.tilt, -5.0f);

    begin_drag(v, ViewDragKind::pan, 300, 300);
    drag_to(v, 360, 300, 600);
    EXPECT_NEAR(v.pan_x, 60 * 1.6 / 600, 1e-7);
    EXPECT_EQ(v.pan_y, 0.0f);
    EXPECT_EQ(v.angle_y, 15.0f);
}

struct ClickCase {
    const char* name;
    int first_x, first_y, first_ms;
    int second_x, second_y, second_ms;
    bool is_double;
};

class DoubleClick : public ::testing::TestWithParam<ClickCase> {};

TEST_P(DoubleClick, TwoPressesCloseInTimeAndPlace) {
    const ClickCase& c = GetParam();
    ViewDrag drag;
    EXPECT_FALSE(is_double_click(drag, c.first_x, c.first_y, c.first_ms));
    EXPECT_EQ(is_double_click(drag, c.second_x, c.second_y, c.second_ms), c.is_double);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, DoubleClick,
    ::testing::Values(ClickCase{"Quick", 100, 100, 1000, 100, 100, 1200, true},
                      ClickCase{"AtTheTimeLimit", 100, 100, 1000, 104, 96, 1500, true},
                      ClickCase{"TooSlow", 100, 100, 1000, 100, 100, 1501, false},
                      ClickCase{"TooFarAway", 100, 100, 1000, 105, 100, 1100, false},
                      ClickCase{"AtStartUp", 0, 0, 0, 0, 0, 10, true}),
    [](const ::testing::TestParamInfo<ClickCase>& param) { return std::string(param.param.name); });

TEST(DoubleClick, AThirdQuickPressStartsOver) {
    ViewDrag drag;
    EXPECT_FALSE(is_double_click(drag, 5, 5, 100));
    EXPECT_TRUE(is_double_click(drag, 5, 5, 200));
    EXPECT_FALSE(is_double_click(drag, 5, 5, 300));
    EXPECT_TRUE(is_double_click(drag, 5, 5, 400));
}

// ---- Fitting ----------------------------------------------------------------------------------------------

struct Point {
    float x, y, z;
};

TreeGeometry store_of(const std::vector<Point>& points) {
    TreeGeometry store;
    for (const Point& p : points) {
        store.point_x.push_back(p.x);
        store.point_y.push_back(p.y);
        store.point_z.push_back(p.z);
        store.point_depth.push_back(1);
    }
    if (points.size() % 2 == 1) {  // a lone point stands for a segment of no length
        store.point_x.push_back(points.back().x);
        store.point_y.push_back(points.back().y);
        store.point_z.push_back(points.back().z);
        store.point_depth.push_back(1);
    }
    return store;
}

struct FitCase {
    const char* name;
    std::vector<Point> points;
    float angle_x, angle_y;
    int width, height;
    double leaf_reach;
    double expected_distance;  // model units; negative: placement not checked, only the fit
    double expected_pan_x, expected_pan_y;
    enum { touches_margin, inside, too_large } outcome;  // touches: some point lies on the margin
};

class Fit : public ::testing::TestWithParam<FitCase> {};

constexpr double margin = 0.08;  // fraction of the half-size, each side

TEST_P(Fit, CentresTheTurnedStoreAndBacksOffUntilItFitsWithTheMargin) {
    const FitCase& c = GetParam();
    const TreeGeometry store = store_of(c.points);
    ViewState v;
    v.angle_x = c.angle_x;
    v.angle_y = c.angle_y;
    v.tilt = std::string(c.name) == "TippedTree" ? -35.0f : 0.0f;
    v.distance = 4.0f;
    v.pan_x = 1.0f;
    ASSERT_TRUE(fit_view_to(v, store, c.leaf_reach, c.width, c.height));
    EXPECT_EQ(v.angle_x, c.angle_x);
    EXPECT_EQ(v.angle_y, c.angle_y);
    if (c.expected_distance >= 0) {
        EXPECT_NEAR(v.distance, c.expected_distance, 1e-5);
        EXPECT_NEAR(v.pan_x, c.expected_pan_x, 1e-5);
        EXPECT_NEAR(v.pan_y, c.expected_pan_y, 1e-5);
    }
    if (c.outcome == FitCase::too_large) return;

    // Every point, widened by the leaf reach, inside the window less the margin and in front of the eye.
    // Free room, as a fraction of the window's half-size, towards the left, right, top and bottom edges.
    double room[4] = {2.0, 2.0, 2.0, 2.0};
    for (std::size_t i = 0; i < store.point_x.size(); ++i) {
        const Pixel p = project(v, store.point_x[i], store.point_y[i], store.point_z[i], c.width, c.height);
        const double reach_x = c.leaf_reach * 0.1 / (p.depth - c.leaf_reach) / (0.08 * c.width / c.height) * c.width / 2;
        const double reach_y = c.leaf_reach * 0.1 / (p.depth - c.leaf_reach) / 0.08 * c.height / 2;
        const double point_room[4] = {(p.x - reach_x) / c.width * 2, (c.width - p.x - reach_x) / c.width * 2,
                                      (p.y - reach_y) / c.height * 2, (c.height - p.y - reach_y) / c.height * 2};
        for (int side = 0; side < 4; ++side) {
            EXPECT_GE(point_room[side], margin - 1e-5) << "point " << i << " side " << side;
            room[side] = std::min(room[side], point_room[side]);
        }
        EXPECT_GE(p.depth, nearest_view_distance(v) - 1e-6) << "point " << i;
        EXPECT_LE(p.depth + c.leaf_reach, render_internal::far_plane * v.far_scale) << "point " << i;
    }
    // No nearer distance would do: along one axis the tree spans the window less the margin on both sides.
    if (c.outcome == FitCase::touches_margin) {
        const bool fills_width = std::abs(room[0] - margin) < 1e-4 && std::abs(room[1] - margin) < 1e-4;
        const bool fills_height = std::abs(room[2] - margin) < 1e-4 && std::abs(room[3] - margin) < 1e-4;
        EXPECT_TRUE(fills_width || fills_height)
            << "room left " << room[0] << " right " << room[1] << " top " << room[2] << " bottom " << room[3];
    }
}

// slope: how far across the window's half-height one unit of depth reaches, less the margin.
constexpr double slope = (1.0 - margin) * 0.8;

INSTANTIATE_TEST_SUITE_P(
    Stores, Fit,
    ::testing::Values(
        FitCase{"SinglePointAtTheOrigin", {{0, 0, 0}}, 90, 0, 600, 600, 0.0, -1, 0, 0, FitCase::inside},
        // At angle_x 90 model -z is up the window and +y faces the viewer.
        FitCase{"SinglePointFarOffCentre", {{40, 3, -25}}, 90, 0, 600, 600, 0.0, -1, -40, -25, FitCase::inside},
        FitCase{"UprightTrunk", {{0, 0, 1}, {0, 0, -1}}, 90, 0, 600, 600, 0.0, 1.0 / slope, 0, 0,
                FitCase::touches_margin},
        FitCase{"UprightTrunkInAWideWindow", {{0, 0, 1}, {0, 0, -1}}, 90, 0, 900, 600, 0.0, 1.0 / slope, 0, 0,
                FitCase::touches_margin},
        FitCase{"LyingBranchInANarrowWindow", {{-1, 0, 0}, {1, 0, 0}}, 90, 0, 300, 600, 0.0, 1.0 / (slope * 0.5), 0,
                0, FitCase::touches_margin},
        // Far from the origin the tree turns about, the wheel's nearest distance keeps it back a little.
        FitCase{"BranchFarOffCentreTowardsTheViewer", {{10, 5, -3}, {10, 5, -4}}, 90, 0, 600, 600, 0.0, -1, -10,
                -3.5, FitCase::inside},
        // Turned so: (x, y, z) -> (y, -z, -x).
        FitCase{"TurnedAQuarterAboutTheVertical", {{0, 0, 0.5f}, {0, 0, -1.5f}, {0.5f, 0.2f, 0}}, 90, 90, 600, 600,
                0.0, 1.0 / slope, 0, -0.5, FitCase::touches_margin},
        FitCase{"SlantedTree", {{0, 0, 0.7f}, {0.3f, -0.2f, -0.4f}, {0.3f, -0.2f, -0.4f}, {-0.6f, 0.5f, -1.1f}}, 70,
                33, 600, 600, 0.0, -1, 0, 0, FitCase::touches_margin},
        FitCase{"TrunkWithLeaves", {{0, 0, 1}, {0, 0, -1}}, 90, 0, 600, 600, 0.05, 0.05 + 1.05 / slope, 0, 0,
                FitCase::inside},
        FitCase{"TreeFarTallerThanTheStartView", {{0, 0, 100}, {0, 0, -100}}, 90, 0, 600, 600, 0.0, 100 / slope, 0,
                0, FitCase::touches_margin},
        FitCase{"TippedTree", {{0, 0, 0.7f}, {0.3f, -0.2f, -0.4f}, {0.3f, -0.2f, -0.4f}, {-0.6f, 0.5f, -1.1f}}, 90,
                120, 600, 600, 0.0, -1, 0, 0, FitCase::touches_margin}),
    [](const ::testing::TestParamInfo<FitCase>& param) { return std::string(param.param.name); });

TEST(Fit, AnEmptyStoreLeavesTheViewAsItWas) {
    ViewState v;
    v.distance = 2.0f;
    v.pan_x = 0.3f;
    EXPECT_FALSE(fit_view_to(v, TreeGeometry{}, 0.0, 600, 600));
    EXPECT_EQ(v.distance, 2.0f);
    EXPECT_EQ(v.pan_x, 0.3f);
    EXPECT_EQ(v.pan_y, 0.0f);
}

// ---- Whether the tree runs out of the window ----------------------------------------------------------------

struct RunsOutCase {
    const char* name;
    float distance, pan_x, pan_y, angle_y;
    int width, height;
    bool runs_out;
};

class RunsOut : public ::testing::TestWithParam<RunsOutCase> {};

// An upright trunk two units tall: at angle_x 90 it spans 1 / 0.8 = 1.25 units of distance exactly.
TEST_P(RunsOut, WhenSomePointLiesOutsideTheWindowOrBehindTheEye) {
    const RunsOutCase& c = GetParam();
    const TreeGeometry store = store_of({{0, 0, 1}, {0, 0, -1}, {0.5f, 0, 0}, {-0.5f, 0, 0}});
    ViewState v;
    v.distance = c.distance;
    v.pan_x = c.pan_x;
    v.pan_y = c.pan_y;
    v.angle_y = c.angle_y;
    DrawnTree tree;
    tree.store = &store;
    // The oracle: every point projected as GL does, inside the window's pixels and in front of the eye.
    bool outside = false;
    for (std::size_t i = 0; i < store.point_x.size(); ++i) {
        const Pixel p = project(v, store.point_x[i], store.point_y[i], store.point_z[i], c.width, c.height);
        outside = outside || p.depth <= 0 || p.x < -1e-3 || p.x > c.width + 1e-3 || p.y < -1e-3 || p.y > c.height + 1e-3;
    }
    EXPECT_EQ(outside, c.runs_out) << "the table disagrees with the projection";
    EXPECT_EQ(tree_runs_out(v, tree, c.width, c.height), c.runs_out);
}

INSTANTIATE_TEST_SUITE_P(
    Views, RunsOut,
    ::testing::Values(RunsOutCase{"FarEnough", 1.3f, 0, 0, 0, 600, 600, false},
                      RunsOutCase{"TooNear", 1.2f, 0, 0, 0, 600, 600, true},
                      RunsOutCase{"PannedOffTheTop", 2.0f, 0, 1.0f, 0, 600, 600, true},
                      RunsOutCase{"PannedALittle", 2.0f, 0.3f, 0.3f, 0, 600, 600, false},
                      RunsOutCase{"TheSideBranchInANarrowWindow", 2.0f, 0, 0, 0, 100, 600, true},
                      RunsOutCase{"TurnedSoTheSideBranchPointsAtTheEye", 0.4f, 0, 0, 90, 600, 600, true},
                      RunsOutCase{"EyeInsideTheTree", 0.5f, 0, 0, 0, 600, 600, true}),
    [](const ::testing::TestParamInfo<RunsOutCase>& param) { return std::string(param.param.name); });

TEST(RunsOut, NeverForAnEmptyDrawing) {
    const TreeGeometry empty;
    DrawnTree tree;
    tree.store = &empty;
    ViewState v;
    v.distance = 0.01f;
    EXPECT_FALSE(tree_runs_out(v, tree, 600, 600));
}

// ---- The fit action and the frame -------------------------------------------------------------------------

class ViewAction : public ::testing::Test {
protected:
    void SetUp() override { reset_records(); }
    void TearDown() override { reset_records(); }
    static void reset_records() {
        reset_fake_gl();
        view_state = ViewState{};
        scene_setup = SceneSetup{};
        scene_setup.main_window = 1;
        clear_geometry();
        generation_snapshot = GenerationSnapshot{};
        tree_parameters = TreeParameters{};
    }
};

TEST_F(ViewAction, FitOnAnEmptyDrawingDoesNothing) {
    fit_view();
    EXPECT_TRUE(fake_gl.calls.empty());
    EXPECT_EQ(view_state.distance, 1.0f);
}

TEST_F(ViewAction, FitMeasuresTheDrawingWindowAndPostsItsRedisplay) {
    tree_geometry = store_of({{0, 0, 1}, {0, 0, -1}});
    fake_gl.current_window = 2;  // the control window
    fake_gl.window_width = 600;
    fake_gl.window_height = 600;
    fit_view();
    EXPECT_EQ(fake_gl.current_window, 1);
    EXPECT_NEAR(view_state.distance, 1.0 / slope, 1e-5);
    ASSERT_FALSE(fake_gl.calls.empty());
    EXPECT_EQ(fake_gl.calls.back().name, "glutPostRedisplay");
    EXPECT_EQ(fake_gl.calls.back().args.at(0), 1);
}

// The shown leaves count with their corners as drawn: here the one leaf (at the segment of the run's leaf
// depth) pokes 0.2 below the trunk's foot, and the fit takes exactly that.
TEST_F(ViewAction, FitTakesTheShownLeavesAsDrawn) {
    tree_geometry = store_of({{0, 0, 1}, {0, 0, -1}});
    tree_geometry.leaf_a.push_back(0.0f);
    tree_geometry.leaf_b.push_back(0.0f);
    tree_geometry.leaf_c.push_back(0.1f);
    generation_snapshot = GenerationSnapshot{1, 2.0f};
    fit_view();
    EXPECT_NEAR(view_state.distance, 1.0 / slope, 1e-5);  // leaves hidden
    EXPECT_NEAR(view_state.pan_y, 0.0, 1e-6);

    tree_parameters.show_leaves = 1;
    fit_view();
    EXPECT_NEAR(view_state.distance, 1.1 / slope, 1e-5);
    EXPECT_NEAR(view_state.pan_y, 0.1, 1e-6);  // centred between the top (-1) and the leaf's corner (1.2)
}

// The frustum's planes follow the tree's size once the view is fitted, with the same field of view, and the
// wheel's limits around the fitted distance follow too; Reset brings back the start-up frustum.
TEST_F(ViewAction, PlanesAndWheelLimitsFollowTheTreeAndResetRestoresThem) {
    for (const float height : {0.05f, 2.0f, 5000.0f}) {
        SCOPED_TRACE(height);
        reset_records();
        tree_geometry = store_of({{0, 0, 0.7f}, {0, 0, 0.7f - height}});
        fit_view();
        std::vector<double> frustum;
        for (const GlCall& call : fake_gl.calls)
            if (call.name == "glFrustum") frustum = call.args;
        ASSERT_EQ(frustum.size(), 6u);
        EXPECT_DOUBLE_EQ(frustum[3] / frustum[4], 0.8);  // the field of view of the start
        EXPECT_DOUBLE_EQ(frustum[4], 0.1 * view_state.near_scale);
        EXPECT_DOUBLE_EQ(frustum[5], 15.0 * view_state.far_scale);
        const double reach = std::max(0.7, std::abs(0.7 - height));
        EXPECT_GE(frustum[5], farthest_view_distance(view_state) + reach);  // whole at the farthest zoom
        const double fitted = view_state.distance;
        EXPECT_NEAR(fitted, height / 2 / slope, 1e-4 * height);

        for (int n = 0; n < 6; ++n) zoom_tree(1);  // six notches in and out come back to the fit
        for (int n = 0; n < 6; ++n) zoom_tree(-1);
        EXPECT_NEAR(view_state.distance, fitted, 1e-5 * fitted);
        for (int n = 0; n < 200; ++n) zoom_tree(-1);
        EXPECT_GT(view_state.distance, 1.4 * fitted);
        EXPECT_FLOAT_EQ(view_state.distance, static_cast<float>(farthest_view_distance(view_state)));
        for (int n = 0; n < 400; ++n) zoom_tree(1);
        EXPECT_LT(view_state.distance, fitted / 4);
        EXPECT_GT(view_state.distance, frustum[4]);  // the turning point stays past the near plane
    }
    reset_fake_gl();
    view_state.tilt = 3.0f;
    restore_start_view();
    std::vector<double> frustum;
    for (const GlCall& call : fake_gl.calls)
        if (call.name == "glFrustum") frustum = call.args;
    EXPECT_EQ(frustum, (std::vector<double>{-0.08, 0.08, -0.08, 0.08, 0.1, 15.0}));
    EXPECT_EQ(view_state.near_scale, 1.0);
    EXPECT_EQ(view_state.far_scale, 1.0);
    EXPECT_EQ(view_state.tilt, 0.0f);
}

// The wheel's limits come from the tree's size kept from its last measuring: a notch measures again only
// when what is drawn changes (a run, the leaves shown or hidden), not on every notch. A point moved behind
// the store's back shows which: the kept size does not see it.
TEST_F(ViewAction, AWheelNotchMeasuresTheTreeOnlyWhenWhatIsDrawnChanges) {
    tree_geometry = store_of({{0, 0, 0.7f}, {0, 0, -1.3f}});
    tree_geometry.leaf_a.push_back(0.0f);
    tree_geometry.leaf_b.push_back(0.0f);
    tree_geometry.leaf_c.push_back(5.0f);
    generation_snapshot = GenerationSnapshot{1, 1.0f};
    zoom_tree(1);
    const float far_of_tree = view_state.far_scale;
    EXPECT_NEAR(far_of_tree, 1.3 / 3.0, 1e-6);  // its reach over the reference reach

    tree_geometry.point_z[1] = -2.9f;  // not a change the program makes: no new revision
    zoom_tree(1);
    zoom_tree(-1);
    EXPECT_EQ(view_state.far_scale, far_of_tree) << "measured again without a change";

    const struct {
        const char* what;
        void (*change)();
        double reach;  // model units
    } changes[] = {
        {"a new run of the store", [] { ++tree_geometry.revision; }, 2.9},
        {"leaves shown", [] { tree_parameters.show_leaves = 1; }, 5.7},
        {"leaves hidden", [] { tree_parameters.show_leaves = 0; }, 2.9},
        {"another scale", [] { tree_parameters.show_leaves = 1; generation_snapshot.generated_scale = 0.5f; }, 3.2},
        {"points added", [] {
             for (const float z : {0.0f, 4.0f}) {
                 tree_geometry.point_x.push_back(0.0f);
                 tree_geometry.point_y.push_back(0.0f);
                 tree_geometry.point_z.push_back(z);
                 tree_geometry.point_depth.push_back(2);
             }
         }, 4.0},
    };
    for (const auto& c : changes) {
        c.change();
        zoom_tree(1);
        EXPECT_NEAR(view_state.far_scale, c.reach / 3.0, 1e-6) << c.what;
    }
}

// A tilt adds one turn about the window's horizontal axis before the others; without one the frame makes the
// same calls as ever.
TEST_F(ViewAction, TheFrameTipsByTheTiltOnlyWhenThereIsOne) {
    const auto rotations = [] {
        std::vector<std::vector<double>> found;
        for (const GlCall& call : fake_gl.calls)
            if (call.name == "glRotatef") found.push_back(call.args);
        return found;
    };
    view_state.angle_y = 30.0f;
    display_scene();
    EXPECT_EQ(rotations(), (std::vector<std::vector<double>>{{30, 0, 1, 0}, {90, 1, 0, 0}}));
    reset_fake_gl();
    view_state.tilt = -12.5f;
    display_scene();
    EXPECT_EQ(rotations(), (std::vector<std::vector<double>>{{-12.5, 1, 0, 0}, {30, 0, 1, 0}, {90, 1, 0, 0}}));
}

TEST_F(ViewAction, TheFrameMovesTheTreeByTheDistanceAndPan) {
    view_state.distance = 2.5f;
    view_state.pan_x = -0.25f;
    view_state.pan_y = 0.125f;
    display_scene();
    std::vector<std::vector<double>> translations;
    for (const GlCall& call : fake_gl.calls)
        if (call.name == "glTranslatef") translations.push_back(call.args);
    EXPECT_EQ(translations, (std::vector<std::vector<double>>{{-0.25, 0.125, -2.5}}));
}

}  // namespace

// Every bundled recipe opens at the view F gives its tree in the 600 x 600 window, at the recipe's own angles:
// the whole plant inside the margin, as large as it fits. On a mismatch the fitted view is printed as the
// recipe's lines, to be put into model/presets.cpp.
TEST(PresetViews, EachPresetOpensAtTheViewFGivesItsTree) {
    constexpr int window_pixels = 600;
    for (const RecipePreset& preset : recipe_presets()) {
        SCOPED_TRACE(preset.name);
        const RecipeRead read = read_recipe(preset.text);
        ASSERT_TRUE(read.ok);
        reset_program_state();
        set_leaf_colours();
        tree_parameters = read.recipe.values;
        grow_recipe(read.recipe);
        ViewState fitted = view_state;
        ASSERT_TRUE(fit_view_to(fitted, drawn_tree(), window_pixels, window_pixels));
        Recipe refitted = read.recipe;
        refitted.view = kept_view(fitted);
        const RecipeView& kept = read.recipe.view;
        // What the picture shows: the depth planes too, since they decide which of two near primitives a
        // pixel shows.
        const bool same = kept.distance == refitted.view.distance && kept.pan_x == refitted.view.pan_x &&
                          kept.pan_y == refitted.view.pan_y && kept.near_scale == refitted.view.near_scale &&
                          kept.far_scale == refitted.view.far_scale;
        EXPECT_TRUE(same) << "fitted:\n" << write_recipe(refitted);
    }
    reset_program_state();
}

// A GLB's tubes are as wide as the window draws the lines once F has fitted the tree at the start angles
// (whatever the view at saving): the mesh's model units per pixel are those of F's fitted view, for every
// bundled recipe, with its leaves shown and not.
TEST(PresetViews, TheMeshIsScaledAsFFitsTheTree) {
    constexpr int window_pixels = 600;
    for (const RecipePreset& preset : recipe_presets()) {
        SCOPED_TRACE(preset.name);
        const RecipeRead read = read_recipe(preset.text);
        ASSERT_TRUE(read.ok);
        for (const int leaves : {0, 1}) {
            reset_program_state();
            set_leaf_colours();
            tree_parameters = read.recipe.values;
            tree_parameters.show_leaves = leaves;
            Recipe recipe = read.recipe;
            recipe.values.show_leaves = leaves;
            grow_recipe(recipe);
            view_state.angle_y = 35.0f;  // the view at saving plays no part
            view_state.distance = 3.0f;
            ViewState fitted;  // the start angles
            ASSERT_TRUE(fit_view_to(fitted, drawn_tree(), window_pixels, window_pixels));
            const double expected = 1.6 * static_cast<double>(fitted.distance) / window_pixels;
            EXPECT_NEAR(fitted_units_per_pixel(drawn_tree()), expected, expected * 1e-5) << "leaves " << leaves;
        }
    }
    reset_program_state();
}
