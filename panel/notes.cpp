// The notes the status line adds to what it says: a number field that refused the text typed into it (told
// when it is refused, and again with every run made while it stands), extra rule lines that do not parse, and
// a tree that runs out of the drawing window. Needs the control window's handles and the drawing window's view.
#include "panel/internal.h"

#include "generation/generation.h"
#include "render/render.h"
#include "toolkit/toolkit.h"

#include <cstring>

namespace {

constexpr const char* fit_note = "The tree runs out of the window: F over the drawing fits it.";

// The field's label as a person tells it from the others: a pair's "max:" goes by its minimum's label
// ("Branch theta max:"). A field of no tree parameter ("GLB tube sides:") goes by its own label.
std::string field_name(const tk::Spinner& field) {
    for (const ParameterInfo& info : parameter_table) {
        const ParameterHandle& handle = handle_of(info.id);
        if (handle.spinner == nullptr || control_window.*handle.spinner != &field) continue;
        std::string label = info.label;
        if (info.range.kind == RangeKind::Linked && !info.range.minimum) {
            const std::string min_label = parameter(info.range.partner).label;
            const std::size_t min_at = min_label.rfind("min:");
            if (min_at != std::string::npos) label = min_label.substr(0, min_at) + label;
        }
        return "\"" + label + "\"";
    }
    return "\"" + field.label() + "\"";
}

std::string refusal(const tk::Spinner& field, const std::string& text) {
    const bool fraction = !field.is_float() && tk::parse_number_text(text, false).accepted;
    return field_name(field) + " keeps " + field.field_text() + ": \"" + text + "\" is not a " +
           (fraction ? "whole number" : "number");
}

}  // namespace

std::string panel_internal::refusal_note(const tk::Spinner& field) {
    return refusal(field, field.refused_text());
}

void panel_internal::refusal_shown(tk::Spinner& field, const std::string& text) {
    control_window.status_line->set_text(refusal(field, text));
}

std::string panel_internal::run_notes() {
    std::string notes;
    for (const ParameterInfo& info : parameter_table) {
        const ParameterHandle& handle = handle_of(info.id);
        if (handle.spinner == nullptr) continue;
        const tk::Spinner& field = *(control_window.*handle.spinner);
        if (field.refused()) notes += "\n" + refusal(field, field.refused_text());
    }
    // Extra rule lines that do not parse are left out of the run: said with every run while they stand.
    const std::string refused_rules = describe_rule_problems(parse_extra_rules(tree_parameters.more_rules).problems);
    if (!refused_rules.empty())
        notes += std::string("\n\"") + parameter(ParameterId::more_rules).label + "\" not used: " + refused_rules;
    if (drawn_tree_runs_out()) notes += std::string("\n") + fit_note;
    return notes;
}
