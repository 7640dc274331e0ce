// The toolkit's model layer: each control's value, its binding to a program variable, limits, edits and
// callbacks, and the window's list of controls. Needs no window: the view in imgui_window.cpp drives it, and
// so do the tests.
#include "toolkit/toolkit.h"

#include <cassert>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tk {

namespace {

// atoi / atof-like: leading blanks, optional sign, digits; anything else ends the number and text without
// one counts as 0. write() holds what comes out (huge, infinite or not-a-number) to something storable.
double parse_int_text(const std::string& text) {
    return static_cast<double>(std::strtoll(text.c_str(), nullptr, 10));
}

double parse_float_text(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace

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

// ---- EditText ----

EditText::EditText(Window& window, std::string label, std::string* live)
    : Control(window, std::move(label)), live_(live) {
    assert(live_ != nullptr);
    text_ = *live_;
}

void EditText::set_text(const std::string& text) {
    editing_ = false;  // an edit open now is dropped: the program's text wins
    text_ = text;
    *live_ = text_;
    window_.value_written();
}

void EditText::begin_edit() {
    if (editing_) return;
    editing_ = true;
    edit_ = text_;
}

void EditText::end_edit() {
    if (!editing_) return;
    editing_ = false;
    const bool changed = edit_ != text_;
    text_ = edit_;
    *live_ = text_;
    window_.value_written();
    if (changed) window_.user_changed();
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

void Spinner::write(double value) {
    if (std::isnan(value)) value = 0.0;
    if (limit_kind_ == LimitKind::Clamp) {
        if (value < low_) value = low_;
        if (value > high_) value = high_;
    }
    if (is_float()) {
        if (value > FLT_MAX) value = FLT_MAX;
        if (value < -FLT_MAX) value = -FLT_MAX;
        float_value_ = static_cast<float>(value);
        *float_live_ = float_value_;
    } else {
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
    if (kind != LimitKind::Clamp) return;
    const double current = value();
    if (current < low_ || current > high_) write(low_);
}

void Spinner::set_int_val(int value) {
    editing_ = false;
    write(value);
}

void Spinner::set_float_val(float value) {
    editing_ = false;
    write(static_cast<double>(value));
}

void Spinner::step(int direction) {
    assert(direction == 1 || direction == -1);
    if (is_float())
        write(static_cast<double>(float_value_) + direction * static_cast<double>(float_step));
    else
        write(static_cast<double>(int_value_) + direction * int_step);
    window_.user_changed();
}

void Spinner::drag(double amount) {
    if (is_float()) {
        write(static_cast<double>(float_value_) + amount);
        window_.user_changed();
        return;
    }
    drag_remainder_ += amount;
    const double whole = std::trunc(drag_remainder_);
    if (whole == 0.0) return;
    drag_remainder_ -= whole;
    write(int_value_ + whole);
    window_.user_changed();
}

void Spinner::begin_edit() {
    if (editing_) return;
    editing_ = true;
    edit_ = shown_text();
}

void Spinner::end_edit() {
    if (!editing_) return;
    editing_ = false;
    write(is_float() ? parse_float_text(edit_) : parse_int_text(edit_));
    window_.user_changed();
}

std::string Spinner::shown_text() const {
    if (!is_float()) return std::to_string(int_value_);
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(float_value_));
    return text;
}

// ---- Checkbox ----

Checkbox::Checkbox(Window& window, std::string label, int* live) : Control(window, std::move(label)), live_(live) {
    assert(live_ != nullptr);
    value_ = *live_ != 0 ? 1 : 0;
}

void Checkbox::set_int_val(int value) {
    value_ = value != 0 ? 1 : 0;
    *live_ = value_;
    window_.value_written();
}

void Checkbox::toggle() {
    set_int_val(value_ == 0 ? 1 : 0);
    window_.user_changed();
}

// ---- Button, StaticText ----

void Button::press() {
    window_.end_open_edit();
    if (callback_ != nullptr) window_.call_button(callback_, id_);
}

void StaticText::set_text(const std::string& text) {
    if (text == label_) return;
    label_ = text;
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
    columns.back().push_back(raw);
    return raw;
}
}  // namespace

EditText* Window::add_edittext_to_panel(Panel* panel, const std::string& label, std::string* live) {
    value_shown();
    return add_to(controls_, panel, panel->columns_, std::make_unique<EditText>(*this, label, live));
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
    panel->columns_.emplace_back();
    panel->separators_.push_back(separator);
    value_shown();
}

Button* Window::add_button_to_panel(Panel* panel, const std::string& label, int id, ButtonCallback callback) {
    value_shown();
    return add_to(controls_, panel, panel->columns_, std::make_unique<Button>(*this, label, id, callback));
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

void Window::sync_live() {
    for (auto& control : controls_) {
        if (auto* edit = dynamic_cast<EditText*>(control.get())) {
            if (*edit->live_ != edit->text_) {
                edit->editing_ = false;
                edit->text_ = *edit->live_;
                value_shown();
            }
        } else if (auto* spinner = dynamic_cast<Spinner*>(control.get())) {
            const bool differs = spinner->is_float() ? !(*spinner->float_live_ == spinner->float_value_)
                                                     : *spinner->int_live_ != spinner->int_value_;
            if (!differs) continue;
            spinner->editing_ = false;
            if (spinner->is_float())
                spinner->float_value_ = *spinner->float_live_;
            else
                spinner->int_value_ = *spinner->int_live_;
            value_shown();
        } else if (auto* box = dynamic_cast<Checkbox*>(control.get())) {
            if (*box->live_ != box->value_) {
                box->value_ = *box->live_;
                value_shown();
            }
        }
    }
}

void Window::end_open_edit() {
    for (auto& control : controls_) {
        if (auto* edit = dynamic_cast<EditText*>(control.get()))
            edit->end_edit();
        else if (auto* spinner = dynamic_cast<Spinner*>(control.get()))
            spinner->end_edit();
    }
}

}  // namespace tk
