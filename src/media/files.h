// Files the media checks open: the file a loader was handed, and the files a
// model names beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace media_check {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A file opened for a check, unbuffered (a view reads it in pages of its
// own), and its size
struct OpenFile {
    std::unique_ptr<std::FILE, FileCloser> file;
    std::uint64_t size = 0;
};

// Opens `path` for a check; holds no file when it cannot be opened, read or
// measured. A folder opens but cannot be read, and its "size" is no size at
// all: a reader handed one fails at its first read
OpenFile OpenToCheck(const char* path);

// The length of the folder part of `path`, its last separator included (0
// when it has none). raylib, cgltf and tinyobj find a file a model names in
// the model's folder, and take either '/' or '\' as a separator wherever
// they run
std::size_t FolderLength(const char* path);

} // namespace media_check
