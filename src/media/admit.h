// Media checks: what raylib's file readers trust, compared with the file.
//
// raylib's readers follow the offsets, counts and lengths a file gives them
// without comparing them with the data they were handed, so a file cut short
// or made up can send them outside it. The seven loaders of the cache ask
// Admit() before raylib sees a file; a refused file fails like any other.
// Each check reads only what the reader it guards trusts (a header, a
// directory, the tables they point to) and stops at the first thing that
// would take the reader outside the file. The checks live by family in
// media/images.h, fonts.h, models.h and audio.h.
#pragma once

#include "media/bytes.h"

namespace media_check {

// Whether the file at `path` may be handed to raylib: false when the check of
// its extension finds something that would take raylib's reader outside it.
// A file that cannot be read, or of an extension without a check, passes:
// raylib then fails on it (or reads it) as it always did.
// `font_size` is the size a font is loaded at (other files ignore it).
bool Admit(const char* path, int font_size = 32);

// The same check on a file's bytes already at hand: `path` gives the
// extension and the folder in which a model's other files are looked for
bool Admit(const Bytes& file, const char* path, int font_size = 32);

} // namespace media_check
