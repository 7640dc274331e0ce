// Start-up: the heap set for frames, display mode, the drawing window and its callbacks (its showing and
// hiding among them), the leaf colours, the depth test, the control window, the defaults and a recipe named
// on the command line. Needs GLUT, the renderer and the control panel.
#include "app/app.h"

#include "app/drawing_input.h"

#include "panel/panel.h"
#include "render/render.h"

#include <GL/freeglut.h>

#include <cstdlib>

#include <string>
#include <string_view>

namespace {

constexpr std::string_view program_version = "1.0";
constexpr std::string_view usage =
    "Usage: orvandel [FILE]\n"
    "Grows a 3-D tree from a small L-system and shows it, with a window of controls beside it.\n"
    "\n"
    "  FILE        a recipe to open at start-up (what S saves, such as orvandel-001.tree; any name)\n"
    "  --help, -h  show this help and end\n"
    "  --version   show the version and end\n"
    "  --          the next argument is the FILE, even if it starts with -\n"
    "\n"
    "A FILE that cannot be opened leaves the defaults; the reason goes to the control window and stderr.\n"
    "orvandel-grow makes trees without a window (orvandel-grow --help).\n";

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

ProgramArguments read_program_arguments(int argc, const char* const* argv) {
    ProgramArguments read;
    // What is not used changes nothing, and is named on stderr.
    const auto ignore = [&](const std::string& what) {
        read.text += for_terminal("orvandel: ignored " + what) + "\n";
    };
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!options_end && argument == "--") {
            options_end = true;
        } else if (!options_end && (argument == "--help" || argument == "-h")) {
            read.verdict = ProgramArguments::Verdict::help;
            read.text = std::string(usage);
            return read;
        } else if (!options_end && argument == "--version") {
            read.verdict = ProgramArguments::Verdict::version;
            read.text = "orvandel " + std::string(program_version) + " (recipe format " +
                        std::to_string(recipe_format_version) + ")\n";
            return read;
        } else if (!options_end && argument.size() > 1 && argument.front() == '-') {
            ignore("the unknown option " + argument + " (orvandel --help lists the options)");
        } else if (argument.empty()) {
            ignore("an empty argument");
        } else if (!read.recipe_path.empty()) {
            ignore(argument + ": one recipe at a time, and " + read.recipe_path + " is opened");
        } else {
            read.recipe_path = argument;
        }
    }
    return read;
}

void start_program(const std::string& recipe_path) {
    keep_frame_memory();
    // Mesa keeps a shader cache under ~/.cache unless told not to; saving is the only time we write a file.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);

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
