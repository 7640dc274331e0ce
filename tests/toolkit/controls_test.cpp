// The toolkit's control model without any window (GLUT is never initialised here): bound writes, clamping on
// every path, limits that correct to the lower limit, text edits that write only when they end, buttons and
// sync_live.
#include "toolkit/toolkit.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Bound variables live outside the window, as the program's records do.
struct Bound {
    std::string text;
    int count = 0;
    float amount = 0.0f;
    int flag = 0;
};

class ToolkitModel : public ::testing::Test {
public:
    void SetUp() override {
        window = tk::master.create_glui("Test options", 0, -1, -1);
        panel = window->add_panel("Panel", tk::PanelStyle::Embossed);
        edit = window->add_edittext_to_panel(panel, "Rule 1: ", &bound.text);
        int_spinner = window->add_spinner_to_panel(panel, "Iterations:", &bound.count);
        window->add_column_to_panel(panel, false);
        float_spinner = window->add_spinner_to_panel(panel, "Scale factor:", &bound.amount);
        checkbox = window->add_checkbox_to_panel(panel, "Show leaves", &bound.flag);
    }

    Bound bound;
    tk::Window* window = nullptr;
    tk::Panel* panel = nullptr;
    tk::EditText* edit = nullptr;
    tk::Spinner* int_spinner = nullptr;
    tk::Spinner* float_spinner = nullptr;
    tk::Checkbox* checkbox = nullptr;
};

TEST_F(ToolkitModel, WithoutGlutTheWindowHasNoGlutWindow) {
    EXPECT_EQ(window->glut_window(), 0);
    EXPECT_EQ(window->title(), "Test options");
}

TEST_F(ToolkitModel, SettersWriteTheBoundVariablesAtOnce) {
    const long writes = window->write_count();
    edit->set_text("FF");
    int_spinner->set_int_val(6);
    float_spinner->set_float_val(1.5f);
    checkbox->set_int_val(1);
    EXPECT_EQ(bound.text, "FF");
    EXPECT_EQ(bound.count, 6);
    EXPECT_EQ(bound.amount, 1.5f);
    EXPECT_EQ(bound.flag, 1);
    EXPECT_EQ(window->write_count(), writes + 4);
    EXPECT_EQ(edit->get_text(), "FF");
    EXPECT_EQ(int_spinner->shown_text(), "6");
    EXPECT_EQ(float_spinner->shown_text(), "1.500");
}

// A field with a limit holds what is typed to it, never cutting a character in two; without one it holds all.
TEST_F(ToolkitModel, ATextFieldHoldsItsTextToItsLimitAtAWholeCharacter) {
    struct Case {
        std::size_t limit;
        std::string typed;
        std::string held;
    };
    const Case cases[] = {
        {0, std::string(300000, 'F'), std::string(300000, 'F')},
        {4, "F[+F]", "F[+F"},
        {4, "FFFF", "FFFF"},
        {4, "FF\xC3\xA9" "F", "FF\xC3\xA9"},        // é ends at the limit
        {4, "FFF\xC3\xA9", "FFF"},                 // é would cross it
        {5, "F\xE2\x82\xAC\xF0\x9F\x8C\xB3", "F\xE2\x82\xAC"},  // a 4-byte character is not split
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        edit->set_max_bytes(c.limit);
        edit->begin_edit();
        edit->edit_buffer() = c.typed;
        edit->end_edit();
        EXPECT_EQ(bound.text, c.held);
        EXPECT_EQ(edit->get_text(), c.held);
    }
}

TEST_F(ToolkitModel, CheckboxWritesZeroOrOne) {
    struct Case {
        int set;
        int expected;
    };
    for (const Case c : std::vector<Case>{{0, 0}, {1, 1}, {5, 1}, {-3, 1}, {0, 0}}) {
        checkbox->set_int_val(c.set);
        EXPECT_EQ(bound.flag, c.expected) << "set_int_val(" << c.set << ")";
    }
    checkbox->toggle();
    EXPECT_EQ(bound.flag, 1);
    checkbox->toggle();
    EXPECT_EQ(bound.flag, 0);
}

