// Regrowing (key R) and live regrowing (key L), driven through the control window's fields with no display.
// A regrow after changed values must leave everything as a fresh program leaves it that set the same values
// before its Generate: the same store, word, snapshot, segment length and next random draw.
#include "panel/panel.h"

#include "generation/generation.h"
#include "render/render.h"
#include "toolkit/toolkit.h"

#include "panel/internal.h"
#include "tests/panel/steps.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace panel_steps;

Step live() { return framed(toggle_live_regrow); }
Step due_regrow() { return framed(run_pending_regrow); }  // what the zero-delay timer does

// Values typed into several fields with no frame between them, as a burst of keys arrives.
Step burst(std::vector<std::pair<SpinnerHandle, std::string>> typed) {
    return framed([typed] {
        for (const auto& [handle, text] : typed) {
            tk::Spinner* spinner = control_window.*handle;
            spinner->begin_edit();
            spinner->edit_buffer() = text;
            spinner->end_edit();
        }
    });
}
// A key in the drawing window that reads values ends the open edit first.
Step key_ends_edit() { return framed(end_control_edit); }
// The program itself writes a crossed pair (min above max) before any frame has coupled them.
Step crossed_theta(int min, int max) {
    return [min, max] {
        control_window.theta_max_spinner->set_int_val(max);
        control_window.theta_min_spinner->set_int_val(min);
    };
}
Step step(SpinnerHandle handle, int direction) {
    return framed([handle, direction] { (control_window.*handle)->step(direction); });
}
Step drag(SpinnerHandle handle, double amount) {
    return framed([handle, amount] { (control_window.*handle)->drag(amount); });
}

// Everything a run leaves behind, and the draw that comes next.
struct Aftermath {
    TreeParameters values;
    std::string word;
    TreeGeometry store;
    GenerationSnapshot snapshot;
    float segment_length;
    int next_draw;
    std::string status;
};

Aftermath aftermath() {
    Aftermath a{tree_parameters, current_word, tree_geometry, generation_snapshot, segment_length, 0,
                control_window.status_line->get_text()};
    a.next_draw = next_random();
    return a;
}

