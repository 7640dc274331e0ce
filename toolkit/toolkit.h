// A small control-window toolkit: top-level windows of stacked framed panels with columns, text fields,
// int and float spinners, checkboxes, buttons, drop-down lists and one-line labels, each bound to a program
// variable (a drop-down list to none: the program reads its choice).
// Drawn and driven by Dear ImGui on its own GLUT window; before glutInit it keeps the controls' values
// and bindings without any window, which is how its tests run. Knows nothing about what it controls.
//
// What it does not do:
// - only top-level windows: no subwindows, no scrolling, no collapsing panels, no hiding or disabling;
// - the mouse wheel only scrolls an open drop-down list; no right or middle button actions, no clipboard beyond what Dear ImGui's text field does;
// - modifiers, which physical key a release belongs to, Shift+Tab and typed characters beyond Latin-1 are
//   taken from X11 itself (GLUT misreads or drops them); elsewhere keys are as GLUT reports them;
//   characters beyond the Basic Multilingual Plane (U+10000 and up) cannot be typed (Dear ImGui as Debian
//   builds it holds 16-bit characters), though a text set by the program keeps them, as UTF-8;
// - glyphs beyond Latin-1 come from the system's DejaVu Sans and Droid Sans Fallback fonts, added as
//   characters appear; without those files such characters are kept but shown as "?";
// - no idle work: it draws on input, on redisplay posts and on its own timers (a held spinner arrow), so a
//   program without an idle function costs no CPU at rest;
// - no text-field callbacks: the program reads the bound variables, or is told of user changes as a whole.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tk {

enum class PanelStyle { Embossed, None };
enum class LimitKind { None, Clamp };
enum class Align { Left, Centre, Right };

using ButtonCallback = void (*)(int id);
using IdleFunction = void (*)();
using ChangeCallback = void (*)();
class Spinner;
using RefusalCallback = void (*)(Spinner& field, const std::string& text);

class Window;
struct WindowView;

class Control {
public:
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Pixels; a request, widened to fit the label. Text fields fill their column, at least this wide;
    // spinners are sized from their label and number field and take no request.
    void set_w(int width);
    void set_alignment(Align align);
    int requested_width() const { return width_; }
    Align alignment() const { return align_; }
    // Whether the user's changes of this control reach the window's change callback (by default they do); a
    // control that holds no value of what the program shows (a choice read only when it is used) may keep quiet.
    void set_reports_changes(bool reports) { reports_changes_ = reports; }
    bool reports_changes() const { return reports_changes_; }
    // A disabled control is drawn greyed and takes no input; its value stays as it is.
    void set_enabled(bool enabled);
    bool enabled() const { return enabled_; }
    // Shown beside the pointer while it rests on the control; empty for none.
    void set_tooltip(std::string text) { tooltip_ = std::move(text); }
    const std::string& tooltip() const { return tooltip_; }
    const std::string& label() const { return label_; }

    // Where the last layout placed the control, in window pixels (all 0 before the first layout).
    struct Rect {
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
    };
    const Rect& rect() const { return rect_; }

    // Per kind: the model side (ending an open edit, taking a changed bound variable) and the view side
    // (natural width, drawing; defined with the view).
    virtual void commit_edit() {}
    // Ends an open edit from outside the window (a key in the drawing window, the program): commits it as a
    // press on another control does, and closes the field on screen, so that what is typed next starts a new
    // edit or goes nowhere.
    virtual void close_edit() {}
    virtual bool edit_open() const { return false; }  // a text is being typed into the control
    virtual void take_live() {}
    virtual float natural_width(const WindowView& view) const;
    virtual void draw(WindowView& view);
    virtual bool fills_column() const { return false; }   // text fields: box aligned, label area shared
    virtual bool acts_while_busy() const { return false; } // a press counts while the program is busy
    virtual bool wraps() const { return false; }          // a top-level line that takes the panels' width
    virtual int room_lines() const { return 0; }          // such a line's fixed height in lines; 0: its text's
    virtual int box_lines() const { return 1; }           // rows of text the control's box shows
    virtual const std::string& wrapped_text() const { return label_; }  // what such a line shows
    virtual class Panel* as_panel() { return nullptr; }
    // Every text the control may show (the font needs glyphs for their characters).
    virtual std::vector<const std::string*> shown_texts() const { return {&label_}; }

protected:
    Control(Window& window, std::string label) : window_(window), label_(std::move(label)) {}
    void changed_by_user();  // the window's change callback, unless the control keeps quiet
    Window& window_;
    std::string label_;
    int width_ = 0;
    Align align_ = Align::Left;
    bool reports_changes_ = true;
    bool enabled_ = true;
    std::string tooltip_;
    Rect rect_;
    friend class Window;
    friend struct WindowView;
};

