// The fingerprint of a game's files, written into a recording so that a
// replay can tell the game was changed since.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace play {

// FNV-1a (64 bits) over the relative path, size and bytes of every file
// under `folder`, in the order of their paths, leaving out hidden files and
// folders, the top-level tests/ folder (recordings and their screenshots)
// raylib's own screenshots and screen recordings at the top level, and the
// files named in `recordings` (null entries are none). 0 when the folder
// cannot be read.
std::uint64_t fingerprint(const char* folder, std::initializer_list<const char*> recordings);

} // namespace play
