// Replacing a file whole: the data goes to a temporary file of this process
// beside it, is flushed to the disk, and the temporary file is renamed over
// the file. A crash, a kill or a full disk leaves the earlier contents or the
// new ones, never part of either; another process reading the file meanwhile
// reads one or the other whole.
#pragma once

#include <cstddef>
#include <string>

// Writes `size` bytes of `data` as the file `path`; on failure `reason` says
// why (strerror's text) and the file is as it was
bool replace_file(const std::string& path, const void* data, std::size_t size, const char*& reason);
