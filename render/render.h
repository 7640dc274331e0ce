// The drawing window's scene: projection, the redisplay loop and the tree renderer, plus the view state
// that the buttons write. Reads the generation records; draws with fixed-function GL through GLUT.
#pragma once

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
