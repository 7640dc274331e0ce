// The toolkit on GLUT: each control window's GLUT window and Dear ImGui context, its input callbacks that
// queue events, the key translation fed to ImGui, the redisplay that runs GUI frames and draws, the timers of
// a held spinner arrow, and the program's idle function. Needs freeglut, OpenGL and Dear ImGui 1.86 with its
// GLUT and OpenGL2 backends (lifecycle calls only).
#include "toolkit/view.h"
#include "toolkit/wide_chars.h"
#include "toolkit/x_state.h"

#include <GL/freeglut.h>
#include <backends/imgui_impl_glut.h>
#include <backends/imgui_impl_opengl2.h>

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace tk {

Master master;

namespace {

// GLUT reports a wheel notch as a press and release of these buttons; queued under the same codes.
constexpr int wheel_up_button = 3;
constexpr int wheel_down_button = 4;

constexpr int first_window_size = 100;          // until the first layout gives the real size
constexpr int settle_frames = 2;                // frames ImGui needs to show hover and focus changes
constexpr float never_repeat_seconds = 1.0e6f;  // keys repeat through GLUT's own (the desktop's) key events
constexpr int max_frames_per_redisplay = 32;
// Where glyphs beyond Latin-1 come from, first come first served: Greek, Cyrillic and much more; then CJK.
constexpr const char* wide_glyph_fonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
};

bool glut_initialised() { return glutGet(GLUT_INIT_STATE) != 0; }

Window* window_of_glut(int id) {
    if (id == 0) return nullptr;
    for (const auto& window : master.windows())
        if (window->glut_window() == id) return window.get();
    return nullptr;
}

WindowView* view_of_current() {
    Window* window = window_of_glut(glutGetWindow());
    return window != nullptr ? WindowView::of(*window) : nullptr;
}

void enqueue(InputEvent event) {
    WindowView* view = view_of_current();
    if (view == nullptr) return;
    view->queue.push(event);
    glutPostRedisplay();
}

// A key event: its modifiers and physical key as X reported them (x11_keys.cpp), or GLUT's reading of the
// modifiers where X's facts did not come along.
void enqueue_key(InputKind kind, int code, bool down, int x, int y) {
    InputEvent event{kind, code, down, x, y, 0, 0};
    if (y == key_facts_mark_y) {
        const KeyFacts facts = unpack_key_facts(x);
        event.modifiers = facts.modifiers;
        event.key_code = facts.key_code;
        event.x = event.y = 0;
    } else {
        event.modifiers = glutGetModifiers();  // valid only inside an input callback
    }
    enqueue(event);
}

void on_display() {
    Window* window = window_of_glut(glutGetWindow());
    if (window != nullptr) WindowView::display(*window);
}

void on_reshape(int, int) { glutPostRedisplay(); }

void on_mouse(int button, int state, int x, int y) {
    constexpr int buttons_known = 3;  // left, right, middle; the wheel comes as buttons 3 and 4
    if (button == wheel_up_button || button == wheel_down_button) {
        // One notch, as a press (the release that follows means nothing): it scrolls the list under it.
        if (state == GLUT_DOWN) enqueue({InputKind::MouseButton, button, true, x, y, 0, 0});
        return;
    }
    if (button < 0 || button >= buttons_known) return;
    const int imgui_button = button == GLUT_LEFT_BUTTON ? 0 : button == GLUT_RIGHT_BUTTON ? 1 : 2;
    enqueue({InputKind::MouseButton, imgui_button, state == GLUT_DOWN, x, y, 0, 0});
}

void on_motion(int x, int y) { enqueue({InputKind::Motion, 0, false, x, y, 0, 0}); }

void on_keyboard(unsigned char c, int x, int y) {
    if (y == wide_key_mark_y) {  // a character beyond Latin-1, carried in x (x11_keys.cpp)
        enqueue({InputKind::Character, x, true, 0, 0, 0, 0});
        return;
    }
    enqueue_key(InputKind::Key, c, true, x, y);
}
void on_keyboard_up(unsigned char c, int x, int y) { enqueue_key(InputKind::KeyUp, c, false, x, y); }
void on_special(int key, int x, int y) { enqueue_key(InputKind::Special, key, true, x, y); }
void on_special_up(int key, int x, int y) { enqueue_key(InputKind::SpecialUp, key, false, x, y); }

void on_idle() {
    if (master.idle_function() != nullptr) master.idle_function()();
}

// A held spinner arrow: the timer carries the hold's token; a hold that has ended or changed ignores it.
void on_arrow_timer(int token) {
    for (const auto& window : master.windows()) {
        WindowView* view = WindowView::of(*window);
        if (view == nullptr || view->hold_token != token || view->dragging == nullptr || view->held_direction == 0)
            continue;
        view->dragging->step(view->held_direction);
        glutTimerFunc(Spinner::hold_repeat_ms, on_arrow_timer, token);
    }
}

// Makes `id` current, if it is a window, and gives back the one that was.
class CurrentWindow {
public:
    explicit CurrentWindow(int id) : previous_(glutGetWindow()) {
        if (id != 0) glutSetWindow(id);
    }
    ~CurrentWindow() {
        if (previous_ != 0) glutSetWindow(previous_);
    }
    CurrentWindow(const CurrentWindow&) = delete;
    CurrentWindow& operator=(const CurrentWindow&) = delete;

private:
    int previous_;
};

}  // namespace

