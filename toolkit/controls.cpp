// The toolkit's model layer: each control's value, its binding to a program variable, limits, edits and
// callbacks, and the window's list of controls. Needs no window: the view in glut_window.cpp drives it, and
// so do the tests.
#include "toolkit/toolkit.h"

#include "text/number.h"
#include "text/utf8.h"

#include <cassert>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace tk {

namespace {

// The shortest of "%.3f", then more decimals, then "%.9g", that reads back as the same float.
std::string float_text(float value) {
    // Both zeros compare equal here, so -0.0f also gets plain text. Other values get three
    // decimals first and more only when reading back demands it: 0.1f gives "0.100", while 1e-7f
    // needs seven decimals, "0.0000001".
    if (value == 0.0f) return "0.000";  // no "-0.000"
    char text[64];
    constexpr int fixed_decimals = 3;
    constexpr int most_fixed_decimals = 9;
    for (int decimals = fixed_decimals; decimals <= most_fixed_decimals; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
        if (static_cast<float>(std::strtod(text, nullptr)) == value) return text;
    }
    // Nine significant digits are enough to bring any finite float back unchanged, so values too
    // small for nine decimals still survive the trip through text.
    constexpr int float_round_trip_digits = 9;
    std::snprintf(text, sizeof text, "%.*g", float_round_trip_digits, static_cast<double>(value));
    return text;
}

// Meant for fixed-point text: "0.00" has no such digit, so fitted_float_text turns it down instead
// of showing a small value as zero.
bool has_nonzero_digit(const std::string& text) { return text.find_first_of("123456789") != std::string::npos; }

// `value` in at most `room` characters: the most decimals that fit, while they still show a digit of the
// value; else the most significant digits that fit in exponent form.
std::string fitted_float_text(float value, std::size_t room) {
    // With room for 8 characters, 1234.5678f fails from nine decimals down to four and comes out
    // as "1234.568". The buffer holds the longest case too, since FLT_MAX with nine decimals takes
    // 49 characters.
    char text[64];
    const double v = static_cast<double>(value);
    constexpr int most_decimals = 9;
    for (int decimals = most_decimals; decimals >= 0; --decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, v);
        if (std::strlen(text) <= room && has_nonzero_digit(text)) return text;
    }
    constexpr int most_digits = 9;
    for (int digits = most_digits; digits > 1; --digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, v);
        if (std::strlen(text) <= room) return text;
    }
    // The last resort is returned without a length check, so the result can be longer than a very
    // small room.
    std::snprintf(text, sizeof text, "%.1g", v);
    return text;
}

double ten_to(int decimals) {
    double scale = 1.0;
    for (int i = 0; i < decimals; ++i) scale *= 10.0;
    return scale;
}

// A float spinner's decimal grid: values are whole numbers of 1 / grid_scale.
const double grid_scale = ten_to(Spinner::float_step_decimals);
// The float step, widened to double, is slightly off its decimal value; rounding makes it a whole
// count of units. A step of 0.05 on a scale of 100 would be exactly 5.
const double step_units = std::round(static_cast<double>(Spinner::float_step) * grid_scale);

}  // namespace

// A blank field reads as 0 and "1,5" as 1.5. With whole_number set, "20.0" passes and "2.5" is
// refused. Text beyond a double's range, such as "1e999", is accepted as an infinity, which
// Spinner::write then brings into range; a NaN cannot come out of this grammar.
ParsedNumber parse_number_text(const std::string& typed, bool whole_number) {
    txt::NumberOptions typed_number;
    typed_number.blanks_trimmed = true;
    typed_number.empty_is_zero = true;
    typed_number.decimal_comma = true;
    typed_number.leading_plus = txt::LeadingPlus::taken;
    typed_number.whole_only = whole_number;
    typed_number.negative_zero = txt::NegativeZero::made_zero;  // "-0" is 0
    const std::optional<double> value = txt::parse_number(typed, typed_number);
    if (!value) return {};
    return {true, *value};
}

// ---- Control ----

void Control::set_w(int width) {
    assert(width >= 0);
    width_ = width;
    window_.value_shown();
}

