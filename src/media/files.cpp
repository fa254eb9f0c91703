// Files the media checks open.
#include "media/files.h"

#include <cstring>

namespace media_check {

// Opens and measures a file for a check, and separately finds where a path's folder part ends.
OpenFile OpenToCheck(const char* path) {
    OpenFile open{std::unique_ptr<std::FILE, FileCloser>(std::fopen(path, "rb"))};
    std::FILE* in = open.file.get();
    long size = -1;
    // setvbuf must precede any other operation on the stream; an empty file passes the read test,
    // as its EOF leaves ferror clear.
    if (in == nullptr || std::setvbuf(in, nullptr, _IONBF, 0) != 0 ||
        (std::fgetc(in) == EOF && std::ferror(in) != 0) || std::fseek(in, 0, SEEK_END) != 0 ||
        (size = std::ftell(in)) < 0) {
        open.file.reset();
        return open;
    }
    open.size = static_cast<std::uint64_t>(size);
    return open;
}

std::size_t FolderLength(const char* path) {
    std::size_t folder = 0;
    // The last separator wins: "a/b.obj" gives 2.
    for (std::size_t i = 0; path[i] != '\0'; ++i)
        if (path[i] == '/' || path[i] == '\\')
            folder = i + 1;
    return folder;
}

} // namespace media_check