// ---- WindowView ----

WindowView::WindowView(Window& owner) : window(owner) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigInputTextCursorBlink = false;  // the window is drawn only on input, so a blink would freeze
    io.KeyRepeatDelay = never_repeat_seconds;
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(0.0f, 0.0f);
    style.WindowRounding = 0.0f;
    style.WindowBorderSize = 0.0f;
    style.FrameRounding = 0.0f;
    style.FrameBorderSize = 1.0f;
    style.FramePadding = ImVec2(frame_padding_x, frame_padding_y);
    style.ItemInnerSpacing = ImVec2(label_gap, label_gap);
    style.Colors[ImGuiCol_WindowBg] = ImVec4(0.90f, 0.90f, 0.89f, 1.0f);
    style.Colors[ImGuiCol_FrameBg] = ImVec4(1.0f, 1.0f, 1.0f, 1.0f);
    style.Colors[ImGuiCol_Border] = ImVec4(0.0f, 0.0f, 0.0f, 0.35f);
    style.Colors[ImGuiCol_Button] = ImVec4(0.84f, 0.84f, 0.83f, 1.0f);
    style.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.78f, 0.83f, 0.92f, 1.0f);
    style.Colors[ImGuiCol_ButtonActive] = ImVec4(0.64f, 0.72f, 0.86f, 1.0f);
    style.Colors[ImGuiCol_CheckMark] = ImVec4(0.10f, 0.10f, 0.10f, 1.0f);
    ImGui_ImplGLUT_Init();
    ImGui_ImplOpenGL2_Init();
    ImGui::SetCurrentContext(previous != nullptr ? previous : context);
    frames_to_settle = settle_frames;
    watch_x_keys(x_window);  // the new window's context is current
}

// Needs the window's GL context current (the font texture lives there).
WindowView::~WindowView() {
    unwatch_x_keys(x_window);
    ImGui::SetCurrentContext(context);
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplGLUT_Shutdown();
    ImGui::DestroyContext(context);
}