// A framed box with its title set into the top edge; holds one or more columns of controls.
class Panel : public Control {
public:
    Panel(Window& window, std::string title, PanelStyle style) : Control(window, std::move(title)), style_(style) {}
    PanelStyle style() const { return style_; }
    Panel* as_panel() override { return this; }
    void draw(WindowView& view) override;

private:
    PanelStyle style_;
    std::vector<std::vector<Control*>> columns_{1};  // left to right, each top to bottom
    std::vector<bool> separators_{false};            // one per column: a line at its left edge
    friend class Window;
    friend struct WindowView;
};

// A one-line text field bound to a string. An edit starts when the field takes the keyboard, and commits
// when it ends (Enter, Escape, Tab, or a press on any other control): only then, and only if the text
// changed, is the bound string written. set_text writes at once and abandons an open edit.
class EditText : public Control {
public:
    EditText(Window& window, std::string label, std::string* live);
    void set_text(const std::string& text);
    const std::string& get_text() const { return text_; }

    // Editing, as the window drives it: begin_edit opens the edit on a copy of the text.
    void begin_edit();
    std::string& edit_buffer() { return edit_; }
    bool editing() const { return editing_; }
    bool edit_open() const override { return editing_; }
    void commit_edit() override;   // writes the typed text if it differs
    void end_edit() { commit_edit(); }
    void close_edit() override;
    void abandon_edit();           // drops the typed text
    int edit_session() const { return session_; }  // changes whenever the program ends an edit
    // The most the field holds, in bytes; typed or pasted text past it is cut at a whole character. 0: no limit.
    void set_max_bytes(std::size_t bytes) { max_bytes_ = bytes; }
    std::size_t max_bytes() const { return max_bytes_; }

    void take_live() override;
    float natural_width(const WindowView& view) const override;
    void draw(WindowView& view) override;
    bool fills_column() const override { return true; }
    std::vector<const std::string*> shown_texts() const override { return {&label_, &text_, &edit_}; }

protected:
    std::string* live_;
    std::string text_;     // what the field shows and last stored
    std::string edit_;     // the text being typed, while editing_
    bool editing_ = false;
    int session_ = 0;
    std::size_t max_bytes_ = 0;
    friend class Window;
    friend struct WindowView;
};

// A text field of several lines: an EditText whose box shows `lines` rows of text, scrolling past them. Enter
// starts a new line; the edit ends as a one-line field's does otherwise (Escape, Tab, a press elsewhere). The
// label stands beside the box's first row.
class EditTextMultiline : public EditText {
public:
    EditTextMultiline(Window& window, std::string label, std::string* live, int lines);
    int box_lines() const override { return lines_; }
    void draw(WindowView& view) override;

private:
    int lines_;
};

// `text` cut to at most `max_bytes` bytes, at the start of a UTF-8 character; 0 cuts nothing.
std::size_t held_text_length(const char* text, std::size_t length, std::size_t max_bytes);

// What a typed number field reads: the number the text means, with a decimal comma taken as a decimal
// point and blanks around it ignored; the empty text counts as 0. Anything else (letters, two numbers, an
// expression, inf or nan, or a fraction for a whole-number field) is refused. Exposed for tests.
struct ParsedNumber {
    bool accepted = false;
    double value = 0.0;
};
ParsedNumber parse_number_text(const std::string& text, bool whole_number);

// A number field with up and down arrows, bound to an int or a float. Every value is held to the clamp
// limits before it is written to the bound variable. An arrow click steps by int_step or float_step;
// dragging an arrow vertically changes the value by one step per drag_pixels_per_step pixels. A float's
// steps and drags land on the decimal grid of float_step (1.5 and seven steps up is 1.85, the float that
// typing "1.85" gives), and drags move in whole units of that grid.
class Spinner : public Control {
public:
    Spinner(Window& window, std::string label, int* live);
    Spinner(Window& window, std::string label, float* live);

    static constexpr int int_step = 1;
    static constexpr float float_step = 0.05f;
    static constexpr int float_step_decimals = 2;  // float_step's: the grid is 0.01
    static constexpr int drag_pixels_per_step = 5;
    static constexpr int field_characters = 7;      // what the number field shows whole

