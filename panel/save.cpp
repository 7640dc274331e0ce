// Saving the current tree from the drawing window: the picture as shown (read back from GL at the end of
// the next frame) as a PNG, the model as an OBJ, its recipe and its mesh as a GLB, as the "Save" panel chooses
// them, one numbered set through model/'s safe files, one save per key press, reported on the status line. The
// only files the program ever writes. Needs GL and GLUT for the picture.
#include "panel/panel.h"

#include "panel/internal.h"

#include "model/glb.h"
#include "model/model.h"
#include "model/png.h"
#include "model/recipe.h"
#include "model/safe_file.h"
#include "render/render.h"
#include "toolkit/toolkit.h"

#include <GL/gl.h>
#include <GL/freeglut.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char* file_stem = "orvandel-";
constexpr std::size_t segments_drawn_slowly = 500'000;  // a frame of this many takes some 0.1 s or more
constexpr int rgb_channels = 3;
constexpr const char* nothing_chosen = "Nothing saved: choose at least one file in the \"Save\" panel";

std::string png_bytes(const Picture& picture) {
    StringSink bytes;
    return write_png(picture.width, picture.height, picture.rgb.data(), bytes) ? bytes.text : std::string();
}

bool save_stopped() { return control_window.stop != ControlWindow::Stop::none; }

// The chosen files of one save, in the order of saved_file_kinds, which is the order their names are claimed
// and reported. With a recipe the set is the save of S: the picture, the model, the mesh when it fits its
// budget (`glb` says why not otherwise) and the recipe; without, the picture and the model.
std::vector<NumberedFile> files_of_a_save(const Picture& picture, const DrawnTree& tree,
                                          const std::string* recipe_text, const GlbPlan* glb,
                                          const SaveChoice& choice, ProgressWatch watch) {
    std::vector<NumberedFile> files;
    for (const SavedFileKind& kind : saved_file_kinds) {
        switch (kind.kind) {
        case SavedKind::png:
            if (!choice.png) break;
            files.push_back({kind.ending, [&picture](ByteSink& sink, std::string& reason) {
                                 const std::string bytes = png_bytes(picture);  // a window's worth, encoded whole
                                 if (bytes.empty()) reason = "the picture could not be encoded as PNG";
                                 return !bytes.empty() && sink.put(bytes);
                             }});
            break;
        case SavedKind::obj:
            if (!choice.obj) break;
            files.push_back({kind.ending, [tree, watch](ByteSink& sink, std::string& reason) {
                                 const bool written = write_obj(tree, sink, watch);
                                 if (!written && save_stopped()) reason = "stopped";
                                 return written;
                             }});
            break;
        case SavedKind::glb:
            if (recipe_text == nullptr || !choice.glb || glb == nullptr || !glb->fits) break;
            files.push_back({kind.ending, [tree, recipe_text, glb, watch](ByteSink& sink, std::string& reason) {
                                 const GlbWritten written = write_glb(
                                     tree, *recipe_text,
                                     [&sink](const char* data, std::size_t size) { return sink.put(data, size); },
                                     *glb, watch);
                                 if (written.stopped) reason = "stopped";  // removed as for any failure
                                 if (!written.ok && reason.empty()) reason = written.message;
                                 return written.ok;
                             }});
            // Each coarser level also alone, for tools that import every node of a file.
            for (std::size_t level = 1; choice.glb_options.level_files && level < glb->levels.size(); ++level) {
                files.push_back({glb_level_file_ending(level),
                                 [tree, recipe_text, glb, watch, level](ByteSink& sink, std::string& reason) {
                                     const GlbWritten written = write_glb_level(
                                         tree, *recipe_text,
                                         [&sink](const char* data, std::size_t size) { return sink.put(data, size); },
                                         *glb, level, watch);
                                     if (written.stopped) reason = "stopped";
                                     if (!written.ok && reason.empty()) reason = written.message;
                                     return written.ok;
                                 }});
            }
            break;
        case SavedKind::recipe:
            if (recipe_text == nullptr || !choice.recipe) break;
            files.push_back(
                {kind.ending, [recipe_text](ByteSink& sink, std::string&) { return sink.put(*recipe_text); }});
            break;
        }
    }
    return files;
}

// "a", "a and b", "a, b and c"
std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

void show_save_progress(int percent) { panel_internal::show_progress_line("Saving the tree", percent); }

std::string failure(const std::string& directory, const std::string& reason) {
    return "Could not save in " + directory + ": " + reason;
}

// The frame just drawn into the drawing window's back buffer, which the coming swap shows unchanged; GL's
// rows run from the bottom up. Runs with the drawing window current, and leaves GL's read state as it was.
Picture read_back_frame() {
    Picture picture;
    picture.width = glutGet(GLUT_WINDOW_WIDTH);
    picture.height = glutGet(GLUT_WINDOW_HEIGHT);
    if (picture.width <= 0 || picture.height <= 0) return picture;

    const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * rgb_channels;
    const std::size_t rows = static_cast<std::size_t>(picture.height);
    std::vector<unsigned char> bottom_up(row_bytes * rows);
    GLint read_buffer = GL_BACK;
    GLint pack_alignment = 4;
    glGetIntegerv(GL_READ_BUFFER, &read_buffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack_alignment);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, picture.width, picture.height, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
    glPixelStorei(GL_PACK_ALIGNMENT, pack_alignment);
    glReadBuffer(static_cast<GLenum>(read_buffer));

    picture.rgb.resize(bottom_up.size());
    for (std::size_t row = 0; row < rows; ++row) {
        std::memcpy(&picture.rgb[row * row_bytes], &bottom_up[(rows - 1 - row) * row_bytes], row_bytes);
    }
    return picture;
}

}  // namespace