// Every path into a clamped int spinner with limits 1..7.
TEST_F(ToolkitModel, IntSpinnerIsClampedOnEveryPath) {
    int_spinner->set_int_limits(1, 7, tk::LimitKind::Clamp);
    struct Case {
        const char* how;
        int start;
        void (*act)(tk::Spinner&);
        int expected;
    };
    const std::vector<Case> cases = {
        {"set 9", 3, [](tk::Spinner& s) { s.set_int_val(9); }, 7},
        {"set 0", 3, [](tk::Spinner& s) { s.set_int_val(0); }, 1},
        {"set INT_MIN", 3, [](tk::Spinner& s) { s.set_int_val(INT_MIN); }, 1},
        {"set float 6.9", 3, [](tk::Spinner& s) { s.set_float_val(6.9f); }, 6},
        {"step up at 7", 7, [](tk::Spinner& s) { s.step(1); }, 7},
        {"step down at 1", 1, [](tk::Spinner& s) { s.step(-1); }, 1},
        {"step up", 3, [](tk::Spinner& s) { s.step(1); }, 4},
        {"drag +100", 3, [](tk::Spinner& s) { s.drag(100.0); }, 7},
        {"drag -100", 3, [](tk::Spinner& s) { s.drag(-100.0); }, 1},
        {"drag in fifths", 3, [](tk::Spinner& s) { for (int i = 0; i < 10; ++i) s.drag(0.2); }, 5},
    };
    for (const Case& c : cases) {
        int_spinner->set_int_val(c.start);
        c.act(*int_spinner);
        EXPECT_EQ(bound.count, c.expected) << c.how;
        EXPECT_EQ(int_spinner->get_int_val(), c.expected) << c.how;
    }
}

// Typed entries: the number the text means, then clamped; a text that is not a number is refused and the
// value stays ("kept" below). A decimal comma is a decimal point.
constexpr int kept_int = 3;
constexpr float kept_float = 2.0f;

TEST_F(ToolkitModel, TypedNumbersAreReadAsMeantOrRefused) {
    int_spinner->set_int_limits(1, 7, tk::LimitKind::Clamp);
    float_spinner->set_float_limits(0.0f, 5.0f, tk::LimitKind::Clamp);
    struct Case {
        const char* typed;
        int int_expected;
        float float_expected;
    };
    const std::vector<Case> cases = {
        {"9", 7, 5.0f},          {"", 1, 0.0f},           {"0", 1, 0.0f},         {"-5", 1, 0.0f},
        {"4", 4, 4.0f},          {" 6 ", 6, 5.0f},        {"1,5", kept_int, 1.5f}, {"1.5", kept_int, 1.5f},
        {"1e30", 7, 5.0f},       {"1E2", 7, 5.0f},        {"2.0", 2, 2.0f},       {"4,", 4, 4.0f},
        {"2.75", kept_int, 2.75f}, {"99999999999999999999", 7, 5.0f},
        // refused: not a number at all, or more than one
        {"nan", kept_int, kept_float},  {"inf", kept_int, kept_float}, {"-inf", kept_int, kept_float},
        {"3abc", kept_int, kept_float}, {"abc", kept_int, kept_float}, {"3*9", kept_int, kept_float},
        {"1,2.5", kept_int, kept_float}, {"1,2,3", kept_int, kept_float}, {"0x10", kept_int, kept_float},
        {"1e", kept_int, kept_float},   {"-", kept_int, kept_float},   {".", kept_int, kept_float},
        {"1 2", kept_int, kept_float},
    };
    for (const Case& c : cases) {
        int_spinner->set_int_val(kept_int);
        int_spinner->begin_edit();
        int_spinner->edit_buffer() = c.typed;
        int_spinner->end_edit();
        EXPECT_EQ(bound.count, c.int_expected) << "int, typed \"" << c.typed << "\"";
        EXPECT_EQ(int_spinner->refused(), c.int_expected == kept_int && std::string(c.typed) != "3")
            << "int, typed \"" << c.typed << "\"";

        float_spinner->set_float_val(kept_float);
        float_spinner->begin_edit();
        float_spinner->edit_buffer() = c.typed;
        float_spinner->end_edit();
        EXPECT_EQ(bound.amount, c.float_expected) << "float, typed \"" << c.typed << "\"";
        EXPECT_EQ(float_spinner->refused(), c.float_expected == kept_float && c.int_expected == kept_int)
            << "float, typed \"" << c.typed << "\"";
    }
}

