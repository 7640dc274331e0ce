// The toolkit's view: the GLUT window of each control window, its Dear ImGui context, the layout of panels,
// columns and controls in pixels, the queued input, and the idle function that serves the windows.
// Needs freeglut, OpenGL and Dear ImGui 1.86 with its GLUT and OpenGL2 backends (lifecycle calls only).
#include "toolkit/toolkit.h"

#include "toolkit/input_queue.h"

#include <GL/freeglut.h>
#include <backends/imgui_impl_glut.h>
#include <backends/imgui_impl_opengl2.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

namespace tk {

Master master;

namespace {

// Layout, in pixels. The font is ImGui's built-in ProggyClean, 13 px high, 7 px per character.
constexpr float window_margin = 8.0f;      // around everything
constexpr float panel_padding = 8.0f;      // inside a panel frame, left, right and below
constexpr float panel_title_inset = 10.0f; // from the frame's left edge to its title
constexpr float panel_title_margin = 3.0f; // background kept clear around a panel's title
constexpr float pixel_centre = 0.5f;       // lines drawn through pixel centres stay one pixel wide
constexpr float panel_gap = 6.0f;          // between stacked panels and top-level lines
constexpr float column_gap = 16.0f;        // between columns of a panel
constexpr float row_gap = 4.0f;            // between controls of a column
constexpr float label_gap = 4.0f;          // between a label and its field
constexpr float frame_padding_x = 4.0f;
constexpr float frame_padding_y = 3.0f;
constexpr float text_field_min_width = 50.0f;      // so that a narrow request can still be typed into
constexpr float text_field_default_width = 100.0f; // a text field without a width request
constexpr float spinner_field_width = 56.0f;       // fits "-123.456"
constexpr float spinner_arrows_width = 14.0f;
constexpr float button_min_width = 100.0f;
constexpr int first_window_size = 100;             // until the first layout gives the real size
constexpr int settle_frames = 2;                   // frames ImGui needs to show hover and focus changes
constexpr float never_repeat_seconds = 1.0e6f;     // keys repeat through GLUT's own key events only
constexpr int ascii_escape = 27;
constexpr int ascii_return = 13;
constexpr int ascii_delete = 127;

const ImU32 etch_shadow = IM_COL32(160, 160, 160, 255);
const ImU32 etch_light = IM_COL32(255, 255, 255, 255);
const ImU32 arrow_colour = IM_COL32(40, 40, 40, 255);

bool glut_initialised() { return glutGet(GLUT_INIT_STATE) != 0; }

float text_width(const std::string& text) { return ImGui::CalcTextSize(text.c_str()).x; }

}  // namespace

// Per-window GUI state; exists only while the window has a GLUT window.
struct WindowView {
    explicit WindowView(Window& owner);
    ~WindowView();
    WindowView(const WindowView&) = delete;
    WindowView& operator=(const WindowView&) = delete;

    void frame();
    void gui_frame(int width, int height);
    void layout();
    void draw_panel(const Panel& panel);
    void draw_control(Control& control, float label_area);
    void draw_edit(EditText& edit, float label_area);
    void draw_spinner(Spinner& spinner);
    void feed(const InputEvent& event);

    static WindowView* of(Window& window) { return window.view_.get(); }
    static bool changed(const Window& window) { return window.changed_; }
    static void display(Window& window);