void Control::set_alignment(Align align) {
    align_ = align;
    window_.value_shown();
}

void Control::set_enabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    window_.value_shown();
}

// Reached from commits, steps, drags and toggles. The program's own setters do not come here, so
// setting a value from code is not reported as a user's change.
void Control::changed_by_user() {
    if (reports_changes_) window_.user_changed();
}

// ---- EditText ----

EditText::EditText(Window& window, std::string label, std::string* live)
    : Control(window, std::move(label)), live_(live) {
    // The control keeps this pointer and reads and writes through it later, so the string must
    // outlive the control. text_ is the control's own copy, against which take_live notices a
    // change made by the program.
    assert(live_ != nullptr);
    text_ = *live_;
}

void EditText::set_text(const std::string& text) {
    abandon_edit();  // the program's text wins over an open edit
    text_ = text;
    *live_ = text_;
    window_.value_written();
}

void EditText::begin_edit() {
    if (editing_) return;
    editing_ = true;
    edit_ = text_;
}

// A max_bytes of 0 means no limit. The early return also guarantees that max_bytes is a valid
// index for utf8_character_start. Cutting "aé" (3 bytes) to 2 would split the é, so the result is
// 1.
std::size_t held_text_length(const char* text, std::size_t length, std::size_t max_bytes) {
    if (max_bytes == 0 || length <= max_bytes) return length;
    return txt::utf8_character_start(std::string_view(text, length), max_bytes);
}

void EditText::commit_edit() {
    if (!editing_) return;
    editing_ = false;
    // The cut comes before the comparison, so an edit that differs only beyond the limit counts as
    // no change: nothing is written or reported.
    edit_.resize(held_text_length(edit_.data(), edit_.size(), max_bytes_));
    if (edit_ == text_) return;
    text_ = edit_;
    *live_ = text_;
    window_.value_written();
    changed_by_user();
}

void EditText::close_edit() {
    if (!editing_) return;
    commit_edit();
    ++session_;  // a new identity for the box: the GUI no longer has it active
    window_.value_shown();
}

void EditText::abandon_edit() {
    if (!editing_) return;
    editing_ = false;
    ++session_;
    window_.value_shown();
}

void EditText::take_live() {
    // Compared with the last committed text, not the open edit, so typing alone never looks like a
    // change by the program. When the variable did change, the open edit is dropped in its favour,
    // and no user change is reported.
    if (*live_ == text_) return;
    abandon_edit();
    text_ = *live_;
    window_.value_shown();
}

EditTextMultiline::EditTextMultiline(Window& window, std::string label, std::string* live, int lines)
    : EditText(window, std::move(label), live), lines_(lines) {
    assert(lines_ >= 1);
}

// ---- Spinner ----

Spinner::Spinner(Window& window, std::string label, int* live) : Control(window, std::move(label)), int_live_(live) {
    assert(live != nullptr);
    int_value_ = *live;
}

Spinner::Spinner(Window& window, std::string label, float* live)
    : Control(window, std::move(label)), float_live_(live) {
    assert(live != nullptr);
    float_value_ = *live;
}

double Spinner::value() const { return is_float() ? static_cast<double>(float_value_) : int_value_; }

// The one path by which a new value reaches both the spinner and its variable, apart from
// take_live, which only reads the variable. Limits apply first, then the range of the type, so
// infinities end at a finite bound. The value must not be NaN, which would slip through these
// comparisons.
void Spinner::write(double value) {
    assert(!std::isnan(value));
    refused_ = false;
    if (limit_kind_ == LimitKind::Clamp) {
        if (value < low_) value = low_;
        if (value > high_) value = high_;
    }
    if (is_float()) {
        if (value > FLT_MAX) value = FLT_MAX;
        if (value < -FLT_MAX) value = -FLT_MAX;
        float_value_ = value == 0.0 ? 0.0f : static_cast<float>(value);  // never -0
        *float_live_ = float_value_;
    } else {
        // Converting a double outside int's range is undefined, so the bounds come before the
        // cast. Fractions are then dropped toward zero: 2.7 becomes 2 and -2.7 becomes -2.
        if (value > INT_MAX) value = INT_MAX;
        if (value < INT_MIN) value = INT_MIN;
        int_value_ = static_cast<int>(std::trunc(value));
        *int_live_ = int_value_;
    }
    window_.value_written();
}

