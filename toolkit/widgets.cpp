// Draws each kind of control with Dear ImGui at the place the layout gave it, and turns what ImGui reports
// into the model's explicit events: an edit begins when a field is activated and commits when it is
// deactivated; an arrow press steps and a held arrow repeats; a checkbox click toggles. Needs the view.
#include "toolkit/view.h"

#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

namespace tk {

namespace {

const ImU32 etch_shadow = IM_COL32(160, 160, 160, 255);
const ImU32 etch_light = IM_COL32(255, 255, 255, 255);
const ImU32 arrow_colour = IM_COL32(40, 40, 40, 255);
const ImVec4 refused_field(1.0f, 0.85f, 0.85f, 1.0f);  // a typed number that was not taken

ImVec2 at(int x, float y) { return ImVec2(static_cast<float>(x), y); }

// The text box of a field, editing `buffer`. Reports the edit's start and end; the box's identity changes with
// the edit session, so that an edit the program ended is no longer active in the GUI either.
enum class EditEvent { None, Began, Ended };
EditEvent text_box(int session, std::string& buffer, ImGuiInputTextFlags flags,
                   ImGuiInputTextCallback callback = nullptr, void* user_data = nullptr) {
    ImGui::PushID(session);
    ImGui::InputText("##text", &buffer, flags, callback, user_data);
    const EditEvent event = ImGui::IsItemActivated()     ? EditEvent::Began
                            : ImGui::IsItemDeactivated() ? EditEvent::Ended
                                                         : EditEvent::None;
    ImGui::PopID();
    return event;
}

// The same for a box of several lines, `size` in pixels.
EditEvent text_box_multiline(int session, std::string& buffer, ImVec2 size, ImGuiInputTextFlags flags,
                             ImGuiInputTextCallback callback, void* user_data) {
    ImGui::PushID(session);
    ImGui::InputTextMultiline("##text", &buffer, size, flags, callback, user_data);
    const EditEvent event = ImGui::IsItemActivated()     ? EditEvent::Began
                            : ImGui::IsItemDeactivated() ? EditEvent::Ended
                                                         : EditEvent::None;
    ImGui::PopID();
    return event;
}

// Holds a text field's edit to its limit as it is typed or pasted: what goes past it is cut at once.
int hold_to_max_bytes(ImGuiInputTextCallbackData* data) {
    const std::size_t max_bytes = *static_cast<const std::size_t*>(data->UserData);
    const auto length = static_cast<std::size_t>(data->BufTextLen);
    const std::size_t held = held_text_length(data->Buf, length, max_bytes);
    if (held < length) data->DeleteChars(static_cast<int>(held), static_cast<int>(length - held));
    return 0;
}

// A text exactly as it is, "##" included: ImGui reads "##" in a widget's label as the start of a hidden id.
void literal_text(ImDrawList* draw, ImVec2 at, float right, const std::string& text) {
    const ImVec4 clip(at.x, at.y, right, at.y + ImGui::GetFontSize());
    draw->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at, ImGui::GetColorU32(ImGuiCol_Text), text.data(),
                  text.data() + text.size(), 0.0f, &clip);
}

}  // namespace

void Control::draw(WindowView&) {}

void Panel::draw(WindowView& view) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const auto& r = rect_;
    if (style() == PanelStyle::Embossed) {
        const float top = static_cast<float>(r.y) + std::floor(ImGui::GetFontSize() / 2.0f);
        // Etched: a shadow line with a light line one pixel below and to the right.
        const ImVec2 a(static_cast<float>(r.x) + pixel_centre, top + pixel_centre);
        const ImVec2 b(static_cast<float>(r.x + r.w) - 1.0f - pixel_centre,
                       static_cast<float>(r.y + r.h) - 1.0f - pixel_centre);
        draw->AddRect(ImVec2(a.x + 1.0f, a.y + 1.0f), ImVec2(b.x + 1.0f, b.y + 1.0f), etch_light);
        draw->AddRect(a, b, etch_shadow);
        if (!label().empty()) {
            const float title_x = static_cast<float>(r.x) + panel_title_inset;
            const float title_w = text_width(label());
            draw->AddRectFilled(ImVec2(title_x - panel_title_margin, static_cast<float>(r.y)),
                                ImVec2(title_x + title_w + panel_title_margin, top + panel_title_margin),
                                ImGui::GetColorU32(ImGuiCol_WindowBg));
            draw->AddText(ImVec2(title_x, static_cast<float>(r.y)), ImGui::GetColorU32(ImGuiCol_Text), label().c_str());
        }
    }
    for (std::size_t c = 1; c < columns_.size(); ++c) {
        if (separators_[c] && !columns_[c].empty()) {
            const auto& first = columns_[c].front()->rect();
            const float separator_x = static_cast<float>(first.x) - column_gap / 2.0f;
            draw->AddLine(ImVec2(separator_x, static_cast<float>(first.y)),
                          ImVec2(separator_x, static_cast<float>(r.y + r.h) - panel_padding), etch_shadow);
        }
    }
    for (const auto& column : columns_)
        for (Control* control : column) {
            draw_control(*control, view);
        }
}