    bool is_float() const { return float_live_ != nullptr; }
    void set_int_limits(int low, int high, LimitKind kind);
    void set_float_limits(float low, float high, LimitKind kind);
    void set_int_val(int value);
    void set_float_val(float value);
    int get_int_val() const { return int_value_; }
    float get_float_val() const { return float_value_; }
    bool has_limits() const { return limit_kind_ == LimitKind::Clamp; }
    double low_limit() const { return low_; }
    double high_limit() const { return high_; }

    // A held arrow steps once at once, then again after hold_delay_ms and every hold_repeat_ms.
    static constexpr int hold_delay_ms = 400;
    static constexpr int hold_repeat_ms = 80;

    // User input, as the window drives it.
    void step(int direction);                 // one arrow click: +1 up, -1 down
    void drag(double amount);                 // dragging an arrow, in value units
    void begin_edit();
    std::string& edit_buffer() { return edit_; }
    bool editing() const { return editing_; }
    bool edit_open() const override { return editing_; }
    // Ends the edit: a changed text is parsed (parse_number_text) and written, or refused, which keeps the
    // value and marks the field until the next edit or write. An unchanged text writes nothing.
    void commit_edit() override;
    void end_edit() { commit_edit(); }
    void close_edit() override;
    void abandon_edit();
    bool refused() const { return refused_; }
    const std::string& refused_text() const { return refused_text_; }  // what was typed, while refused()
    int edit_session() const { return session_; }
    // The value in full: three decimals for a float, or as many more as it takes to read back the very same
    // float.
    std::string shown_text() const;
    // What the field shows and an edit starts from: shown_text when it fits in field_characters, else the
    // value with as many digits as fit, rounded, never cut. An edit passed through unchanged writes nothing,
    // so a value shown shorter keeps all of its digits.
    std::string field_text() const;

    void take_live() override;
    float natural_width(const WindowView& view) const override;
    void draw(WindowView& view) override;
    std::vector<const std::string*> shown_texts() const override { return {&label_, &edit_}; }

private:
    void write(double value);                 // clamp, store, write the bound variable
    void end_program_edit();                  // the program wrote: an open edit is dropped
    void apply_limits(double low, double high, LimitKind kind);
    double value() const;
    int* int_live_ = nullptr;
    float* float_live_ = nullptr;
    int int_value_ = 0;
    float float_value_ = 0.0f;
    LimitKind limit_kind_ = LimitKind::None;
    double low_ = 0.0;
    double high_ = 0.0;
    void write_on_grid(double units);         // a float step or drag, in grid units: rounded, then written
    double drag_remainder_ = 0.0;             // the part of a drag not yet a whole step (int) or grid unit
    std::string edit_;
    std::string edit_start_;                  // the text shown when the edit began
    bool editing_ = false;
    bool refused_ = false;
    std::string refused_text_;
    int session_ = 0;
    friend class Window;
    friend struct WindowView;
};

// A box that writes 0 or 1 into a bound int.
class Checkbox : public Control {
public:
    Checkbox(Window& window, std::string label, int* live);
    void set_int_val(int value);
    int get_int_val() const { return value_; }
    void toggle();
    // Controls that act only while the box is ticked: enabled exactly then, however its value changes.
    void set_enables(std::vector<Control*> dependents);

    void take_live() override;
    float natural_width(const WindowView& view) const override;
    void draw(WindowView& view) override;

private:
    void enable_dependents();
    int* live_;
    int value_ = 0;
    std::vector<Control*> dependents_;
    friend class Window;
};

// Calls its callback with its id when released under the mouse.
class Button : public Control {
public:
    Button(Window& window, std::string label, int id, ButtonCallback callback)
        : Control(window, std::move(label)), id_(id), callback_(callback) {
        align_ = Align::Centre;
    }
    int id() const { return id_; }
    void press();  // runs the callback as a click does: ends any open edit first
    // A press on it counts while the program is busy and takes no input (Master::read_busy_input).
    void set_acts_while_busy(bool acts) { acts_while_busy_ = acts; }
    bool acts_while_busy() const override { return acts_while_busy_; }

    float natural_width(const WindowView& view) const override;
    void draw(WindowView& view) override;

private:
    int id_;
    ButtonCallback callback_;
    bool acts_while_busy_ = false;
    friend class Window;
};

