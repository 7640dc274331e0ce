// The control window's bindings, button actions and linked range limits, driven through the toolkit's
// controls with no display: the same code paths a person's edits and clicks take.
#include "panel/panel.h"

#include "generation/generation.h"
#include "render/render.h"
#include "toolkit/toolkit.h"

#include <gtest/gtest.h>

#include <functional>

#include <iterator>
#include <string>

namespace {

// Both are written once, between building the window and putting the defaults in. The starting -1
// is neither of the values the first test expects, so a run that never captured the build fails
// there.
int iterations_after_build = -1;
float scale_after_build = -1.0f;

// The tests share one control window and the global program state behind it, so each test depends
// on SetUp to undo what the test before it did.
class Panel : public ::testing::Test {
protected:
    // GoogleTest calls this once, before the suite's first test. The order inside matters: build,
    // capture, then defaults.
    static void SetUpTestSuite() {
        // The window is global and can already exist when another suite in the same process has
        // built it. It is then kept as it is, and the two captured values stay at -1.
        if (control_window.control_window != nullptr) return;
        build_control_window();
        // Must be read before reset_defaults, which overwrites these fields with 6 and 1.5.
        iterations_after_build = tree_parameters.iterations;
        scale_after_build = tree_parameters.scale_factor;
        reset_defaults();
    }

    // Runs before each test. The program state goes back first, then the reset button brings the
    // controls into line with it, and last the limits are renewed.
    void SetUp() override {
        reset_program_state();
        control_button(reset_button);  // the fields show the defaults again too
        // Spinner limits change when this is called, as a frame would do. Without it a test could
        // start with the limits that the previous test's narrowed values left behind.
        update_linked_limits();
    }