// A refusal is shown until the next edit or write, and writes nothing.
TEST_F(ToolkitModel, ARefusedNumberWritesNothingAndIsShownUntilTheNextEdit) {
    float_spinner->set_float_val(0.5f);
    const long writes = window->write_count();
    float_spinner->begin_edit();
    float_spinner->edit_buffer() = "3*9";
    float_spinner->end_edit();
    EXPECT_TRUE(float_spinner->refused());
    EXPECT_EQ(window->write_count(), writes);
    EXPECT_EQ(float_spinner->shown_text(), "0.500");
    float_spinner->begin_edit();
    EXPECT_FALSE(float_spinner->refused());
    float_spinner->abandon_edit();
    EXPECT_EQ(bound.amount, 0.5f);
}

// Without limits a typed value still never leaves the variable's range; -0 is stored and shown as 0.
TEST_F(ToolkitModel, TypedNumbersWithoutLimitsStayInRange) {
    struct Case {
        const char* typed;
        int int_expected;
        float float_expected;
        const char* float_shown;
    };
    const std::vector<Case> cases = {
        {"1e300", INT_MAX, FLT_MAX, nullptr},
        {"-1e300", INT_MIN, -FLT_MAX, nullptr},
        {"1e400", INT_MAX, FLT_MAX, nullptr},
        {"99999999999999999999", INT_MAX, 1e20f, nullptr},
        {"-99999999999999999999", INT_MIN, -1e20f, nullptr},
        {"-0", 0, 0.0f, "0.000"},
        {"-0,0", 0, 0.0f, "0.000"},
    };
    for (const Case& c : cases) {
        int_spinner->set_int_val(5);
        int_spinner->begin_edit();
        int_spinner->edit_buffer() = c.typed;
        int_spinner->end_edit();
        EXPECT_EQ(bound.count, c.int_expected) << "int, typed \"" << c.typed << "\"";
        float_spinner->set_float_val(5.0f);
        float_spinner->begin_edit();
        float_spinner->edit_buffer() = c.typed;
        float_spinner->end_edit();
        EXPECT_EQ(bound.amount, c.float_expected) << "float, typed \"" << c.typed << "\"";
        if (c.float_shown != nullptr) {
            EXPECT_EQ(float_spinner->shown_text(), c.float_shown) << c.typed;
            EXPECT_FALSE(std::signbit(bound.amount)) << c.typed;
        }
    }
}

// A float field the user passes through (focus, then Enter, Tab or a click elsewhere) keeps its value bit for
// bit, and the field shows enough decimals to read back that very value.
TEST_F(ToolkitModel, AFloatPassedThroughKeepsItsValueBitForBit) {
    struct Case {
        float value;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {0.1234f, "0.1234"}, {0.0004f, "0.0004"}, {1e-7f, "0.0000001"}, {0.1f, "0.100"},
        {1.5f, "1.500"},     {1e-30f, "1e-30"}, {-0.25f, "-0.250"}, {1e20f, "100000002004087734272.000"},
    };
    for (const Case& c : cases) {
        float_spinner->set_float_val(c.value);
        EXPECT_EQ(float_spinner->shown_text(), c.shown) << c.value;
        const long writes = window->write_count();
        float_spinner->begin_edit();
        float_spinner->end_edit();  // focus and Enter: nothing typed
        EXPECT_EQ(window->write_count(), writes) << c.value;
        // Even typing back what is shown gives the very same float.
        float_spinner->begin_edit();
        float_spinner->edit_buffer() = std::string(c.shown) + " ";
        float_spinner->end_edit();
        EXPECT_EQ(bound.amount, c.value) << c.shown;
    }
}

TEST_F(ToolkitModel, FloatSpinnerStepsAndDragsWithinLimits) {
    float_spinner->set_float_limits(0.1f, 1.5f, tk::LimitKind::Clamp);
    float_spinner->set_float_val(1.0f);
    float_spinner->step(1);
    EXPECT_FLOAT_EQ(bound.amount, 1.0f + tk::Spinner::float_step);
    float_spinner->step(-1);
    float_spinner->step(-1);
    EXPECT_FLOAT_EQ(bound.amount, 1.0f - tk::Spinner::float_step);
    float_spinner->drag(10.0);
    EXPECT_EQ(bound.amount, 1.5f);
    float_spinner->drag(-10.0);
    EXPECT_EQ(bound.amount, 0.1f);
    float_spinner->set_float_val(-3.0f);
    EXPECT_EQ(bound.amount, 0.1f);
    float_spinner->set_float_val(0.75f);
    EXPECT_EQ(float_spinner->shown_text(), "0.750");
}

