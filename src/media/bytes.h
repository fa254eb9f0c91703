// The paged byte view the media checks read a file through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace media_check {

// A file's bytes as the checks read them: from memory, or from an open file
// a page at a time (a check reads only the pages holding what it looks at).
// A read past the end gives 0 and marks the view as overrun, so that a check
// can mirror its reader and ask once at the end whether every read stayed
// inside.
class Bytes {
  public:
    Bytes(const unsigned char* data, std::uint64_t size) : data(data), size(size) {}
    // Reads from `file` (unbuffered) through pages of its own
    Bytes(std::FILE* file, std::uint64_t size) : file(file), size(size) {}
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;

    std::uint64_t Size() const { return size; }
    // The file's bytes when the view holds them in memory, else null
    const unsigned char* Memory() const { return data; }
    bool Inside() const { return inside; }
    // Whether [at, at + count) lies in the file; marks the view when not
    bool Has(std::uint64_t at, std::uint64_t count) const {
        if (at > size || count > size - at)
            inside = false;
        return inside;
    }
    unsigned U8(std::uint64_t at) const { return Has(at, 1) ? Byte(at) : 0; }
    unsigned U16be(std::uint64_t at) const { return Has(at, 2) ? Byte(at) << 8 | Byte(at + 1) : 0; }
    std::uint32_t U32be(std::uint64_t at) const { return U16be(at) << 16 | U16be(at + 2); }
    unsigned U16le(std::uint64_t at) const { return Has(at, 2) ? Byte(at + 1) << 8 | Byte(at) : 0; }
    std::uint32_t U32le(std::uint64_t at) const { return U16le(at + 2) << 16 | U16le(at); }
    // Marks the view as overrun for a value its reader cannot take, as if a
    // read had left the file
    void Refuse() const { inside = false; }
    // Whether the bytes at `at` are `text` (without its terminating zero)
    bool Equal(std::uint64_t at, const char* text) const;
    // Whether a zero byte lies in [at, at + count), all of it inside
    bool ZeroIn(std::uint64_t at, std::uint64_t count) const;
    // Copies [at, at + count), all of it inside, to `out`; false (nothing
    // marked) when it does not lie inside or cannot be read
    bool Copy(std::uint64_t at, std::uint64_t count, unsigned char* out) const;

  private:
    // Pages kept at once, each in the slot its number picks
    static constexpr std::size_t page_size = 4096, slots = 32;
    // Where the page in a slot starts, and how many of its bytes are read
    struct Tag {
        std::uint64_t at = 0;
        std::uint64_t len = 0;
    };
    // The byte at `at`, which lies inside
    std::uint32_t Byte(std::uint64_t at) const {
        if (data != nullptr)
            return data[at];
        const std::size_t slot = (at / page_size) % slots;
        const Tag& tag = tags[slot];
        if (at - tag.at >= tag.len)
            return Fetch(at);
        return pages[slot * page_size + (at - tag.at)];
    }
    std::uint32_t Fetch(std::uint64_t at) const;
    // Reads up to `count` bytes at `at` into `out`: how many it read
    std::uint64_t ReadAt(std::uint64_t at, std::uint64_t count, unsigned char* out) const;

    const unsigned char* data = nullptr;
    std::FILE* file = nullptr;
    mutable Tag tags[slots];
    mutable std::unique_ptr<unsigned char[]> pages;
    std::uint64_t size;
    mutable bool inside = true;
};

} // namespace media_check