void expect_same(const Aftermath& regrown, const Aftermath& fresh) {
    EXPECT_TRUE(grows_same_tree(regrown.values, fresh.values));
    EXPECT_EQ(regrown.word, fresh.word);
    EXPECT_EQ(regrown.store.point_x, fresh.store.point_x);
    EXPECT_EQ(regrown.store.point_y, fresh.store.point_y);
    EXPECT_EQ(regrown.store.point_z, fresh.store.point_z);
    EXPECT_EQ(regrown.store.point_depth, fresh.store.point_depth);
    EXPECT_EQ(regrown.store.leaf_a, fresh.store.leaf_a);
    EXPECT_EQ(regrown.store.leaf_b, fresh.store.leaf_b);
    EXPECT_EQ(regrown.store.leaf_c, fresh.store.leaf_c);
    EXPECT_EQ(regrown.snapshot.generated_iterations, fresh.snapshot.generated_iterations);
    EXPECT_EQ(regrown.snapshot.generated_scale, fresh.snapshot.generated_scale);
    EXPECT_EQ(regrown.snapshot.has_run, fresh.snapshot.has_run);
    EXPECT_EQ(regrown.snapshot.start_random_state, fresh.snapshot.start_random_state);
    EXPECT_EQ(regrown.snapshot.start_segment_length, fresh.snapshot.start_segment_length);
    EXPECT_EQ(regrown.segment_length, fresh.segment_length);
    EXPECT_EQ(regrown.next_draw, fresh.next_draw);
    EXPECT_EQ(regrown.status, fresh.status);
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class Regrow : public panel_steps::FreshProgram {
protected:
    static Aftermath run(const std::vector<Step>& steps) {
        start_afresh();
        for (const Step& s : steps) s();
        return aftermath();
    }
};

struct RegrowCase {
    const char* name;
    std::vector<Step> regrown;  // a session that regrows after changing values
    std::vector<Step> fresh;    // a fresh program that set those values before its last Generate
};

TEST_F(Regrow, RegrowingAfterChangesEqualsGeneratingWithThoseValues) {
    const RegrowCase cases[] = {
        {"a narrower theta range",
         {generate(), type(&ControlWindow::theta_max_spinner, "20"), regrow()},
         {type(&ControlWindow::theta_max_spinner, "20"), generate()}},
        {"after an earlier tree",
         {generate(), generate(), type(&ControlWindow::theta_min_spinner, "25"),
          type(&ControlWindow::length_max_spinner, "0.8"), regrow()},
         {generate(), type(&ControlWindow::theta_min_spinner, "25"), type(&ControlWindow::length_max_spinner, "0.8"),
          generate()}},
        {"regrow after regrow",
         {generate(), type(&ControlWindow::theta_max_spinner, "20"), regrow(),
          type(&ControlWindow::phi_max_spinner, "90"), regrow()},
         {type(&ControlWindow::theta_max_spinner, "20"), type(&ControlWindow::phi_max_spinner, "90"), generate()}},
        {"regrow after Reset",
         {generate(), type(&ControlWindow::iterations_spinner, "3"), generate(), reset(),
          type(&ControlWindow::theta_max_spinner, "30"), regrow()},
         {generate(), type(&ControlWindow::theta_max_spinner, "30"), generate()}},
        {"more iterations",
         {type(&ControlWindow::iterations_spinner, "3"), generate(), type(&ControlWindow::iterations_spinner, "5"),
          regrow()},
         {type(&ControlWindow::iterations_spinner, "5"), generate()}},
        {"fewer iterations",
         {generate(), type(&ControlWindow::iterations_spinner, "2"), regrow()},
         {type(&ControlWindow::iterations_spinner, "2"), generate()}},
        {"changed rules and seed",
         {generate(), type(&ControlWindow::rule1_successor_edit, "F"),
          type(&ControlWindow::rule2_successor_edit, "F[+X]F[-X]+X"), type(&ControlWindow::seed_edit, "FX"),
          regrow()},
         {type(&ControlWindow::rule1_successor_edit, "F"), type(&ControlWindow::rule2_successor_edit, "F[+X]F[-X]+X"),
          type(&ControlWindow::seed_edit, "FX"), generate()}},
        {"larger scale and longer segments",
         {generate(), generate(), type(&ControlWindow::scale_factor_spinner, "3"),
          type(&ControlWindow::length_min_spinner, "0.5"), regrow()},
         {generate(), type(&ControlWindow::scale_factor_spinner, "3"),
          type(&ControlWindow::length_min_spinner, "0.5"), generate()}},
        {"nothing changed", {generate(), regrow(), regrow()}, {generate()}},
        {"a value typed but not yet entered counts",
         {generate(), type(&ControlWindow::theta_max_spinner, "20", false), regrow()},
         {type(&ControlWindow::theta_max_spinner, "20"), generate()}},
        {"Generate after a regrow goes on from the regrown tree",
         {generate(), type(&ControlWindow::theta_max_spinner, "20"), regrow(), generate()},
         {type(&ControlWindow::theta_max_spinner, "20"), generate(), generate()}},
        {"live: three spinner steps, one regrow",
         {generate(), live(), step(&ControlWindow::theta_max_spinner, -1), step(&ControlWindow::theta_max_spinner, -1),
          step(&ControlWindow::theta_max_spinner, -1), due_regrow(), live()},
         {type(&ControlWindow::theta_max_spinner, "32"), generate()}},
        {"live: drags and a typed value",
         {generate(), live(), drag(&ControlWindow::length_max_spinner, -0.5), due_regrow(),
          drag(&ControlWindow::theta_min_spinner, 4.0), type(&ControlWindow::phi_min_spinner, "40"), due_regrow(),
          live()},
         {type(&ControlWindow::length_max_spinner, "1"), type(&ControlWindow::theta_min_spinner, "14"),
          type(&ControlWindow::phi_min_spinner, "40"), generate()}},
        {"live: a value changed and back again",
         {generate(), live(), step(&ControlWindow::theta_max_spinner, -1), due_regrow(),
          step(&ControlWindow::theta_max_spinner, 1), due_regrow(), live()},
         {generate()}},
        {"live: min and max typed in one burst",
         {generate(), live(),
          burst({{&ControlWindow::theta_min_spinner, "30"}, {&ControlWindow::theta_max_spinner, "20"}}), due_regrow(),
          live()},
         {type(&ControlWindow::theta_min_spinner, "30"), type(&ControlWindow::theta_max_spinner, "30"), generate()}},
        {"R after min and max typed in one burst",
         {generate(), burst({{&ControlWindow::length_min_spinner, "1.2"}, {&ControlWindow::length_max_spinner, "0.5"}}),
          regrow()},
         {type(&ControlWindow::length_min_spinner, "1.2"), type(&ControlWindow::length_max_spinner, "1.2"),
          generate()}},
        {"live: an edit ended by a drawing-window key",
         {generate(), live(), type(&ControlWindow::theta_max_spinner, "20", false), key_ends_edit(), due_regrow(),
          live()},
         {type(&ControlWindow::theta_max_spinner, "20"), generate()}},
        {"R grows from the pair as the fields correct it",
         {generate(), crossed_theta(25, 22), regrow()},
         {type(&ControlWindow::theta_max_spinner, "22"), generate()}},
        {"live: a rule edit in a session with an earlier tree",
         {generate(), generate(), live(), type(&ControlWindow::rule3_successor_edit, "F[-X]+X"), due_regrow(),
          live()},
         {generate(), type(&ControlWindow::rule3_successor_edit, "F[-X]+X"), generate()}},
    };
    for (const RegrowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Aftermath regrown = run(c.regrown);
        const Aftermath fresh = run(c.fresh);
        ASSERT_FALSE(fresh.store.point_x.empty());
        expect_same(regrown, fresh);
    }
}

TEST_F(Regrow, BeforeAnyGenerateRegrowDoesNothing) {
    control_window.theta_max_spinner->begin_edit();
    control_window.theta_max_spinner->edit_buffer() = "20";
    regrow_tree();
    EXPECT_TRUE(control_window.theta_max_spinner->editing());  // not even the open edit ends
    EXPECT_FALSE(generation_snapshot.has_run);
    EXPECT_TRUE(tree_geometry.point_x.empty());
    EXPECT_EQ(random_source.state, RandomSource{}.state);
    EXPECT_EQ(control_window.status_line->get_text(), "");

    toggle_live_regrow();  // nothing to regrow yet, so nothing becomes due
    control_window.theta_max_spinner->end_edit();
    control_window.theta_min_spinner->step(1);
    EXPECT_FALSE(control_window.regrow_pending);
}

TEST_F(Regrow, LiveChangesCoalesceIntoOneRegrowThatRunsLater) {
    generate()();
    const std::vector<float> grown = tree_geometry.point_x;
    live()();
    tk::Spinner* theta_max = control_window.theta_max_spinner;
    for (int i = 0; i < 5; ++i) theta_max->step(-1);
    theta_max->drag(-2.0);
    EXPECT_TRUE(control_window.regrow_pending);
    EXPECT_EQ(tree_geometry.point_x, grown);  // the controls did not wait for a regrow

    run_pending_regrow();
    EXPECT_FALSE(control_window.regrow_pending);
    EXPECT_NE(tree_geometry.point_x, grown);
    clear_geometry();
    run_pending_regrow();  // the one regrow took all six changes
    EXPECT_TRUE(tree_geometry.point_x.empty());
}

TEST_F(Regrow, ChangesThatGrowTheSameTreeMakeNoRegrowDue) {
    generate()();
    live()();
    struct Case {
        const char* name;
        Step change;
    } cases[] = {
        {"Show leaves", [] { control_window.show_leaves_checkbox->toggle(); }},
        {"the third rule's left-hand side", type(&ControlWindow::rule3_predecessor_edit, "Y")},
        {"a seed edited to the same text", type(&ControlWindow::seed_edit, "X")},
        {"a value typed over with itself", type(&ControlWindow::theta_max_spinner, "35")},
        {"the program's own writes", [] { control_window.theta_max_spinner->set_int_val(20); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_FALSE(control_window.regrow_pending);
    }

    // A Generate that ends an open edit has already grown from the new value: the due regrow is dropped.
    type(&ControlWindow::phi_max_spinner, "90", false)();
    generate()();
    const std::vector<float> generated = tree_geometry.point_x;
    clear_geometry();
    run_pending_regrow();
    EXPECT_TRUE(tree_geometry.point_x.empty());
    EXPECT_FALSE(generated.empty());
}

TEST_F(Regrow, StatusLineNotesLiveRegrowingAndResetTurnsItOff) {
    const std::string grown = "12,480 segments, leaves hidden";  // the first default tree
    tk::StaticText* status = control_window.status_line;
    live()();
    EXPECT_EQ(status->get_text(), "Live regrowing on");
    live()();
    EXPECT_EQ(status->get_text(), "");

    generate()();
    EXPECT_EQ(status->get_text(), grown);  // Generate's own message while live regrowing is off
    live()();
    EXPECT_EQ(status->get_text(), grown + "; live regrowing on");
    type(&ControlWindow::phi_max_spinner, "90")();
    due_regrow()();
    EXPECT_TRUE(ends_with(status->get_text(), " leaves hidden; live regrowing on")) << status->get_text();
    generate()();
    EXPECT_TRUE(ends_with(status->get_text(), " leaves hidden; live regrowing on")) << status->get_text();
    live()();
    EXPECT_EQ(status->get_text().find("live"), std::string::npos);

    live()();
    reset()();
    EXPECT_FALSE(control_window.live_regrow);
    EXPECT_EQ(status->get_text(), "");
    step(&ControlWindow::theta_max_spinner, -1)();
    EXPECT_FALSE(control_window.regrow_pending);
}

// A refused number says which field and why when it is refused, and again after each Generate or R while the
// field stays red; a value it takes later ends the note.
struct Refusal {
    SpinnerHandle field;
    const char* typed;
    const char* message;
};

TEST_F(Regrow, ARefusedNumberIsExplainedWhenRefusedAndAfterEachRunWhileItStands) {
    const Refusal refusals[] = {
        {&ControlWindow::theta_max_spinner, "abc", "\"Branch theta max:\" keeps 35: \"abc\" is not a number"},
        {&ControlWindow::length_min_spinner, "0.1.2", "\"Branch length min:\" keeps 0.100: \"0.1.2\" is not a number"},
        {&ControlWindow::iterations_spinner, "2.5", "\"Iterations:\" keeps 6: \"2.5\" is not a whole number"},
        {&ControlWindow::phi_min_spinner, "1+1", "\"Branch phi min:\" keeps 0: \"1+1\" is not a number"},
    };
    tk::StaticText* status = control_window.status_line;
    const std::string grown = "12,480 segments, leaves hidden";  // the first default tree
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        start_afresh();
        type(r.field, r.typed)();
        ASSERT_TRUE((control_window.*r.field)->refused());
        EXPECT_EQ(status->get_text(), r.message);
        generate()();
        EXPECT_EQ(status->get_text(), grown + "\n" + r.message);  // no drawing window: nothing about F
        regrow()();
        EXPECT_EQ(status->get_text(), grown + "\n" + r.message);
    }
    // Two refused at once: both, in the table's order.
    start_afresh();
    type(&ControlWindow::phi_min_spinner, "x")();
    type(&ControlWindow::theta_max_spinner, "y")();
    generate()();
    EXPECT_EQ(status->get_text(), grown + "\n\"Branch theta max:\" keeps 35: \"y\" is not a number" +
                                      "\n\"Branch phi min:\" keeps 0: \"x\" is not a number");
    // Live regrowing's note ends the first line, above the notes; L again takes it away.
    const std::string notes = status->get_text().substr(grown.size());
    live()();
    EXPECT_EQ(status->get_text(), grown + "; live regrowing on" + notes);
    live()();
    EXPECT_EQ(status->get_text(), grown + notes);
    type(&ControlWindow::theta_max_spinner, "30")();
    type(&ControlWindow::phi_min_spinner, "5")();
    regrow()();
    EXPECT_EQ(status->get_text().find('\n'), std::string::npos) << status->get_text();
}

}  // namespace

// What a stopped Generate, regrow or recipe open puts back: the tree drawn before it, the word, the snapshot,
// the random sequence, the values and the view, whatever the stopped run had done to them. A small tree is
// moved aside and back; a big one is left for the run to reuse its memory and grown again (here forced with
// TreeTaken::left, the path a tree past tree_moved_aside_bytes takes). Revisions only go forward, and the GL
// copy made from the tree before stays in use under the new one.
namespace {

class KeptBeforeLongWork : public panel_steps::FreshProgram {};

TEST_F(KeptBeforeLongWork, PutBackLeavesEverythingAsBeforeTheAction) {
    for (const TreeTaken how : {TreeTaken::moved_if_small, TreeTaken::left}) {
        SCOPED_TRACE(how == TreeTaken::left ? "left, grown again" : "moved aside");
        generate()();
        const TreeGeometry tree = tree_geometry;
        const std::string word = current_word;
        const GenerationSnapshot snapshot = generation_snapshot;
        const std::uint32_t random_state = random_source.state;
        const float length = segment_length;
        const TreeParameters values = tree_parameters;
        view_state.angle_y = 33.0f;
        // As the drawing's GL copy and kept size stand after a frame of this tree.
        scene_setup.tree_store.filled = true;
        StoreSource& filled = scene_setup.tree_store.filled_from;
        filled.geometry_revision = tree_geometry.revision;
        filled.points = tree_geometry.point_x.data();
        filled.point_count = tree_geometry.point_x.size();
        filled.leaf_count = tree_geometry.leaf_a.size();

        ProgramRecords kept = take_records(how);
        tree_parameters.iterations = 3;  // the stopped action's own run, with other values, half done or whole
        tree_parameters.rule1_successor = "F[+F]";
        generate_tree("FX");
        const std::uint64_t revision_during_run = tree_geometry.revision;
        view_state.angle_y = 0.0f;
        put_back_records(std::move(kept), control_window.last_run_values);

        EXPECT_EQ(tree_geometry.point_x, tree.point_x);
        EXPECT_EQ(tree_geometry.point_z, tree.point_z);
        EXPECT_EQ(tree_geometry.point_depth, tree.point_depth);
        EXPECT_EQ(tree_geometry.leaf_a, tree.leaf_a);
        EXPECT_EQ(current_word, word);
        EXPECT_TRUE(same_values(tree_parameters, values, ValuesCompared::bit_for_bit));
        EXPECT_EQ(generation_snapshot.generated_iterations, snapshot.generated_iterations);
        EXPECT_EQ(generation_snapshot.start_random_state, snapshot.start_random_state);
        EXPECT_EQ(random_source.state, random_state);
        EXPECT_EQ(segment_length, length);
        EXPECT_EQ(view_state.angle_y, 33.0f);
        EXPECT_GT(tree_geometry.revision, revision_during_run) << "revisions only go forward";
        EXPECT_EQ(scene_setup.tree_store.filled_from.geometry_revision, tree_geometry.revision)
            << "the GL copy of the tree before is this tree";
        EXPECT_EQ(scene_setup.tree_store.filled_from.points, tree_geometry.point_x.data());
        scene_setup.tree_store = GlTreeStore{};
    }
}

// The panel's whole state, values through the fields: a stopped opening of another recipe leaves the fields
// showing what they showed.
TEST_F(KeptBeforeLongWork, PanelStatePutsTheFieldsBack) {
    generate()();
    const TreeParameters values = tree_parameters;
    panel_internal::ProgramState kept = panel_internal::take_program_state();
    control_window.iterations_spinner->set_int_val(2);
    control_window.rule1_successor_edit->set_text("FF");
    panel_internal::put_back(std::move(kept));
    EXPECT_TRUE(same_values(tree_parameters, values, ValuesCompared::bit_for_bit));
    EXPECT_EQ(control_window.iterations_spinner->get_int_val(), values.iterations);
    EXPECT_EQ(control_window.rule1_successor_edit->get_text(), values.rule1_successor);
}

// Escape is offered on a progress line only while the work that shows it can be stopped: once the work has
// ended, a line still shown (through the frame that may follow it) offers it no more; other texts stay.
TEST_F(KeptBeforeLongWork, EscapeIsOfferedOnlyWhileTheWorkCanBeStopped) {
    tk::StaticText& status = *control_window.status_line;
    panel_internal::show_progress_line("Drawing the tree", 100);
    EXPECT_EQ(status.get_text(), "Drawing the tree: 100%") << "no long work: nothing to stop";
    {
        const panel_internal::LongWork work;
        panel_internal::show_progress_line("Drawing the tree", 100);
        EXPECT_EQ(status.get_text(), "Drawing the tree: 100% (Escape to stop)");
    }
    EXPECT_EQ(status.get_text(), "Drawing the tree: 100%");
    {
        const panel_internal::LongWork work;
        status.set_text("Saved orvandel-001.png");
    }
    EXPECT_EQ(status.get_text(), "Saved orvandel-001.png");
}

}  // namespace