    // Types text into a spinner and ends the edit, as a person does.
    static void type_into(tk::Spinner* spinner, const std::string& text) {
        // The text goes straight into the open edit's buffer. It is read, held to the limits and
        // stored when end_edit runs, so the bound field can be checked right after this returns.
        spinner->begin_edit();
        spinner->edit_buffer() = text;
        spinner->end_edit();
    }
};

// Both expected numbers are the low ends of their ranges: iterations run from 1 to 7 and the scale
// factor from 0 to 5, as the typed values further down show.
TEST_F(Panel, BuildingLeavesIterationsAtItsLowerLimitAndScaleAtZero) {
    EXPECT_EQ(iterations_after_build, 1);
    EXPECT_EQ(scale_after_build, 0.0f);
}

// The defaults are spelled out here instead of being read from the parameter table, so a changed
// default in the table makes this test fail.
TEST_F(Panel, ResetDefaultsPutsEveryDefaultIntoItsField) {
    const TreeParameters& p = tree_parameters;
    EXPECT_EQ(p.seed, "X");
    EXPECT_EQ(p.rule1_predecessor, "F");
    EXPECT_EQ(p.rule1_successor, "FF");
    EXPECT_EQ(p.rule2_predecessor, "X");
    EXPECT_EQ(p.rule2_successor, "F-)[[X]-X]+)[+FX]-)F[+FX]-X");
    EXPECT_EQ(p.rule3_predecessor, "X");
    EXPECT_EQ(p.rule3_successor, "F-)[[X]+X]+)F[+FX]-)X");
    EXPECT_EQ(p.theta_min, 10);
    EXPECT_EQ(p.theta_max, 35);
    EXPECT_EQ(p.phi_min, 0);
    EXPECT_EQ(p.phi_max, 180);
    EXPECT_EQ(p.length_min, 0.1f);
    EXPECT_EQ(p.length_max, 1.5f);
    EXPECT_EQ(p.scale_factor, 1.5f);
    EXPECT_EQ(p.iterations, 6);
    EXPECT_EQ(p.show_leaves, 0);
    // These two look at the controls themselves, since a bound field could be right while its
    // control still shows an older value.
    EXPECT_EQ(control_window.seed_edit->get_text(), "X");
    EXPECT_EQ(control_window.iterations_spinner->get_int_val(), 6);
}

// Each row of the parameter table reaches the control with its label, and the reset leaves both the control
// and the bound field at the row's default.
TEST_F(Panel, EveryTableRowHasItsControlLabelAndDefault) {
    const TreeParameters defaults = default_tree_parameters();
    // One text, one int, one float and one flag are compared before the rows. A fixture that did
    // not reach the defaults stops here, instead of failing row after row below.
    ASSERT_TRUE(tree_parameters.seed == defaults.seed && tree_parameters.theta_max == defaults.theta_max &&
                tree_parameters.length_min == defaults.length_min && tree_parameters.show_leaves == defaults.show_leaves);
    const ControlWindow& c = control_window;
    // The field's address is kept as const void* so that strings, ints and floats fit in one
    // column. It is compared as an address and never read through.
    const struct {
        ParameterId id;
        const tk::Control* control;
        const void* field;
    } rows[] = {
        {ParameterId::seed, c.seed_edit, &tree_parameters.seed},
        {ParameterId::rule1_predecessor, c.rule1_predecessor_edit, &tree_parameters.rule1_predecessor},
        {ParameterId::rule2_predecessor, c.rule2_predecessor_edit, &tree_parameters.rule2_predecessor},
        {ParameterId::rule3_predecessor, c.rule3_predecessor_edit, &tree_parameters.rule3_predecessor},
        {ParameterId::rule1_successor, c.rule1_successor_edit, &tree_parameters.rule1_successor},
        {ParameterId::rule2_successor, c.rule2_successor_edit, &tree_parameters.rule2_successor},
        {ParameterId::rule3_successor, c.rule3_successor_edit, &tree_parameters.rule3_successor},
        {ParameterId::theta_min, c.theta_min_spinner, &tree_parameters.theta_min},
        {ParameterId::theta_max, c.theta_max_spinner, &tree_parameters.theta_max},
        {ParameterId::phi_min, c.phi_min_spinner, &tree_parameters.phi_min},
        {ParameterId::phi_max, c.phi_max_spinner, &tree_parameters.phi_max},
        {ParameterId::length_min, c.length_min_spinner, &tree_parameters.length_min},
        {ParameterId::length_max, c.length_max_spinner, &tree_parameters.length_max},
        {ParameterId::scale_factor, c.scale_factor_spinner, &tree_parameters.scale_factor},
        {ParameterId::iterations, c.iterations_spinner, &tree_parameters.iterations},
        {ParameterId::show_leaves, c.show_leaves_checkbox, &tree_parameters.show_leaves},
        {ParameterId::bend_theta, c.bend_theta_spinner, &tree_parameters.bend_theta},
        {ParameterId::bend_phi, c.bend_phi_spinner, &tree_parameters.bend_phi},
        {ParameterId::bend_strength, c.bend_strength_spinner, &tree_parameters.bend_strength},
        {ParameterId::more_rules, c.more_rules_edit, &tree_parameters.more_rules},
    };
    // A parameter added to the table without a row here fails at this line; the loop alone would
    // pass over it unnoticed.
    ASSERT_EQ(std::size(rows), parameter_table.size());
    for (const auto& row : rows) {
        const ParameterInfo& info = parameter(row.id);
        SCOPED_TRACE(info.label);
        EXPECT_EQ(row.control->label(), info.label);
        // The kind decides which member pointer of the row is read and which control class the
        // cast below assumes, so a row's kind and its control's class must agree.
        switch (info.kind) {
        case ParameterKind::Text:
            // Addresses are compared, not values: rule2_predecessor and rule3_predecessor both
            // default to "X", so equal text would not reveal two swapped bindings.
            EXPECT_EQ(&(tree_parameters.*info.text), row.field);
            EXPECT_EQ(static_cast<const tk::EditText*>(row.control)->get_text(), info.default_text);
            break;
        case ParameterKind::Int:
            EXPECT_EQ(&(tree_parameters.*info.whole), row.field);
            EXPECT_EQ(static_cast<const tk::Spinner*>(row.control)->get_int_val(), info.default_value);
            break;
        case ParameterKind::Float:
            EXPECT_EQ(&(tree_parameters.*info.real), row.field);
            // The default is narrowed to float before comparing, because 0.1 as a double does not
            // equal 0.1f.
            EXPECT_EQ(static_cast<const tk::Spinner*>(row.control)->get_float_val(),
                      static_cast<float>(info.default_value));
            break;
        case ParameterKind::Flag:
            // A flag shares the whole-number member pointer with the Int kind; its field is an int
            // holding 0 or 1.
            EXPECT_EQ(&(tree_parameters.*info.whole), row.field);
            EXPECT_EQ(static_cast<const tk::Checkbox*>(row.control)->get_int_val(), info.default_value);
            break;
        }
    }
}

// A pair's minimum spinner runs from the fixed floor up to the current maximum, and its maximum
// spinner from the current minimum up to the fixed ceiling. With theta at 20 and 30, inside the
// fixed 10 to 35, the limits are 10 to 30 and 20 to 35.
struct LimitsCase {
    const char* name;
    int theta_min, theta_max, phi_min, phi_max;
    float length_min, length_max;
    // expected limits: theta min spinner, theta max spinner, phi min, phi max, length min, length max
    double limits[6][2];
};

TEST_F(Panel, LinkedLimitsFollowThePartner) {
    const LimitsCase cases[] = {
        {"defaults", 10, 35, 0, 180, 0.1f, 1.5f,
         {{10, 35}, {10, 35}, {0, 180}, {0, 180}, {0.1f, 1.5f}, {0.1f, 1.5f}}},
        {"equal pairs", 25, 25, 0, 0, 1.5f, 1.5f,
         {{10, 25}, {25, 35}, {0, 0}, {0, 180}, {0.1f, 1.5f}, {1.5f, 1.5f}}},
        {"narrowed", 20, 30, 90, 120, 0.1f, 0.1f,
         {{10, 30}, {20, 35}, {0, 120}, {90, 180}, {0.1f, 0.1f}, {0.1f, 1.5f}}},
    };
    for (const LimitsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ControlWindow& w = control_window;
        // Move the fields one at a time, renewing the limits after each, as frames do between edits.
        for (int pass = 0; pass < 2; ++pass) {
            // The limits are renewed once a pass, after all six fields are set. The second pass
            // sets the same values against the limits the first one produced, so the checks below
            // see a settled state.
            w.theta_min_spinner->set_int_val(c.theta_min);
            w.theta_max_spinner->set_int_val(c.theta_max);
            w.phi_min_spinner->set_int_val(c.phi_min);
            w.phi_max_spinner->set_int_val(c.phi_max);
            w.length_min_spinner->set_float_val(c.length_min);
            w.length_max_spinner->set_float_val(c.length_max);
            update_linked_limits();
        }
        tk::Spinner* spinners[6] = {w.theta_min_spinner, w.theta_max_spinner, w.phi_min_spinner,
                                    w.phi_max_spinner, w.length_min_spinner, w.length_max_spinner};
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(spinners[i]->has_limits());
            // The expected 0.1f and 1.5f are floats widened to double, the same widening a float
            // field's value gets; a plain 0.1 would not match.
            EXPECT_DOUBLE_EQ(spinners[i]->low_limit(), c.limits[i][0]);
            EXPECT_DOUBLE_EQ(spinners[i]->high_limit(), c.limits[i][1]);
        }
        // Renewing the limits must not move values that already lie in order.
        EXPECT_EQ(tree_parameters.theta_min, c.theta_min);
        EXPECT_EQ(tree_parameters.theta_max, c.theta_max);
        // Gives the next case the full ranges to start from. After "equal pairs" the phi min
        // spinner runs from 0 to 0, which has no room for the 90 that the next case sets.
        control_button(reset_button);
        update_linked_limits();
    }
}