// Limits that exclude the current value move it to the LOWER limit, even when the upper one is nearer.
TEST_F(ToolkitModel, LimitsOutsideTheValueCorrectToTheLowerLimitAndWrite) {
    struct Case {
        int value;
        int low;
        int high;
        int expected;
    };
    for (const Case c : std::vector<Case>{{40, 10, 30, 10}, {5, 10, 30, 10}, {31, 10, 30, 10}, {0, 1, 7, 1}}) {
        int_spinner->set_int_limits(INT_MIN, INT_MAX, tk::LimitKind::Clamp);
        int_spinner->set_int_val(c.value);
        const long writes = window->write_count();
        int_spinner->set_int_limits(c.low, c.high, tk::LimitKind::Clamp);
        EXPECT_EQ(bound.count, c.expected) << c.value << " in " << c.low << ".." << c.high;
        EXPECT_EQ(int_spinner->shown_text(), std::to_string(c.expected));
        EXPECT_EQ(window->write_count(), writes + 1);
    }

    float_spinner->set_float_val(1.4f);
    float_spinner->set_float_limits(0.1f, 1.2f, tk::LimitKind::Clamp);
    EXPECT_EQ(bound.amount, 0.1f);
}

TEST_F(ToolkitModel, LimitsAroundTheValueWriteNothing) {
    int_spinner->set_int_val(20);
    float_spinner->set_float_val(0.1f);
    bound.count = 12345;  // a write would show here
    bound.amount = -1.0f;
    const long writes = window->write_count();
    int_spinner->set_int_limits(10, 30, tk::LimitKind::Clamp);
    int_spinner->set_int_limits(20, 20, tk::LimitKind::Clamp);
    float_spinner->set_float_limits(0.1f, 1.5f, tk::LimitKind::Clamp);  // the lower limit itself is inside
    float_spinner->set_float_limits(0.1f, 0.1f, tk::LimitKind::Clamp);
    EXPECT_EQ(window->write_count(), writes);
    EXPECT_EQ(bound.count, 12345);
    EXPECT_EQ(bound.amount, -1.0f);
    EXPECT_EQ(int_spinner->low_limit(), 20.0);
    EXPECT_EQ(int_spinner->high_limit(), 20.0);
}

TEST_F(ToolkitModel, TextEditWritesOnlyWhenItEnds) {
    edit->set_text("F");
    edit->begin_edit();
    edit->edit_buffer() = "FF+F";
    EXPECT_EQ(bound.text, "F");
    EXPECT_EQ(edit->get_text(), "F");
    const long writes = window->write_count();
    edit->end_edit();
    EXPECT_EQ(bound.text, "FF+F");
    EXPECT_EQ(window->write_count(), writes + 1);
    edit->end_edit();  // nothing open: no second write
    EXPECT_EQ(window->write_count(), writes + 1);

    edit->begin_edit();
    edit->edit_buffer() = "";
    edit->end_edit();
    EXPECT_EQ(bound.text, "");
}

// A field of several lines is a text field like any other to the program: its lines are one text, written when
// the edit ends, held to its limit, and ended from outside like the others; its box shows its rows.
TEST_F(ToolkitModel, AMultiLineFieldKeepsItsLinesAsOneTextWrittenWhenTheEditEnds) {
    std::string rules = "A -> B";
    tk::EditTextMultiline* lines = window->add_edittext_multiline_to_panel(panel, "More rules:", &rules, 4);
    EXPECT_EQ(lines->box_lines(), 4);
    EXPECT_EQ(edit->box_lines(), 1);
    EXPECT_EQ(lines->get_text(), "A -> B");
    lines->begin_edit();
    lines->edit_buffer() = "A -> B\nB -> AB\r\n";
    EXPECT_EQ(rules, "A -> B");
    EXPECT_TRUE(lines->edit_open());
    window->end_open_edit();
    EXPECT_EQ(rules, "A -> B\nB -> AB\r\n");
    lines->set_max_bytes(8);
    lines->begin_edit();
    lines->edit_buffer() = "C -> D\nE -> F";
    lines->close_edit();
    EXPECT_EQ(rules, "C -> D\nE");
    rules = "changed behind its back";
    window->sync_live();
    EXPECT_EQ(lines->get_text(), rules);
}

