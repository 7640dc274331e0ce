// Start-up: the heap set for frames, display mode, the drawing window and its callbacks (its showing and
// hiding among them), the leaf colours, the depth test, the control window, the defaults and a recipe named
// on the command line. Needs GLUT, the renderer and the control panel.
#include "app/app.h"

#include "app/drawing_input.h"

#include "panel/panel.h"
#include "render/render.h"

#include <GL/freeglut.h>

#include <string>
#include <string_view>

namespace {

constexpr int drawing_window_x = 150;     // screen pixels
constexpr int drawing_window_y = 50;
constexpr int drawing_window_size = 600;  // pixels, width and height

// Unmapped or iconified, the drawing window gets no frames (GLUT draws no hidden window), so the turning
// stops costing anything; shown again, it goes on from the angle it had.
void on_drawing_window_status(int status) {
    const bool shown = status != GLUT_HIDDEN;
    if (shown == scene_setup.drawing_window_shown) return;
    scene_setup.drawing_window_shown = shown;
    follow_turning();
    if (shown) request_frame();
}

}  // namespace

std::string recipe_argument(int argc, const char* const* argv) {
    constexpr std::string_view recipe_extension = ".tree";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.size() > recipe_extension.size() &&
            argument.substr(argument.size() - recipe_extension.size()) == recipe_extension) {
            return std::string(argument);
        }
    }
    return "";
}

void start_program(const std::string& recipe_path) {
    keep_frame_memory();

    // freeglut insists on glutInit before the first window; it gets our own argument list, never the user's.
    char program_name[] = "orvandel";
    char* glut_argv[] = {program_name, nullptr};
    int glut_argc = 1;
    glutInit(&glut_argc, glut_argv);

    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(drawing_window_x, drawing_window_y);
    glutInitWindowSize(drawing_window_size, drawing_window_size);
    scene_setup.main_window = glutCreateWindow("Orvandel");
    glutDisplayFunc(display_scene);
    glutReshapeFunc(reshape_view);
    glutWindowStatusFunc(on_drawing_window_status);
    install_drawing_input();
    set_leaf_colours();
    glEnable(GL_DEPTH_TEST);

    build_control_window();
    scene_setup.frame_end_hook = frame_end;
    scene_setup.store_fill_watch = drawing_progress_watch();
    reset_defaults();
    if (!recipe_path.empty()) open_recipe_file(recipe_path);
    start_history();
}