void Spinner::set_int_limits(int low, int high, LimitKind kind) { apply_limits(low, high, kind); }

void Spinner::set_float_limits(float low, float high, LimitKind kind) {
    apply_limits(static_cast<double>(low), static_cast<double>(high), kind);
}

// A value outside new limits becomes the lower limit (not the nearer one); inside, nothing else happens.
void Spinner::apply_limits(double low, double high, LimitKind kind) {
    assert(low <= high);
    limit_kind_ = kind;
    low_ = low;
    high_ = high;
    // The limits are stored for other kinds too, but write consults them only for Clamp.
    if (kind != LimitKind::Clamp) return;
    const double current = value();
    // With limits 1 to 10, a current value of 50 becomes 1 here, whereas writing 50 later gives
    // 10.
    if (current < low_ || current > high_) write(low_);
}

// Discards the typed text without telling the window, so callers must follow with write or
// value_shown.
void Spinner::end_program_edit() {
    if (!editing_) return;
    editing_ = false;
    ++session_;
}

void Spinner::set_int_val(int value) {
    end_program_edit();
    write(value);
}

void Spinner::set_float_val(float value) {
    end_program_edit();
    // A NaN from the program becomes 0, because write does not accept one.
    write(std::isnan(value) ? 0.0 : static_cast<double>(value));
}

// A whole number of grid units, divided (not multiplied) out, so that 185 units is the very double that
// "1.85" reads as.
void Spinner::write_on_grid(double units) { write(std::round(units) / grid_scale); }

// A float is first rounded to the grid, then moved. On a scale of 100 with a step of 5 units,
// 1.853 is 185 units and steps up to 190, which is 1.90. An int is stepped as a double, so a step
// past INT_MAX is clamped in write instead of overflowing.
void Spinner::step(int direction) {
    assert(direction == 1 || direction == -1);
    if (is_float())
        write_on_grid(std::round(static_cast<double>(float_value_) * grid_scale) + direction * step_units);
    else
        write(static_cast<double>(int_value_) + direction * int_step);
    changed_by_user();
}

void Spinner::drag(double amount) {
    // Whole steps (int) or grid units (float); a drag's per-pixel amount may come a hair short of one.
    constexpr double unit_tolerance = 1e-6;
    const double per_unit = is_float() ? grid_scale : 1.0;
    // Amounts too small to move the value add up across calls. For an int spinner, three drags of
    // 0.4 reach 1.2: the value moves by 1 and about 0.2 is carried on.
    drag_remainder_ += amount * per_unit;
    // The tolerance takes the sign of the remainder so that both directions behave alike:
    // 0.9999999 counts as 1 and -0.9999999 as -1.
    const double whole = std::trunc(drag_remainder_ + std::copysign(unit_tolerance, drag_remainder_));
    if (whole == 0.0) return;
    drag_remainder_ -= whole;
    if (std::fabs(drag_remainder_) < unit_tolerance) drag_remainder_ = 0.0;  // no drift over a long drag
    if (is_float())
        write_on_grid(std::round(static_cast<double>(float_value_) * grid_scale) + whole);
    else
        write(int_value_ + whole);
    changed_by_user();
}

void Spinner::begin_edit() {
    if (editing_) return;
    editing_ = true;
    refused_ = false;
    edit_ = field_text();
    // field_text may have shortened the value to fit the box. Keeping the starting text lets
    // commit_edit tell an untouched field from a typed one, so the rounded text does not replace
    // the fuller value.
    edit_start_ = edit_;
}

void Spinner::commit_edit() {
    if (!editing_) return;
    editing_ = false;
    if (edit_ == edit_start_) return;  // passed through: the value stays bit for bit
    const ParsedNumber number = parse_number_text(edit_, !is_float());
    if (!number.accepted) {
        // A refused text leaves the value and the variable alone. The flag and text stay until a
        // write, a new edit or a changed variable clears the flag.
        refused_ = true;
        refused_text_ = edit_;
        window_.value_shown();
        window_.refused(*this, refused_text_);
        return;
    }
    write(number.value);
    changed_by_user();
}