    Window& window;
    ImGuiContext* context = nullptr;
    InputQueue queue;
    int frames_to_settle = settle_frames;
    ImVec2 size{0.0f, 0.0f};          // what the last layout needs
    float row_height = 0.0f;
    std::vector<float> label_areas;   // per control index: width left of a text field's box
    Spinner* dragging = nullptr;      // the spinner whose arrows are held
    float drag_anchor_y = 0.0f;
    bool drag_started = false;
    Button* clicked = nullptr;        // released under the mouse in this frame
};

// ---- GLUT callbacks of a control window: queue the input, draw on redisplay ----

namespace {

Window* window_of_current() {
    const int id = glutGetWindow();
    if (id == 0) return nullptr;
    for (const auto& window : master.windows())
        if (window->glut_window() == id) return window.get();
    return nullptr;
}

WindowView* view_of_current() {
    Window* window = window_of_current();
    return window != nullptr ? WindowView::of(*window) : nullptr;
}

void enqueue(InputEvent event, bool with_modifiers) {
    WindowView* view = view_of_current();
    if (view == nullptr) return;
    if (with_modifiers) event.modifiers = glutGetModifiers();  // valid only inside an input callback
    view->queue.push(event);
    glutPostRedisplay();
}

void on_display() {
    Window* window = window_of_current();
    if (window != nullptr) WindowView::display(*window);
}

void on_reshape(int, int) { glutPostRedisplay(); }

void on_mouse(int button, int state, int x, int y) {
    constexpr int buttons_known = 3;  // left, right, middle; the wheel comes as buttons 3 and 4
    if (button < 0 || button >= buttons_known) return;
    const int imgui_button = button == GLUT_LEFT_BUTTON ? 0 : button == GLUT_RIGHT_BUTTON ? 1 : 2;
    enqueue({InputKind::MouseButton, imgui_button, state == GLUT_DOWN, x, y, 0}, false);
}

void on_motion(int x, int y) { enqueue({InputKind::Motion, 0, false, x, y, 0}, false); }

void on_keyboard(unsigned char c, int x, int y) { enqueue({InputKind::Key, c, true, x, y, 0}, true); }
void on_keyboard_up(unsigned char c, int x, int y) { enqueue({InputKind::KeyUp, c, false, x, y, 0}, true); }
void on_special(int key, int x, int y) { enqueue({InputKind::Special, key, true, x, y, 0}, true); }
void on_special_up(int key, int x, int y) { enqueue({InputKind::SpecialUp, key, false, x, y, 0}, true); }

void on_idle() {
    for (const auto& window : master.windows()) {
        WindowView* view = WindowView::of(*window);
        if (view != nullptr && (!view->queue.empty() || WindowView::changed(*window)))
            glutPostWindowRedisplay(window->glut_window());
    }
    if (master.idle_function() != nullptr) master.idle_function()();
}

constexpr int glut_special_base = 256;  // where the GLUT backend maps special keys in io.KeysDown

}  // namespace

// ---- WindowView ----

WindowView::WindowView(Window& owner) : window(owner) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigInputTextCursorBlink = false;  // the window is drawn only on input, so a blink would freeze
    io.KeyRepeatDelay = never_repeat_seconds;
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(0.0f, 0.0f);
    style.WindowRounding = 0.0f;
    style.WindowBorderSize = 0.0f;
    style.FrameRounding = 0.0f;
    style.FrameBorderSize = 1.0f;
    style.FramePadding = ImVec2(frame_padding_x, frame_padding_y);
    style.ItemInnerSpacing = ImVec2(label_gap, label_gap);
    style.Colors[ImGuiCol_WindowBg] = ImVec4(0.90f, 0.90f, 0.89f, 1.0f);
    style.Colors[ImGuiCol_FrameBg] = ImVec4(1.0f, 1.0f, 1.0f, 1.0f);
    style.Colors[ImGuiCol_Border] = ImVec4(0.0f, 0.0f, 0.0f, 0.35f);
    style.Colors[ImGuiCol_Button] = ImVec4(0.84f, 0.84f, 0.83f, 1.0f);
    style.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.78f, 0.83f, 0.92f, 1.0f);
    style.Colors[ImGuiCol_ButtonActive] = ImVec4(0.64f, 0.72f, 0.86f, 1.0f);
    style.Colors[ImGuiCol_CheckMark] = ImVec4(0.10f, 0.10f, 0.10f, 1.0f);
    ImGui_ImplGLUT_Init();
    ImGui_ImplOpenGL2_Init();
    ImGui::SetCurrentContext(previous != nullptr ? previous : context);
}

// Needs the window's GL context current (the font texture lives there).
WindowView::~WindowView() {
    ImGui::SetCurrentContext(context);
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplGLUT_Shutdown();
    ImGui::DestroyContext(context);
}

