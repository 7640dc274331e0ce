// Saving the current tree from the drawing window: the picture as shown (read back from GL at the end of
// the next frame) as a PNG, the model (model/'s OBJ writer) as an OBJ and its recipe, numbered so that nothing
// is overwritten, reported on the status line. The only files the program ever writes. Needs GL and GLUT for
// the picture, stb for the PNG.
#include "panel/panel.h"

#include "render/render.h"
#include "toolkit/toolkit.h"

#include <GL/gl.h>
#include <GL/glut.h>
#include <stb_image_write.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char* file_stem = "orvandel-";
constexpr int least_number_digits = 3;  // orvandel-001; 1000 and on take more digits
constexpr const char* temporary_suffix = ".tmp";
constexpr int rgb_channels = 3;

std::string numbered_name(int number, const char* extension) {
    std::string digits = std::to_string(number);
    if (digits.size() < least_number_digits) digits.insert(0, least_number_digits - digits.size(), '0');
    return file_stem + digits + extension;
}

// True when nothing at all (not even a dangling link) has that name.
bool name_is_free(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    return status.type() == std::filesystem::file_type::not_found;
}

// Creates or replaces `path` with `bytes`; on failure returns false with the system's reason and leaves no
// file at `path`.
bool write_file(const std::filesystem::path& path, const std::string& bytes, std::string& reason) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int write_error = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    reason = std::strerror(written ? errno : write_error);
    std::remove(path.c_str());
    return false;
}

void append_bytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::string png_bytes(const Picture& picture) {
    std::string bytes;
    const int row_bytes = picture.width * rgb_channels;
    stbi_write_png_to_func(append_bytes, &bytes, picture.width, picture.height, rgb_channels, picture.rgb.data(),
                           row_bytes);
    return bytes;
}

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

std::string working_directory() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string(".") : here.string();
}

}  // namespace

namespace {

// The set of files of one save: the picture, the model and, when given, the recipe.
std::string save_set(const std::string& directory, const Picture& picture, const std::string* recipe_text) {
    const std::filesystem::path folder(directory);
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) *
                                   rgb_channels) {
        return failure(directory, "the drawing window has no picture");
    }

    int number = 1;
    while (!name_is_free(folder / numbered_name(number, ".png")) ||
           !name_is_free(folder / numbered_name(number, ".obj")) ||
           (recipe_text != nullptr && !name_is_free(folder / numbered_name(number, ".tree")))) {
        ++number;
    }
    const std::string png_name = numbered_name(number, ".png");
    const std::string obj_name = numbered_name(number, ".obj");
    const std::string tree_name = numbered_name(number, ".tree");
    const std::filesystem::path png_path = folder / png_name;
    const std::filesystem::path obj_path = folder / obj_name;
    const std::filesystem::path tree_path = folder / tree_name;
    const std::filesystem::path png_temporary = folder / (png_name + temporary_suffix);
    const std::filesystem::path obj_temporary = folder / (obj_name + temporary_suffix);
    const std::filesystem::path tree_temporary = folder / (tree_name + temporary_suffix);

    const std::string png = png_bytes(picture);
    if (png.empty()) return failure(directory, "the picture could not be encoded as PNG");

    std::string reason;
    if (!write_file(png_temporary, png, reason)) return failure(directory, reason);
    if (!write_file(obj_temporary, obj_model(drawn_tree()).text, reason)) {
        std::remove(png_temporary.c_str());
        return failure(directory, reason);
    }
    if (recipe_text != nullptr && !write_file(tree_temporary, *recipe_text, reason)) {
        std::remove(png_temporary.c_str());
        std::remove(obj_temporary.c_str());
        return failure(directory, reason);
    }
    if (std::rename(png_temporary.c_str(), png_path.c_str()) != 0) {
        reason = std::strerror(errno);
        std::remove(png_temporary.c_str());
        std::remove(obj_temporary.c_str());
        if (recipe_text != nullptr) std::remove(tree_temporary.c_str());
        return failure(directory, reason);
    }
    if (std::rename(obj_temporary.c_str(), obj_path.c_str()) != 0) {
        reason = std::strerror(errno);
        std::remove(png_path.c_str());
        std::remove(obj_temporary.c_str());
        if (recipe_text != nullptr) std::remove(tree_temporary.c_str());
        return failure(directory, reason);
    }
    if (recipe_text == nullptr) return "Saved " + png_name + " and " + obj_name;
    if (std::rename(tree_temporary.c_str(), tree_path.c_str()) != 0) {
        reason = std::strerror(errno);
        std::remove(png_path.c_str());
        std::remove(obj_path.c_str());
        std::remove(tree_temporary.c_str());
        return failure(directory, reason);
    }
    return "Saved " + png_name + ", " + obj_name + " and " + tree_name;
}

}  // namespace

std::string save_tree_into(const std::string& directory, const Picture& picture) {
    return save_set(directory, picture, nullptr);
}

std::string save_tree_into(const std::string& directory, const Picture& picture, const std::string& recipe_text) {
    return save_set(directory, picture, &recipe_text);
}

// Keys arrive between frames, when no complete frame is at hand (the front buffer cannot be read back
// everywhere); the save waits for the end of the next frame, which redisplay brings at once.
void save_tree() {
    control_window.save_asked = true;
    request_frame();
}

void frame_end() {
    update_linked_limits();
    if (!control_window.save_asked) return;
    control_window.save_asked = false;
    // The recipe holds the view of this very frame, the one the picture shows.
    control_window.status_line->set_text(
        save_tree_into(working_directory(), read_back_frame(), write_recipe(current_recipe())));
}