// Hands one queued event to ImGui, as the GLUT backend's callbacks would have at the time it arrived, with
// keys through the translator.
void WindowView::feed(const InputEvent& event) {
    ImGuiIO& io = ImGui::GetIO();
    if (event.kind == InputKind::Character) {  // no key, so no modifiers of its own
        io.AddInputCharacter(keys.translate(event).character);
        return;
    }
    io.KeyCtrl = (event.modifiers & GLUT_ACTIVE_CTRL) != 0;
    io.KeyShift = (event.modifiers & GLUT_ACTIVE_SHIFT) != 0;
    io.KeyAlt = (event.modifiers & GLUT_ACTIVE_ALT) != 0;
    io.KeySuper = (event.modifiers & GLUT_ACTIVE_SUPER) != 0;
    constexpr int ctrl_a = 1, ctrl_z = 26;  // GLUT's codes of Ctrl+letter
    if (event.kind == InputKind::Key && io.KeyCtrl && event.code >= ctrl_a && event.code <= ctrl_z &&
        window.shortcut_callback_ != nullptr && !io.WantTextInput) {
        shortcut = 'a' + event.code - ctrl_a + (io.KeyShift ? Window::shortcut_shift : 0);
        return;
    }
    switch (event.kind) {
    case InputKind::Motion:
        io.MousePos = ImVec2(static_cast<float>(event.x), static_cast<float>(event.y));
        return;
    case InputKind::MouseButton:
        io.MousePos = ImVec2(static_cast<float>(event.x), static_cast<float>(event.y));
        if (event.code == wheel_up_button || event.code == wheel_down_button) {
            io.MouseWheel += event.code == wheel_up_button ? 1.0f : -1.0f;  // notches
        } else {
            io.MouseDown[event.code] = event.down;
        }
        return;
    case InputKind::Key:
    case InputKind::KeyUp:
    case InputKind::Special:
    case InputKind::SpecialUp:
    case InputKind::Character: break;
    }
    constexpr int escape = 27;
    if (event.kind == InputKind::Key && event.code == escape) escape_pressed = true;
    const TranslatedKey key = keys.translate(event);
    for (const KeyChange& change : key.slots)
        if (change.slot >= 0 && change.slot < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[change.slot] = change.down;
    if (key.character != 0) io.AddInputCharacter(key.character);
}

void WindowView::start_arrow_hold(Spinner&, int direction) {
    held_direction = direction;
    ++hold_token;
    if (glut_initialised()) glutTimerFunc(Spinner::hold_delay_ms, on_arrow_timer, hold_token);
}

void WindowView::stop_arrow_hold() {
    held_direction = 0;
    ++hold_token;
}

// One GUI frame: with_input, the next frame's share of the queued input; then the layout and the widgets.
// Leaves the draw data for rendering and the button released in this frame, if any, in `clicked`.
void WindowView::gui_frame(int width, int height, bool with_input) {
    escape_pressed = false;
    if (with_input)
        for (const InputEvent& event : queue.take_frame()) feed(event);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplGLUT_NewFrame();

    in_frame = true;
    clicked = nullptr;
    layout();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(std::max(size.x, io.DisplaySize.x), std::max(size.y, io.DisplaySize.y)));
    // No background: the clear before rendering paints the same colour, and a second full-window fill is
    // the largest part of drawing this window with software GL.
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                       ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground;
    ImGui::Begin("##controls", nullptr, flags);
    for (Control* item : window.top_level_) draw_control(*item, *this);
    ImGui::End();
    ImGui::Render();
    in_frame = false;
}

bool WindowView::glyphs_missing() {
    bool missing = false;
    for (const auto& control : window.controls_)
        for (const std::string* text : control->shown_texts())
            missing = add_wide_characters(*text, wide_glyphs) || missing;
    return missing;
}

// The built-in font as it always is, with glyphs beyond Latin-1 merged in from the system's fonts, only those
// that are shown (a whole CJK range would make the start slow). Between frames, in the window's context.
void WindowView::rebuild_font() {
    glyph_ranges.clear();
    for (unsigned character : wide_glyphs) {  // each a range of its own
        glyph_ranges.push_back(static_cast<ImWchar>(character));
        glyph_ranges.push_back(static_cast<ImWchar>(character));
    }
    glyph_ranges.push_back(0);
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    atlas.AddFontDefault();
    const float font_pixels = atlas.ConfigData.back().SizePixels;  // the merged glyphs take the built-in size
    ImFontConfig merged;
    merged.MergeMode = true;
    for (const char* path : wide_glyph_fonts) {
        std::FILE* file = std::fopen(path, "rb");
        if (file == nullptr) continue;  // such characters show the fallback glyph
        std::fclose(file);
        atlas.AddFontFromFileTTF(path, font_pixels, &merged, glyph_ranges.data());
    }
    ImGui_ImplOpenGL2_DestroyFontsTexture();
    ImGui_ImplOpenGL2_CreateFontsTexture();
}