int changes_seen = 0;
void count_change() { ++changes_seen; }

// The change callback comes after the user's own input wrote a bound variable, and never after the program's
// writes, limit corrections, or edits that wrote nothing.
TEST_F(ToolkitModel, TheChangeCallbackFollowsOnlyTheUsersOwnWrites) {
    window->set_change_callback(count_change);
    int_spinner->set_int_limits(0, 100, tk::LimitKind::Clamp);
    struct Case {
        const char* what;
        void (*act)(ToolkitModel&);
        int calls;
    };
    const std::vector<Case> cases = {
        {"text committed changed", [](ToolkitModel& m) { m.edit->begin_edit(); m.edit->edit_buffer() = "new"; m.edit->end_edit(); }, 1},
        {"text committed unchanged", [](ToolkitModel& m) { m.edit->begin_edit(); m.edit->end_edit(); }, 0},
        {"text abandoned", [](ToolkitModel& m) { m.edit->begin_edit(); m.edit->edit_buffer() = "x"; m.edit->abandon_edit(); }, 0},
        {"set_text", [](ToolkitModel& m) { m.edit->set_text("prog"); }, 0},
        {"arrow step", [](ToolkitModel& m) { m.int_spinner->step(1); }, 1},
        {"float drag", [](ToolkitModel& m) { m.float_spinner->drag(0.5); }, 1},
        {"int drag short of a step", [](ToolkitModel& m) { m.int_spinner->drag(0.2); }, 0},
        {"number typed", [](ToolkitModel& m) { m.int_spinner->begin_edit(); m.int_spinner->edit_buffer() = "42"; m.int_spinner->end_edit(); }, 1},
        {"number passed through", [](ToolkitModel& m) { m.float_spinner->begin_edit(); m.float_spinner->end_edit(); }, 0},
        {"number refused", [](ToolkitModel& m) { m.int_spinner->begin_edit(); m.int_spinner->edit_buffer() = "4x"; m.int_spinner->end_edit(); }, 0},
        {"checkbox toggled", [](ToolkitModel& m) { m.checkbox->toggle(); }, 1},
        {"set_int_val, set_float_val", [](ToolkitModel& m) { m.int_spinner->set_int_val(5); m.float_spinner->set_float_val(1.0f); m.checkbox->set_int_val(1); }, 0},
        {"limit correction", [](ToolkitModel& m) { m.int_spinner->set_int_val(50); m.int_spinner->set_int_limits(60, 70, tk::LimitKind::Clamp); m.int_spinner->set_int_limits(0, 100, tk::LimitKind::Clamp); }, 0},
        {"sync_live", [](ToolkitModel& m) { m.bound.count = 9; m.bound.text = "behind"; m.window->sync_live(); }, 0},
        {"button press ends a changed edit", [](ToolkitModel& m) { m.edit->begin_edit(); m.edit->edit_buffer() = "pressed"; m.window->end_open_edit(); }, 1},
    };
    for (const Case& c : cases) {
        changes_seen = 0;
        c.act(*this);
        EXPECT_EQ(changes_seen, c.calls) << c.what;
    }
    window->set_change_callback(nullptr);
}

// A control set to keep quiet writes its bound variable as any does, but the user's changes of it do not reach
// the change callback; the others' still do.
TEST_F(ToolkitModel, AQuietControlsChangesWriteWithoutTheChangeCallback) {
    window->set_change_callback(count_change);
    int_spinner->set_int_limits(0, 100, tk::LimitKind::Clamp);
    for (tk::Control* quiet : std::initializer_list<tk::Control*>{edit, int_spinner, checkbox})
        quiet->set_reports_changes(false);
    changes_seen = 0;
    edit->begin_edit();
    edit->edit_buffer() = "typed";
    edit->end_edit();
    int_spinner->step(1);
    int_spinner->begin_edit();
    int_spinner->edit_buffer() = "42";
    int_spinner->end_edit();
    checkbox->toggle();
    EXPECT_EQ(changes_seen, 0);
    EXPECT_EQ(bound.text, "typed");
    EXPECT_EQ(bound.count, 42);
    EXPECT_EQ(bound.flag, 1);
    float_spinner->step(1);  // not quiet
    EXPECT_EQ(changes_seen, 1);
    window->set_change_callback(nullptr);
}