void Spinner::close_edit() {
    if (!editing_) return;
    commit_edit();
    // The commit must come first, while the edit is still open. The session changes even when the
    // text was refused or unchanged.
    ++session_;  // a new identity for the box: the GUI no longer has it active
    window_.value_shown();
}

void Spinner::abandon_edit() {
    if (!editing_) return;
    end_program_edit();
    window_.value_shown();
}

std::string Spinner::shown_text() const {
    return is_float() ? float_text(float_value_) : std::to_string(int_value_);
}

std::string Spinner::field_text() const {
    std::string text = shown_text();
    const auto room = static_cast<std::size_t>(field_characters);
    // An int is returned in full even when it is longer than the field, since dropping digits
    // would show a different number.
    if (text.size() <= room || !is_float()) return text;
    return fitted_float_text(float_value_, room);
}

void Spinner::take_live() {
    const bool differs = is_float() ? !(*float_live_ == float_value_) : *int_live_ != int_value_;
    if (!differs) return;
    // The variable's value is taken as it stands: limits are not applied and nothing is written
    // back.
    end_program_edit();
    refused_ = false;
    if (is_float())
        float_value_ = *float_live_;
    else
        int_value_ = *int_live_;
    window_.value_shown();
}

// ---- Checkbox ----

Checkbox::Checkbox(Window& window, std::string label, int* live) : Control(window, std::move(label)), live_(live) {
    assert(live_ != nullptr);
    value_ = *live_ != 0 ? 1 : 0;
}

void Checkbox::set_int_val(int value) {
    value_ = value != 0 ? 1 : 0;
    *live_ = value_;
    // Runs after value_ is set, because the dependents' state is derived from it.
    enable_dependents();
    window_.value_written();
}

// The pointers are not owned and must be non-null and outlive their use here. The current value is
// applied at once, so the dependents need no first toggle to be in the right state.
void Checkbox::set_enables(std::vector<Control*> dependents) {
    dependents_ = std::move(dependents);
    enable_dependents();
}

void Checkbox::enable_dependents() {
    for (Control* dependent : dependents_) dependent->set_enabled(value_ != 0);
}

void Checkbox::toggle() {
    // Going through set_int_val updates the variable and the dependents before the change is
    // reported.
    set_int_val(value_ == 0 ? 1 : 0);
    changed_by_user();
}

void Checkbox::take_live() {
    if (*live_ == value_) return;
    value_ = *live_;
    enable_dependents();
    window_.value_shown();
}

// ---- DropDown ----

void DropDown::set_items(std::vector<std::string> items) {
    // The chosen text is copied before the list is replaced, since the choice is carried over by
    // text and not by position. With "b" chosen, a new list {a, b} selects 1, and {c, d} falls
    // back to 0. Of duplicates the last one wins; an empty list gives -1.
    const std::string was = chosen_text();
    items_ = std::move(items);
    chosen_ = items_.empty() ? -1 : 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] == was) chosen_ = static_cast<int>(i);
    }
    window_.value_shown();
}

void DropDown::choose(int index) {
    assert(index >= -1 && index < static_cast<int>(items_.size()));
    if (index == chosen_) return;
    chosen_ = index;
    window_.value_shown();
}

void DropDown::opening() {
    if (open_callback_ != nullptr) open_callback_(*this);
}

// The pointers refer to the control's own strings, so they hold only until the label or the items
// are replaced.
std::vector<const std::string*> DropDown::shown_texts() const {
    std::vector<const std::string*> texts{&label_};
    for (const std::string& item : items_) texts.push_back(&item);
    return texts;
}

// ---- Button, StaticText ----

void Button::press() {
    // Commits a typed but unfinished value first, so that the callback finds it in the program's
    // variables.
    window_.end_open_edit();
    if (callback_ != nullptr) window_.call_button(callback_, id_);
}

