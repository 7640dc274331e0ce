// The toolkit's view of one control window, shared by its own files only: the Dear ImGui context, the queued
// input and key state, the layout's results and what is held by the mouse. glut_window.cpp runs it on GLUT,
// layout.cpp places the controls, widgets.cpp draws them.
#pragma once

#include "toolkit/input_queue.h"
#include "toolkit/keys.h"
#include "toolkit/toolkit.h"

#include <imgui.h>

#include <map>
#include <string>
#include <vector>

namespace tk {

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
constexpr float spinner_field_width = 56.0f;
constexpr float glyph_width = 7.0f;                // every character of the built-in font
// The number field shows its text from the left padding to its right edge.
static_assert(frame_padding_x + glyph_width * Spinner::field_characters <= spinner_field_width,
              "a number field shows field_characters whole");
constexpr float spinner_arrows_width = 14.0f;
constexpr float button_min_width = 100.0f;
constexpr float dropdown_min_width = 100.0f;       // the box of a drop-down list, arrow included

float text_width(const std::string& text);
// Draws a control as its state asks: greyed and deaf while disabled, with its tooltip while hovered.
void draw_control(Control& control, struct WindowView& view);

// A text in at most `lines` lines of `width` pixels, wrapped at blanks as Dear ImGui wraps; cut short with
// "..." where it needs more. Needs a current ImGui context with its font.
struct FittedText {
    std::string text;  // the lines, joined by newlines
    bool cut = false;
};
FittedText fit_lines(const std::string& text, float width, int lines);

// Key events as X reports them, and typed characters beyond Latin-1 (x11_keys.cpp): a control window's keys
// are watched from its creation, with its GL context current (which gives its X window), to its end.
void watch_x_keys(unsigned long& x_window);
void unwatch_x_keys(unsigned long x_window);

struct WindowView {
    explicit WindowView(Window& owner);
    ~WindowView();
    WindowView(const WindowView&) = delete;
    WindowView& operator=(const WindowView&) = delete;

    void frame();                                   // one redisplay: GUI frames for the queued input, drawn
    void gui_frame(int width, int height, bool with_input);
    void render(int width, int height);
    void layout();
    void feed(const InputEvent& event);
    float label_area_of(const Control& control) const;
    void start_arrow_hold(Spinner& spinner, int direction);
    void stop_arrow_hold();
    bool glyphs_missing();                          // a text shows a character the font has not been built with
    void rebuild_font();                            // glyphs for every such character, before drawing

    static WindowView* of(Window& window) { return window.view_.get(); }
    static void display(Window& window);

    Window& window;
    ImGuiContext* context = nullptr;
    InputQueue queue;
    KeyTranslator keys;
    int frames_to_settle = 0;
    ImVec2 size{0.0f, 0.0f};          // what the last layout needs
    float row_height = 0.0f;
    std::map<const Control*, float> label_areas;  // text fields: width left of the box
    Spinner* dragging = nullptr;      // the spinner whose arrows are held
    int held_direction = 0;           // +1 or -1 while an arrow is held without dragging
    int hold_token = 0;               // names the current hold to its timers; changes when a hold ends
    float drag_anchor_y = 0.0f;
    bool drag_started = false;
    Button* clicked = nullptr;
    int shortcut = 0;  // a Ctrl+letter for the window's shortcut callback, taken in this frame; 0: none        // released under the mouse in this frame
    bool in_frame = false;            // a GUI frame is being built
    bool escape_pressed = false;      // Escape came with this frame's input
    unsigned long x_window = 0;       // the X window, while its keys are watched
    std::vector<unsigned> wide_glyphs;    // characters beyond Latin-1 shown so far, sorted
    std::vector<ImWchar> glyph_ranges;    // what the font was last built with; the font atlas points into it
};

}  // namespace tk
