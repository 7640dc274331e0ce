// Undo and redo without a display: a step gives back the very tree and the random sequence's place after it,
// so the Generate after an undo grows what it grew the first time; a new change drops the redo steps; the
// history stays within its step count and its memory.
#include "panel/panel.h"

#include "generation/generation.h"
#include "render/render.h"
#include "toolkit/toolkit.h"

#include "tests/panel/steps.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace panel_steps;

class History : public FreshProgram {
protected:
    void SetUp() override {
        FreshProgram::SetUp();
        control_window.history = UndoHistory{};
        start_history();
    }
    static std::string status() { return control_window.status_line->get_text(); }
};

struct Store {
    std::vector<float> x, y, z;
    std::vector<float> leaves;
    bool operator==(const Store& o) const { return x == o.x && y == o.y && z == o.z && leaves == o.leaves; }
};
Store store() { return {tree_geometry.point_x, tree_geometry.point_y, tree_geometry.point_z, tree_geometry.leaf_a}; }

TEST_F(History, UndoGivesBackTheTreeAndTheRandomPlaceAfterIt) {
    generate()();
    const Store first = store();
    const std::uint32_t after_first = random_source.state;
    type(&ControlWindow::theta_max_spinner, "20")();
    generate()();
    const Store second = store();
    ASSERT_FALSE(first == second);

    undo_step();  // the second Generate
    EXPECT_EQ(status(), "Undone: Generate");
    EXPECT_EQ(tree_parameters.theta_max, 20);
    EXPECT_TRUE(store() == first);
    undo_step();  // the typed value
    EXPECT_EQ(tree_parameters.theta_max, 35);
    EXPECT_TRUE(store() == first);
    EXPECT_EQ(random_source.state, after_first);
    redo_step();
    EXPECT_EQ(status(), "Redone: a change of a value");
    generate()();  // a new change: grows what the second Generate grew, and drops the redo step
    EXPECT_TRUE(store() == second);
    redo_step();
    EXPECT_EQ(status(), "Nothing to redo");
    EXPECT_TRUE(store() == second);
}

// With live regrowing on, the changes and the regrow they lead to are one step.
TEST_F(History, ALiveRegrowBurstIsOneStep) {
    generate()();
    toggle_live_regrow();
    const std::size_t before = control_window.history.steps.size();
    type(&ControlWindow::theta_max_spinner, "20")();
    type(&ControlWindow::phi_max_spinner, "90")();
    run_pending_regrow();
    EXPECT_EQ(control_window.history.steps.size(), before + 1);
    undo_step();
    EXPECT_EQ(status(), "Undone: Regrow");
    EXPECT_EQ(tree_parameters.theta_max, 35);
    EXPECT_EQ(tree_parameters.phi_max, 180);
}

TEST_F(History, UndoAllTheWayBackEmptiesTheDrawingAndStops) {
    generate()();
    reset()();
    undo_step();
    EXPECT_GT(tree_geometry.point_x.size(), 0u);
    undo_step();
    EXPECT_EQ(tree_geometry.point_x.size(), 0u);
    undo_step();
    EXPECT_EQ(status(), "Nothing to undo");
}

// The turning is a change of the view that Play makes: Ctrl+Z while the tree turns, or after Stop, undoes the
// turning (the view goes back to where Play found it), never the step before Play.
TEST_F(History, TheTurningIsUndoneAsPlayNeverTheStepBeforeIt) {
    generate()();
    type(&ControlWindow::theta_max_spinner, "20")();
    const float angle_before = view_state.angle_y;
    struct Case {
        const char* name;
        bool stopped_first;  // Stop pressed before Ctrl+Z
        float turned;        // degrees the frames turned the tree before the key
    };
    for (const Case& c : {Case{"undo while turning", false, 30.0f}, Case{"undo after Stop", true, 30.0f},
                          Case{"undo before the first turned frame", false, 0.0f}}) {
        SCOPED_TRACE(c.name);
        control_button(play_button);
        view_state.angle_y = angle_before + c.turned;  // as the frames turn it
        if (c.stopped_first) control_button(stop_button);
        undo_step();
        EXPECT_EQ(status(), "Undone: Play");
        EXPECT_EQ(view_state.speed_y, 0.0f);
        EXPECT_EQ(view_state.angle_y, angle_before);
        EXPECT_EQ(tree_parameters.theta_max, 20);  // the step before Play stays
        undo_step();
        EXPECT_EQ(status(), "Undone: a change of a value");
        EXPECT_EQ(tree_parameters.theta_max, 35);
        redo_step();
        EXPECT_EQ(tree_parameters.theta_max, 20);
    }
    // Ctrl+Y while the tree turns: the turned view is a new change, which leaves nothing to redo.
    undo_step();
    control_button(play_button);
    view_state.angle_y = angle_before + 45.0f;
    redo_step();
    EXPECT_EQ(status(), "Nothing to redo");
    EXPECT_EQ(view_state.speed_y, 0.0f);
    EXPECT_EQ(view_state.angle_y, angle_before + 45.0f);
    EXPECT_EQ(tree_parameters.theta_max, 35);
    undo_step();
    EXPECT_EQ(status(), "Undone: Play");
    EXPECT_EQ(view_state.angle_y, angle_before);
}

// A Generate refused as too large is refused again by its redo (and by the undo back to it), and says why.
TEST_F(History, RedoOfATreeTooLargeSaysWhyNothingIsDrawn) {
    generate()();
    type(&ControlWindow::rule2_successor_edit, std::string(40, 'X'))();
    type(&ControlWindow::rule3_successor_edit, std::string(40, 'X'))();
    type(&ControlWindow::iterations_spinner, "7")();
    generate()();
    const std::string refused = status();
    ASSERT_EQ(refused.rfind("Tree too large", 0), 0u) << refused;
    undo_step();
    EXPECT_EQ(status(), "Undone: Generate");
    EXPECT_GT(tree_geometry.point_x.size(), 0u);
    redo_step();
    EXPECT_EQ(status(), "Redone: Generate\n" + refused);
    EXPECT_TRUE(tree_geometry.point_x.empty());
    reset()();
    undo_step();
    EXPECT_EQ(status(), "Undone: Reset\n" + refused);
}

TEST_F(History, KeepsAtMostTwoHundredStepsAndSixteenMebibytes) {
    for (int i = 0; i < 250; ++i) {
        turn_view(view_state, 3, 0);
        record_history_step("a view change");
    }
    EXPECT_EQ(control_window.history.steps.size(), 200u);

    control_window.history = UndoHistory{};
    start_history();
    const std::string long_rule(60 * 1024, 'F');
    for (int i = 0; i < 200; ++i) type(&ControlWindow::rule3_predecessor_edit, long_rule + std::to_string(i))();
    // Each step holds the rule twice over (the fields and what is drawn): some 120 KiB.
    EXPECT_LE(control_window.history.steps.size(), 16u * 1024 / 120 + 1);
    EXPECT_GE(control_window.history.steps.size(), 16u * 1024 / 125 - 1);
    EXPECT_EQ(control_window.history.steps.back().live_values.rule3_predecessor, long_rule + "199");
}

}  // namespace