void draw_control(Control& control, WindowView& view) {
    ImGui::PushID(&control);
    ImGui::BeginDisabled(!control.enabled());  // greyed, and ImGui gives it no input
    control.draw(view);
    ImGui::EndDisabled();
    const Control::Rect& r = control.rect();
    if (!control.tooltip().empty() && ImGui::IsMouseHoveringRect(at(r.x, static_cast<float>(r.y)),
                                                                 at(r.x + r.w, static_cast<float>(r.y + r.h))))
        ImGui::SetTooltip("%s", control.tooltip().c_str());
    ImGui::PopID();
}

void EditText::draw(WindowView& view) {
    const auto& r = rect_;
    ImGui::SetCursorScreenPos(at(r.x, static_cast<float>(r.y) + frame_padding_y));
    ImGui::TextUnformatted(label().c_str());
    const float field_x = static_cast<float>(r.x) + view.label_area_of(*this) + label_gap;
    ImGui::SetCursorScreenPos(ImVec2(field_x, static_cast<float>(r.y)));
    ImGui::SetNextItemWidth(static_cast<float>(r.x + r.w) - field_x);
    if (!editing_) edit_ = text_;
    const bool held = max_bytes_ > 0;
    switch (text_box(session_, edit_, held ? ImGuiInputTextFlags_CallbackEdit : ImGuiInputTextFlags_None,
                     held ? hold_to_max_bytes : nullptr, &max_bytes_)) {
    case EditEvent::Began: {
        std::string typed = std::move(edit_);  // what arrived in the frame that opened the edit
        begin_edit();
        edit_ = std::move(typed);
        break;
    }
    case EditEvent::Ended: commit_edit(); break;
    case EditEvent::None: break;
    }
}

// Escape reaches the GUI as Enter (so that it ends an edit keeping the text); in the frame it arrives, Enter
// ends this box's edit instead of starting a new line.
void EditTextMultiline::draw(WindowView& view) {
    const auto& r = rect_;
    ImGui::SetCursorScreenPos(at(r.x, static_cast<float>(r.y) + frame_padding_y));
    ImGui::TextUnformatted(label().c_str());
    const float field_x = static_cast<float>(r.x) + view.label_area_of(*this) + label_gap;
    ImGui::SetCursorScreenPos(ImVec2(field_x, static_cast<float>(r.y)));
    if (!editing_) edit_ = text_;
    const bool held = max_bytes_ > 0;
    ImGuiInputTextFlags flags = held ? ImGuiInputTextFlags_CallbackEdit : ImGuiInputTextFlags_None;
    if (view.escape_pressed) flags |= ImGuiInputTextFlags_CtrlEnterForNewLine;
    const ImVec2 size(static_cast<float>(r.x + r.w) - field_x, static_cast<float>(r.h));
    switch (text_box_multiline(session_, edit_, size, flags, held ? hold_to_max_bytes : nullptr, &max_bytes_)) {
    case EditEvent::Began: {
        std::string typed = std::move(edit_);
        begin_edit();
        edit_ = std::move(typed);
        break;
    }
    case EditEvent::Ended: commit_edit(); break;
    case EditEvent::None: break;
    }
}

