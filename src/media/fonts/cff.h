// The CFF table of an OpenType font, read as stb_truetype reads it: its
// header, INDEX structures and dicts when the font is opened, a glyph's
// charstring (and the subroutines it calls) when the glyph is measured or
// drawn.
//
// stb_truetype hands every CFF read a buffer of 512 MB from the table's
// start, whatever the file's size: each read is made here through the file's
// blocks, which mark the view as overrun when a read leaves the file.
#pragma once

#include <cstdint>

#include "media/fonts/blocks.h"

namespace media_check {

class Cff {
  public:
    // Reads what stbtt_InitFont reads of the table at `table`
    Cff(const Blocks& file, std::uint64_t table);

    // Whether stb_truetype takes the font (Type 2 charstrings, found, and
    // an FDSelect with an FDArray); a font it does not take fails to load
    bool Taken() const { return taken; }

    // A glyph's box in font units as stbtt_GetGlyphBox gives it (all 0 when
    // its charstring fails), and whether the run that gives it stayed
    // inside the file, held every coordinate it casts to int, and ended
    struct Box {
        std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    bool Glyph(std::uint32_t glyph, Box& box) const;

  private:
    // stbtt__buf: a range of the file at `base`, `size` bytes long (which
    // may run past the file's end), read at `cursor`; or no range at all (a
    // null pointer there, which a range of it would offset: undefined
    // behaviour, even by 0)
    struct Buf {
        std::uint64_t base = 0;
        std::int32_t size = 0, cursor = 0;
        bool null = true;
        // The range's bytes when all of them lie in the file and are in
        // memory (a charstring, a subroutine, a dict); else each byte is
        // read on its own
        const unsigned char* bytes = nullptr;
    };
    std::uint32_t Get8(Buf& b) const {
        if (b.cursor >= b.size)
            return 0;
        const std::int32_t at = b.cursor++;
        return b.bytes != nullptr ? b.bytes[at] : f.U8(b.base + static_cast<std::uint64_t>(at));
    }
    std::uint32_t Peek8(const Buf& b) const {
        if (b.cursor >= b.size)
            return 0;
        return b.bytes != nullptr ? b.bytes[b.cursor]
                                  : f.U8(b.base + static_cast<std::uint64_t>(b.cursor));
    }
    std::uint32_t Get(Buf& b, int n) const;
    void Seek(Buf& b, std::int64_t to) const;
    void Skip(Buf& b, std::int64_t by) const { Seek(b, std::int64_t{b.cursor} + by); }
    Buf Range(const Buf& b, std::int64_t at, std::int64_t size) const;
    Buf Index(Buf& b) const;
    Buf IndexGet(Buf b, std::int32_t i) const;
    std::int32_t IndexCount(Buf b) const;
    std::uint32_t Int(Buf& b) const;
    void SkipOperand(Buf& b) const;
    Buf DictGet(Buf b, std::uint32_t key) const;
    void DictInts(Buf b, std::uint32_t key, int count, std::uint32_t* out) const;
    Buf Subrs(Buf cff, Buf dict) const;
    Buf GlyphSubrs(std::uint32_t glyph) const;
    Buf Subr(Buf index, std::int32_t n) const;
    // A value stb_truetype computes in int: marks the view as overrun when
    // it does not fit
    std::int32_t Int32(std::int64_t value) const;

    const Blocks& f;
    Buf cff, charstrings, gsubrs, subrs, fontdicts, fdselect;
    bool taken = false;
};

} // namespace media_check