// Hands one queued event to ImGui, as the GLUT backend's callbacks would have at the time it arrived.
void WindowView::feed(const InputEvent& event) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = (event.modifiers & GLUT_ACTIVE_CTRL) != 0;
    io.KeyShift = (event.modifiers & GLUT_ACTIVE_SHIFT) != 0;
    io.KeyAlt = (event.modifiers & GLUT_ACTIVE_ALT) != 0;
    switch (event.kind) {
    case InputKind::Motion:
        io.MousePos = ImVec2(static_cast<float>(event.x), static_cast<float>(event.y));
        break;
    case InputKind::MouseButton:
        io.MousePos = ImVec2(static_cast<float>(event.x), static_cast<float>(event.y));
        io.MouseDown[event.code] = event.down;
        break;
    case InputKind::Key:
    case InputKind::KeyUp: {
        const bool down = event.kind == InputKind::Key;
        // Escape ends an edit keeping what was typed, as Enter does.
        const int c = event.code == ascii_escape ? ascii_return : event.code;
        if (down && c >= ' ' && c != ascii_delete) io.AddInputCharacter(static_cast<unsigned>(c));
        constexpr int control_a = 1, control_z = 26;
        if (c >= control_a && c <= control_z) {  // GLUT gives Ctrl+A..Z as 1..26
            io.KeysDown[c] = io.KeysDown[c - 1 + 'a'] = io.KeysDown[c - 1 + 'A'] = down;
        } else if (c >= 'a' && c <= 'z') {
            io.KeysDown[c] = io.KeysDown[c - 'a' + 'A'] = down;
        } else if (c >= 'A' && c <= 'Z') {
            io.KeysDown[c] = io.KeysDown[c - 'A' + 'a'] = down;
        } else {
            io.KeysDown[c] = down;
        }
        break;
    }
    case InputKind::Special:
    case InputKind::SpecialUp: {
        const int index = glut_special_base + event.code;
        if (index >= 0 && index < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[index] = event.kind == InputKind::Special;
        break;
    }
    }
}

