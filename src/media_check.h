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
#include <cstdio>
#include <memory>
#include <new>

namespace media_check {

// A file's bytes as the checks read them: from memory, or from an open file
// a page at a time (a check reads only the pages holding what it looks at).
// A read past the end gives 0 and marks the view as overrun, so that a check
// can mirror its reader and ask once at the end whether every read stayed
// inside.
class Bytes {
  public:
    Bytes(const unsigned char* data, std::uint64_t size) : data(data), size(size) {}
    // Reads from `file` through pages of its own; Ready() is false when
    // there was no memory for them
    Bytes(std::FILE* file, std::uint64_t size)
        : file(file), pages(new (std::nothrow) Page[slots]), size(size) {}
    bool Ready() const { return data != nullptr || pages != nullptr; }
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;

    std::uint64_t Size() const { return size; }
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

  private:
    // Pages kept at once, each in the slot its number picks: a font's
    // character map, glyph locations, metrics and outlines stay read
    static constexpr std::size_t page_size = 4096, slots = 32;
    struct Page {
        std::uint64_t at = 0;
        std::size_t len = 0;
        unsigned char bytes[page_size];
    };
    // The byte at `at`, which lies inside
    std::uint32_t Byte(std::uint64_t at) const {
        if (data != nullptr)
            return data[at];
        const Page& page = pages[(at / page_size) % slots];
        if (at - page.at >= page.len)
            return Fetch(at);
        return page.bytes[at - page.at];
    }
    std::uint32_t Fetch(std::uint64_t at) const;

    const unsigned char* data = nullptr;
    std::FILE* file = nullptr;
    std::unique_ptr<Page[]> pages;
    std::uint64_t size;
    mutable bool inside = true;
};

// The checks, one per format. A font is checked for the pixel size it is
// loaded at: raylib renders its glyphs at that size into one atlas.
bool TrueTypeFontInsideFile(const Bytes& file, int font_size);
bool IqmArraysInsideFile(const Bytes& file);
bool DdsPixelsInsideFile(const Bytes& file);
bool QoiHeaderInsideFile(const Bytes& file);
bool GifCanvasWithinMemory(const Bytes& file);
bool BmpPixelsInsideFile(const Bytes& file);
// An OBJ is checked with the material library it names, found from its path
bool ObjFacesInsideArrays(const Bytes& file, const char* path);
bool ObjNamesInsideLines(const Bytes& file);
bool XmSongInsideModule(const Bytes& file);
bool VoxChunksInsideFile(const Bytes& file);
bool M3dHeaderInsideFile(const Bytes& file);
// A glTF document is checked with the buffers it names, found from its path
bool GltfAccessorsInsideBuffers(const Bytes& file, const char* path);
bool M3dFacesInsideVertexList(const Bytes& file);
bool M3dStreamEndsInsideModel(const Bytes& file);
bool VorbisCommentInsidePacket(const Bytes& file);
bool ModTablesInsideSong(const Bytes& file);
bool ModSongReachesItsEnd(const Bytes& file);
bool QoaFramesInsideDecoder(const Bytes& file);

// Whether the file at `path` may be handed to raylib: false when the check of
// its extension finds something that would take raylib's reader outside it.
// A file that cannot be read, or of an extension without a check, passes:
// raylib then fails on it (or reads it) as it always did.
// `font_size` is the size a font is loaded at (other files ignore it).
bool Admit(const char* path, int font_size = 32);

} // namespace media_check
