// The drawing window's frustum, shared by the projection and the view maths inside render/.
#pragma once

namespace render_internal {

// The view's extent on the near plane: the vertical half-extent is fixed, the horizontal one follows the
// window's aspect. Model units.
constexpr double view_half_extent = 0.08;
constexpr double near_plane = 0.1;  // model units from the eye
constexpr double far_plane = 15.0;

// How near and how far from the eye the wheel and the fit may put the model origin, about which the tree
// turns: past the near plane with room to spare, and far enough inside the far plane that a tree reaching a
// few units around the origin stays whole. Model units.
constexpr double min_view_distance = 2.0 * near_plane;
constexpr double max_view_distance = far_plane * 2.0 / 3.0;

}  // namespace render_internal
