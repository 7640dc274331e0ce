// A tiny program for the display test: a drawing window whose frames take about 200 ms and a toolkit window
// with a text field, a spinner, a checkbox and a button. Prints the laid-out rectangles once, and on a
// click of the button prints what the callback saw and ends with status 0. With "--stay" it never ends; with
// "--text=TEXT" (and --stay) the program sets the text field and the status line to TEXT at the start.
#include "toolkit/toolkit.h"

#include <GL/freeglut.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Idle posts a new frame on each pass, so the drawing window spends nearly all its time in this
// sleep, and clicks and keys are handled only between frames.
constexpr int slow_frame_ms = 200;
constexpr int probe_button_id = 7;

// The controls write text, count, amount and flag through the addresses given to them in main. The
// object sits at file scope because GLUT callbacks take no user pointer, and so the bound
// addresses stay valid for the whole run.
struct Probe {
    int main_window = 0;
    bool stay = false;
    bool printed = false;
    std::string text = "start";
    int count = 3;
    float amount = 1.5f;
    int flag = 0;
    // The seen values start equal to the bound ones, so idle reports nothing until a value really
    // changes.
    std::string seen_text = "start";  // what idle last reported
    int seen_count = 3;
    float seen_amount = 1.5f;
    int seen_flag = 0;
    tk::Window* window = nullptr;
    tk::EditText* edit = nullptr;
    tk::Spinner* spinner = nullptr;
    tk::Spinner* float_spinner = nullptr;
    tk::Button* button = nullptr;
} probe;

void slow_display() {
    std::this_thread::sleep_for(std::chrono::milliseconds(slow_frame_ms));
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();
}

void print_rect(const char* name, const tk::Control* control) {
    const auto& r = control->rect();
    std::printf("%s %d %d %d %d\n", name, r.x, r.y, r.w, r.h);
}

void idle() {
    // The button has no width until it is laid out, so waiting for one keeps empty rectangles out
    // of the output.
    if (!probe.printed && probe.button->rect().w > 0) {
        probe.printed = true;
        print_rect("edit", probe.edit);
        print_rect("spinner", probe.spinner);
        print_rect("float_spinner", probe.float_spinner);
        print_rect("button", probe.button);
        // Output to a pipe is held in a buffer, and with --stay no normal exit would flush it.
        std::fflush(stdout);
    }
    // Exact comparison of the float works because seen_amount is a plain copy. Changes made
    // between two idle passes come out as one line.
    if (probe.text != probe.seen_text || probe.count != probe.seen_count || probe.amount != probe.seen_amount ||
        probe.flag != probe.seen_flag) {
        probe.seen_text = probe.text;
        probe.seen_count = probe.count;
        probe.seen_amount = probe.amount;
        probe.seen_flag = probe.flag;
        std::printf("now text=%s count=%d amount=%.3f flag=%d\n", probe.text.c_str(), probe.count,
                    static_cast<double>(probe.amount), probe.flag);
        std::fflush(stdout);
    }
    glutPostWindowRedisplay(probe.main_window);
}

// Both buttons share this callback, so the id tells them apart: 7 for "Press me", 8 for "Other".
// The values come from the bound variables, which already hold a text still being typed, because a
// press ends the open edit first.
void on_button(int id) {
    std::printf("clicked %d current=%s text=%s count=%d\n", id,
                glutGetWindow() == probe.main_window ? "main" : "other", probe.text.c_str(), probe.count);
    std::fflush(stdout);
    if (!probe.stay) std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    const char* text_option = "--text=";
    std::string set_text;
    bool set_any = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stay") == 0) probe.stay = true;
        if (std::strncmp(argv[i], text_option, std::strlen(text_option)) == 0) {
            // Skips the 7 characters of the option, so "--text=FF" gives "FF". If it is repeated,
            // the last one wins.
            set_text = argv[i] + std::strlen(text_option);
            // Tells an empty "--text=", which clears the field, from no option at all.
            set_any = true;
        }
    }
    // GLUT is shown only the program name, so it never tries to parse this program's own options.
    int glut_argc = 1;
    glutInit(&glut_argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(20, 20);
    glutInitWindowSize(300, 300);
    probe.main_window = glutCreateWindow("Probe drawing");
    glutDisplayFunc(slow_display);

    glutInitWindowPosition(400, 20);
    probe.window = tk::master.create_glui("Probe options", 0, -1, -1);
    tk::Panel* panel = probe.window->add_panel("Probe", tk::PanelStyle::Embossed);
    probe.edit = probe.window->add_edittext_to_panel(panel, "Text: ", &probe.text);
    probe.edit->set_w(200);
    probe.spinner = probe.window->add_spinner_to_panel(panel, "Count:", &probe.count);
    // The starting count of 3 lies within 1 to 7, so setting the limits corrects nothing and
    // causes no report.
    probe.spinner->set_int_limits(1, 7, tk::LimitKind::Clamp);
    probe.spinner->set_alignment(tk::Align::Right);
    probe.window->add_column_to_panel(panel, false);
    probe.float_spinner = probe.window->add_spinner_to_panel(panel, "Amount:", &probe.amount);
    probe.float_spinner->set_alignment(tk::Align::Right);
    probe.window->add_checkbox_to_panel(panel, "Flag", &probe.flag);
    tk::Panel* buttons = probe.window->add_panel("Buttons", tk::PanelStyle::Embossed);
    probe.button = probe.window->add_button_to_panel(buttons, "Press me", probe_button_id, on_button);
    probe.window->add_column_to_panel(buttons, false);
    probe.window->add_button_to_panel(buttons, "Other", probe_button_id + 1, on_button);
    tk::StaticText* status = probe.window->add_statictext("Status line");
    if (set_any) {
        // This writes probe.text at once, so the first idle pass prints a "now" line unless TEXT
        // is "start".
        probe.edit->set_text(set_text);
        status->set_text(set_text);
    }
    probe.window->set_main_gfx_window(probe.main_window);
    // Idle dereferences the control pointers, so they must all be set before the main loop starts
    // calling it.
    tk::master.set_glutIdleFunc(idle);
    glutMainLoop();
    return 0;
}
