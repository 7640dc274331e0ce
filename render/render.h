// The drawing window's scene: projection, the redisplay loop and the tree renderer, plus the view state
// that the buttons write. Reads the generation records; draws with fixed-function GL through GLUT.
#pragma once

#include <cstddef>
#include <string>

constexpr float start_angle_x = 90.0f;  // degrees
constexpr float start_angle_y = 0.0f;   // degrees

// Rotation of the drawn tree. Angles in degrees; the speed in degrees per drawn frame.
struct ViewState {
    float angle_x = start_angle_x;
    float angle_y = start_angle_y;
    float speed_y = 0.0f;
};
extern ViewState view_state;

// Parameters at their defaults, no tree, no word, the first snapshot, the random sequence at its start and
// the start view: the program as the main loop first finds it. For tests and the fuzzer.
void reset_program_state();

struct Rgb {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

// Fixed once at start-up, before the main loop.
struct SceneSetup {
    int main_window = 0;               // GLUT id of the drawing window
    Rgb leaf_base_colour;              // (0, 0, 0) until set_leaf_colours()
    Rgb leaf_tip_colour;
    void (*frame_end_hook)() = nullptr;  // runs after the frame is drawn, right before the swap
};
extern SceneSetup scene_setup;

void set_leaf_colours();
void reshape_view(int width, int height);
void idle_redisplay();   // registered only while the tree turns: at rest the main loop waits for events
void request_frame();    // one more frame of the drawing window, from any window's callback
void display_scene();

// Looking around the tree from the drawing window.
void fit_view();  // the whole tree in the window, at the current angles; nothing on an empty drawing

// The current tree as a Wavefront OBJ model, the same tree the frame draws: every segment an `l` element
// between its two points, every drawn leaf an `f` triangle, vertex colours as `v x y z r g b` (0..1) in the
// drawing's colours, turned so that +y is up. A comment header tells the counts and how the tree was made.
struct TreeModel {
    std::string text;
    std::size_t segments = 0;  // `l` elements
    std::size_t leaves = 0;    // `f` elements; none while leaves are not shown
    std::size_t vertices = 0;
};
TreeModel tree_model();