std::string panel_internal::start_folder() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string(".") : here.string();
}

namespace {

std::string save_set_alone(const std::string& directory, const Picture& picture, const std::string* recipe_text,
                           const SaveChoice& choice, ProgressWatch watch);

std::string save_set(const std::string& directory, const Picture& picture, const std::string* recipe_text,
                     const SaveChoice& choice, ProgressWatch watch) {
    const std::string message = save_set_alone(directory, picture, recipe_text, choice, watch);
    return choice.note.empty() ? message : message + "\n" + choice.note;
}

std::string save_set_alone(const std::string& directory, const Picture& picture, const std::string* recipe_text,
                           const SaveChoice& choice, ProgressWatch watch) {
    if (!choice.any()) return nothing_chosen;
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) *
                                   rgb_channels) {
        return failure(directory, "the drawing window has no picture");
    }
    const DrawnTree tree = drawn_tree();
    const bool glb_asked = recipe_text != nullptr && choice.glb;
    GlbPlan glb;
    if (glb_asked) {
        glb = plan_glb(tree, choice.glb_options, glb_budget_bytes, watch);  // a big tree's mesh takes a while
        if (glb.stopped) return failure(directory, "stopped");
    }
    const std::vector<NumberedFile> files = files_of_a_save(picture, tree, recipe_text, &glb, choice, watch);
    if (files.empty()) return glb_asked && !glb.fits ? "Nothing saved; " + glb.message : nothing_chosen;
    // S keeps a number to one save: the kinds it leaves out must be free under that number too.
    std::vector<std::string> kept_free;
    if (recipe_text != nullptr) {
        for (const SavedFileKind& kind : saved_file_kinds) {
            bool written = false;
            for (const NumberedFile& file : files) written = written || file.extension == kind.ending;
            if (!written) kept_free.emplace_back(kind.ending);
        }
    }
    const NumberedSave saved = save_numbered_files(directory, file_stem, files, 1, system_file_calls(), kept_free);
    if (!saved.ok) return failure(directory, saved.reason);
    std::string message = "Saved " + listed(saved.names);
    if (glb_asked && !glb.fits) message += "; " + glb.message;
    return message;
}

}  // namespace

std::string save_tree_into(const std::string& directory, const Picture& picture, ProgressWatch watch) {
    return save_set(directory, picture, nullptr, SaveChoice{}, watch);
}

std::string save_tree_into(const std::string& directory, const Picture& picture, const std::string& recipe_text,
                           ProgressWatch watch) {
    return save_set(directory, picture, &recipe_text, SaveChoice{}, watch);
}

std::string save_tree_into(const std::string& directory, const Picture& picture, const std::string& recipe_text,
                           const SaveChoice& choice, ProgressWatch watch) {
    return save_set(directory, picture, &recipe_text, choice, watch);
}

SaveChoice chosen_save() {
    const ControlWindow& c = control_window;
    SaveChoice choice;
    choice.png = c.save_values.png != 0;
    choice.obj = c.save_values.obj != 0;
    choice.recipe = c.save_values.recipe != 0;
    choice.glb = c.save_values.glb != 0;
    choice.glb_options.most_sides = c.save_values.glb_sides;
    choice.glb_options.level_files = c.save_values.glb_level_files != 0;
    choice.glb_options.levels = c.save_values.glb_levels != 0 || choice.glb_options.level_files;
    if (c.glb_encoding_list != nullptr && c.glb_encoding_list->chosen() >= 0)
        choice.glb_options.encoding = glb_encodings[static_cast<std::size_t>(c.glb_encoding_list->chosen())];
    if (c.glb_thickness_list != nullptr && c.glb_thickness_list->chosen() >= 0)
        choice.glb_options.thickness = glb_thicknesses[static_cast<std::size_t>(c.glb_thickness_list->chosen())];
    if (choice.glb && c.glb_sides_spinner != nullptr && c.glb_sides_spinner->refused())
        choice.note = panel_internal::refusal_note(*c.glb_sides_spinner);
    return choice;
}

// The picture is the frame drawn right now, with every earlier action in effect; later input waits until the
// save is done. Without GLUT (tests, benchmarks) the save waits for the end of the next frame they draw. A
// save that is stopped writes nothing.
void save_tree() {
    // With live regrowing on, a value that S's own end of the edit changed is regrown first: the set is of
    // the tree the values grow, and the save's message is the last word.
    run_pending_regrow();
    ++control_window.saves_asked;
    if (!panel_internal::glut_running()) return;
    // The frame the picture is read from takes a second or more to draw for a big tree: the save says so
    // before it, and may be stopped from the start.
    {
        const panel_internal::LongWork work;  // first, so that the line offers Escape from the start
        if (tree_geometry.point_x.size() / 2 > segments_drawn_slowly)
            panel_internal::show_progress_line("Saving the tree", 0);
        if (!panel_internal::draw_now()) control_window.saves_asked = 0;  // stopped before the picture was read
    }
    if (control_window.stop != ControlWindow::Stop::none) panel_internal::after_stop("Save stopped; no file written");
}

void frame_end() {
    update_linked_limits();
    if (control_window.saves_asked == 0) return;
    --control_window.saves_asked;
    const Picture picture = read_back_frame();
    // The recipe holds the view of this very frame, the one the picture shows.
    const std::string message =
        save_tree_into(control_window.save_folder, picture, write_recipe(current_recipe()), chosen_save(),
                       ProgressWatch{panel_internal::steady_seconds, show_save_progress, panel_internal::stop_asked});
    if (control_window.stop == ControlWindow::Stop::none) control_window.status_line->set_text(message);
    if (control_window.saves_asked > 0) request_frame();
}
