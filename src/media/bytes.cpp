// The paged byte view: reads of a file a page at a time.
#include "media/bytes.h"

#include <cstring>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace media_check {

bool Bytes::Equal(std::uint64_t at, const char* text) const {
    const std::size_t n = std::strlen(text);
    if (!Has(at, n))
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (Byte(at + i) != static_cast<unsigned char>(text[i]))
            return false;
    return true;
}

bool Bytes::ZeroIn(std::uint64_t at, std::uint64_t count) const {
    if (!Has(at, count))
        return false;
    for (std::uint64_t i = 0; i < count; ++i)
        if (Byte(at + i) == 0)
            return true;
    return false;
}

bool Bytes::Copy(std::uint64_t at, std::uint64_t count, unsigned char* out) const {
    if (at > size || count > size - at)
        return false;
    if (data != nullptr) {
        std::memcpy(out, data + at, count);
        return true;
    }
#if defined(_WIN32)
    return std::fseek(file, static_cast<long>(at), SEEK_SET) == 0 &&
           std::fread(out, 1, count, file) == count;
#else
    // One call where a seek and a read take two (the file is unbuffered)
    const int fd = fileno(file);
    while (count > 0) {
        const ssize_t got = pread(fd, out, count, static_cast<off_t>(at));
        if (got <= 0)
            return false;
        out += got;
        at += static_cast<std::uint64_t>(got);
        count -= static_cast<std::uint64_t>(got);
    }
    return true;
#endif
}

std::uint32_t Bytes::Fetch(std::uint64_t at) const {
    Page& page = pages[(at / page_size) % slots];
    page.at = at - at % page_size;
    page.len = 0;
    if (std::fseek(file, static_cast<long>(page.at), SEEK_SET) == 0)
        page.len = std::fread(page.bytes, 1, page_size, file);
    // A file that shrank under the check reads as zeros
    if (at - page.at >= page.len) {
        std::memset(page.bytes, 0, page_size);
        page.len = page_size;
    }
    return page.bytes[at - page.at];
}

} // namespace media_check
