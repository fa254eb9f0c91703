// A font file's bytes in memory, as the font checks read them: many small
// values scattered over the file, and runs of a glyph's outline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "media/bytes.h"

namespace media_check {

// The view's own memory when it holds the file; else the file is read a
// block at a time, when a read first needs a block, into a buffer of the
// file's size (whose pages cost nothing until a block is read into them).
// Reads check and mark the view as its own reads do; without memory for the
// buffer, they go through the view.
class Blocks {
  public:
    explicit Blocks(const Bytes& file);
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;

    std::uint64_t Size() const { return size; }
    bool Inside() const { return f.Inside(); }
    void Refuse() const { f.Refuse(); }
    bool Has(std::uint64_t at, std::uint64_t count) const { return f.Has(at, count); }
    // Whether the bytes at `at` are `text` (without its terminating zero)
    bool Equal(std::uint64_t at, const char* text) const {
        const std::size_t n = std::strlen(text);
        if (!f.Has(at, n))
            return false;
        const unsigned char* p = At(at, n);
        return p != nullptr ? std::memcmp(p, text, n) == 0 : f.Equal(at, text);
    }

    unsigned U8(std::uint64_t at) const {
        const unsigned char* p = Ready(at, 1);
        return p != nullptr ? p[0] : Slow(at, 1);
    }
    unsigned U16be(std::uint64_t at) const {
        const unsigned char* p = Ready(at, 2);
        return p != nullptr ? unsigned{p[0]} << 8 | p[1] : Slow(at, 2);
    }
    std::uint32_t U32be(std::uint64_t at) const {
        const unsigned char* p = Ready(at, 4);
        return p != nullptr ? std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                                  std::uint32_t{p[2]} << 8 | p[3]
                            : Slow(at, 4);
    }

    // [at, at + count) in memory, or null when it does not lie in the file
    // (nothing marked) or there is no memory for it
    const unsigned char* Span(std::uint64_t at, std::uint64_t count) const {
        if (at > size || count > size - at)
            return nullptr;
        return At(at, count);
    }
    // Whether the file is in memory already (a span of any length is free)
    bool InMemory() const { return memory != nullptr; }

  private:
    static constexpr std::uint64_t block_size = 4096;
    // [at, at + count) (count up to 4) when it lies in the file and is in
    // memory already, else null
    const unsigned char* Ready(std::uint64_t at, std::uint64_t count) const {
        if (at > size || count > size - at)
            return nullptr;
        if (memory != nullptr)
            return memory + at;
        if (block_read != nullptr && block_read[at / block_size] != 0 &&
            block_read[(at + count - 1) / block_size] != 0)
            return buffer.get() + at;
        return nullptr;
    }
    // A big-endian value of `count` bytes at `at` read the long way: past
    // the file's end (marked), or from blocks not read yet
    std::uint32_t Slow(std::uint64_t at, int count) const;
    // [at, at + count), which lies in the file, in memory (its blocks read
    // now if need be), or null without memory for it
    const unsigned char* At(std::uint64_t at, std::uint64_t count) const;

    const Bytes& f;
    const std::uint64_t size;
    const unsigned char* memory;
    std::unique_ptr<unsigned char[]> buffer, block_read;
};

// A range of the file that a check reads much of (a glyph's outline, a
// character map), read straight from memory; a read outside it goes
// through the blocks, as does every read when the range is not in memory
class Window {
  public:
    Window(const Blocks& file, std::uint64_t at, std::uint64_t count)
        : f(file), at(at), bytes(file.Span(at, count)), count(bytes != nullptr ? count : 0) {}

    // Whether [x, x + n) lies in the range, in memory
    bool Holds(std::uint64_t x, std::uint64_t n) const {
        const std::uint64_t d = x - at;
        return d <= count && n <= count - d;
    }
    unsigned U8(std::uint64_t x) const {
        const std::uint64_t d = x - at;
        return d < count ? bytes[d] : f.U8(x);
    }
    unsigned U16be(std::uint64_t x) const {
        const std::uint64_t d = x - at;
        return d < count && count - d >= 2 ? unsigned{bytes[d]} << 8 | bytes[d + 1] : f.U16be(x);
    }
    std::uint32_t U32be(std::uint64_t x) const {
        const std::uint64_t d = x - at;
        return d < count && count - d >= 4
                   ? std::uint32_t{bytes[d]} << 24 | std::uint32_t{bytes[d + 1]} << 16 |
                         std::uint32_t{bytes[d + 2]} << 8 | bytes[d + 3]
                   : f.U32be(x);
    }

  private:
    const Blocks& f;
    std::uint64_t at;
    const unsigned char* bytes;
    std::uint64_t count;
};

} // namespace media_check