// Draws the last GUI frame into the control window, which is current. A text with characters the font lacks
// first has them added, and the frame built again with them.
void WindowView::render(int width, int height) {
    if (glyphs_missing()) {
        rebuild_font();
        Button* pending = clicked;
        gui_frame(width, height, false);
        clicked = pending;  // a frame without input clicks nothing
    }
    glViewport(0, 0, width, height);
    const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(background.x, background.y, background.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    glutSwapBuffers();
}

// One redisplay of the control window, which is GLUT's current window. Runs GUI frames until the queued
// input is used up (each frame takes at most one button or key transition), so that input keeps pace even
// when the drawing window makes every main-loop turn slow; draws the last of them.
void WindowView::frame() {
    ImGui::SetCurrentContext(context);
    if (window.changed_ || !queue.empty()) frames_to_settle = settle_frames;
    window.changed_ = false;
    const int width = glutGet(GLUT_WINDOW_WIDTH);
    const int height = glutGet(GLUT_WINDOW_HEIGHT);

    for (int n = 1;; ++n) {
        gui_frame(width, height, true);
        if (clicked != nullptr) {
            // After the frame has ended, so that a callback may end the process, destroy windows or redraw.
            Button* button = clicked;
            clicked = nullptr;
            button->press();
            ImGui::SetCurrentContext(context);
        }
        if (shortcut != 0) {
            const int key = shortcut;
            shortcut = 0;
            window.call_button(window.shortcut_callback_, key);
            ImGui::SetCurrentContext(context);
        }
        if (queue.empty() || window.closing_ || n == max_frames_per_redisplay) break;
    }
    if (window.closing_) {
        glutPostWindowRedisplay(window.glut_window_);
        return;
    }

    glutSetWindow(window.glut_window_);  // a callback may have left another window current
    render(width, height);

    const int wanted_width = static_cast<int>(size.x);
    const int wanted_height = static_cast<int>(size.y);
    if (wanted_width != width || wanted_height != height) glutReshapeWindow(wanted_width, wanted_height);

    if (!queue.empty() || frames_to_settle > 0) {
        if (frames_to_settle > 0) --frames_to_settle;
        glutPostWindowRedisplay(window.glut_window_);
    }
}

// A closed window goes away at its next redisplay; its controls stay, without a view.
void WindowView::display(Window& window) {
    if (window.view_ == nullptr) return;
    if (!window.closing_) {
        window.view_->frame();
        return;
    }
    window.view_.reset();  // its GL context is current: this is its own display callback
    glutDestroyWindow(window.glut_window_);
    window.glut_window_ = 0;
}

// ---- Window: the view-side operations ----

Window::Window(std::string title) : title_(std::move(title)) {}

Window::~Window() {
    if (view_ != nullptr && glut_initialised() && glut_window_ != 0) {
        glutSetWindow(glut_window_);  // the GUI's GL objects belong to this window's context
        view_.reset();
    } else {
        view_.release();  // no context to free GL objects in: leave them to the process's end
    }
}

void Window::value_written() {
    ++write_count_;
    value_shown();
    if (main_gfx_window_ != 0 && glut_initialised()) glutPostWindowRedisplay(main_gfx_window_);
}

void Window::value_shown() {
    changed_ = true;
    if (glut_window_ != 0 && glut_initialised()) glutPostWindowRedisplay(glut_window_);
}

void Window::close() {
    closing_ = true;
    if (glut_window_ != 0) glutPostWindowRedisplay(glut_window_);
}

void Window::redraw_now() {
    if (view_ == nullptr || glut_window_ == 0 || closing_ || !glut_initialised() || view_->in_frame) return;
    ImGuiContext* previous_context = ImGui::GetCurrentContext();
    {
        const CurrentWindow current(glut_window_);
        ImGui::SetCurrentContext(view_->context);
        const int width = glutGet(GLUT_WINDOW_WIDTH);
        const int height = glutGet(GLUT_WINDOW_HEIGHT);
        Button* pending = view_->clicked;
        view_->gui_frame(width, height, false);
        view_->clicked = pending;  // a frame without input clicks nothing
        view_->render(width, height);
    }
    ImGui::SetCurrentContext(previous_context);
}

void Window::take_queued_input() {
    if (view_ == nullptr || glut_window_ == 0 || closing_ || !glut_initialised() || view_->in_frame) return;
    ImGuiContext* previous_context = ImGui::GetCurrentContext();
    {
        const CurrentWindow current(glut_window_);
        // frame() takes at most max_frames_per_redisplay frames of input at a time.
        while (view_ != nullptr && !view_->queue.empty() && !closing_) view_->frame();
    }
    ImGui::SetCurrentContext(previous_context);
}

bool Window::pass_key_to_open_edit(int key, int modifiers) {
    bool open = false;
    for (const auto& control : controls_) open = open || control->edit_open();
    if (!open || view_ == nullptr) return false;
    // Press and release reach the GUI in frames of their own (a pair in one frame is lost).
    view_->queue.push(InputEvent{InputKind::Key, key, true, 0, 0, modifiers, 0});
    view_->queue.push(InputEvent{InputKind::KeyUp, key, false, 0, 0, modifiers, 0});
    take_queued_input();
    return true;
}

void Window::call_button(ButtonCallback callback, int id) {
    const bool with_glut = glut_initialised();
    const int previous = with_glut ? glutGetWindow() : 0;
    if (with_glut && main_gfx_window_ != 0) glutSetWindow(main_gfx_window_);
    callback(id);
    if (with_glut && previous != 0) glutSetWindow(previous);
}

// ---- Master ----

Window* Master::create_glui(const std::string& title, int flags, int x, int y) {
    assert(flags == 0 && "only top-level windows are made");
    (void)flags;
    windows_.push_back(std::make_unique<Window>(title));
    Window* window = windows_.back().get();
    if (!glut_initialised()) return window;  // the model alone, as in tests

    const int previous = glutGetWindow();
    const int mode = glutGet(GLUT_INIT_DISPLAY_MODE);
    const int init_x = glutGet(GLUT_INIT_WINDOW_X), init_y = glutGet(GLUT_INIT_WINDOW_Y);
    const int init_w = glutGet(GLUT_INIT_WINDOW_WIDTH), init_h = glutGet(GLUT_INIT_WINDOW_HEIGHT);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
    if (x != -1 || y != -1) glutInitWindowPosition(x, y);
    glutInitWindowSize(first_window_size, first_window_size);
    window->glut_window_ = glutCreateWindow(title.c_str());
    glutInitDisplayMode(static_cast<unsigned>(mode));
    glutInitWindowPosition(init_x, init_y);
    glutInitWindowSize(init_w, init_h);

    glutDisplayFunc(on_display);
    glutReshapeFunc(on_reshape);
    glutMouseFunc(on_mouse);
    glutMotionFunc(on_motion);
    glutPassiveMotionFunc(on_motion);
    glutKeyboardFunc(on_keyboard);
    glutKeyboardUpFunc(on_keyboard_up);
    glutSpecialFunc(on_special);
    glutSpecialUpFunc(on_special_up);
    window->view_ = std::make_unique<WindowView>(*window);
    if (previous != 0) glutSetWindow(previous);
    return window;
}

void Master::set_glutIdleFunc(IdleFunction idle) {
    idle_ = idle;
    // Input, changed values and timers post their own redisplays: without a program idle function there is
    // nothing to do on idle turns, and registering one would keep the main loop spinning.
    if (glut_initialised()) glutIdleFunc(idle != nullptr ? on_idle : nullptr);
}

}  // namespace tk
