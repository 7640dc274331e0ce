// Couples each minimum field to its maximum at the end of every frame, and after every value the user writes
// (so that the next edit, even one in the same burst of keys, is held to its partner as it stands then): a
// minimum moves between its floor and the current maximum, a maximum between the current minimum and its
// ceiling. Keeps no state of its own.
#include "panel/panel.h"

#include "generation/generation.h"
#include "panel/internal.h"
#include "toolkit/toolkit.h"

#include <algorithm>

namespace {

// One field of a linked pair held between its floor and ceiling and its partner's value: a minimum at most
// the maximum, a maximum at least the minimum.
void hold_to_partner(const ParameterInfo& info) {
    const ControlWindow& c = control_window;
    const TreeParameters& p = tree_parameters;
    const ParameterInfo& partner = parameter(info.range.partner);
    tk::Spinner* field = c.*handle_of(info.id).spinner;
    constexpr tk::LimitKind clamp = tk::LimitKind::Clamp;
    const auto held = [&info](auto other, auto bound) { return info.range.minimum ? std::min(other, bound)
                                                                                 : std::max(other, bound); };
    if (info.kind == ParameterKind::Int) {
        const int other = p.*partner.whole;
        field->set_int_limits(held(other, static_cast<int>(info.range.floor)),
                              held(other, static_cast<int>(info.range.ceiling)), clamp);
    } else {
        const float other = p.*partner.real;
        field->set_float_limits(held(other, static_cast<float>(info.range.floor)),
                                held(other, static_cast<float>(info.range.ceiling)), clamp);
    }
}

}  // namespace

// Minimums first: a minimum corrected here is the value the maximums after it are coupled to.
void update_linked_limits() {
    for (const bool minimums : {true, false}) {
        for (const ParameterInfo& info : parameter_table)
            if (info.range.kind == RangeKind::Linked && info.range.minimum == minimums) hold_to_partner(info);
    }
}
