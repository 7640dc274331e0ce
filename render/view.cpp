// Looking around the tree: turning, tipping, zooming, panning and fitting the view of the drawing window, as
// plain maths on a view record, the depth scale that follows the tree's size, the frame's model-view matrix,
// and the fit and wheel actions on the program's view. Needs the geometry store and the tree's look, and GL
// and GLUT for the drawing window's size, projection and redisplay.
#include "render/render.h"

#include "generation/generation.h"
#include "render/internal.h"

#include <GL/gl.h>
#include <GL/glut.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

using render_internal::max_view_distance;
using render_internal::min_view_distance;
using render_internal::near_plane;
using render_internal::reference_reach;
using render_internal::view_half_extent;

namespace {

constexpr double turn_degrees_per_pixel = 0.5;
constexpr double zoom_factor_per_notch = 1.125;  // distance divided by this per notch towards the tree
constexpr int double_click_ms = 500;             // longest time between the two presses, as desktops use
constexpr int double_click_pixels = 4;           // farthest the pointer may move between them, per axis
constexpr double pi = 3.14159265358979323846;

// A tree that is a point still gets a scale; model units.
constexpr double least_reach = 1e-3;

float held_distance(const ViewState& view, double distance) {
    return static_cast<float>(std::clamp(distance, nearest_view_distance(view), farthest_view_distance(view)));
}

// How big a tree is, for the planes and the wheel's limits. Model units.
struct TreeSize {
    double reach = 0.0;   // greatest distance of a drawn point from the origin the tree turns about
    double radius = 0.0;  // half the diagonal of the box around the drawn points
};

class SizeMeter {
public:
    void add(double x, double y, double z) {
        reach_squared_ = std::max(reach_squared_, x * x + y * y + z * z);
        const double p[3] = {x, y, z};
        for (int axis = 0; axis < 3; ++axis) {
            low_[axis] = std::min(low_[axis], p[axis]);
            high_[axis] = std::max(high_[axis], p[axis]);
        }
    }
    TreeSize size(double widened_by) const {
        double diagonal_squared = 0.0;
        for (int axis = 0; axis < 3; ++axis) diagonal_squared += (high_[axis] - low_[axis]) * (high_[axis] - low_[axis]);
        return TreeSize{std::sqrt(reach_squared_) + widened_by, std::sqrt(diagonal_squared) / 2.0 + widened_by};
    }

private:
    double reach_squared_ = 0.0;
    double low_[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double high_[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
};

// The planes hold the tree whole at every angle and at every distance the wheel allows: the far ones by its
// reach; the near ones by its own size, so that a small tree far from the origin can still be come close to.
void follow_tree_size(ViewState& view, const TreeSize& size) {
    // Kept in single precision, as a recipe keeps them.
    view.far_scale = static_cast<float>(std::max(size.reach, least_reach) / reference_reach);
    view.near_scale = static_cast<float>(
        std::max(std::min(size.radius, size.reach),
                 static_cast<double>(view.far_scale) * reference_reach / render_internal::greatest_far_to_near_scale) /
        reference_reach);
}

// Model units in the plane of the origin per window pixel.
double units_per_pixel(double distance, int window_height) {
    return 2.0 * view_half_extent / near_plane * distance / static_cast<double>(window_height);
}

// A point turned as the frame turns it: first by angle_x about x, then by angle_y about the vertical axis,
// then by the tilt about the window's horizontal axis.
struct Turned {
    double x;
    double y;
    double z;  // towards the eye
};

class Turner {
public:
    explicit Turner(const ViewState& view)
        : cx_(std::cos(view.angle_x * pi / 180.0)), sx_(std::sin(view.angle_x * pi / 180.0)),
          cy_(std::cos(view.angle_y * pi / 180.0)), sy_(std::sin(view.angle_y * pi / 180.0)),
          ct_(std::cos(view.tilt * pi / 180.0)), st_(std::sin(view.tilt * pi / 180.0)) {}

    Turned operator()(double x, double y, double z) const {
        const double y1 = y * cx_ - z * sx_;
        const double z1 = y * sx_ + z * cx_;
        const double z2 = -x * sy_ + z1 * cy_;
        return Turned{x * cy_ + z1 * sy_, y1 * ct_ - z2 * st_, y1 * st_ + z2 * ct_};
    }

private:
    double cx_, sx_, cy_, sy_, ct_, st_;
};

// Along one axis of the window, with the view's slope s less the margin, a turned point at x and depth z
// (towards the eye), widened by the leaf reach r, fits when  -s (d - z - r) <= x - r + pan  and
// x + r + pan <= s (d - z - r). Over all points that is  -s d + A <= pan <= s d - B  with
// A = max(s (z + r) - x + r)  and  B = max(s (z + r) + x + r): the nearest distance that lets some pan fit
// is (A + B) / 2s, and the pan (A - B) / 2 leaves equal room on both sides at any distance.
class AxisFit {
public:
    explicit AxisFit(double slope) : slope_(slope) {}
    void add(double across, double toward_eye, double reach) {
        const double depth_term = slope_ * (toward_eye + reach);
        low_side_ = std::max(low_side_, depth_term - across + reach);
        high_side_ = std::max(high_side_, depth_term + across + reach);
    }
    double distance() const { return (low_side_ + high_side_) / (2.0 * slope_); }
    // Every point added lies inside the window's edges at this distance and pan.
    bool holds(double distance, double pan) const {
        return -slope_ * distance + low_side_ <= pan && pan <= slope_ * distance - high_side_;
    }
    double pan() const { return (low_side_ - high_side_) / 2.0; }

private:
    double slope_;
    double low_side_ = -HUGE_VAL;
    double high_side_ = -HUGE_VAL;
};

}  // namespace

// Sideways about the vertical axis; up and down the tree tips toward or away from the viewer about the
// window's horizontal axis, whatever the sideways angle, as other 3-D viewers do.
void turn_view(ViewState& view, int dx, int dy) {
    view.angle_y = static_cast<float>(view.angle_y + dx * turn_degrees_per_pixel);
    view.tilt = static_cast<float>(view.tilt + dy * turn_degrees_per_pixel);
}

void zoom_view(ViewState& view, int notches) {
    view.distance = held_distance(view, view.distance * std::pow(zoom_factor_per_notch, -notches));
}

void pan_view(ViewState& view, int dx, int dy, int window_height) {
    if (window_height <= 0) return;
    const double step = units_per_pixel(view.distance, window_height);
    view.pan_x = static_cast<float>(view.pan_x + dx * step);
    view.pan_y = static_cast<float>(view.pan_y - dy * step);
}

namespace {

// The fit over whatever points `each_point` visits (it calls its argument with x, y, z in model units), each
// widened by `reach`.
template <typename EachPoint>
void fit_points(ViewState& view, EachPoint each_point, double reach, int window_width, int window_height) {
    const double aspect = static_cast<double>(window_width) / static_cast<double>(window_height);
    const double slope_y = (1.0 - tree_look::fit_margin) * view_half_extent / near_plane;
    AxisFit across(slope_y * aspect);
    AxisFit up(slope_y);
    double nearest = -HUGE_VAL;  // the turned tree's greatest reach towards the eye
    SizeMeter meter;
    const Turner turn(view);
    each_point([&](double x, double y, double z) {
        const Turned p = turn(x, y, z);
        across.add(p.x, p.z, reach);
        up.add(p.y, p.z, reach);
        nearest = std::max(nearest, p.z + reach);
        meter.add(x, y, z);
    });

    follow_tree_size(view, meter.size(reach));
    // No part of the tree comes nearer to the eye than the closest the wheel may bring the origin.
    const double distance = std::max({across.distance(), up.distance(), nearest + nearest_view_distance(view)});
    view.pan_x = static_cast<float>(across.pan());
    view.pan_y = static_cast<float>(up.pan());
    view.distance = held_distance(view, distance);
}

// Every point the frame draws of `tree`: both ends of each segment and the corners of each shown leaf.
template <typename Visit>
void each_drawn_point(const DrawnTree& tree, Visit visit) {
    const TreeGeometry& g = *tree.store;
    const std::size_t count = g.point_x.size();
    const bool have_triples = !g.leaf_a.empty();
    for (std::size_t i = 0; i < count; ++i) {
        visit(g.point_x[i], g.point_y[i], g.point_z[i]);
        if (i % 2 == 0 && have_triples && tree_look::bears_leaf(g.point_depth[i], tree.iterations, tree.leaves_shown)) {
            const tree_look::LeafCorners corners = tree_look::leaf_corners(g, i, tree.scale);
            visit(corners.tip_abc.x, corners.tip_abc.y, corners.tip_abc.z);
            visit(corners.tip_cab.x, corners.tip_cab.y, corners.tip_cab.z);
        }
    }
}

// Measured once for each change of what is drawn (the same changes that refill the GL copy).
TreeSize drawn_size(const DrawnTree& tree, KeptTreeSize& kept) {
    const TreeGeometry& g = *tree.store;
    const StoreSource now{g.revision, g.point_x.data(), g.point_x.size(), g.leaf_a.size(), tree.iterations,
                          tree.scale, tree.leaves_shown, Rgb{}, Rgb{}};  // the colours do not change the size
    if (!kept.known || !(kept.measured_from == now)) {
        SizeMeter meter;
        each_drawn_point(tree, [&meter](double x, double y, double z) { meter.add(x, y, z); });
        const TreeSize size = meter.size(0.0);
        kept = KeptTreeSize{now, true, size.reach, size.radius};
    }
    return TreeSize{kept.reach, kept.radius};
}

void make_drawing_window_current() {
    if (glutGetWindow() != scene_setup.main_window) glutSetWindow(scene_setup.main_window);
}

}  // namespace

double nearest_view_distance(const ViewState& view) { return min_view_distance * view.near_scale; }
double farthest_view_distance(const ViewState& view) { return max_view_distance * view.far_scale; }

bool fit_view_to(ViewState& view, const TreeGeometry& store, double leaf_reach, int window_width,
                 int window_height) {
    const std::size_t count = store.point_x.size();
    if (count == 0 || window_width <= 0 || window_height <= 0) return false;
    const auto each_point = [&store, count](auto visit) {
        for (std::size_t i = 0; i < count; ++i) visit(store.point_x[i], store.point_y[i], store.point_z[i]);
    };
    fit_points(view, each_point, leaf_reach, window_width, window_height);
    return true;
}

bool fit_view_to(ViewState& view, const DrawnTree& tree, int window_width, int window_height) {
    if (tree.store == nullptr || tree.store->point_x.empty() || window_width <= 0 || window_height <= 0) return false;
    const auto each_point = [&tree](auto visit) { each_drawn_point(tree, visit); };
    fit_points(view, each_point, 0.0, window_width, window_height);
    return true;
}

bool is_double_click(ViewDrag& drag, int x, int y, int time_ms) {
    const bool twice = drag.pressed_before && time_ms - drag.press_time <= double_click_ms &&
                       std::abs(x - drag.press_x) <= double_click_pixels &&
                       std::abs(y - drag.press_y) <= double_click_pixels;
    // A third press starts over, so a triple click is one double click.
    drag.pressed_before = !twice;
    drag.press_time = time_ms;
    drag.press_x = x;
    drag.press_y = y;
    return twice;
}

void begin_drag(ViewState& view, ViewDragKind kind, int x, int y) {
    view.drag.kind = kind;
    view.drag.last_x = x;
    view.drag.last_y = y;
}

void drag_to(ViewState& view, int x, int y, int window_height) {
    const int dx = x - view.drag.last_x;
    const int dy = y - view.drag.last_y;
    view.drag.last_x = x;
    view.drag.last_y = y;
    switch (view.drag.kind) {
    case ViewDragKind::turn: turn_view(view, dx, dy); break;
    case ViewDragKind::pan: pan_view(view, dx, dy, window_height); break;
    case ViewDragKind::none: break;
    }
}

void end_drag(ViewState& view) { view.drag.kind = ViewDragKind::none; }

bool tree_runs_out(const ViewState& view, const DrawnTree& tree, int window_width, int window_height) {
    if (tree.store == nullptr || tree.store->point_x.empty() || window_width <= 0 || window_height <= 0) return false;
    const double slope_y = view_half_extent / near_plane;  // the frustum's edges, no margin
    AxisFit across(slope_y * static_cast<double>(window_width) / static_cast<double>(window_height));
    AxisFit up(slope_y);
    const Turner turn(view);
    each_drawn_point(tree, [&](double x, double y, double z) {
        const Turned p = turn(x, y, z);
        across.add(p.x, p.z, 0.0);
        up.add(p.y, p.z, 0.0);
    });
    return !across.holds(view.distance, view.pan_x) || !up.holds(view.distance, view.pan_y);
}

bool drawn_tree_runs_out() {
    if (scene_setup.main_window == 0 || tree_geometry.point_x.empty()) return false;
    const int current = glutGetWindow();
    make_drawing_window_current();
    const int width = glutGet(GLUT_WINDOW_WIDTH);
    const int height = glutGet(GLUT_WINDOW_HEIGHT);
    if (current != 0 && current != scene_setup.main_window) glutSetWindow(current);
    return tree_runs_out(view_state, drawn_tree(), width, height);
}

void fit_view() {
    if (tree_geometry.point_x.empty()) return;
    make_drawing_window_current();
    if (fit_view_to(view_state, drawn_tree(), glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT))) {
        render_internal::reload_projection(view_state);
        glutPostRedisplay();
    }
}

// The limits follow the tree on screen, so the wheel works around the distance a fit gives it.
void zoom_tree(int notches) {
    if (!tree_geometry.point_x.empty()) {
        const ViewState before = view_state;
        follow_tree_size(view_state, drawn_size(drawn_tree(), scene_setup.tree_size));
        if (view_state.near_scale != before.near_scale || view_state.far_scale != before.far_scale) {
            make_drawing_window_current();
            render_internal::reload_projection(view_state);
        }
    }
    zoom_view(view_state, notches);
    request_frame();
}

void reload_view_frustum() {
    if (scene_setup.main_window == 0) return;
    make_drawing_window_current();
    render_internal::reload_projection(view_state);
}

void restore_start_view() {
    const ViewState start_view;
    const bool rescaled =
        view_state.near_scale != start_view.near_scale || view_state.far_scale != start_view.far_scale;
    view_state.angle_x = start_view.angle_x;
    view_state.angle_y = start_view.angle_y;
    view_state.tilt = start_view.tilt;
    view_state.distance = start_view.distance;
    view_state.pan_x = start_view.pan_x;
    view_state.pan_y = start_view.pan_y;
    view_state.near_scale = start_view.near_scale;
    view_state.far_scale = start_view.far_scale;
    if (rescaled && scene_setup.main_window != 0) {
        make_drawing_window_current();
        render_internal::reload_projection(view_state);
    }
}

// Without a tilt the calls are the ones the frame always made, so an unused view draws the same frames.
