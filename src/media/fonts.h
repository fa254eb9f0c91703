// Font checks (stb_truetype, as raylib's LoadFontEx drives it).
#pragma once

#include "media/bytes.h"

namespace media_check {

// A font is checked for the pixel size it is loaded at: raylib renders its
// glyphs at that size into one atlas
bool TrueTypeFontInsideFile(const Bytes& file, int font_size);

} // namespace media_check