// A drop-down list of texts, bound to no variable: it shows the chosen item, a click opens the list, and a
// click on an item chooses it; the program reads the choice. Just before the list opens, the open callback
// may renew the items (say, from what is on disk).
class DropDown : public Control {
public:
    using OpenCallback = void (*)(DropDown& list);
    DropDown(Window& window, std::string label) : Control(window, std::move(label)) {}

    // Keeps the chosen item where it is still listed (by its text), else chooses the first.
    void set_items(std::vector<std::string> items);
    // A line in the open list above the item at `index`, between two groups of items; -1 for none. It takes
    // no room: every row stays where it was.
    void set_divider_before(int index) { divider_before_ = index; }
    int divider_before() const { return divider_before_; }
    const std::vector<std::string>& items() const { return items_; }
    void choose(int index);                 // -1 chooses nothing
    int chosen() const { return chosen_; }  // -1 while the list is empty
    std::string chosen_text() const { return chosen_ >= 0 ? items_[static_cast<std::size_t>(chosen_)] : ""; }
    void set_open_callback(OpenCallback callback) { open_callback_ = callback; }
    void opening();                         // as the window drives it: the list is about to open
    // Where the list opens: by default below its box when the window has room there, else above; a list set to
    // open above does so whenever it fits there (one too long for that room takes what there is above and
    // scrolls), so that a window growing taller below it does not move it.
    void set_opens_above(bool above) { opens_above_ = above; }
    bool opens_above() const { return opens_above_; }

    float natural_width(const WindowView& view) const override;
    void draw(WindowView& view) override;
    std::vector<const std::string*> shown_texts() const override;

private:
    std::vector<std::string> items_;
    int chosen_ = -1;
    int divider_before_ = -1;
    OpenCallback open_callback_ = nullptr;
    bool opens_above_ = false;
};

// Read-only text; the program changes it with set_text. While the text is empty the hint, if any, is shown
// in its place, dimmed.
class StaticText : public Control {
public:
    StaticText(Window& window, std::string text) : Control(window, std::move(text)) {}
    void set_text(const std::string& text);
    const std::string& get_text() const { return label_; }
    void set_hint(const std::string& hint);
    const std::string& hint() const { return hint_; }
    // What the line shows: its text, or the hint while the text is empty.
    const std::string& shown() const { return label_.empty() ? hint_ : label_; }
    // Keeps room for this many lines whatever the text, so that nothing below moves when it changes: a longer
    // text is cut short with "..." and shown whole in a tooltip while the pointer is over it. 0 (at creation):
    // the line is as high as its wrapped text.
    void set_lines(int lines);

    bool wraps() const override { return true; }
    int room_lines() const override { return lines_; }
    const std::string& wrapped_text() const override { return shown(); }
    void draw(WindowView& view) override;
    std::vector<const std::string*> shown_texts() const override { return {&label_, &hint_}; }

private:
    std::string hint_;
    int lines_ = 0;
};

class Window {
public:
    explicit Window(std::string title);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& title() const { return title_; }
    int glut_window() const { return glut_window_; }

    Panel* add_panel(const std::string& title, PanelStyle style);
    EditText* add_edittext_to_panel(Panel* panel, const std::string& label, std::string* live);
    EditTextMultiline* add_edittext_multiline_to_panel(Panel* panel, const std::string& label, std::string* live,
                                                       int lines);
    Spinner* add_spinner_to_panel(Panel* panel, const std::string& label, int* live);
    Spinner* add_spinner_to_panel(Panel* panel, const std::string& label, float* live);
    Checkbox* add_checkbox_to_panel(Panel* panel, const std::string& label, int* live);
    void add_column_to_panel(Panel* panel, bool separator);
    Button* add_button_to_panel(Panel* panel, const std::string& label, int id, ButtonCallback callback);
    DropDown* add_dropdown_to_panel(Panel* panel, const std::string& label);
    StaticText* add_statictext(const std::string& text);  // on the top level, below what came before

    void set_main_gfx_window(int glut_window);  // redisplayed after every write; current during callbacks
    int main_gfx_window() const { return main_gfx_window_; }
    void sync_live();  // fields whose bound variable changed behind their back take its value
    void close();      // the window goes away at its next redisplay
    bool closing() const { return closing_; }

    // Called by every control after it wrote its bound variable (and so changed what it shows).
    void value_written();
    // Called by a control that changed only what it shows.
    void value_shown();
    // How many bound-variable writes there have been, each followed by a redisplay request.
    long write_count() const { return write_count_; }