// Sizes and places every control, in window pixels; widths depend only on the labels and the requests.
void WindowView::layout() {
    row_height = ImGui::GetFontSize() + 2.0f * frame_padding_y;
    const float title_height = ImGui::GetFontSize();
    label_areas.assign(window.controls_.size(), 0.0f);

    auto natural_width = [&](const Control& control) -> float {
        const float request = static_cast<float>(control.requested_width());
        const float label = text_width(control.label());
        if (dynamic_cast<const EditText*>(&control) != nullptr)
            return std::max(request, label + label_gap + (request > 0.0f ? text_field_min_width : text_field_default_width));
        if (dynamic_cast<const Spinner*>(&control) != nullptr)  // sized from its own number field
            return label + label_gap + spinner_field_width + spinner_arrows_width;
        if (dynamic_cast<const Checkbox*>(&control) != nullptr)
            return std::max(request, row_height + label_gap + label);
        if (dynamic_cast<const Button*>(&control) != nullptr)
            return std::max({request, button_min_width, label + 2.0f * frame_padding_x});
        return std::max(request, label);
    };

    // Widths: each column as wide as its widest control; each panel as wide as its columns or its request;
    // then every panel stretched to the widest, the extra shared out among its columns.
    struct PanelWidths {
        std::vector<float> columns;
        std::vector<float> text_label_areas;  // per column: the widest text field label
        float content = 0.0f;
    };
    std::vector<PanelWidths> widths(window.top_level_.size());
    float content_width = 0.0f;
    for (std::size_t p = 0; p < window.top_level_.size(); ++p) {
        const Control* item = window.top_level_[p];
        const auto* panel = dynamic_cast<const Panel*>(item);
        if (panel == nullptr) {
            // A line of text wraps to the panels' width instead of widening the window: the controls
            // must not move under the mouse when the program changes a message.
            if (dynamic_cast<const StaticText*>(item) == nullptr)
                content_width = std::max(content_width, natural_width(*item));
            continue;
        }
        PanelWidths& w = widths[p];
        for (const auto& column : panel->columns_) {
            float label_area = 0.0f;
            for (const Control* control : column)
                if (dynamic_cast<const EditText*>(control) != nullptr)
                    label_area = std::max(label_area, text_width(control->label()));
            float column_width = 0.0f;
            for (const Control* control : column) {
                float width = natural_width(*control);
                if (dynamic_cast<const EditText*>(control) != nullptr)
                    width = std::max(width, label_area + label_gap + text_field_min_width);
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
        auto* panel = dynamic_cast<Panel*>(item);
        if (panel == nullptr) {
            float height = row_height;
            if (const auto* line = dynamic_cast<const StaticText*>(item)) {
                const std::string& shown = line->get_text().empty() ? line->hint() : line->get_text();
                height = std::max(height, ImGui::CalcTextSize(shown.c_str(), nullptr, false, content_width).y +
                                              2.0f * frame_padding_y);
            }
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
                float width = natural_width(*control);
                float left = x;
                if (dynamic_cast<EditText*>(control) != nullptr) {
                    width = column_width;  // text fields fill their column, boxes aligned
                    for (std::size_t i = 0; i < window.controls_.size(); ++i)
                        if (window.controls_[i].get() == control) label_areas[i] = w.text_label_areas[c];
                } else if (control->alignment() == Align::Right) {
                    left = x + column_width - width;
                } else if (control->alignment() == Align::Centre) {
                    left = x + std::floor((column_width - width) / 2.0f);
                }
                control->rect_ = {static_cast<int>(left), static_cast<int>(row_y), static_cast<int>(width),
                                  static_cast<int>(row_height)};
                row_y += row_height + row_gap;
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

void WindowView::draw_panel(const Panel& panel) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const auto& r = panel.rect_;
    if (panel.style() == PanelStyle::Embossed) {
        const float top = static_cast<float>(r.y) + std::floor(ImGui::GetFontSize() / 2.0f);
        // Etched: a shadow line with a light line one pixel below and to the right.
        const ImVec2 a(static_cast<float>(r.x) + pixel_centre, top + pixel_centre);
        const ImVec2 b(static_cast<float>(r.x + r.w) - 1.0f - pixel_centre,
                       static_cast<float>(r.y + r.h) - 1.0f - pixel_centre);
        draw->AddRect(ImVec2(a.x + 1.0f, a.y + 1.0f), ImVec2(b.x + 1.0f, b.y + 1.0f), etch_light);
        draw->AddRect(a, b, etch_shadow);
        if (!panel.label().empty()) {
            const float title_x = static_cast<float>(r.x) + panel_title_inset;
            const float title_w = text_width(panel.label());
            draw->AddRectFilled(ImVec2(title_x - panel_title_margin, static_cast<float>(r.y)),
                                ImVec2(title_x + title_w + panel_title_margin, top + panel_title_margin),
                                ImGui::GetColorU32(ImGuiCol_WindowBg));
            draw->AddText(ImVec2(title_x, static_cast<float>(r.y)), ImGui::GetColorU32(ImGuiCol_Text),
                          panel.label().c_str());
        }
    }
    float separator_x = static_cast<float>(r.x) + panel_padding;
    for (std::size_t c = 0; c < panel.columns_.size(); ++c) {
        if (c > 0 && panel.separators_[c] && !panel.columns_[c].empty()) {
            const auto& first = panel.columns_[c].front()->rect_;
            separator_x = static_cast<float>(first.x) - column_gap / 2.0f;
            draw->AddLine(ImVec2(separator_x, static_cast<float>(first.y)),
                          ImVec2(separator_x, static_cast<float>(r.y + r.h) - panel_padding), etch_shadow);
        }
    }
}

void WindowView::draw_edit(EditText& edit, float label_area) {
    const auto& r = edit.rect_;
    ImGui::SetCursorScreenPos(ImVec2(static_cast<float>(r.x), static_cast<float>(r.y) + frame_padding_y));
    ImGui::TextUnformatted(edit.label().c_str());
    const float field_x = static_cast<float>(r.x) + label_area + label_gap;
    ImGui::SetCursorScreenPos(ImVec2(field_x, static_cast<float>(r.y)));
    ImGui::SetNextItemWidth(static_cast<float>(r.x + r.w) - field_x);
    const ImGuiID id = ImGui::GetID("##text");
    if (!edit.editing_ && ImGui::GetActiveID() == id) ImGui::ClearActiveID();  // the program ended the edit
    if (!edit.editing_) edit.edit_ = edit.text_;
    ImGui::InputText("##text", &edit.edit_);
    if (ImGui::IsItemActive()) {
        if (!edit.editing_) {
            const std::string typed = edit.edit_;
            edit.begin_edit();
            edit.edit_ = typed;
        }
    } else if (edit.editing_) {
        edit.end_edit();
    }
}

void WindowView::draw_spinner(Spinner& spinner) {
    const auto& r = spinner.rect_;
    const float right = static_cast<float>(r.x + r.w);
    const float arrows_x = right - spinner_arrows_width;
    const float field_x = arrows_x - spinner_field_width;
    const float top = static_cast<float>(r.y);
    ImGui::SetCursorScreenPos(ImVec2(field_x - label_gap - text_width(spinner.label()), top + frame_padding_y));
    ImGui::TextUnformatted(spinner.label().c_str());

    ImGui::SetCursorScreenPos(ImVec2(field_x, top));
    ImGui::SetNextItemWidth(spinner_field_width);
    const ImGuiID id = ImGui::GetID("##number");
    if (!spinner.editing_ && ImGui::GetActiveID() == id) ImGui::ClearActiveID();
    if (!spinner.editing_) spinner.edit_ = spinner.shown_text();
    const ImGuiInputTextFlags flags = ImGuiInputTextFlags_AutoSelectAll |
        (spinner.is_float() ? ImGuiInputTextFlags_CharsScientific : ImGuiInputTextFlags_CharsDecimal);
    ImGui::InputText("##number", &spinner.edit_, flags);
    if (ImGui::IsItemActive()) {
        if (!spinner.editing_) {
            const std::string typed = spinner.edit_;
            spinner.begin_edit();
            spinner.edit_ = typed;
        }
    } else if (spinner.editing_) {
        spinner.end_edit();
    }

    // The arrows: the upper half steps up, the lower half down; held and dragged, they follow the mouse.
    ImGui::SetCursorScreenPos(ImVec2(arrows_x, top));
    ImGui::InvisibleButton("##arrows", ImVec2(spinner_arrows_width, row_height));
    const ImGuiIO& io = ImGui::GetIO();
    const float middle = top + row_height / 2.0f;
    if (ImGui::IsItemActivated()) {
        spinner.drag_remainder_ = 0.0;
        spinner.step(io.MousePos.y < middle ? 1 : -1);
        dragging = &spinner;
        drag_anchor_y = io.MousePos.y;
        drag_started = false;
    }
    if (ImGui::IsItemActive() && dragging == &spinner && ImGui::IsMousePosValid()) {
        constexpr float drag_threshold = 3.0f;  // pixels; less is a shaky click
        const float moved = drag_anchor_y - io.MousePos.y;
        if (drag_started || std::fabs(moved) >= drag_threshold) {
            drag_started = true;
            const double per_pixel = (spinner.is_float() ? static_cast<double>(Spinner::float_step) : Spinner::int_step) /
                                     Spinner::drag_pixels_per_step;
            if (moved != 0.0f) spinner.drag(static_cast<double>(moved) * per_pixel);
            drag_anchor_y = io.MousePos.y;
        }
    } else if (dragging == &spinner && !ImGui::IsItemActive()) {
        dragging = nullptr;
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

void WindowView::draw_control(Control& control, float label_area) {
    const auto& r = control.rect_;
    ImGui::PushID(&control);
    if (auto* edit = dynamic_cast<EditText*>(&control)) {
        draw_edit(*edit, label_area);
    } else if (auto* spinner = dynamic_cast<Spinner*>(&control)) {
        draw_spinner(*spinner);
    } else if (auto* box = dynamic_cast<Checkbox*>(&control)) {
        ImGui::SetCursorScreenPos(ImVec2(static_cast<float>(r.x), static_cast<float>(r.y)));
        bool checked = box->get_int_val() != 0;
        if (ImGui::Checkbox(box->label().c_str(), &checked)) box->toggle();
    } else if (auto* button = dynamic_cast<Button*>(&control)) {
        ImGui::SetCursorScreenPos(ImVec2(static_cast<float>(r.x), static_cast<float>(r.y)));
        if (ImGui::Button(button->label().c_str(), ImVec2(static_cast<float>(r.w), static_cast<float>(r.h))))
            clicked = button;
    } else if (auto* line = dynamic_cast<StaticText*>(&control)) {
        ImGui::SetCursorScreenPos(ImVec2(static_cast<float>(r.x), static_cast<float>(r.y) + frame_padding_y));
        ImGui::PushTextWrapPos(static_cast<float>(r.x + r.w));
        if (line->get_text().empty() && !line->hint().empty()) {
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            ImGui::TextUnformatted(line->hint().c_str());
            ImGui::PopStyleColor();
        } else {
            ImGui::TextUnformatted(line->get_text().c_str());
        }
        ImGui::PopTextWrapPos();
    }
    ImGui::PopID();
}

// One GUI frame: the next frame's share of the queued input, the layout and the widgets. Leaves the draw
// data for rendering and the button released in this frame, if any, in `clicked`.
void WindowView::gui_frame(int width, int height) {
    for (const InputEvent& event : queue.take_frame()) feed(event);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplGLUT_NewFrame();

    clicked = nullptr;
    layout();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(std::max(size.x, io.DisplaySize.x), std::max(size.y, io.DisplaySize.y)));
    // No background: the clear before rendering paints the same colour, and a second full-window fill is
    // the largest part of drawing this window with software GL.
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                       ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground;
    ImGui::Begin("##controls", nullptr, flags);
    for (Control* item : window.top_level_) {
        if (auto* panel = dynamic_cast<Panel*>(item)) {
            draw_panel(*panel);
            for (const auto& column : panel->columns_)
                for (Control* control : column) {
                    float label_area = 0.0f;
                    for (std::size_t i = 0; i < window.controls_.size(); ++i)
                        if (window.controls_[i].get() == control) label_area = label_areas[i];
                    draw_control(*control, label_area);
                }
        } else {
            draw_control(*item, 0.0f);
        }
    }
    ImGui::End();
    ImGui::Render();
}

// One redisplay of the control window, which is GLUT's current window. Runs GUI frames until the queued
// input is used up (each frame takes at most one button or key transition), so that input keeps pace even
// when the drawing window makes every main-loop turn slow; draws the last of them.
void WindowView::frame() {
    ImGui::SetCurrentContext(context);
    if (window.changed_ || !queue.empty()) frames_to_settle = settle_frames;
    window.changed_ = false;
    const int width = glutGet(GLUT_WINDOW_WIDTH);
    const int height = glutGet(GLUT_WINDOW_HEIGHT);

    constexpr int max_frames_per_redisplay = 32;
    for (int n = 1;; ++n) {
        gui_frame(width, height);
        if (clicked != nullptr) {
            // After the frame has ended, so that a callback may end the process or destroy windows.
            Button* button = clicked;
            clicked = nullptr;
            button->press();
            ImGui::SetCurrentContext(context);
        }
        if (queue.empty() || window.closing_ || n == max_frames_per_redisplay) break;
    }
    if (window.closing_) {
        glutPostWindowRedisplay(window.glut_window_);
        return;
    }

    glutSetWindow(window.glut_window_);  // a callback may have left another window current
    glViewport(0, 0, width, height);
    const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(background.x, background.y, background.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    glutSwapBuffers();

    const int wanted_width = static_cast<int>(size.x);
    const int wanted_height = static_cast<int>(size.y);
    if (wanted_width != width || wanted_height != height) glutReshapeWindow(wanted_width, wanted_height);

    if (!queue.empty() || frames_to_settle > 0) {
        if (frames_to_settle > 0) --frames_to_settle;
        glutPostWindowRedisplay(window.glut_window_);
    }
}

// ---- Window ----

Window::Window(std::string title) : title_(std::move(title)) {}

Window::~Window() {
    if (view_ != nullptr && glut_initialised() && glut_window_ != 0) {
        glutSetWindow(glut_window_);  // the GUI's GL objects belong to this window's context
        view_.reset();
    } else {
        view_.release();  // no context to free GL objects in: leave them to the process's end
    }
}

// A closed window goes away at its next redisplay; its controls stay, without a view.
void WindowView::display(Window& window) {
    if (window.view_ == nullptr) return;
    if (!window.closing_) {
        window.view_->frame();
        return;
    }
    window.view_.reset();  // its GL context is current: this is its own display callback
    glutDestroyWindow(window.glut_window_);
    window.glut_window_ = 0;
}

void Window::value_written() {
    ++write_count_;
    value_shown();
    if (main_gfx_window_ != 0 && glut_initialised()) glutPostWindowRedisplay(main_gfx_window_);
}

void Window::value_shown() {
    changed_ = true;
    if (glut_window_ != 0 && glut_initialised()) glutPostWindowRedisplay(glut_window_);
}

void Window::close() {
    closing_ = true;
    if (glut_window_ != 0) glutPostWindowRedisplay(glut_window_);
}

void Window::call_button(ButtonCallback callback, int id) {
    const bool with_glut = glut_initialised();
    const int previous = with_glut ? glutGetWindow() : 0;
    if (with_glut && main_gfx_window_ != 0) glutSetWindow(main_gfx_window_);
    callback(id);
    if (with_glut && previous != 0) glutSetWindow(previous);
}

// ---- Master ----

Window* Master::create_glui(const std::string& title, int flags, int x, int y) {
    assert(flags == 0 && "only top-level windows are made");
    (void)flags;
    windows_.push_back(std::make_unique<Window>(title));
    Window* window = windows_.back().get();
    if (!glut_initialised()) return window;  // the model alone, as in tests

    const int previous = glutGetWindow();
    const int mode = glutGet(GLUT_INIT_DISPLAY_MODE);
    const int init_x = glutGet(GLUT_INIT_WINDOW_X), init_y = glutGet(GLUT_INIT_WINDOW_Y);
    const int init_w = glutGet(GLUT_INIT_WINDOW_WIDTH), init_h = glutGet(GLUT_INIT_WINDOW_HEIGHT);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
    if (x != -1 || y != -1) glutInitWindowPosition(x, y);
    glutInitWindowSize(first_window_size, first_window_size);
    window->glut_window_ = glutCreateWindow(title.c_str());
    glutInitDisplayMode(static_cast<unsigned>(mode));
    glutInitWindowPosition(init_x, init_y);
    glutInitWindowSize(init_w, init_h);

    glutDisplayFunc(on_display);
    glutReshapeFunc(on_reshape);
    glutMouseFunc(on_mouse);
    glutMotionFunc(on_motion);
    glutPassiveMotionFunc(on_motion);
    glutKeyboardFunc(on_keyboard);
    glutKeyboardUpFunc(on_keyboard_up);
    glutSpecialFunc(on_special);
    glutSpecialUpFunc(on_special_up);
    window->view_ = std::make_unique<WindowView>(*window);
    if (previous != 0) glutSetWindow(previous);
    return window;
}

void Master::set_glutIdleFunc(IdleFunction idle) {
    idle_ = idle;
    // Input and changed values post their own redisplays; without a program idle function there is nothing
    // to do on idle turns, and an idle function would keep the main loop spinning.
    if (glut_initialised()) glutIdleFunc(idle != nullptr ? on_idle : nullptr);
}

}  // namespace tk
