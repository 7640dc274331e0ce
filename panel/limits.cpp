// Couples each minimum field to its maximum at the end of every frame: a minimum moves between its floor and
// the current maximum, a maximum between the current minimum and its ceiling. Keeps no state of its own.
#include "panel/panel.h"

#include "generation/generation.h"
#include "toolkit/toolkit.h"

#include <algorithm>

namespace {

constexpr int theta_floor = 10;     // degrees
constexpr int theta_ceiling = 35;
constexpr int phi_floor = 0;        // degrees
constexpr int phi_ceiling = 180;
constexpr float length_floor = 0.1f;  // model units
constexpr float length_ceiling = 1.5f;

}  // namespace

void update_linked_limits() {
    const ControlWindow& c = control_window;
    const TreeParameters& p = tree_parameters;
    constexpr tk::LimitKind clamp = tk::LimitKind::Clamp;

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
