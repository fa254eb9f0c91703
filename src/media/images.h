// Image checks (stb_image, raylib's DDS and QOI readers): whether a file keeps
// its reader inside it and within memory.
#pragma once

#include "media/bytes.h"

namespace media_check {

// stb_image's PNG, BMP and GIF readers
bool BmpPixelsInsideFile(const Bytes& file);
bool GifCanvasWithinMemory(const Bytes& file);
// The check of the format stb_image finds in the file (it reads a PNG, BMP or
// GIF by its first bytes, whatever the file's extension)
bool StbImageFits(const Bytes& file);
bool QoiHeaderInsideFile(const Bytes& file);
bool DdsPixelsInsideFile(const Bytes& file);

} // namespace media_check