    // Commits whichever edit is open: a press on any control does this first.
    void end_open_edit();
    // A key pressed over another window (the drawing window's Ctrl+Z) acts on the open field's typing, as if
    // typed into it: `key` as GLUT reports it, `modifiers` GLUT_ACTIVE_* bits. False, and nothing done, when
    // no field is open.
    bool pass_key_to_open_edit(int key, int modifiers);

    // Called after the user's own input wrote a bound variable: an edit committed with a changed text, a
    // spinner stepped, dragged or given a typed value, a checkbox toggled. Not after the program's set_text /
    // set_*_val, nor after limit corrections, nor for a control that keeps quiet (set_reports_changes).
    void set_change_callback(ChangeCallback callback) { change_callback_ = callback; }
    void user_changed() {
        if (change_callback_ != nullptr) change_callback_();
    }
    // Called when a number field refuses the text typed into it (it keeps its value), with that text.
    void set_refusal_callback(RefusalCallback callback) { refusal_callback_ = callback; }
    void refused(Spinner& field, const std::string& text) {
        if (refusal_callback_ != nullptr) refusal_callback_(field, text);
    }

    // Ctrl+letter keys that no open field takes (a field being edited keeps its own Ctrl+Z), run after the
    // frame as a button's callback is, with the letter in lower case, plus shortcut_shift when Shift was held.
    static constexpr int shortcut_shift = 256;
    void set_shortcut_callback(ButtonCallback callback) { shortcut_callback_ = callback; }

    // Draws the window at once: one GUI frame that takes no queued input, rendered and shown, for a long
    // button callback that wants a changed status line seen. Restores the current GLUT window. Does nothing
    // without a GLUT window.
    void redraw_now();

    // Runs the GUI frames for all of the window's queued input now, as its next redisplay would (button
    // callbacks included), and draws the result: input of another window that came after it then acts after
    // it. Does nothing without a GLUT window or while a GUI frame is being built.
    void take_queued_input();

private:
    friend class Master;
    friend class Button;
    friend struct WindowView;
    // Runs a button's callback with the main graphics window current, then restores the current window.
    void call_button(ButtonCallback callback, int id);

    std::string title_;
    int glut_window_ = 0;         // 0 while no GLUT window exists (before glutInit, in tests)
    int main_gfx_window_ = 0;
    bool closing_ = false;
    bool changed_ = false;        // something shown changed since the last frame
    long write_count_ = 0;
    ChangeCallback change_callback_ = nullptr;
    RefusalCallback refusal_callback_ = nullptr;
    ButtonCallback shortcut_callback_ = nullptr;
    std::vector<std::unique_ptr<Control>> controls_;  // creation order
    std::vector<Control*> top_level_;                 // panels and static texts, top to bottom
    std::unique_ptr<struct WindowView> view_;         // ImGui state; null without a GLUT window
};

// What came in while the program was busy and took no input: a press of Escape in any of the program's
// windows, a press on a button that acts while busy (held down now, or pressed and let go since the last
// look), a window closed through the window system.
struct BusyInput {
    bool escape = false;
    const Control* button = nullptr;  // pressed
    bool window_closed = false;
};

// The program-wide toolkit state: the windows and the program's idle function.
class Master {
public:
    Master();
    ~Master();
    Master(const Master&) = delete;
    Master& operator=(const Master&) = delete;

    // flags 0: a top-level window. x, y of -1: at the position last given to glutInitWindowPosition.
    Window* create_glui(const std::string& title, int flags, int x, int y);
    void set_glutIdleFunc(IdleFunction idle);
    IdleFunction idle_function() const { return idle_; }
    const std::vector<std::unique_ptr<Window>>& windows() const { return windows_; }
    // For long work on the main-loop thread: looks through the input the window system holds for the program
    // without taking it, so that everything keeps its order for after the work. An Escape press it reports is
    // taken out (it has done its part); nothing else is. Empty without a display.
    BusyInput read_busy_input();
    // Long work begins: read_busy_input reports only what comes after.
    void begin_busy();

private:
    friend struct KeyHook;
    friend void watch_x_keys(unsigned long& x_window);
    friend void unwatch_x_keys(unsigned long x_window);
    std::vector<std::unique_ptr<Window>> windows_;
    IdleFunction idle_ = nullptr;
    std::unique_ptr<struct KeyHook> key_hook_;  // key events read from X; null until a window shows
};
extern Master master;

}  // namespace tk
