// The one table of the control window's parameters: field, label, default, fixed range and unit of each, in
// the order the reset to defaults writes them. Also owns the parameter record itself. Needs nothing but
// generation.h.
#include "generation/generation.h"

#include <cassert>

TreeParameters tree_parameters;

namespace {

using P = TreeParameters;

constexpr ParameterRange no_range{};
// A minimum and its maximum, each naming the other.
constexpr ParameterRange linked_min(double floor, double ceiling, ParameterId max) {
    return {RangeKind::Linked, floor, ceiling, max, true};
}
constexpr ParameterRange linked_max(double floor, double ceiling, ParameterId min) {
    return {RangeKind::Linked, floor, ceiling, min, false};
}
constexpr ParameterRange fixed(double floor, double ceiling) {
    return {RangeKind::Fixed, floor, ceiling, ParameterId::seed, false};
}

// Every text has no range; every number's default lies within its range. The flag is read by the drawing only.
constexpr bool read_by_runs = true;
// Keys added after the first recipe format are optional in a recipe.
constexpr bool added_later = true;
constexpr ParameterInfo text(ParameterId id, const char* key, const char* label, std::string P::*field,
                             const char* value, bool grows_tree = read_by_runs, bool optional = !added_later) {
    return {id, label, ParameterKind::Text, field, nullptr, nullptr, value, 0.0, no_range, "", grows_tree, key,
            optional};
}
constexpr ParameterInfo whole(ParameterId id, const char* key, const char* label, int P::*field, int value,
                              ParameterRange range, const char* unit, bool optional = !added_later) {
    return {id, label, ParameterKind::Int, nullptr, field, nullptr, "", static_cast<double>(value), range, unit,
            read_by_runs, key, optional};
}
// Float values are given as floats, so the table holds exactly the single-precision numbers the fields get.
constexpr ParameterInfo real(ParameterId id, const char* key, const char* label, float P::*field, float value,
                             ParameterRange range, const char* unit, bool optional = !added_later) {
    return {id, label, ParameterKind::Float, nullptr, nullptr, field, "", value, range, unit, read_by_runs, key,
            optional};
}
constexpr ParameterInfo flag(ParameterId id, const char* key, const char* label, int P::*field, int value) {
    return {id, label, ParameterKind::Flag, nullptr, field, nullptr, "", static_cast<double>(value), no_range, "",
            !read_by_runs, key, false};
}

using I = ParameterId;

}  // namespace

const std::array<ParameterInfo, parameter_count> parameter_table{{
    text(I::seed, "seed", "Seed: ", &P::seed, "X"),
    text(I::rule1_predecessor, "rule1_predecessor", "Rule 1: ", &P::rule1_predecessor, "F"),
    text(I::rule2_predecessor, "rule2_predecessor", "Rule 2: ", &P::rule2_predecessor, "X"),
    text(I::rule3_predecessor, "rule3_predecessor", "Rule 3: ", &P::rule3_predecessor, "X",
         !read_by_runs),  // shown, read by nothing
    text(I::rule1_successor, "rule1_successor", "->", &P::rule1_successor, "FF"),
    text(I::rule2_successor, "rule2_successor", "->", &P::rule2_successor, "F-)[[X]-X]+)[+FX]-)F[+FX]-X"),
    text(I::rule3_successor, "rule3_successor", "->", &P::rule3_successor, "F-)[[X]+X]+)F[+FX]-)X"),
    whole(I::theta_min, "theta_min", "Branch theta min:", &P::theta_min, 10, linked_min(10, 35, I::theta_max),
          "degrees, whole numbers"),
    whole(I::theta_max, "theta_max", "max:", &P::theta_max, 35, linked_max(10, 35, I::theta_min),
          "degrees, whole numbers"),
    whole(I::phi_min, "phi_min", "Branch phi min:", &P::phi_min, 0, linked_min(0, 180, I::phi_max),
          "degrees, whole numbers"),
    whole(I::phi_max, "phi_max", "max:", &P::phi_max, 180, linked_max(0, 180, I::phi_min), "degrees, whole numbers"),
    real(I::length_min, "length_min", "Branch length min:", &P::length_min, 0.1f,
         linked_min(0.1f, 1.5f, I::length_max), "model units"),
    real(I::length_max, "length_max", "max:", &P::length_max, 1.5f, linked_max(0.1f, 1.5f, I::length_min),
         "model units"),
    real(I::scale_factor, "scale_factor", "Scale factor:", &P::scale_factor, 1.5f, fixed(0.0f, 5.0f), "times"),
    whole(I::iterations, "iterations", "Iterations:", &P::iterations, 6, fixed(1, 7), "rewriting steps"),
    flag(I::show_leaves, "show_leaves", "Show leaves", &P::show_leaves, 0),
    // The default direction is straight down: raising the strength alone makes branches droop.
    whole(I::bend_theta, "bend_theta", "Bend toward theta:", &P::bend_theta, 180, fixed(-180, 180),
          "degrees, whole numbers", added_later),
    whole(I::bend_phi, "bend_phi", "phi:", &P::bend_phi, 0, fixed(-90, 90), "degrees, whole numbers", added_later),
    real(I::bend_strength, "bend_strength", "Strength:", &P::bend_strength, 0.0f, fixed(0.0f, 1.0f),
         "radians per segment at right angles", added_later),
    // Empty by default: the three rules of the fields alone, as before the extra rules existed.
    text(I::more_rules, "more_rules", "More rules:", &P::more_rules, "", read_by_runs, added_later),
}};

const ParameterInfo& parameter(ParameterId id) {
    const ParameterInfo& info = parameter_table[static_cast<std::size_t>(id)];
    assert(info.id == id && "the table lists the parameters in the order of ParameterId");
    return info;
}

TreeParameters default_tree_parameters() {
    TreeParameters p;
    for (const ParameterInfo& info : parameter_table) {
        switch (info.kind) {
        case ParameterKind::Text: p.*info.text = info.default_text; break;
        case ParameterKind::Int:
        case ParameterKind::Flag: p.*info.whole = static_cast<int>(info.default_value); break;
        case ParameterKind::Float: p.*info.real = static_cast<float>(info.default_value); break;
        }
    }
    return p;
}