// The bound string is written only when an edit commits a changed text; nothing else writes it.
TEST_F(ToolkitModel, OnlyAChangedCommitWritesTheBoundString) {
    edit->set_text("F");
    bound.text = "behind the toolkit's back";  // a write would show here
    const long writes = window->write_count();
    edit->begin_edit();
    edit->end_edit();
    edit->begin_edit();
    edit->edit_buffer() = "typed";
    edit->abandon_edit();
    EXPECT_EQ(bound.text, "behind the toolkit's back");
    EXPECT_EQ(edit->get_text(), "F");
    EXPECT_EQ(window->write_count(), writes);
}

TEST_F(ToolkitModel, AProgramWriteEndsTheEditSession) {
    const int session = edit->edit_session();
    edit->begin_edit();
    edit->set_text("program");
    EXPECT_NE(edit->edit_session(), session);
    const int spinner_session = int_spinner->edit_session();
    int_spinner->begin_edit();
    int_spinner->set_int_val(2);
    EXPECT_FALSE(int_spinner->editing());
    EXPECT_NE(int_spinner->edit_session(), spinner_session);
}

TEST_F(ToolkitModel, RedrawNowWithoutAWindowDoesNothing) {
    edit->set_text("kept");
    window->redraw_now();
    EXPECT_EQ(bound.text, "kept");
    EXPECT_EQ(window->glut_window(), 0);
}

TEST_F(ToolkitModel, SetTextDuringAnEditWinsOverTheTypedText) {
    edit->begin_edit();
    edit->edit_buffer() = "typed";
    edit->set_text("X");
    EXPECT_FALSE(edit->editing());
    EXPECT_EQ(bound.text, "X");
    window->end_open_edit();
    EXPECT_EQ(bound.text, "X");
}

int pressed_id = -100;
std::string text_seen_by_callback;
Bound* bound_for_callback = nullptr;
void record_press(int id) {
    pressed_id = id;
    text_seen_by_callback = bound_for_callback->text;
}

TEST_F(ToolkitModel, ButtonPressEndsTheOpenEditThenRunsTheCallbackWithItsId) {
    bound_for_callback = &bound;
    tk::Button* button = window->add_button_to_panel(panel, "Generate", 3, record_press);
    edit->set_text("X");
    edit->begin_edit();
    edit->edit_buffer() = "XF";
    int_spinner->begin_edit();  // two edits cannot be open in the view; the model ends every one
    int_spinner->edit_buffer() = "4";
    button->press();
    EXPECT_EQ(pressed_id, 3);
    EXPECT_EQ(text_seen_by_callback, "XF");
    EXPECT_EQ(bound.count, 4);
    EXPECT_FALSE(edit->editing());
    EXPECT_EQ(button->id(), 3);
}

TEST_F(ToolkitModel, SyncLiveTakesChangedVariables) {
    edit->set_text("a");
    int_spinner->set_int_val(2);
    float_spinner->set_float_val(0.5f);
    checkbox->set_int_val(0);
    bound.text = "b";
    bound.count = 5;
    bound.amount = 2.25f;
    bound.flag = 1;
    const long writes = window->write_count();
    window->sync_live();
    EXPECT_EQ(edit->get_text(), "b");
    EXPECT_EQ(int_spinner->get_int_val(), 5);
    EXPECT_EQ(float_spinner->shown_text(), "2.250");
    EXPECT_EQ(checkbox->get_int_val(), 1);
    EXPECT_EQ(window->write_count(), writes);  // it takes values, it writes none
}

