// The paged byte view: reads of a file a page at a time.
#include "media/bytes.h"

#include <cstring>
#include <new>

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
    return ReadAt(at, count, out) == count;
}

std::uint64_t Bytes::ReadAt(std::uint64_t at, std::uint64_t count, unsigned char* out) const {
#if defined(_WIN32)
    if (std::fseek(file, static_cast<long>(at), SEEK_SET) != 0)
        return 0;
    return std::fread(out, 1, count, file);
#else
    // One call where a seek and a read take two (the file is unbuffered)
    const int fd = fileno(file);
    std::uint64_t done = 0;
    while (done < count) {
        const ssize_t got = pread(fd, out + done, count - done, static_cast<off_t>(at + done));
        if (got <= 0)
            break;
        done += static_cast<std::uint64_t>(got);
    }
    return done;
#endif
}

std::uint32_t Bytes::Fetch(std::uint64_t at) const {
    // The pages' memory is taken at the first read that needs it (a check
    // that reads the file its own way takes none); without it, each byte is
    // read alone
    if (!pages)
        pages.reset(new (std::nothrow) unsigned char[slots * page_size]);
    if (!pages) {
        unsigned char byte = 0;
        ReadAt(at, 1, &byte);
        return byte;
    }
    const std::size_t slot = (at / page_size) % slots;
    Tag& tag = tags[slot];
    unsigned char* bytes = pages.get() + slot * page_size;
    tag.at = at - at % page_size;
    tag.len = ReadAt(tag.at, page_size, bytes);
    // A file that shrank under the check reads as zeros
    if (at - tag.at >= tag.len) {
        std::memset(bytes, 0, page_size);
        tag.len = page_size;
    }
    return bytes[at - tag.at];
}

} // namespace media_check
