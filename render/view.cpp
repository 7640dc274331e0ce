// Looking around the tree: turning, zooming, panning and fitting the view of the drawing window, as plain
// maths on a view record, and the fit action on the program's view. Needs the geometry store, and GLUT for
// the drawing window's size and its redisplay.
#include "render/render.h"

#include "generation/generation.h"
#include "render/internal.h"

#include <GL/glut.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

using render_internal::max_view_distance;
using render_internal::min_view_distance;
using render_internal::near_plane;
using render_internal::view_half_extent;

namespace {

constexpr double turn_degrees_per_pixel = 0.5;
constexpr double zoom_factor_per_notch = 1.125;  // distance divided by this per notch towards the tree
constexpr double fit_margin = 0.08;              // fraction of the window's half-size left free on each side
constexpr int double_click_ms = 500;             // longest time between the two presses, as desktops use
constexpr int double_click_pixels = 4;           // farthest the pointer may move between them, per axis
constexpr double pi = 3.14159265358979323846;

float held_distance(double distance) {
    return static_cast<float>(std::clamp(distance, min_view_distance, max_view_distance));
}

// Model units in the plane of the origin per window pixel.
double units_per_pixel(double distance, int window_height) {
    return 2.0 * view_half_extent / near_plane * distance / static_cast<double>(window_height);
}

// A point turned as the frame turns it: first by angle_x about x, then by angle_y about the vertical axis.
struct Turned {
    double x;
    double y;
    double z;  // towards the eye
};

class Turner {
public:
    Turner(float angle_x, float angle_y)
        : cx_(std::cos(angle_x * pi / 180.0)), sx_(std::sin(angle_x * pi / 180.0)),
          cy_(std::cos(angle_y * pi / 180.0)), sy_(std::sin(angle_y * pi / 180.0)) {}

    Turned operator()(double x, double y, double z) const {
        const double y1 = y * cx_ - z * sx_;
        const double z1 = y * sx_ + z * cx_;
        return Turned{x * cy_ + z1 * sy_, y1, -x * sy_ + z1 * cy_};
    }

private:
    double cx_, sx_, cy_, sy_;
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
    double pan() const { return (low_side_ - high_side_) / 2.0; }

private:
    double slope_;
    double low_side_ = -HUGE_VAL;
    double high_side_ = -HUGE_VAL;
};

}  // namespace

void turn_view(ViewState& view, int dx, int dy) {
    view.angle_y = static_cast<float>(view.angle_y + dx * turn_degrees_per_pixel);
    view.angle_x = static_cast<float>(view.angle_x + dy * turn_degrees_per_pixel);
}

void zoom_view(ViewState& view, int notches) {
    view.distance = held_distance(view.distance * std::pow(zoom_factor_per_notch, -notches));
}

void pan_view(ViewState& view, int dx, int dy, int window_height) {
    if (window_height <= 0) return;
    const double step = units_per_pixel(view.distance, window_height);
    view.pan_x = static_cast<float>(view.pan_x + dx * step);
    view.pan_y = static_cast<float>(view.pan_y - dy * step);
}

bool fit_view_to(ViewState& view, const TreeGeometry& store, double leaf_reach, int window_width,
                 int window_height) {
    const std::size_t count = store.point_x.size();
    if (count == 0 || window_width <= 0 || window_height <= 0) return false;

    const double aspect = static_cast<double>(window_width) / static_cast<double>(window_height);
    const double slope_y = (1.0 - fit_margin) * view_half_extent / near_plane;
    AxisFit across(slope_y * aspect);
    AxisFit up(slope_y);
    double nearest = -HUGE_VAL;  // the turned store's greatest reach towards the eye
    const Turner turn(view.angle_x, view.angle_y);
    for (std::size_t i = 0; i < count; ++i) {
        const Turned p = turn(store.point_x[i], store.point_y[i], store.point_z[i]);
        across.add(p.x, p.z, leaf_reach);
        up.add(p.y, p.z, leaf_reach);
        nearest = std::max(nearest, p.z + leaf_reach);
    }

    // No part of the tree comes nearer to the eye than the closest the wheel may bring the origin.
    const double distance = std::max({across.distance(), up.distance(), nearest + min_view_distance});
    view.pan_x = static_cast<float>(across.pan());
    view.pan_y = static_cast<float>(up.pan());
    view.distance = held_distance(distance);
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

void fit_view() {
    if (tree_geometry.point_x.empty()) return;
    if (glutGetWindow() != scene_setup.main_window) glutSetWindow(scene_setup.main_window);

    // A leaf's corners lie at its point plus the scaled triple, or the same triple turned round.
    double leaf_reach = 0.0;
    if (tree_parameters.show_leaves != 0) {
        float largest = 0.0f;
        for (const auto* offsets : {&tree_geometry.leaf_a, &tree_geometry.leaf_b, &tree_geometry.leaf_c})
            for (float offset : *offsets) largest = std::max(largest, std::abs(offset));
        leaf_reach = std::sqrt(3.0) * largest * generation_snapshot.generated_scale;
    }
    if (fit_view_to(view_state, tree_geometry, leaf_reach, glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT)))
        glutPostRedisplay();
}