TEST_F(ToolkitModel, ControlsStartWithTheBoundValues) {
    Bound preset{"seed", 4, 0.25f, 1};
    tk::Window* other = tk::master.create_glui("Other", 0, -1, -1);
    tk::Panel* p = other->add_panel("", tk::PanelStyle::None);
    EXPECT_EQ(other->add_edittext_to_panel(p, "a", &preset.text)->get_text(), "seed");
    EXPECT_EQ(other->add_spinner_to_panel(p, "b", &preset.count)->get_int_val(), 4);
    EXPECT_EQ(other->add_spinner_to_panel(p, "c", &preset.amount)->get_float_val(), 0.25f);
    EXPECT_EQ(other->add_checkbox_to_panel(p, "d", &preset.flag)->get_int_val(), 1);
    // Limits applied at creation that exclude the value correct it, as "Iterations:" does with 0.
    int zero = 0;
    tk::Spinner* iterations = other->add_spinner_to_panel(p, "Iterations:", &zero);
    iterations->set_int_limits(1, 7, tk::LimitKind::Clamp);
    EXPECT_EQ(zero, 1);
}

TEST_F(ToolkitModel, CloseMarksTheWindowAndKeepsItsControlsWorking) {
    window->close();
    EXPECT_TRUE(window->closing());
    edit->set_text("after");
    EXPECT_EQ(bound.text, "after");
}

}  // namespace

