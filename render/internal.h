// The drawing window's frustum, shared by the projection and the view maths inside render/.
#pragma once

#include "model/look.h"

struct ViewState;

namespace render_internal {

// The view's extent on the near plane: the vertical half-extent is fixed, the horizontal one follows the
// window's aspect. Model units.
constexpr double view_half_extent = tree_look::frame_half_extent;
constexpr double near_plane = tree_look::frame_near_plane;  // model units from the eye
constexpr double far_plane = tree_look::frame_far_plane;

// How near and how far from the eye the wheel and the fit may put the model origin, about which the tree
// turns: past the near plane with room to spare, and far enough inside the far plane that a tree reaching
// reference_reach units around the origin stays whole. Model units at the start-up scales; the near plane
// and nearest distance grow with ViewState::near_scale, the far ones with far_scale.
constexpr double min_view_distance = 2.0 * near_plane;
constexpr double max_view_distance = far_plane * 2.0 / 3.0;
constexpr double reference_reach = (far_plane - max_view_distance) * 3.0 / 5.0;  // 3 units: room to spare
// The far plane at most this many times further from the eye than at start-up relative to the near one, so
// the depth buffer keeps telling near branches from far ones.
constexpr double greatest_far_to_near_scale = 100.0;

// The projection for the drawing window's current size and the view's depth scale, with the drawing window
// current (projection.cpp).
void reload_projection(const ViewState& view);

}  // namespace render_internal
