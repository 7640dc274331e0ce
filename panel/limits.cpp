// Couples each minimum field to its maximum at the end of every frame, and after every value the user writes
// (so that the next edit, even one in the same burst of keys, is held to its partner as it stands then): a
// minimum moves between its floor and the current maximum, a maximum between the current minimum and its
// ceiling. Keeps no state of its own.
#include "panel/panel.h"

#include "generation/generation.h"
#include "toolkit/toolkit.h"

#include <algorithm>

namespace {

int int_floor(ParameterId id) { return static_cast<int>(parameter(id).range.floor); }
int int_ceiling(ParameterId id) { return static_cast<int>(parameter(id).range.ceiling); }
float float_floor(ParameterId id) { return static_cast<float>(parameter(id).range.floor); }
float float_ceiling(ParameterId id) { return static_cast<float>(parameter(id).range.ceiling); }

}  // namespace

void update_linked_limits() {
    const ControlWindow& c = control_window;
    const TreeParameters& p = tree_parameters;
    constexpr tk::LimitKind clamp = tk::LimitKind::Clamp;
    // Each pair shares one floor and ceiling; the minimum's row of the table gives them.
    const int theta_floor = int_floor(ParameterId::theta_min), theta_ceiling = int_ceiling(ParameterId::theta_min);
    const int phi_floor = int_floor(ParameterId::phi_min), phi_ceiling = int_ceiling(ParameterId::phi_min);
    const float length_floor = float_floor(ParameterId::length_min);
    const float length_ceiling = float_ceiling(ParameterId::length_min);

    // Minimums first: a minimum corrected here is the value the maximums below are coupled to.
    c.theta_min_spinner->set_int_limits(std::min(p.theta_max, theta_floor), std::min(p.theta_max, theta_ceiling),
                                        clamp);
    c.phi_min_spinner->set_int_limits(std::min(p.phi_max, phi_floor), std::min(p.phi_max, phi_ceiling), clamp);
    c.length_min_spinner->set_float_limits(std::min(p.length_max, length_floor),
                                           std::min(p.length_max, length_ceiling), clamp);
    c.theta_max_spinner->set_int_limits(std::max(p.theta_min, theta_floor), std::max(p.theta_min, theta_ceiling),
                                        clamp);
    c.phi_max_spinner->set_int_limits(std::max(p.phi_min, phi_floor), std::max(p.phi_min, phi_ceiling), clamp);
    c.length_max_spinner->set_float_limits(std::max(p.length_min, length_floor),
                                           std::max(p.length_min, length_ceiling), clamp);
}
