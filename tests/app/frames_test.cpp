// The real program under a display: the drawing window is drawn on every main-loop turn only while the tree
// turns; at rest it is drawn once after each change and never again, and the main loop has no idle work.
// Main-loop turns are made here the way GLUT's own loop makes them, so frames can be counted per turn.
#include "app/app.h"
#include "generation/generation.h"
#include "panel/panel.h"
#include "render/render.h"
#include "toolkit/toolkit.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

constexpr int rest_turns = 200;
constexpr auto turn_pause = std::chrono::milliseconds(2);  // lets the X server's answers arrive

struct Frames {
    int drawn = 0;
    void (*program_hook)() = nullptr;  // the program's own end of a frame, still run
};
Frames frames;

void counting_hook() {
    ++frames.drawn;
    frames.program_hook();
}

// One turn of the main loop: pending events and redisplays, then the idle function if one is registered.
void turn() {
    glutMainLoopEvent();
    if (tk::master.idle_function() != nullptr) tk::master.idle_function()();
    std::this_thread::sleep_for(turn_pause);
}

int frames_over(int turns) {
    const int before = frames.drawn;
    for (int i = 0; i < turns; ++i) turn();
    return frames.drawn - before;
}

class RestingProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        start_program();
        frames.program_hook = scene_setup.frame_end_hook;
        scene_setup.frame_end_hook = counting_hook;
        glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
        frames_over(rest_turns);  // the windows appear and draw their first frames
    }
};

TEST_F(RestingProgram, NoneAtRestAndNoIdleWork) {
    EXPECT_EQ(tk::master.idle_function(), nullptr);
    EXPECT_EQ(frames_over(rest_turns), 0);
    control_button(generate_button);
    frames_over(rest_turns);
    EXPECT_EQ(frames_over(rest_turns), 0) << "a tree at rest is not drawn again";
}

// Each change that can alter the picture or the coupled limits draws exactly one more frame.
TEST_F(RestingProgram, EachChangeDrawsOneFrame) {
    const ControlWindow& c = control_window;
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"Generate", [] { control_button(generate_button); }},
        {"Show leaves", [&] { c.show_leaves_checkbox->toggle(); }},
        {"a spinner step", [&] { c.theta_min_spinner->step(1); }},
        {"a text edit", [&] {
             c.seed_edit->begin_edit();
             c.seed_edit->edit_buffer() = "F";
             c.seed_edit->end_edit();
         }},
        {"Stop while still", [] { control_button(stop_button); }},
        {"Reset", [] { control_button(reset_button); }},
        {"resize", [] {
             glutSetWindow(scene_setup.main_window);
             glutReshapeWindow(500, 600);
         }},
        {"resize back", [] {
             glutSetWindow(scene_setup.main_window);
             glutReshapeWindow(600, 600);
         }},
    };
    for (const auto& c_ : cases) {
        SCOPED_TRACE(c_.what);
        ASSERT_EQ(frames_over(rest_turns / 4), 0);
        c_.change();
        EXPECT_EQ(frames_over(rest_turns), 1);
    }
}

TEST_F(RestingProgram, EveryTurnWhileTurningThenOneAfterStop) {
    control_button(play_button);
    EXPECT_NE(tk::master.idle_function(), nullptr);
    frames_over(1);
    EXPECT_EQ(frames_over(50), 50);
    control_button(stop_button);
    EXPECT_EQ(tk::master.idle_function(), nullptr);
    EXPECT_EQ(frames_over(rest_turns), 1);
    EXPECT_EQ(frames_over(rest_turns), 0);

    control_button(play_button);
    frames_over(10);
    control_button(reset_button);  // Reset stops the turning too
    EXPECT_EQ(tk::master.idle_function(), nullptr);
    EXPECT_EQ(frames_over(rest_turns), 1);
}

// Unmapped (as when iconified) the turning window is drawn no more and the main loop has no idle work; shown
// again, it turns on from the angle it had.
TEST_F(RestingProgram, NoWorkWhileTheTurningWindowIsHidden) {
    control_button(generate_button);
    control_button(play_button);
    frames_over(10);
    ASSERT_NE(tk::master.idle_function(), nullptr);

    glutSetWindow(scene_setup.main_window);
    glutHideWindow();
    frames_over(rest_turns / 4);  // the unmapping comes back from the X server
    const float hidden_at = view_state.angle_y;
    EXPECT_FALSE(scene_setup.drawing_window_shown);
    EXPECT_EQ(tk::master.idle_function(), nullptr) << "no idle turns while nothing can be drawn";
    EXPECT_EQ(frames_over(rest_turns), 0);
    EXPECT_EQ(view_state.angle_y, hidden_at);

    // Stop and Play while hidden keep it so.
    control_button(stop_button);
    control_button(play_button);
    EXPECT_EQ(tk::master.idle_function(), nullptr);

    glutSetWindow(scene_setup.main_window);
    glutShowWindow();
    frames_over(rest_turns / 4);
    EXPECT_TRUE(scene_setup.drawing_window_shown);
    EXPECT_NE(tk::master.idle_function(), nullptr);
    const float shown_at = view_state.angle_y;
    EXPECT_EQ(frames_over(20), 20);
    EXPECT_GT(shown_at, hidden_at);
    EXPECT_FLOAT_EQ(view_state.angle_y, shown_at + 20 * 0.4f);

    control_button(reset_button);
    frames_over(rest_turns);
}

}  // namespace
