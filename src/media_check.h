// Media checks: what raylib's file readers trust, compared with the file.
//
// raylib's readers follow the offsets, counts and lengths a file gives them
// without comparing them with the data they were handed, so a file cut short
// or made up can send them outside it. The seven loaders of the cache ask
// Admit() before raylib sees a file; a refused file fails like any other.
// Each check reads only what the reader it guards trusts (a header, a
// directory, the tables they point to) and stops at the first thing that
// would take the reader outside the file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace media_check {

// Bytes of a file, or its first bytes; reads past `size` give 0 and mark the
// view as overrun, so that a check can mirror its reader and ask once at the
// end whether every read stayed inside
class Bytes {
  public:
    Bytes(const unsigned char* data, std::uint64_t size) : data(data), size(size) {}

    std::uint64_t Size() const { return size; }
    bool Inside() const { return inside; }
    // Whether [at, at + count) lies in the bytes; marks the view when not
    bool Has(std::uint64_t at, std::uint64_t count) const {
        if (at > size || count > size - at)
            inside = false;
        return inside;
    }
    unsigned U8(std::uint64_t at) const { return Has(at, 1) ? data[at] : 0; }
    unsigned U16be(std::uint64_t at) const {
        return Has(at, 2) ? unsigned(data[at]) << 8 | data[at + 1] : 0;
    }
    std::uint32_t U32be(std::uint64_t at) const {
        return Has(at, 4) ? std::uint32_t(data[at]) << 24 | std::uint32_t(data[at + 1]) << 16 |
                                std::uint32_t(data[at + 2]) << 8 | data[at + 3]
                          : 0;
    }
    unsigned U16le(std::uint64_t at) const {
        return Has(at, 2) ? unsigned(data[at + 1]) << 8 | data[at] : 0;
    }
    std::uint32_t U32le(std::uint64_t at) const {
        return Has(at, 4) ? std::uint32_t(data[at + 3]) << 24 | std::uint32_t(data[at + 2]) << 16 |
                                std::uint32_t(data[at + 1]) << 8 | data[at]
                          : 0;
    }
    const unsigned char* At(std::uint64_t at) const { return data + at; }

  private:
    const unsigned char* data;
    std::uint64_t size;
    mutable bool inside = true;
};

// The checks, one per format; each is given the whole file
bool TrueTypeTablesInsideFile(const Bytes& file);
bool IqmArraysInsideFile(const Bytes& file);

// Whether the file at `path` may be handed to raylib: false when the check of
// its extension finds something that would take raylib's reader outside it.
// A file that cannot be read, or of an extension without a check, passes:
// raylib then fails on it (or reads it) as it always did.
bool Admit(const char* path);

} // namespace media_check