void Spinner::draw(WindowView& view) {
    const auto& r = rect_;
    const float right = static_cast<float>(r.x + r.w);
    const float arrows_x = right - spinner_arrows_width;
    const float field_x = arrows_x - spinner_field_width;
    const float top = static_cast<float>(r.y);
    const float row_height = view.row_height;
    ImGui::SetCursorScreenPos(ImVec2(field_x - label_gap - text_width(label()), top + frame_padding_y));
    ImGui::TextUnformatted(label().c_str());

    // Any character is taken: the text is read when the edit ends, and refused whole if it is not a number.
    ImGui::SetCursorScreenPos(ImVec2(field_x, top));
    ImGui::SetNextItemWidth(spinner_field_width);
    if (!editing_) edit_ = field_text();
    if (refused_) ImGui::PushStyleColor(ImGuiCol_FrameBg, refused_field);
    const bool was_refused = refused_;
    switch (text_box(session_, edit_, ImGuiInputTextFlags_AutoSelectAll)) {
    case EditEvent::Began: {
        std::string typed = std::move(edit_);
        begin_edit();
        edit_ = std::move(typed);
        break;
    }
    case EditEvent::Ended: commit_edit(); break;
    case EditEvent::None: break;
    }
    if (was_refused) ImGui::PopStyleColor();

    // The arrows: the upper half steps up, the lower half down; held, they repeat; dragged, they follow the mouse.
    ImGui::SetCursorScreenPos(ImVec2(arrows_x, top));
    ImGui::InvisibleButton("##arrows", ImVec2(spinner_arrows_width, row_height));
    const ImGuiIO& io = ImGui::GetIO();
    const float middle = top + row_height / 2.0f;
    if (ImGui::IsItemActivated()) {
        drag_remainder_ = 0.0;
        const int direction = io.MousePos.y < middle ? 1 : -1;
        step(direction);
        view.dragging = this;
        view.drag_anchor_y = io.MousePos.y;
        view.drag_started = false;
        view.start_arrow_hold(*this, direction);
    }
    if (ImGui::IsItemActive() && view.dragging == this && ImGui::IsMousePosValid()) {
        constexpr float drag_threshold = 3.0f;  // pixels; less is a shaky click
        const float moved = view.drag_anchor_y - io.MousePos.y;
        if (view.drag_started || std::fabs(moved) >= drag_threshold) {
            if (!view.drag_started) view.stop_arrow_hold();
            view.drag_started = true;
            const double per_pixel = (is_float() ? static_cast<double>(float_step) : int_step) / drag_pixels_per_step;
            if (moved != 0.0f) drag(static_cast<double>(moved) * per_pixel);
            view.drag_anchor_y = io.MousePos.y;
        }
    } else if (view.dragging == this && !ImGui::IsItemActive()) {
        view.dragging = nullptr;
        view.stop_arrow_hold();
    }
    const bool held = ImGui::IsItemActive();
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 a(arrows_x, top);
    const ImVec2 b(right, top + row_height);
    const ImU32 face = ImGui::GetColorU32(held ? ImGuiCol_ButtonActive : hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button);
    draw->AddRectFilled(a, b, face);
    draw->AddRect(a, b, ImGui::GetColorU32(ImGuiCol_Border));
    draw->AddLine(ImVec2(a.x, middle), ImVec2(b.x, middle), ImGui::GetColorU32(ImGuiCol_Border));
    const float cx = (a.x + b.x) / 2.0f;
    constexpr float half_base = 3.5f, height = 3.5f;  // pixels, of each arrow's triangle
    const float up_y = (top + middle) / 2.0f, down_y = (middle + b.y) / 2.0f;
    draw->AddTriangleFilled(ImVec2(cx - half_base, up_y + height / 2.0f), ImVec2(cx + half_base, up_y + height / 2.0f),
                            ImVec2(cx, up_y - height / 2.0f), arrow_colour);
    draw->AddTriangleFilled(ImVec2(cx - half_base, down_y - height / 2.0f),
                            ImVec2(cx + half_base, down_y - height / 2.0f), ImVec2(cx, down_y + height / 2.0f),
                            arrow_colour);
}

void Checkbox::draw(WindowView&) {
    ImGui::SetCursorScreenPos(at(rect_.x, static_cast<float>(rect_.y)));
    bool checked = value_ != 0;
    if (ImGui::Checkbox(label().c_str(), &checked)) toggle();
}

void Button::draw(WindowView& view) {
    ImGui::SetCursorScreenPos(at(rect_.x, static_cast<float>(rect_.y)));
    if (ImGui::Button(label().c_str(), ImVec2(static_cast<float>(rect_.w), static_cast<float>(rect_.h))))
        view.clicked = this;
}