TEST_F(Panel, TypedValuesBeyondThePartnerAreHeldToIt) {
    const ControlWindow& w = control_window;
    w.theta_min_spinner->set_int_val(20);
    w.theta_max_spinner->set_int_val(30);
    // Needed before typing: it turns the pair 20 and 30 into the limits 10 to 30 for the minimum
    // and 20 to 35 for the maximum.
    update_linked_limits();

    // The rows run in order and build on each other. The third puts theta min back to 20 after the
    // second left it at 10, and the fourth needs that 20: a typed maximum of 15 is then raised to
    // 20. Empty text in iterations ends at the low limit, 1.
    struct Case {
        tk::Spinner* spinner;
        const char* typed;
        const int* field;
        int stored;
    } cases[] = {
        {w.theta_min_spinner, "40", &tree_parameters.theta_min, 30},
        {w.theta_min_spinner, "5", &tree_parameters.theta_min, 10},
        {w.theta_min_spinner, "20", &tree_parameters.theta_min, 20},
        {w.theta_max_spinner, "15", &tree_parameters.theta_max, 20},
        {w.theta_max_spinner, "99", &tree_parameters.theta_max, 35},
        {w.iterations_spinner, "9", &tree_parameters.iterations, 7},
        {w.iterations_spinner, "0", &tree_parameters.iterations, 1},
        {w.iterations_spinner, "", &tree_parameters.iterations, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type_into(c.spinner, c.typed);
        EXPECT_EQ(*c.field, c.stored);
        // Passes the value just stored on to the partner's limits before the next row is typed.
        update_linked_limits();
    }
}

// Both fields of a pair typed with no frame between (one burst of keys): each value is held to its partner as
// it stands at that moment, in the order typed, exactly as slow typing with frames between gives.
TEST_F(Panel, APairTypedInOneBurstIsHeldInTheOrderTyped) {
    const ControlWindow& w = control_window;
    // In the first row 30 fits and is stored as the minimum; the maximum of 20 then lies below it
    // and is raised to 30, giving 30 and 30. With the same two numbers typed the other way round,
    // the minimum is lowered to 20, giving 20 and 20.
    const struct {
        const char* what;
        tk::Spinner* first;
        const char* first_text;
        tk::Spinner* second;
        const char* second_text;
        // Doubles let whole-number and float pairs share the columns. The length row uses 1.2f so
        // that it equals the float in the field once that is widened.
        double min, max;  // the pair afterwards
    } cases[] = {
        {"theta: min 30, then max 20", w.theta_min_spinner, "30", w.theta_max_spinner, "20", 30, 30},
        {"theta: max 20, then min 30", w.theta_max_spinner, "20", w.theta_min_spinner, "30", 20, 20},
        {"phi: min 150, then max 100", w.phi_min_spinner, "150", w.phi_max_spinner, "100", 150, 150},
        {"length: min 1.2, then max 0.5", w.length_min_spinner, "1.2", w.length_max_spinner, "0.5", 1.2f, 1.2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        control_button(reset_button);
        update_linked_limits();
        // No update_linked_limits comes between the two edits, so the second value can be held
        // correctly only if ending an edit looks at the partner's present value.
        type_into(c.first, c.first_text);
        type_into(c.second, c.second_text);
        // Finds which pair the row types into, whichever of its two fields came first; a row that
        // is neither theta nor phi is a length row.
        const bool theta = c.first == w.theta_min_spinner || c.first == w.theta_max_spinner;
        const bool phi = c.first == w.phi_min_spinner || c.first == w.phi_max_spinner;
        const tk::Spinner* min = theta ? w.theta_min_spinner : phi ? w.phi_min_spinner : w.length_min_spinner;
        const tk::Spinner* max = theta ? w.theta_max_spinner : phi ? w.phi_max_spinner : w.length_max_spinner;
        const auto value = [](const tk::Spinner* s) {
            return s->is_float() ? static_cast<double>(s->get_float_val()) : s->get_int_val();
        };
        // If the pair were still crossed, this call would drop the minimum to its floor, 10 for
        // theta, and the checks below would fail.
        update_linked_limits();  // the frame after the burst corrects nothing
        EXPECT_EQ(value(min), c.min);
        EXPECT_EQ(value(max), c.max);
    }
}

// A key in the drawing window that reads values ends the open edit as a click on Generate does: the text is
// stored and the field closed.
TEST_F(Panel, ADrawingWindowKeyEndsTheOpenEdit) {
    tk::EditText* seed = control_window.seed_edit;
    // Taken before the edit opens, so that the last check can show the number moved on over one
    // opened and closed edit.
    const int session = seed->edit_session();
    seed->begin_edit();
    seed->edit_buffer() = "XQQ";
    // Takes no argument: it has to find the open edit by itself, wherever in the window that is.
    end_control_edit();
    EXPECT_EQ(tree_parameters.seed, "XQQ");
    EXPECT_FALSE(seed->editing());
    EXPECT_NE(seed->edit_session(), session);
}

TEST_F(Panel, ScaleFactorIsHeldToZeroToFive) {
    type_into(control_window.scale_factor_spinner, "6");
    EXPECT_EQ(tree_parameters.scale_factor, 5.0f);
    type_into(control_window.scale_factor_spinner, "-1");
    EXPECT_EQ(tree_parameters.scale_factor, 0.0f);
}

// The "Bending" fields hold typed values to their limits, and Reset puts them back: no bending, down.
TEST_F(Panel, BendingFieldsAreHeldToTheirLimitsAndReset) {
    const ControlWindow& w = control_window;
    // The three inputs cover a value above its range (2 becomes 1), one below it (-500 becomes
    // -180) and one inside it (45 stays).
    type_into(w.bend_strength_spinner, "2");
    type_into(w.bend_theta_spinner, "-500");
    type_into(w.bend_phi_spinner, "45");
    EXPECT_EQ(tree_parameters.bend_strength, 1.0f);
    EXPECT_EQ(tree_parameters.bend_theta, -180);
    EXPECT_EQ(tree_parameters.bend_phi, 45);
    control_button(reset_button);
    EXPECT_EQ(tree_parameters.bend_strength, 0.0f);
    // The default direction is 180, not 0, so a reset that merely zeroed the bending fields would
    // fail here.
    EXPECT_EQ(tree_parameters.bend_theta, 180);
    EXPECT_EQ(tree_parameters.bend_phi, 0);
    // The control has to show the default again as well, not just the bound field.
    EXPECT_EQ(w.bend_theta_spinner->get_int_val(), 180);
}

TEST_F(Panel, CrossedPairPutsTheMinimumDownToItsFloor) {
    const ControlWindow& w = control_window;
    w.theta_min_spinner->set_int_val(20);
    w.theta_max_spinner->set_int_val(30);
    update_linked_limits();
    // Both fields move within their current limits before the next frame, and cross.
    w.theta_max_spinner->set_int_val(22);
    // Setting a value from code does not look at the partner's newest value, unlike ending a typed
    // edit. The limits are still those of the last renewal, 10 to 30 and 20 to 35, so 22 and 25
    // both get in although 25 is above 22.
    w.theta_min_spinner->set_int_val(25);
    // Finds the minimum of 25 above the maximum of 22 and settles it on one side: the maximum
    // stays and the minimum goes to its floor, 10.
    update_linked_limits();
    EXPECT_EQ(tree_parameters.theta_min, 10);
    EXPECT_EQ(tree_parameters.theta_max, 22);
}

TEST_F(Panel, ResetFromNarrowedRangesRestoresTheDefaultsExactly) {
    const ControlWindow& w = control_window;
    w.theta_min_spinner->set_int_val(30);
    w.theta_max_spinner->set_int_val(32);
    w.length_min_spinner->set_float_val(1.2f);
    w.length_max_spinner->set_float_val(1.3f);
    update_linked_limits();
    // A second renewal with nothing changed in between must leave the narrowed values where they
    // are.
    update_linked_limits();
    // Confirms that the ranges really are narrow before the reset; otherwise the checks after it
    // would prove little.
    ASSERT_EQ(tree_parameters.theta_min, 30);
    ASSERT_EQ(tree_parameters.theta_max, 32);

    // The narrow limits are still in force when the button acts, and no renewal follows before the
    // checks, so the reset alone has to land on the exact defaults.
    control_button(reset_button);
    EXPECT_EQ(tree_parameters.theta_min, 10);
    EXPECT_EQ(tree_parameters.theta_max, 35);
    EXPECT_EQ(tree_parameters.length_min, 0.1f);
    EXPECT_EQ(tree_parameters.length_max, 1.5f);
}

TEST_F(Panel, PlayStopAndResetDriveTheView) {
    control_button(play_button);
    EXPECT_EQ(view_state.speed_y, 0.4f);
    control_button(play_button);
    EXPECT_EQ(view_state.speed_y, 0.4f);  // presses do not add up
    // No frames run here, so the turned angle is set by hand. Stop must end the turning and leave
    // the tree at the angle it had reached.
    view_state.angle_y = 33.0f;
    control_button(stop_button);
    EXPECT_EQ(view_state.speed_y, 0.0f);
    EXPECT_EQ(view_state.angle_y, 33.0f);

    // Reset is pressed while the tree turns, with the view and two fields changed, to show that it
    // stops the turning as well as restoring the rest.
    control_button(play_button);
    view_state.angle_x = 12.0f;
    control_window.show_leaves_checkbox->set_int_val(1);
    control_window.iterations_spinner->set_int_val(3);
    control_button(reset_button);
    EXPECT_EQ(view_state.speed_y, 0.0f);
    EXPECT_EQ(view_state.angle_x, 90.0f);
    EXPECT_EQ(view_state.angle_y, 0.0f);
    EXPECT_EQ(tree_parameters.show_leaves, 0);
    EXPECT_EQ(tree_parameters.iterations, 6);
}

TEST_F(Panel, GenerateGrowsFromTheSeedAndReportsItsCounts) {
    control_window.seed_edit->set_text("F[F]F");
    // Two rounds of F to FF make F[F]F into FFFF[FFFF]FFFF. Each segment stores its two end
    // points, so 12 segments give 24 points.
    control_window.iterations_spinner->set_int_val(2);
    control_button(generate_button);
    // F -> FF twice: 4 + 4 + 4 segments, the four inside the branch at depth 2 carry leaves.
    EXPECT_EQ(tree_geometry.point_x.size(), 24u);
    // The leaves are stored even while they are hidden; the setting changes what the status line
    // says, not what was grown.
    EXPECT_EQ(tree_geometry.leaf_a.size(), 4u);
    EXPECT_EQ(generation_snapshot.generated_iterations, 2);
    EXPECT_EQ(control_window.status_line->get_text(), "12 segments, leaves hidden");

    control_button(reset_button);
    EXPECT_TRUE(tree_geometry.point_x.empty());
    EXPECT_TRUE(tree_geometry.leaf_a.empty());
    EXPECT_EQ(generation_snapshot.generated_iterations, 2);  // Reset leaves the snapshot
    EXPECT_EQ(control_window.status_line->get_text(), "");
}

// The leaves are counted while they are shown, as the drawing and the saved model hold them; ticking "Show
// leaves" renews the counts on the status line, whatever was said before them, and leaves other texts alone.
TEST_F(Panel, TheStatusLineCountsTheLeavesOnlyWhileTheyAreShown) {
    control_window.seed_edit->set_text("F[F]F");
    control_window.iterations_spinner->set_int_val(2);
    tk::Checkbox& leaves = *control_window.show_leaves_checkbox;
    // Toggling reports the change to the window, which renews the counts. The set_int_val calls
    // below change the box without relying on that.
    const auto tick = [&leaves] { leaves.toggle(); };  // as a click does, the window told of the change
    struct Case {
        const char* before;  // what came before the counts
        std::function<void()> run;
    };
    // The order matters: the second case opens the recipe of what is drawn at that moment, which
    // is the tree the first case grew.
    const Case cases[] = {
        {"", [] { control_button(generate_button); }},
        {"Opened F: ", [] { open_recipe(current_recipe(), "F"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // Set before the run because a recipe carries the leaves setting too, so the one opened in
        // the second case has them hidden.
        leaves.set_int_val(0);
        c.run();
        const std::string prefix = c.before;
        EXPECT_EQ(control_window.status_line->get_text(), prefix + "12 segments, leaves hidden");
        tick();
        EXPECT_EQ(control_window.status_line->get_text(), prefix + "12 segments, 4 leaves");
        tick();
        EXPECT_EQ(control_window.status_line->get_text(), prefix + "12 segments, leaves hidden");
        // The second tick left the leaves hidden. Showing them before the run checks that the run
        // itself counts them, with no tick afterwards to put the line right.
        leaves.set_int_val(1);
        c.run();
        EXPECT_EQ(control_window.status_line->get_text(), prefix + "12 segments, 4 leaves");
    }
    control_window.status_line->set_text("Saved orvandel-001.png");
    // The line now holds no counts, so the tick must leave its text as it is.
    tick();
    EXPECT_EQ(control_window.status_line->get_text(), "Saved orvandel-001.png");
}

TEST_F(Panel, GenerateUsesTheSeedAsTypedWhenTheButtonEndsTheEdit) {
    tk::EditText* seed = control_window.seed_edit;
    seed->begin_edit();
    seed->edit_buffer() = "F";
    EXPECT_EQ(tree_parameters.seed, "X");  // still the old text while the edit is open
    // control_button is called directly, with no press in the window to end the edit, so the test
    // has to do this first for the typed "F" to be stored.
    control_window.control_window->end_open_edit();  // what a press on Generate does first
    control_button(generate_button);
    EXPECT_EQ(tree_parameters.seed, "F");
    EXPECT_EQ(tree_geometry.point_x.size(), 2u * 64u);  // F doubled six times
}

TEST_F(Panel, ATreeTooLargeShowsTheMessageAndLeavesNothingDrawn) {
    // Rules 2 and 3 both rewrite X, so both are replaced; whichever is used, an X becomes forty.
    // Seven rounds from the seed X would give 40 to the 7th power, about 164 billion symbols.
    control_window.rule2_successor_edit->set_text(std::string(40, 'X'));
    control_window.rule3_successor_edit->set_text(std::string(40, 'X'));
    control_window.iterations_spinner->set_int_val(7);
    control_button(generate_button);
    EXPECT_TRUE(tree_geometry.point_x.empty());
    // rfind with position 0 matches only at the very start of the text, so this tests the
    // beginning of the message and leaves the rest free.
    EXPECT_EQ(control_window.status_line->get_text().rfind("Tree too large", 0), 0u);
}

TEST_F(Panel, UnknownButtonIdsWriteOneDiagnosticLine) {
    for (int id : {7, -1}) {
        // Copies, not references, because they have to keep the state from before the press for
        // the comparison afterwards.
        const TreeParameters before = tree_parameters;
        const ViewState view_before = view_state;
        ::testing::internal::CaptureStderr();
        control_button(id);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // Compares the whole captured output, so a second line or a missing line break fails as
        // well.
        EXPECT_EQ(err, "Invalid Button ID selected: " + std::to_string(id) + "\n");
        EXPECT_EQ(tree_parameters.seed, before.seed);
        EXPECT_EQ(tree_parameters.iterations, before.iterations);
        EXPECT_EQ(view_state.speed_y, view_before.speed_y);
    }
}

}  // namespace

namespace {

TEST_F(Panel, ResetPutsDistanceAndPanBackAndGenerateKeepsTheView) {
    // Each value differs from the one Reset gives, so a Generate that touched the view would show
    // in the first group of checks and a Reset that missed a value in the second.
    view_state.distance = 3.5f;
    view_state.pan_x = 0.25f;
    view_state.pan_y = -1.0f;
    view_state.angle_x = 40.0f;
    control_button(generate_button);
    EXPECT_EQ(view_state.distance, 3.5f);
    EXPECT_EQ(view_state.pan_x, 0.25f);
    EXPECT_EQ(view_state.pan_y, -1.0f);
    EXPECT_EQ(view_state.angle_x, 40.0f);

    control_button(reset_button);
    EXPECT_EQ(view_state.distance, 1.0f);
    EXPECT_EQ(view_state.pan_x, 0.0f);
    EXPECT_EQ(view_state.pan_y, 0.0f);
    EXPECT_EQ(view_state.angle_x, 90.0f);
}

}  // namespace