void StaticText::set_text(const std::string& text) {
    if (text == label_) return;
    label_ = text;
    window_.value_shown();
}

void StaticText::set_lines(int lines) {
    assert(lines >= 0);
    lines_ = lines;
    window_.value_shown();
}

void StaticText::set_hint(const std::string& hint) {
    if (hint == hint_) return;
    hint_ = hint;
    window_.value_shown();
}

// ---- Window: building and the model-side operations ----

Panel* Window::add_panel(const std::string& title, PanelStyle style) {
    auto panel = std::make_unique<Panel>(*this, title, style);
    // controls_ owns the panel, while top_level_ and the caller hold plain pointers. Moving the
    // unique_ptr does not move the panel itself, so they stay valid as the list grows.
    Panel* raw = panel.get();
    controls_.push_back(std::move(panel));
    top_level_.push_back(raw);
    value_shown();
    return raw;
}

namespace {
template <typename T>
T* add_to(std::vector<std::unique_ptr<Control>>& controls, Panel* panel, std::vector<std::vector<Control*>>& columns,
          std::unique_ptr<T> control) {
    assert(panel != nullptr);
    (void)panel;
    T* raw = control.get();
    controls.push_back(std::move(control));
    // A new control goes into the panel's last column, so the order of the add calls decides the
    // layout. The panel must already have a column.
    columns.back().push_back(raw);
    return raw;
}
}  // namespace

EditText* Window::add_edittext_to_panel(Panel* panel, const std::string& label, std::string* live) {
    value_shown();
    return add_to(controls_, panel, panel->columns_, std::make_unique<EditText>(*this, label, live));
}

EditTextMultiline* Window::add_edittext_multiline_to_panel(Panel* panel, const std::string& label, std::string* live,
                                                           int lines) {
    value_shown();
    return add_to(controls_, panel, panel->columns_, std::make_unique<EditTextMultiline>(*this, label, live, lines));
}

Spinner* Window::add_spinner_to_panel(Panel* panel, const std::string& label, int* live) {
    value_shown();
    return add_to(controls_, panel, panel->columns_, std::make_unique<Spinner>(*this, label, live));
}

Spinner* Window::add_spinner_to_panel(Panel* panel, const std::string& label, float* live) {
    value_shown();
    return add_to(controls_, panel, panel->columns_, std::make_unique<Spinner>(*this, label, live));
}

Checkbox* Window::add_checkbox_to_panel(Panel* panel, const std::string& label, int* live) {
    value_shown();
    return add_to(controls_, panel, panel->columns_, std::make_unique<Checkbox>(*this, label, live));
}

void Window::add_column_to_panel(Panel* panel, bool separator) {
    assert(panel != nullptr);
    // Controls added from now on land in this new column. columns_ and separators_ must grow
    // together here, one separator flag for each column added.
    panel->columns_.emplace_back();
    panel->separators_.push_back(separator);
    value_shown();
}

Button* Window::add_button_to_panel(Panel* panel, const std::string& label, int id, ButtonCallback callback) {
    value_shown();
    return add_to(controls_, panel, panel->columns_, std::make_unique<Button>(*this, label, id, callback));
}

DropDown* Window::add_dropdown_to_panel(Panel* panel, const std::string& label) {
    value_shown();
    return add_to(controls_, panel, panel->columns_, std::make_unique<DropDown>(*this, label));
}

StaticText* Window::add_statictext(const std::string& text) {
    auto line = std::make_unique<StaticText>(*this, text);
    StaticText* raw = line.get();
    controls_.push_back(std::move(line));
    top_level_.push_back(raw);
    value_shown();
    return raw;
}

void Window::set_main_gfx_window(int glut_window) { main_gfx_window_ = glut_window; }

// Brings changes the program made directly to its variables into the controls, each of which
// compares its own copy.
void Window::sync_live() {
    for (auto& control : controls_) control->take_live();
}

void Window::end_open_edit() {
    // All controls are asked, without tracking which one is open: text fields and spinners return
    // at once when they are not being edited.
    for (auto& control : controls_) control->close_edit();
}

}  // namespace tk