// The box shows the chosen item; the list opens below it when the window has room there, else above (Dear
// ImGui's choice), or above whenever it fits there (opens_above).
void DropDown::draw(WindowView&) {
    float x = static_cast<float>(rect_.x);
    if (!label().empty()) {
        ImGui::SetCursorScreenPos(ImVec2(x, static_cast<float>(rect_.y) + frame_padding_y));
        ImGui::TextUnformatted(label().c_str());
        x += text_width(label()) + label_gap;
    }
    ImGui::SetCursorScreenPos(ImVec2(x, static_cast<float>(rect_.y)));
    ImGui::SetNextItemWidth(static_cast<float>(rect_.x + rect_.w) - x);
    // The box and the items draw their texts themselves, so names are shown as they are. The box's text goes
    // on this window's list after the box, also while the list is open.
    ImDrawList* window_draw = ImGui::GetWindowDrawList();
    const ImVec2 box_min(x, static_cast<float>(rect_.y));
    // ImGui places the list within the window's rectangle, below the box first: while it does so, the window
    // ends for it at the box's top (its safe-area padding below that), so that the list goes above.
    ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 window_size = viewport->Size;
    if (opens_above_)
        viewport->Size.y = std::min(window_size.y, static_cast<float>(rect_.y) + ImGui::GetStyle().DisplaySafeAreaPadding.y);
    const bool open = ImGui::BeginCombo("##list", nullptr, ImGuiComboFlags_HeightLargest);
    viewport->Size = window_size;
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    literal_text(window_draw, ImVec2(box_min.x + padding.x, box_min.y + padding.y),
                 static_cast<float>(rect_.x + rect_.w) - ImGui::GetFrameHeight(), chosen_text());
    if (!open) return;
    if (ImGui::IsWindowAppearing()) opening();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        const bool is_chosen = static_cast<int>(i) == chosen_;
        const ImVec2 text_at = ImGui::GetCursorScreenPos();  // where Selectable would put its label
        // Sized by the whole name, so the list widens to it as it would to a label.
        const float name_width = ImGui::CalcTextSize(items_[i].c_str(), items_[i].c_str() + items_[i].size(), false).x;
        const float row_width = std::max(name_width, ImGui::GetContentRegionAvail().x);
        if (static_cast<int>(i) == divider_before_ && i > 0) {  // midway between the rows, taking no room
            const float y = std::floor(text_at.y - ImGui::GetStyle().ItemSpacing.y / 2.0f);
            ImGui::GetWindowDrawList()->AddLine(ImVec2(ImGui::GetWindowPos().x, y),
                                                ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowWidth(), y),
                                                ImGui::GetColorU32(ImGuiCol_Separator));
        }
        if (ImGui::Selectable("##item", is_chosen, ImGuiSelectableFlags_None,
                              ImVec2(std::max(row_width, 1.0f), ImGui::GetTextLineHeight())))
            choose(static_cast<int>(i));
        literal_text(ImGui::GetWindowDrawList(), text_at, ImGui::GetItemRectMax().x, items_[i]);
        if (is_chosen) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

void StaticText::draw(WindowView&) {
    ImGui::SetCursorScreenPos(at(rect_.x, static_cast<float>(rect_.y) + frame_padding_y));
    const bool hinted = label().empty() && !hint_.empty();
    if (hinted) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    if (lines_ == 0) {
        ImGui::PushTextWrapPos(static_cast<float>(rect_.x + rect_.w));
        ImGui::TextUnformatted(shown().c_str());
        ImGui::PopTextWrapPos();
    } else {  // already in lines that fit
        const FittedText fitted = fit_lines(shown(), static_cast<float>(rect_.w), lines_);
        ImGui::TextUnformatted(fitted.text.c_str());
        const ImVec2 top_left = at(rect_.x, static_cast<float>(rect_.y));
        const ImVec2 bottom_right = at(rect_.x + rect_.w, static_cast<float>(rect_.y + rect_.h));
        if (fitted.cut && ImGui::IsMouseHoveringRect(top_left, bottom_right)) {
            ImGui::BeginTooltip();  // the whole text, wrapped to the line's own width
            ImGui::PushTextWrapPos(ImGui::GetCursorPos().x + static_cast<float>(rect_.w));
            ImGui::TextUnformatted(shown().c_str());
            ImGui::PopTextWrapPos();
            ImGui::EndTooltip();
        }
    }
    if (hinted) ImGui::PopStyleColor();
}

}  // namespace tk
