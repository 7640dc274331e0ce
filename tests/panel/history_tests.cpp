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
