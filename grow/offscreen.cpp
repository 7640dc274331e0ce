// The drawing window's frame without a window: a Mesa off-screen (OSMesa) context of the window's kind (RGBA,
// 24-bit depth buffer, depth test on) in which render/ draws its frame, read back as the window's save reads
// it. Needs OSMesa (it brings the GL).
#include "grow/grow.h"

#include "render/render.h"

#include <GL/osmesa.h>

#include <cstddef>
#include <cstring>

namespace {

constexpr GLint depth_bits = 24;   // as the drawing window's visual
constexpr GLint stencil_bits = 8;
constexpr GLint accum_bits = 0;
constexpr int rgba_channels = 4;
constexpr int rgb_channels = 3;

OSMesaContext as_context(void* context) {
    return static_cast<OSMesaContext>(context);
}

}  // namespace

OffscreenCanvas::OffscreenCanvas() {
    context_ = OSMesaCreateContextExt(OSMESA_RGBA, depth_bits, stencil_bits, accum_bits, nullptr);
    if (context_ == nullptr) error_ = "Mesa could not make an off-screen GL context";
}

OffscreenCanvas::~OffscreenCanvas() {
    if (context_ != nullptr) OSMesaDestroyContext(as_context(context_));
}

FramePicture OffscreenCanvas::draw(int width, int height) {
    FramePicture picture;
    if (context_ == nullptr || width <= 0 || height <= 0) return picture;
    buffer_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * rgba_channels);
    if (!OSMesaMakeCurrent(as_context(context_), buffer_.data(), GL_UNSIGNED_BYTE, width, height)) {
        error_ = "Mesa could not draw a picture of " + std::to_string(width) + "x" + std::to_string(height);
        return picture;
    }
    // The drawing window turns the depth test on once at start-up; everything else is GL's default there too.
    glEnable(GL_DEPTH_TEST);
    glViewport(0, 0, width, height);
    load_projection(view_state, width, height);
    refresh_tree_store(store_, tree_geometry, generation_snapshot.generated_iterations,
                       generation_snapshot.generated_scale, tree_parameters.show_leaves != 0,
                       scene_setup.leaf_base_colour, scene_setup.leaf_tip_colour);
    draw_frame(store_, view_state);
    glFinish();

    // Read back as the window's save does (RGB rows from the bottom), then turned top row first.
    const std::size_t row_bytes = static_cast<std::size_t>(width) * rgb_channels;
    const std::size_t rows = static_cast<std::size_t>(height);
    std::vector<unsigned char> bottom_up(row_bytes * rows);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(bottom_up.size());
    for (std::size_t row = 0; row < rows; ++row) {
        std::memcpy(&picture.rgb[row * row_bytes], &bottom_up[(rows - 1 - row) * row_bytes], row_bytes);
    }
    return picture;
}