namespace {

// An edit ended from outside the window (a key in the drawing window) is committed as a press on another
// control commits it, and the field is closed: a new edit session, so the GUI no longer holds the box.
TEST_F(ToolkitModel, AnEditEndedFromOutsideIsCommittedAndClosed) {
    const int text_session = edit->edit_session();
    edit->begin_edit();
    edit->edit_buffer() = "FFF";
    window->end_open_edit();
    EXPECT_EQ(bound.text, "FFF");
    EXPECT_FALSE(edit->editing());
    EXPECT_NE(edit->edit_session(), text_session);

    const int number_session = int_spinner->edit_session();
    int_spinner->begin_edit();
    int_spinner->edit_buffer() = "5";
    window->end_open_edit();
    EXPECT_EQ(bound.count, 5);
    EXPECT_NE(int_spinner->edit_session(), number_session);

    // Fields that were not being edited keep their session: a click on a button changes nothing on screen.
    const int idle_session = float_spinner->edit_session();
    window->end_open_edit();
    EXPECT_EQ(float_spinner->edit_session(), idle_session);
}

// Steps and drags of a float land on the step's decimal grid: the very float that typing the value gives.
TEST_F(ToolkitModel, FloatStepsAndDragsLandOnTheDecimalGrid) {
    const auto typed = [](const char* text) {
        return static_cast<float>(tk::parse_number_text(text, false).value);
    };
    float_spinner->set_float_limits(0.0f, 5.0f, tk::LimitKind::Clamp);
    const struct {
        const char* what;
        float start;
        int steps;           // arrow clicks, + up, - down
        double drag_pixels;  // then a drag by this many pixels, up positive
        const char* lands;
    } cases[] = {
        {"seven up from 1.5", 1.5f, 7, 0.0, "1.85"},
        {"twenty up from 1.5", 1.5f, 20, 0.0, "2.5"},
        {"thirty down from 1.5", 1.5f, -30, 0.0, "0"},
        {"a drag of 35 pixels up from 1.5", 1.5f, 0, 35.0, "1.85"},
        {"a drag of 125 pixels down from 1.5", 1.5f, 0, -125.0, "0.25"},
        {"a drag up from 2.15, pixel by pixel", 2.15f, 0, 5.0, "2.2"},
        {"off the grid: a typed 0.1234 stepped up", 0.1234f, 1, 0.0, "0.17"},
    };
    for (const auto& c : cases) {
        float_spinner->set_float_val(c.start);
        for (int i = 0; i < c.steps; ++i) float_spinner->step(1);
        for (int i = 0; i > c.steps; --i) float_spinner->step(-1);
        const double per_pixel = static_cast<double>(tk::Spinner::float_step) / tk::Spinner::drag_pixels_per_step;
        const int pixels = static_cast<int>(std::fabs(c.drag_pixels));
        for (int i = 0; i < pixels; ++i) float_spinner->drag(c.drag_pixels > 0 ? per_pixel : -per_pixel);
        EXPECT_EQ(bound.amount, typed(c.lands)) << c.what << ": " << float_spinner->shown_text();
    }
    float_spinner->set_float_val(1.5f);
    for (int i = 0; i < 7; ++i) float_spinner->step(1);
    EXPECT_EQ(float_spinner->field_text(), "1.850");
}

// The field shows every value whole: the full text when it fits, else fewer digits, rounded, never cut. An
// edit starts from what is shown, and passed through it keeps the value bit for bit.
TEST_F(ToolkitModel, TheFieldShowsWhatFitsAndPassingThroughKeepsTheValue) {
    const struct {
        float value;
        const char* field;
    } cases[] = {
        {1.5f, "1.500"},          {1.8499997f, "1.85000"}, {2.1999998f, "2.20000"}, {0.25000018f, "0.25000"},
        {0.1234f, "0.1234"},      {-0.25f, "-0.250"},      {1e-7f, "1e-07"},      {1e20f, "1e+20"},
        {-123.456f, "-123.46"},   {4.9999995f, "5.00000"},
    };
    for (const auto& c : cases) {
        float_spinner->set_float_val(c.value);
        const std::string shown = float_spinner->field_text();
        EXPECT_EQ(shown, c.field) << float_spinner->shown_text();
        EXPECT_LE(shown.size(), static_cast<std::size_t>(tk::Spinner::field_characters));
        float_spinner->begin_edit();
        EXPECT_EQ(float_spinner->edit_buffer(), shown);
        const long writes = window->write_count();
        float_spinner->end_edit();
        EXPECT_EQ(window->write_count(), writes);
        EXPECT_EQ(bound.amount, c.value);
    }
}

std::vector<std::string> listed_on_open;
void renew_list(tk::DropDown& list) { list.set_items(listed_on_open); }
int user_changes = 0;
void count_user_change() { ++user_changes; }

// A drop-down list keeps its choice by text when its items are renewed, renews them only as it opens, and
// writes nothing: choosing is not a change of a bound value.
TEST_F(ToolkitModel, DropDownKeepsItsChoiceByTextAndWritesNothing) {
    tk::DropDown* list = window->add_dropdown_to_panel(panel, "");
    EXPECT_EQ(list->chosen(), -1);
    EXPECT_EQ(list->chosen_text(), "");
    list->set_items({"Default tree", "Bush", "a.tree"});
    EXPECT_EQ(list->chosen_text(), "Default tree");
    user_changes = 0;
    window->set_change_callback(count_user_change);
    const long writes = window->write_count();
    list->choose(2);
    EXPECT_EQ(list->chosen_text(), "a.tree");
    EXPECT_EQ(window->write_count(), writes);
    EXPECT_EQ(user_changes, 0);

    listed_on_open = {"Default tree", "Bush", "0.tree", "a.tree"};
    list->set_open_callback(renew_list);
    EXPECT_EQ(list->items().size(), 3u);  // not before the list opens
    list->opening();
    EXPECT_EQ(list->items(), listed_on_open);
    EXPECT_EQ(list->chosen_text(), "a.tree");  // the same item, now at another place

    listed_on_open = {"Default tree", "Bush"};  // the chosen file is gone
    list->opening();
    EXPECT_EQ(list->chosen(), 0);
    list->set_items({});
    EXPECT_EQ(list->chosen(), -1);
    window->set_change_callback(nullptr);
}

// A box that enables other controls: they follow its value on every path it changes by (the program's
// set_int_val, the user's toggle, the bound variable taken by sync_live), and their own values stay.
TEST_F(ToolkitModel, ABoxEnablesItsDependentsExactlyWhileTicked) {
    EXPECT_TRUE(int_spinner->enabled());
    int_spinner->set_int_val(4);
    checkbox->set_enables({int_spinner, edit});
    const auto both = [this](bool enabled) { return int_spinner->enabled() == enabled && edit->enabled() == enabled; };
    EXPECT_TRUE(both(false)) << "the box starts clear";
    const struct {
        const char* how;
        void (*change)(ToolkitModel&, int);
    } paths[] = {
        {"set_int_val", [](ToolkitModel& t, int v) { t.checkbox->set_int_val(v); }},
        {"toggle", [](ToolkitModel& t, int v) { if (t.checkbox->get_int_val() != v) t.checkbox->toggle(); }},
        {"sync_live", [](ToolkitModel& t, int v) { t.bound.flag = v; t.window->sync_live(); }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.how);
        path.change(*this, 1);
        EXPECT_TRUE(both(true));
        path.change(*this, 0);
        EXPECT_TRUE(both(false));
    }
    EXPECT_EQ(bound.count, 4);
    EXPECT_TRUE(float_spinner->enabled()) << "a control not named stays enabled";
}

}  // namespace
