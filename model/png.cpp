// PNG encoding through libspng: RGB, 8 bits a channel, no interlace; each row filtered by the cheap "up"
// filter (the tree's pictures are mostly flat background, which it turns into runs of zeros) and deflated
// at zlib's level 1 with run-length matching, streamed to the sink as libspng hands out its pieces.
// Needs libspng (Debian's libspng-dev) and its zlib.
#include "model/png.h"

#include <spng.h>
#include <zlib.h>

#include <cstddef>
#include <memory>

namespace {

constexpr int rgb_channels = 3;
constexpr int compression_level = 1;  // zlib's fastest that still compresses

struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

int put_piece(spng_ctx*, void* user, void* data, std::size_t length) {
    return static_cast<ByteSink*>(user)->put(static_cast<const char*>(data), length) ? 0 : SPNG_IO_ERROR;
}

}  // namespace

bool write_png(int width, int height, const unsigned char* rgb, ByteSink& sink) {
    if (width <= 0 || height <= 0 || rgb == nullptr) return false;
    const std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) return false;
    spng_ctx* png = context.get();
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * rgb_channels;
    return spng_set_png_stream(png, put_piece, &sink) == 0 && spng_set_ihdr(png, &header) == 0 &&
           spng_set_option(png, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP) == 0 &&
           spng_set_option(png, SPNG_IMG_COMPRESSION_LEVEL, compression_level) == 0 &&
           spng_set_option(png, SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE) == 0 &&
           spng_encode_image(png, rgb, bytes, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0;
}
