// Places the panels, columns and controls of a control window in window pixels. Widths depend only on the
// labels and the width requests, so that nothing moves when values change. Needs the view (view.h) and
// Dear ImGui's font metrics.
#include "toolkit/view.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace tk {

float text_width(const std::string& text) { return ImGui::CalcTextSize(text.c_str()).x; }

namespace {
constexpr const char* cut_mark = "...";
bool is_blank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

// Line by line as Dear ImGui wraps it; the last line that has room takes what it can of the rest, whole
// characters only, and the mark.
FittedText fit_lines(const std::string& text, float width, int lines) {
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    const float scale = size / font->FontSize;
    const char* s = text.c_str();
    const char* const end = s + text.size();
    FittedText fitted;
    for (int line = 0; line < lines && s < end; ++line) {
        if (line > 0) fitted.text += '\n';
        const char* line_end = static_cast<const char*>(std::memchr(s, '\n', static_cast<std::size_t>(end - s)));
        if (line_end == nullptr) line_end = end;
        const char* wrap = font->CalcWordWrapPositionA(scale, s, line_end, width);
        if (wrap == s && s < line_end) {  // a word wider than the line: cut it where the width ends
            const char* remaining = s;
            font->CalcTextSizeA(size, width, 0.0f, s, line_end, &remaining);
            wrap = remaining > s ? remaining : line_end;
        }
        const bool last = line == lines - 1;
        if (last && wrap < end) {
            // ImGui stops before a character that would reach the limit exactly; half a pixel lets it in.
            const float room = width - font->CalcTextSizeA(size, FLT_MAX, 0.0f, cut_mark).x + 0.5f;
            const char* remaining = s;
            font->CalcTextSizeA(size, room, 0.0f, s, line_end, &remaining);
            while (remaining > s && is_blank(remaining[-1])) --remaining;
            fitted.text.append(s, remaining);
            fitted.text += cut_mark;
            fitted.cut = true;
            break;
        }
        fitted.text.append(s, wrap);
        s = wrap;
        while (s < end && is_blank(*s)) ++s;
        if (s < end && *s == '\n') ++s;
    }
    return fitted;
}

// ---- natural widths, per kind ----

float Control::natural_width(const WindowView&) const {
    return std::max(static_cast<float>(requested_width()), text_width(label()));
}

float EditText::natural_width(const WindowView&) const {
    const float request = static_cast<float>(requested_width());
    return std::max(request, text_width(label()) + label_gap +
                                 (request > 0.0f ? text_field_min_width : text_field_default_width));
}

float Spinner::natural_width(const WindowView&) const {  // sized from its own number field, not the request
    return text_width(label()) + label_gap + spinner_field_width + spinner_arrows_width;
}

float Checkbox::natural_width(const WindowView& view) const {
    return std::max(static_cast<float>(requested_width()), view.row_height + label_gap + text_width(label()));
}

float Button::natural_width(const WindowView&) const {
    return std::max({static_cast<float>(requested_width()), button_min_width, text_width(label()) + 2.0f * frame_padding_x});
}

float DropDown::natural_width(const WindowView&) const {
    const float label_part = label().empty() ? 0.0f : text_width(label()) + label_gap;
    return std::max(static_cast<float>(requested_width()), label_part + dropdown_min_width);
}

float WindowView::label_area_of(const Control& control) const {
    const auto found = label_areas.find(&control);
    return found != label_areas.end() ? found->second : 0.0f;
}

// Each column as wide as its widest control; each panel as wide as its columns or its request; then every
// panel stretched to the widest, the extra shared out among its columns.
void WindowView::layout() {
    row_height = ImGui::GetFontSize() + 2.0f * frame_padding_y;
    const float title_height = ImGui::GetFontSize();
    label_areas.clear();

    struct PanelWidths {
        std::vector<float> columns;
        std::vector<float> text_label_areas;  // per column: the widest text field label
        float content = 0.0f;
    };
    std::vector<PanelWidths> widths(window.top_level_.size());
    float content_width = 0.0f;
    for (std::size_t p = 0; p < window.top_level_.size(); ++p) {
        Control* item = window.top_level_[p];
        const Panel* panel = item->as_panel();
        if (panel == nullptr) {
            // A line of text wraps to the panels' width instead of widening the window: the controls
            // must not move under the mouse when the program changes a message.
            if (!item->wraps()) content_width = std::max(content_width, item->natural_width(*this));
            continue;
        }
        PanelWidths& w = widths[p];
        for (const auto& column : panel->columns_) {
            float label_area = 0.0f;
            for (const Control* control : column)
                if (control->fills_column()) label_area = std::max(label_area, text_width(control->label()));
            float column_width = 0.0f;
            for (const Control* control : column) {
                float width = control->natural_width(*this);
                if (control->fills_column()) width = std::max(width, label_area + label_gap + text_field_min_width);
                column_width = std::max(column_width, width);
            }
            w.columns.push_back(column_width);
            w.text_label_areas.push_back(label_area);
            w.content += column_width;
        }
        w.content += column_gap * static_cast<float>(w.columns.size() - 1);
        const float panel_width = std::max(w.content + 2.0f * panel_padding, static_cast<float>(panel->requested_width()));
        content_width = std::max(content_width, panel_width);
    }

    float y = window_margin;
    for (std::size_t p = 0; p < window.top_level_.size(); ++p) {
        Control* item = window.top_level_[p];
        Panel* panel = item->as_panel();
        if (panel == nullptr) {
            float height = row_height;
            if (item->room_lines() > 0)
                height = std::max(height, static_cast<float>(item->room_lines()) * ImGui::GetFontSize() +
                                              2.0f * frame_padding_y);
            else if (item->wraps())
                height = std::max(height, ImGui::CalcTextSize(item->wrapped_text().c_str(), nullptr, false,
                                                              content_width).y +
                                              2.0f * frame_padding_y);
            item->rect_ = {static_cast<int>(window_margin), static_cast<int>(y), static_cast<int>(content_width),
                           static_cast<int>(height)};
            y += height + panel_gap;
            continue;
        }
        PanelWidths& w = widths[p];
        const float extra = content_width - 2.0f * panel_padding - w.content;
        const float share = extra / static_cast<float>(w.columns.size());
        const float content_top = y + title_height + row_gap;
        float x = window_margin + panel_padding;
        float content_bottom = content_top;
        for (std::size_t c = 0; c < panel->columns_.size(); ++c) {
            const float column_width = w.columns[c] + share;
            float row_y = content_top;
            for (Control* control : panel->columns_[c]) {
                float width = control->natural_width(*this);
                float left = x;
                if (control->fills_column()) {
                    width = column_width;  // text fields fill their column, boxes aligned
                    label_areas[control] = w.text_label_areas[c];
                } else if (control->alignment() == Align::Right) {
                    left = x + column_width - width;
                } else if (control->alignment() == Align::Centre) {
                    left = x + std::floor((column_width - width) / 2.0f);
                }
                // A box of several rows is as high as their text and the frame around it.
                const float height = control->box_lines() > 1
                                         ? static_cast<float>(control->box_lines()) * ImGui::GetFontSize() +
                                               2.0f * frame_padding_y
                                         : row_height;
                control->rect_ = {static_cast<int>(left), static_cast<int>(row_y), static_cast<int>(width),
                                  static_cast<int>(height)};
                row_y += height + row_gap;
            }
            content_bottom = std::max(content_bottom, row_y - row_gap);
            x += column_width + column_gap;
        }
        const float bottom = content_bottom + panel_padding;
        panel->rect_ = {static_cast<int>(window_margin), static_cast<int>(y), static_cast<int>(content_width),
                        static_cast<int>(bottom - y)};
        y = bottom + panel_gap;
    }
    size = ImVec2(std::ceil(content_width + 2.0f * window_margin), std::ceil(y - panel_gap + window_margin));
}

}  // namespace tk
