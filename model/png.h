// Pictures as PNG files, encoded by libspng with zlib's fast settings: the same pixels as any encoder, in a
// fraction of the time of stb's. Shared by the window's save and orvandel-grow; no GL.
#pragma once

#include "model/safe_file.h"

// Streams an 8-bit RGB picture (rows from the top, three bytes a pixel, no padding) into `sink` as a PNG.
// False when the picture is empty or the sink refused a piece.
bool write_png(int width, int height, const unsigned char* rgb, ByteSink& sink);
