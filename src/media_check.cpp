// Media checks: one function per format, each mirroring the reads of the
// raylib reader it guards, and the dispatcher by extension.
#include "media_check.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace media_check {

//------------------------------------------------------------------------------
// Module Internal Functions
//------------------------------------------------------------------------------
namespace {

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
OpenFile OpenToCheck(const char* path) {
    OpenFile open{std::unique_ptr<std::FILE, FileCloser>(std::fopen(path, "rb"))};
    std::FILE* in = open.file.get();
    long size = -1;
    if (in == nullptr || std::setvbuf(in, nullptr, _IONBF, 0) != 0 ||
        (std::fgetc(in) == EOF && std::ferror(in) != 0) || std::fseek(in, 0, SEEK_END) != 0 ||
        (size = std::ftell(in)) < 0) {
        open.file.reset();
        return open;
    }
    open.size = static_cast<std::uint64_t>(size);
    return open;
}

// TrueType (stb_truetype, as raylib's LoadFontEx drives it) ---------------

// The codepoints raylib renders for a font loaded without a list of its own
constexpr int first_codepoint = 32;
constexpr int codepoint_count = 250;

struct TrueType {
    explicit TrueType(const Bytes& file) : f(file) {}

    const Bytes& f;
    std::uint32_t cmap = 0, loca = 0, head = 0, glyf = 0, hhea = 0, hmtx = 0;
    std::uint32_t index_map = 0;
    unsigned glyphs = 0, loca_format = 0, long_metrics = 0;
    // Per glyph: 0 not seen, 1 being walked, 2 walked
    std::unique_ptr<unsigned char[]> state;

    // A 32-bit word as stb_truetype's ttULONG reads it: its top byte is
    // shifted as an int, so a word of 2^31 or more is undefined behaviour
    // there, and refused here
    std::uint32_t Long(std::uint64_t at) const {
        const std::uint32_t word = f.U32be(at);
        if (word >= 0x80000000u)
            f.Refuse();
        return word;
    }

    // stbtt__find_table: the directory's entries in order until the tag
    std::uint32_t Table(const char* tag) const {
        const unsigned count = f.U16be(4);
        for (unsigned i = 0; i < count; ++i) {
            const std::uint64_t entry = 12 + 16ull * i;
            if (!f.Has(entry, 16))
                return 0;
            if (f.Equal(entry, tag)) {
                const std::uint32_t offset = f.U32be(entry + 8);
                // The table the reader follows lies inside the file
                f.Has(offset, f.U32be(entry + 12));
                return offset;
            }
        }
        return 0;
    }

    // stbtt_FindGlyphIndex
    std::uint32_t GlyphOf(std::uint32_t cp) const {
        const std::uint32_t m = index_map;
        const unsigned format = f.U16be(m);
        if (format == 0) {
            const std::int32_t bytes = static_cast<std::int32_t>(f.U16be(m + 2));
            return static_cast<std::int32_t>(cp) < bytes - 6 ? f.U8(m + 6ull + cp) : 0;
        }
        if (format == 6) {
            const std::uint32_t first = f.U16be(m + 6ull), count = f.U16be(m + 8ull);
            return cp >= first && cp < first + count ? f.U16be(m + 10ull + (cp - first) * 2) : 0;
        }
        if (format == 4) {
            const std::uint32_t segs = f.U16be(m + 6ull) >> 1;
            std::uint32_t range = f.U16be(m + 8ull) >> 1;
            unsigned selector = f.U16be(m + 10ull);
            const std::uint32_t shift = f.U16be(m + 12ull) >> 1;
            const std::uint32_t end_count = m + 14;
            std::uint32_t search = end_count;
            if (cp >= f.U16be(search + shift * 2ull))
                search += shift * 2;
            search -= 2;
            for (; selector != 0 && f.Inside(); --selector) {
                range >>= 1;
                if (cp > f.U16be(search + range * 2ull))
                    search += range * 2;
            }
            search += 2;
            const std::uint16_t item = static_cast<std::uint16_t>((search - end_count) >> 1);
            const std::uint32_t start = f.U16be(m + 14ull + segs * 2 + 2 + 2ull * item);
            const std::uint32_t last = f.U16be(end_count + 2ull * item);
            if (cp < start || cp > last)
                return 0;
            const std::uint32_t offset = f.U16be(m + 14ull + segs * 6 + 2 + 2ull * item);
            if (offset == 0)
                return static_cast<std::uint16_t>(
                    cp +
                    static_cast<std::int16_t>(f.U16be(m + 14ull + segs * 4 + 2 + 2ull * item)));
            return f.U16be(std::uint64_t(offset) + (cp - start) * 2 + m + 14 + segs * 6 + 2 +
                           2ull * item);
        }
        if (format == 12 || format == 13) {
            const std::uint32_t groups = Long(m + 12ull);
            std::int32_t low = 0, high = static_cast<std::int32_t>(groups);
            while (low < high && f.Inside()) {
                const std::int32_t mid = low + ((high - low) >> 1);
                const std::uint64_t group = m + 16ull + std::uint64_t(mid) * 12;
                const std::uint32_t start = Long(group), end = Long(group + 4);
                if (cp < start)
                    high = mid;
                else if (cp > end)
                    low = mid + 1;
                else
                    return format == 12 ? Long(group + 8) + cp - start : Long(group + 8);
            }
        }
        return 0;
    }

    // stbtt__GetGlyfOffset: -1 for a glyph without an outline
    std::int64_t GlyphAt(std::uint32_t glyph) const {
        if (glyph >= glyphs || loca_format >= 2)
            return -1;
        std::uint32_t g1, g2;
        if (loca_format == 0) {
            g1 = glyf + f.U16be(loca + glyph * 2ull) * 2;
            g2 = glyf + f.U16be(loca + glyph * 2ull + 2) * 2;
        } else {
            g1 = glyf + Long(loca + glyph * 4ull);
            g2 = glyf + Long(loca + glyph * 4ull + 4);
        }
        const std::int32_t at = static_cast<std::int32_t>(g1);
        return g1 == g2 || at < 0 ? -1 : at;
    }

    // stbtt__GetGlyphShapeTT and stbtt_GetGlyphBox: every byte of the outline
    // and of its components, each component once; a glyph that contains
    // itself would recurse without end
    bool Outline(std::uint32_t glyph, int depth) {
        const std::int64_t g = GlyphAt(glyph);
        if (g < 0)
            return f.Inside();
        if (state[glyph] == 2)
            return true;
        if (state[glyph] == 1 || depth > 32)
            return false;
        state[glyph] = 1;
        f.Has(g, 10); // the box
        const std::int16_t contours = static_cast<std::int16_t>(f.U16be(g));
        if (contours > 0 && !SimpleOutline(g, contours))
            return false;
        if (contours < 0) {
            std::uint64_t at = g + 10;
            for (bool more = true; more && f.Inside();) {
                const unsigned flags = f.U16be(at);
                const unsigned part = f.U16be(at + 2);
                at += 4;
                if (flags & 2)
                    at += (flags & 1) ? 4 : 2;
                if (flags & (1 << 3))
                    at += 2;
                else if (flags & (1 << 6))
                    at += 4;
                else if (flags & (1 << 7))
                    at += 8;
                if (!f.Has(g, at - g) || !Outline(part, depth + 1))
                    return false;
                more = flags & (1 << 5);
            }
        }
        state[glyph] = 2;
        return f.Inside();
    }

    bool SimpleOutline(std::uint64_t g, int contours) const {
        const std::uint64_t ends = g + 10;
        const unsigned instructions = f.U16be(ends + contours * 2ull);
        std::uint64_t at = ends + contours * 2ull + 2 + instructions;
        const std::uint32_t points = 1 + f.U16be(ends + contours * 2ull - 2);
        // The contour ends rise, so that the walk over the points meets each
        // contour's start once
        for (int k = 1; k < contours; ++k)
            if (f.U16be(ends + 2ull * k) <= f.U16be(ends + 2ull * (k - 1)))
                return false;
        if (!f.Inside())
            return false;
        // Flags, then the x and the y deltas each flag announces
        std::unique_ptr<unsigned char[]> flags(new (std::nothrow) unsigned char[points]);
        if (!flags)
            return false;
        unsigned repeat = 0, flag = 0;
        for (std::uint32_t i = 0; i < points; ++i) {
            if (repeat == 0) {
                flag = f.U8(at++);
                if (flag & 8)
                    repeat = f.U8(at++);
            } else {
                --repeat;
            }
            flags[i] = static_cast<unsigned char>(flag);
        }
        std::uint64_t deltas = 0;
        for (std::uint32_t i = 0; i < points; ++i) {
            const unsigned fl = flags[i];
            deltas += (fl & 2) ? 1 : (fl & 16) ? 0 : 2;
            deltas += (fl & 4) ? 1 : (fl & 32) ? 0 : 2;
        }
        if (!f.Has(at, deltas))
            return false;
        // A contour that starts off the curve looks at the point after its
        // start: the last point cannot start one
        const unsigned last_start = contours > 1 ? f.U16be(ends + contours * 2ull - 4) + 1 : 0;
        if (last_start == points - 1 && !(flags[points - 1] & 1))
            return false;
        return true;
    }

    // The glyph bitmaps raylib's LoadFontData makes at `size` pixels, packed
    // as its GenImageFontAtlas packs them, and copied back out of the atlas
    // rectangle by rectangle (ImageFromImage, which does not clip): every
    // rectangle must lie in the atlas, every int computed on the way must
    // hold its value, and neither a bitmap nor the atlas may exceed the
    // largest texture a GPU takes
    bool AtlasHoldsEveryGlyph(int size) const {
        constexpr std::int64_t padding = 4, largest = 16384, int_max = INT32_MAX;
        const std::int32_t height = static_cast<std::int16_t>(f.U16be(hhea + 4ull)) -
                                    static_cast<std::int16_t>(f.U16be(hhea + 6ull));
        if (height == 0)
            return false;
        const float scale = static_cast<float>(size) / static_cast<float>(height);
        const std::int16_t ascent = static_cast<std::int16_t>(f.U16be(hhea + 4ull));
        // A float raylib converts to int holds in one
        auto fits = [](double x) { return x > -2147483648.0 && x < 2147483647.0; };
        if (!fits(static_cast<float>(ascent) * scale))
            return false;
        struct Size {
            std::int64_t w, h;
        };
        Size sizes[codepoint_count];
        int count = 0;
        for (int i = 0; i < codepoint_count; ++i) {
            const std::uint32_t cp = first_codepoint + i;
            const std::uint32_t glyph = GlyphOf(cp);
            if (static_cast<std::int32_t>(glyph) <= 0)
                continue;
            Size bitmap{0, 0};
            const std::int64_t g = GlyphAt(glyph);
            if (g >= 0 && scale != 0.0f) {
                const float x0 = static_cast<std::int16_t>(f.U16be(g + 2));
                const float y0 = static_cast<std::int16_t>(f.U16be(g + 4));
                const float x1 = static_cast<std::int16_t>(f.U16be(g + 6));
                const float y1 = static_cast<std::int16_t>(f.U16be(g + 8));
                const float box[] = {x0 * scale, -y1 * scale, x1 * scale, -y0 * scale};
                for (const float b : box)
                    if (!fits(b))
                        return false;
                bitmap.w = static_cast<std::int64_t>(std::ceil(box[2])) -
                           static_cast<std::int64_t>(std::floor(box[0]));
                bitmap.h = static_cast<std::int64_t>(std::ceil(box[3])) -
                           static_cast<std::int64_t>(std::floor(box[1]));
                if (bitmap.w < 0 || bitmap.h < 0 || bitmap.w > largest || bitmap.h > largest)
                    return false;
                if (bitmap.w == 0 || bitmap.h == 0)
                    bitmap = {0, 0}; // no bitmap: the glyph stays empty
            }
            const bool drawn = bitmap.w != 0;
            if (drawn || cp == 32) {
                const float advance = static_cast<float>(HorizontalAdvance(glyph)) * scale;
                if (!fits(advance))
                    return false;
                if (cp == 32) {
                    const std::int64_t w = static_cast<std::int64_t>(advance);
                    bitmap = {w, size};
                    if (w < 0 || w > largest || size > largest)
                        return false;
                }
            }
            sizes[count++] = bitmap;
        }
        // No glyph: raylib's atlas then reads 95 glyphs from an empty array
        if (count == 0)
            return false;
        std::int64_t total_width = 0;
        for (int i = 0; i < count; ++i)
            total_width += sizes[i].w + 2 * padding;
        const std::int64_t padded = std::int64_t(size) + 2 * padding;
        if (total_width * padded > int_max || total_width * padded < 0)
            return false;
        const float area = static_cast<float>(total_width * padded) * 1.2f;
        const float side = std::pow(2.0f, std::ceil(std::log(std::sqrt(area)) / std::log(2.0f)));
        if (!(side >= 0.0f && side <= float(largest)))
            return false;
        const std::int64_t image_size = static_cast<std::int64_t>(side);
        std::int64_t width = image_size, atlas_height = image_size;
        if (area < static_cast<float>((image_size * image_size) / 2))
            atlas_height = image_size / 2;
        // The packing: rows of size + 2 padding; the atlas doubles in height
        // when a row would not fit
        std::int64_t x = padding, y = padding;
        struct Rect {
            std::int64_t x, y, w, h;
        };
        Rect rects[codepoint_count];
        for (int i = 0; i < count; ++i) {
            if (x >= width - sizes[i].w - 2 * padding) {
                x = padding;
                y += size + 2 * padding;
                if (y > atlas_height - size - padding) {
                    atlas_height *= 2;
                    if (width * atlas_height > int_max / 2 || atlas_height > largest)
                        return false;
                }
            }
            rects[i] = {x, y, sizes[i].w, sizes[i].h};
            x += sizes[i].w + 2 * padding;
        }
        if (width * atlas_height * 2 > int_max)
            return false;
        // Each rectangle's rows, read from the atlas
        for (int i = 0; i < count; ++i) {
            const Rect& r = rects[i];
            if (r.h > 0 && r.w > 0 &&
                (r.x < 0 || r.y < 0 || (r.y + r.h - 1) * width + r.x + r.w > width * atlas_height))
                return false;
        }
        return true;
    }

    // stbtt_GetGlyphHMetrics' advance, a signed 16-bit value
    int HorizontalAdvance(std::uint32_t glyph) const {
        return static_cast<std::int16_t>(glyph < long_metrics
                                             ? f.U16be(hmtx + 4ull * glyph)
                                             : f.U16be(hmtx + 4ull * (long_metrics - 1)));
    }

    // stbtt_GetGlyphHMetrics
    bool Metrics(std::uint32_t glyph) const {
        if (glyph < long_metrics)
            return f.Has(hmtx + 4ull * glyph, 4);
        return f.Has(hmtx + 4ull * (long_metrics - 1), 2) &&
               f.Has(hmtx + 4ull * long_metrics + 2ull * (glyph - long_metrics), 2);
    }
};

// OBJ (tinyobj, as raylib's LoadOBJ drives it) -----------------------------

struct ObjText {
    explicit ObjText(const Bytes& file) : f(file) {}

    const Bytes& f;
    // The last material library line's name (tinyobj reads the last)
    std::uint64_t library_at = 0, library_length = 0;
    // Vertices, texture coordinates and normals: in all, and so far
    std::uint64_t total[3] = {0, 0, 0};
    std::uint64_t seen[3] = {0, 0, 0};

    static bool Space(unsigned c) { return c == ' ' || c == '\t'; }

    // tinyobj's tryParseDouble reads a number's exponent into an int that
    // must not overflow
    bool ExponentsFit(std::uint64_t i, std::uint64_t stop) const {
        for (; i < stop; ++i) {
            const unsigned ch = f.U8(i);
            if (ch != 'e' && ch != 'E')
                continue;
            std::uint64_t k = i + 1;
            if (k < stop && (f.U8(k) == '+' || f.U8(k) == '-'))
                ++k;
            std::int64_t exponent = 0;
            for (; k < stop && f.U8(k) >= '0' && f.U8(k) <= '9'; ++k)
                if ((exponent = exponent * 10 + (f.U8(k) - '0')) > INT32_MAX)
                    return false;
        }
        return true;
    }

    // tinyobj's parseLine on [at, at + length), counting in the first pass
    // (`check` false) and comparing every face corner's indices with the
    // totals in the second
    bool Line(std::uint64_t at, std::uint64_t length, bool check) {
        constexpr std::uint64_t line_room = 4096, corners_room = 16;
        if (length >= line_room)
            return false;
        const std::uint64_t stop = at + length;
        std::uint64_t i = at;
        auto c = [&](std::uint64_t k) { return k < stop ? f.U8(k) : 0u; };
        while (Space(c(i)))
            ++i;
        if (c(i) == 'v' && Space(c(i + 1))) {
            ++seen[0];
            return ExponentsFit(i, stop);
        }
        for (int k = 1; k < 3; ++k)
            if (c(i) == 'v' && c(i + 1) == static_cast<unsigned char>("_tn"[k]) &&
                Space(c(i + 2))) {
                ++seen[k];
                return ExponentsFit(i, stop);
            }
        if (c(i) == 'm' && c(i + 1) == 't' && c(i + 2) == 'l' && c(i + 3) == 'l' &&
            c(i + 4) == 'i' && c(i + 5) == 'b' && Space(c(i + 6))) {
            // The material library's name: length_until_newline over the
            // rest of the line, which scans on without end when nothing is
            // left, plus one byte
            i += 7;
            while (Space(c(i)))
                ++i;
            const std::uint64_t rest = stop - i;
            if (rest == 0)
                return false;
            std::uint64_t length = 0;
            for (; length < rest - 1; ++length)
                if (c(i + length) == '\r' && length < rest - 2 && c(i + length + 1) != '\n')
                    break;
            library_at = i;
            library_length = length + 1;
            return true;
        }
        if (c(i) != 'f' || !Space(c(i + 1)))
            return true;
        i += 2;
        while (Space(c(i)))
            ++i;
        // my_atoi: a sign and digits, in an int that must not overflow; then
        // the rest of the field
        auto number = [&](std::int64_t& value) {
            const bool minus = c(i) == '-';
            if (c(i) == '+' || c(i) == '-')
                ++i;
            value = 0;
            for (; c(i) >= '0' && c(i) <= '9'; ++i)
                if ((value = value * 10 + (c(i) - '0')) > INT32_MAX)
                    return false;
            value = minus ? -value : value;
            while (c(i) != 0 && c(i) != '/' && !Space(c(i)) && c(i) != '\r')
                ++i;
            return true;
        };
        std::uint64_t corners = 0;
        while (c(i) != '\r' && c(i) != '\n' && c(i) != 0) {
            std::int64_t idx[3] = {0, INT32_MIN, INT32_MIN}; // v, vt, vn
            if (!number(idx[0]))
                return false;
            if (c(i) == '/') {
                ++i;
                if (c(i) == '/') {
                    ++i;
                    if (!number(idx[2]))
                        return false;
                } else if (!number(idx[1]) || (c(i) == '/' && (++i, !number(idx[2])))) {
                    return false;
                }
            }
            while (Space(c(i)) || c(i) == '\r')
                ++i;
            if (++corners > corners_room)
                return false;
            for (int k = 0; check && k < 3; ++k) {
                // fixIndex: one-based, or relative to the count so far
                const std::int64_t n = idx[k] > 0    ? idx[k] - 1
                                       : idx[k] == 0 ? 0
                                                     : std::int64_t(seen[k]) + idx[k];
                // raylib skips negative texture coordinate and normal indices
                if ((k == 0 || n >= 0) && (n < 0 || std::uint64_t(n) >= total[k]))
                    return false;
            }
        }
        // The triangles of the face, three corners each, in the same array
        return corners < 3 || 3 * (corners - 2) <= corners_room;
    }

    // tinyobj_parse_obj's lines, as it splits the text: at '\n', and at a
    // '\r' not followed by one, one character less when the ending follows
    // a '\r' (which makes an empty line's length wrap around)
    bool Lines(std::uint64_t end, bool check) {
        std::uint64_t start = 0, last_end = 0;
        for (std::uint64_t i = 0; i < end; ++i) {
            const unsigned ch = f.U8(i);
            if (ch != '\n' && !(ch == '\r' && i + 1 < end && f.U8(i + 1) != '\n'))
                continue;
            std::uint64_t length = i - start;
            if (i > 0 && f.U8(i - 1) == '\r') {
                if (length == 0)
                    return false;
                --length;
            }
            if (!Line(start, length, check))
                return false;
            start = i + 1;
            last_end = i;
        }
        return end - last_end == 0 || Line(start, end - 1 - last_end, check);
    }
};

// tinyobj's material library reader: lines as fgets gives them, a
// material's name read with sscanf("%s") into 4096 bytes and copied for the
// length of the rest of its line, numbers as in the OBJ text
bool MaterialLibraryFits(const char* path) {
    const OpenFile in = OpenToCheck(path);
    if (!in.file)
        return true; // tinyobj goes on without it
    const Bytes file(in.file.get(), in.size);
    if (!file.Ready())
        return true;
    ObjText text(file);
    for (std::uint64_t start = 0; start < file.Size();) {
        std::uint64_t end = start;
        while (end < file.Size() && file.U8(end) != '\n')
            ++end;
        // As a C string the line ends at its first zero byte
        std::uint64_t stop = start;
        while (stop < end && file.U8(stop) != 0)
            ++stop;
        std::uint64_t token = start;
        while (token < stop && ObjText::Space(file.U8(token)))
            ++token;
        if (file.Has(token, 7) && file.Equal(token, "newmtl") &&
            ObjText::Space(file.U8(token + 6)) && stop + 1 - (token + 7) >= 4096)
            return false;
        if (!text.ExponentsFit(start, stop))
            return false;
        start = end + 1;
    }
    return true;
}

// The QOA decoder's dequantisation table (qoa.h): a slice's scale factor and
// a sample's 3-bit code give the residual
constexpr int qoa_dequant[16][8] = {
    {1, -1, 3, -3, 5, -5, 7, -7},
    {5, -5, 18, -18, 32, -32, 49, -49},
    {16, -16, 53, -53, 95, -95, 147, -147},
    {34, -34, 113, -113, 203, -203, 315, -315},
    {63, -63, 210, -210, 378, -378, 588, -588},
    {104, -104, 345, -345, 621, -621, 966, -966},
    {158, -158, 528, -528, 950, -950, 1477, -1477},
    {228, -228, 760, -760, 1368, -1368, 2128, -2128},
    {316, -316, 1053, -1053, 1895, -1895, 2947, -2947},
    {422, -422, 1405, -1405, 2529, -2529, 3934, -3934},
    {548, -548, 1828, -1828, 3290, -3290, 5117, -5117},
    {696, -696, 2320, -2320, 4176, -4176, 6496, -6496},
    {868, -868, 2893, -2893, 5207, -5207, 8099, -8099},
    {1064, -1064, 3548, -3548, 6386, -6386, 9933, -9933},
    {1286, -1286, 4288, -4288, 7718, -7718, 12005, -12005},
    {1536, -1536, 5120, -5120, 9216, -9216, 14336, -14336},
};

std::uint64_t U64be(const Bytes& file, std::uint64_t at) {
    return std::uint64_t{file.U32be(at)} << 32 | file.U32be(at + 4);
}

// One channel's predictor, as qoa_decode_frame runs it, in 64 bits: false
// when the decoder's int arithmetic would overflow
struct QoaPredictor {
    std::int64_t history[4], weights[4];
    bool Predict(std::int64_t& predicted) const {
        // Each product and partial sum is an int there
        predicted = 0;
        for (int i = 0; i < 4; ++i) {
            const std::int64_t product = weights[i] * history[i];
            predicted += product;
            if (product < INT32_MIN || product > INT32_MAX || predicted < INT32_MIN ||
                predicted > INT32_MAX)
                return false;
        }
        predicted >>= 13;
        return true;
    }
    bool Update(std::int64_t sample, std::int64_t residual) {
        const std::int64_t delta = residual >> 4;
        for (int i = 0; i < 4; ++i) {
            weights[i] += history[i] < 0 ? -delta : delta;
            if (weights[i] < INT32_MIN || weights[i] > INT32_MAX)
                return false;
        }
        for (int i = 0; i < 3; ++i)
            history[i] = history[i + 1];
        history[3] = sample;
        return true;
    }
};

// Just enough of a JSON reader for what cgltf hands raylib: walks the values
// of a glTF document inside [at, end) of the file
class JsonReader {
  public:
    JsonReader(const Bytes& file, std::uint64_t at, std::uint64_t end)
        : file(file), at(at), end(end) {}
    bool Ok() const { return ok && file.Inside(); }
    // Calls `member(key)` for each member of the object here, the reader on
    // its value; `member` reads the value or leaves it for SkipValue
    template <class F> void Object(F&& member) {
        if (!Expect('{'))
            return;
        if (Peek() == '}') {
            ++at;
            return;
        }
        while (ok) {
            char key[24] = {};
            ReadKey(key, sizeof key);
            if (!Expect(':'))
                return;
            const std::uint64_t before = at;
            member(static_cast<const char*>(key));
            if (at == before)
                SkipValue(0);
            if (Peek() == ',') {
                ++at;
                continue;
            }
            Expect('}');
            return;
        }
    }
    // Calls `element(index)` for each element of the array here
    template <class F> void Array(F&& element) {
        if (!Expect('['))
            return;
        if (Peek() == ']') {
            ++at;
            return;
        }
        for (std::size_t i = 0; ok; ++i) {
            const std::uint64_t before = at;
            element(i);
            if (at == before)
                SkipValue(0);
            if (Peek() == ',') {
                ++at;
                continue;
            }
            Expect(']');
            return;
        }
    }
    // A number as cgltf reads a size or an index (atoll: its leading
    // integer); a negative one wraps as its cast to an unsigned size does
    std::uint64_t Number() {
        const std::uint64_t start = Skip();
        bool negative = false;
        std::uint64_t v = 0;
        if (start < end && file.U8(start) == '-')
            negative = true;
        for (std::uint64_t p = start + negative; p < end; ++p) {
            const unsigned c = file.U8(p);
            if (c < '0' || c > '9')
                break;
            v = v > UINT64_MAX / 20 ? UINT64_MAX / 2 : v * 10 + (c - '0');
        }
        SkipValue(0);
        return negative ? 0 - v : v;
    }
    // Whether the string here is `text`; consumes it
    bool StringIs(const char* text) {
        char s[16] = {};
        ReadKey(s, sizeof s);
        return std::strcmp(s, text) == 0;
    }
    // The string here, unescaped as far as a buffer's URI needs (an escape
    // gives a character cgltf does not accept in one); false when it does
    // not fit in `size` bytes
    bool String(char* out, std::size_t size) {
        Skip();
        if (!Expect('"'))
            return false;
        std::size_t n = 0;
        bool fits = true;
        for (; at < end && file.Inside() && file.U8(at) != '"'; ++at) {
            unsigned c = file.U8(at);
            if (c == '\\') {
                ++at;
                c = '\\';
            }
            if (n + 1 < size)
                out[n++] = static_cast<char>(c);
            else
                fits = false;
        }
        out[n] = '\0';
        ok = ok && Expect('"');
        return fits;
    }
    void SkipValue(int depth) {
        const unsigned c = file.U8(Skip());
        if (depth > 64) {
            ok = false;
        } else if (c == '{') {
            Object([this, depth](const char*) { SkipValue(depth + 1); });
        } else if (c == '[') {
            Array([this, depth](std::size_t) { SkipValue(depth + 1); });
        } else if (c == '"') {
            for (++at; at < end && file.Inside() && file.U8(at) != '"'; ++at)
                if (file.U8(at) == '\\')
                    ++at;
            ok = ok && Expect('"');
        } else {
            const std::uint64_t start = at;
            while (at < end && (std::isalnum(static_cast<int>(file.U8(at))) != 0 ||
                                std::strchr("+-.", static_cast<int>(file.U8(at))) != nullptr))
                ++at;
            ok = ok && at > start;
        }
    }

  private:
    std::uint64_t Skip() {
        while (at < end && std::strchr(" \t\r\n", static_cast<int>(file.U8(at))) != nullptr &&
               file.U8(at) != 0)
            ++at;
        return at;
    }
    unsigned Peek() { return at < end ? file.U8(Skip()) : 0; }
    bool Expect(unsigned c) {
        if (Peek() != c || at >= end)
            ok = false;
        else
            ++at;
        return ok;
    }
    void ReadKey(char* out, std::size_t size) {
        if (!String(out, size))
            out[0] = '\0';
    }

    const Bytes& file;
    std::uint64_t at, end;
    bool ok = true;
};

// A glTF accessor's element size as cgltf_calc_size gives it (matrices of
// small components have padded columns); 0 for a type or component type
// cgltf does not know
std::uint64_t GltfElementSize(std::uint64_t component_type, const char* type) {
    std::uint64_t component = 0;
    switch (component_type) {
    case 5120:
    case 5121:
        component = 1;
        break;
    case 5122:
    case 5123:
        component = 2;
        break;
    case 5125:
    case 5126:
        component = 4;
        break;
    default:
        return 0;
    }
    if (std::strcmp(type, "MAT2") == 0)
        return component == 1 ? 8 : 4 * component;
    if (std::strcmp(type, "MAT3") == 0)
        return component == 1 ? 12 : component == 2 ? 24 : 9 * component;
    constexpr struct {
        const char* name;
        std::uint64_t count;
    } types[] = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}, {"MAT4", 16}};
    for (const auto& t : types)
        if (std::strcmp(type, t.name) == 0)
            return t.count * component;
    return 0;
}

// How many bytes a buffer's URI gives cgltf_load_buffers, as raylib's reading
// of files does it (the whole file, whatever the buffer's length); 0 when it
// gives none
std::uint64_t GltfUriBytes(const char* uri, const char* model_path) {
    if (std::strncmp(uri, "data:", 5) == 0) {
        const char* comma = std::strchr(uri, ',');
        if (comma == nullptr || comma - uri < 12 || std::strncmp(comma - 7, ";base64", 7) != 0)
            return 0;
        std::uint64_t digits = 0;
        for (const char* c = comma + 1;
             std::isalnum(static_cast<unsigned char>(*c)) != 0 || *c == '+' || *c == '/'; ++c)
            ++digits;
        return digits * 6 / 8;
    }
    if (std::strstr(uri, "://") != nullptr)
        return 0;
    // The model's folder, then the URI with its %XX escapes decoded
    char path[1024];
    const char* slash = std::strrchr(model_path, '/');
    std::size_t n = slash == nullptr ? 0 : static_cast<std::size_t>(slash - model_path + 1);
    if (n >= sizeof path)
        return 0;
    std::memcpy(path, model_path, n);
    for (const char* c = uri; *c != '\0'; ++c) {
        if (n + 1 >= sizeof path)
            return 0;
        if (c[0] == '%' && std::isxdigit(static_cast<unsigned char>(c[1])) != 0 &&
            std::isxdigit(static_cast<unsigned char>(c[2])) != 0) {
            const char hex[3] = {c[1], c[2], '\0'};
            path[n++] = static_cast<char>(std::strtol(hex, nullptr, 16));
            c += 2;
        } else {
            path[n++] = *c;
        }
    }
    path[n] = '\0';
    return OpenToCheck(path).size;
}

// A zlib stream's walk: its blocks and codes read (least significant bit
// first) and decoded as any inflater does, the output not kept. Huffman
// codes are decoded a bit at a time from their counts per length (the
// canonical codes deflate uses)
class Inflate {
  public:
    Inflate(const Bytes& file, std::uint64_t at, std::uint64_t end)
        : file(file), at(at), end(end) {}

    // Whether the stream's header is one m3d takes and its last block ends
    // before `end`
    bool ReachesItsEnd() {
        const unsigned cmf = Bits(8), flg = Bits(8);
        if (!ok || (cmf * 256 + flg) % 31 != 0 || (flg & 32) != 0 || (cmf & 15) != 8)
            return true; // m3d refuses the header
        for (bool last = false; !last;) {
            last = Bits(1) == 1;
            const unsigned type = Bits(2);
            if (!ok || type == 3)
                return false;
            if (type == 0) {
                held = count = 0; // to the next byte
                const unsigned length = Bits(16), check = Bits(16);
                if (!ok || length != (~check & 0xffff) || end - at < length)
                    return false;
                at += length;
                continue;
            }
            unsigned char lengths[288 + 32] = {};
            unsigned literals = 288, distances = 30;
            if (type == 1) {
                for (unsigned i = 0; i < 288; ++i)
                    lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
                for (unsigned i = 0; i < 30; ++i)
                    lengths[288 + i] = 5;
            } else if (!CodeLengths(lengths, literals, distances)) {
                return false;
            }
            Huffman literal, distance;
            if (!literal.Build(lengths, literals) || !distance.Build(lengths + 288, distances) ||
                !Codes(literal, distance))
                return false;
        }
        return ok;
    }

  private:
    struct Huffman {
        std::uint16_t count[16] = {}, symbol[288] = {};
        bool Build(const unsigned char* lengths, unsigned n) {
            for (unsigned s = 0; s < n; ++s)
                ++count[lengths[s]];
            int left = 1;
            for (int len = 1; len < 16; ++len) {
                left = left * 2 - count[len];
                if (left < 0)
                    return false; // more codes than the lengths hold
            }
            std::uint16_t offset[16] = {};
            for (int len = 1; len < 15; ++len)
                offset[len + 1] = static_cast<std::uint16_t>(offset[len] + count[len]);
            for (unsigned s = 0; s < n; ++s)
                if (lengths[s] != 0)
                    symbol[offset[lengths[s]]++] = static_cast<std::uint16_t>(s);
            return true;
        }
    };

    unsigned Bits(unsigned need) {
        std::uint64_t value = held;
        while (count < need) {
            if (at >= end) {
                ok = false;
                return 0;
            }
            value |= std::uint64_t{file.U8(at++)} << count;
            count += 8;
        }
        held = static_cast<unsigned>(value >> need);
        count -= need;
        return static_cast<unsigned>(value & ((1u << need) - 1));
    }
    int Decode(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; ++len) {
            code |= static_cast<int>(Bits(1));
            if (!ok)
                return -1;
            const int n = h.count[len];
            if (code - n < first)
                return h.symbol[index + (code - first)];
            index += n;
            first = (first + n) << 1;
            code <<= 1;
        }
        return -1;
    }
    // A dynamic block's code lengths, literals first (at 0) and distances
    // (at 288)
    bool CodeLengths(unsigned char* lengths, unsigned& literals, unsigned& distances) {
        static constexpr unsigned char order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                    11, 4,  12, 3, 13, 2, 14, 1, 15};
        literals = Bits(5) + 257;
        distances = Bits(5) + 1;
        const unsigned codes = Bits(4) + 4;
        if (!ok || literals > 286 || distances > 30)
            return false;
        unsigned char code_lengths[19] = {};
        for (unsigned i = 0; i < codes; ++i)
            code_lengths[order[i]] = static_cast<unsigned char>(Bits(3));
        Huffman lengths_code;
        if (!ok || !lengths_code.Build(code_lengths, 19))
            return false;
        unsigned char all[286 + 30] = {};
        for (unsigned i = 0; i < literals + distances;) {
            const int symbol = Decode(lengths_code);
            if (symbol < 0)
                return false;
            if (symbol < 16) {
                all[i++] = static_cast<unsigned char>(symbol);
                continue;
            }
            unsigned repeat = 0;
            unsigned char value = 0;
            if (symbol == 16) {
                if (i == 0)
                    return false;
                value = all[i - 1];
                repeat = 3 + Bits(2);
            } else {
                repeat = symbol == 17 ? 3 + Bits(3) : 11 + Bits(7);
            }
            if (!ok || i + repeat > literals + distances)
                return false;
            while (repeat-- > 0)
                all[i++] = value;
        }
        std::memcpy(lengths, all, literals);
        std::memcpy(lengths + 288, all + literals, distances);
        return true;
    }
    // A block's codes up to its end code
    bool Codes(const Huffman& literal, const Huffman& distance) {
        static constexpr unsigned char length_extra[29] = {
            0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static constexpr unsigned char distance_extra[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                             4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                             9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            const int symbol = Decode(literal);
            if (symbol < 0 || symbol > 285)
                return false;
            if (symbol == 256)
                return true;
            if (symbol < 256)
                continue;
            Bits(length_extra[symbol - 257]);
            const int d = Decode(distance);
            if (d < 0 || d >= 30)
                return false;
            Bits(distance_extra[d]);
            if (!ok)
                return false;
        }
    }

    const Bytes& file;
    std::uint64_t at, end;
    unsigned held = 0, count = 0;
    bool ok = true;
};

// The channels of a module by its signature at 1080, as jar_mod's list
// gives them; 0 for a signature it does not know (a module of 15 samples)
int ModChannels(const Bytes& file) {
    static constexpr struct {
        const char* signature;
        int channels;
    } kinds[] = {{"M!K!", 4},  {"M.K.", 4},  {"FLT4", 4},  {"FLT8", 8},  {"4CHN", 4},
                 {"6CHN", 6},  {"8CHN", 8},  {"10CH", 10}, {"12CH", 12}, {"14CH", 14},
                 {"16CH", 16}, {"18CH", 18}, {"20CH", 20}, {"22CH", 22}, {"24CH", 24},
                 {"26CH", 26}, {"28CH", 28}, {"30CH", 30}, {"32CH", 32}};
    for (const auto& kind : kinds)
        if (file.Equal(1080, kind.signature))
            return kind.channels;
    return 0;
}

// Where a binary model's chunks start: after its 8-byte header and the
// optional preview chunk, as m3d_load skips them
std::uint64_t M3dModelStart(const Bytes& file) {
    constexpr std::uint64_t header = 8;
    return file.Equal(header, "PRVW") ? header + file.U32le(header + 4) : header;
}

// The check of the format stb_image finds in the file (it tries PNG, BMP
// and GIF in turn by their first bytes)
bool StbImageFits(const Bytes& file) {
    if (file.Equal(0, "BM"))
        return BmpPixelsInsideFile(file);
    if (file.Equal(0, "GIF8"))
        return GifCanvasWithinMemory(file);
    return true;
}

// Whole-file checks by extension
// What a check may need besides the file's bytes
struct Request {
    const char* path;
    int font_size;
};

struct Check {
    const char* extension;
    bool (*check)(const Bytes&, const Request&);
};

constexpr Check checks[] = {
    {".ttf",
     [](const Bytes& file, const Request& r) { return TrueTypeFontInsideFile(file, r.font_size); }},
    {".otf",
     [](const Bytes& file, const Request& r) { return TrueTypeFontInsideFile(file, r.font_size); }},
    {".iqm", [](const Bytes& file, const Request&) { return IqmArraysInsideFile(file); }},
    {".dds", [](const Bytes& file, const Request&) { return DdsPixelsInsideFile(file); }},
    {".qoi", [](const Bytes& file, const Request&) { return QoiHeaderInsideFile(file); }},
    // stb_image reads a PNG, BMP or GIF by what the file holds, whatever
    // its extension
    {".png", [](const Bytes& file, const Request&) { return StbImageFits(file); }},
    {".bmp", [](const Bytes& file, const Request&) { return StbImageFits(file); }},
    {".gif", [](const Bytes& file, const Request&) { return StbImageFits(file); }},
    {".obj",
     [](const Bytes& file, const Request& r) {
         return ObjNamesInsideLines(file) && ObjFacesInsideArrays(file, r.path);
     }},
    {".xm", [](const Bytes& file, const Request&) { return XmSongInsideModule(file); }},
    {".vox", [](const Bytes& file, const Request&) { return VoxChunksInsideFile(file); }},
    {".gltf",
     [](const Bytes& file, const Request& r) { return GltfAccessorsInsideBuffers(file, r.path); }},
    {".glb",
     [](const Bytes& file, const Request& r) { return GltfAccessorsInsideBuffers(file, r.path); }},
    {".m3d",
     [](const Bytes& file, const Request&) {
         return M3dHeaderInsideFile(file) && M3dStreamEndsInsideModel(file) &&
                M3dFacesInsideVertexList(file);
     }},
    {".ogg", [](const Bytes& file, const Request&) { return VorbisCommentInsidePacket(file); }},
    {".mod",
     [](const Bytes& file, const Request&) {
         return ModTablesInsideSong(file) && ModSongReachesItsEnd(file);
     }},
    {".qoa", [](const Bytes& file, const Request&) { return QoaFramesInsideDecoder(file); }},
};

// The check of the path's extension (compared without case, as raylib
// does), or null
const Check* CheckFor(const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr || std::strlen(dot) > 8)
        return nullptr;
    char lower[9] = {};
    for (std::size_t i = 0; dot[i] != '\0'; ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(dot[i])));
    for (const Check& c : checks)
        if (std::strcmp(c.extension, lower) == 0)
            return &c;
    return nullptr;
}

} // namespace

//------------------------------------------------------------------------------
// Module Functions Definition
//------------------------------------------------------------------------------

bool TrueTypeFontInsideFile(const Bytes& file, int font_size) {
    TrueType t(file);
    // The directory, then the tables stb_truetype needs; without one of them
    // it gives up before reading any
    if (!file.Has(0, 12) || !file.Has(12, 16ull * file.U16be(4)))
        return false;
    t.cmap = t.Table("cmap");
    t.loca = t.Table("loca");
    t.head = t.Table("head");
    t.glyf = t.Table("glyf");
    t.hhea = t.Table("hhea");
    t.hmtx = t.Table("hmtx");
    if (!file.Inside())
        return false;
    if (t.cmap == 0 || t.head == 0 || t.hhea == 0 || t.hmtx == 0)
        return true;
    if (t.glyf == 0)
        return t.Table("CFF ") == 0;
    if (t.loca == 0)
        return true;
    const std::uint32_t maxp = t.Table("maxp");
    t.glyphs = maxp != 0 ? file.U16be(maxp + 4ull) : 0xffff;
    // The character map: the last encoding record stb_truetype understands
    const unsigned records = file.U16be(t.cmap + 2ull);
    for (unsigned i = 0; i < records && file.Inside(); ++i) {
        const std::uint32_t record = t.cmap + 4 + 8 * i;
        const unsigned platform = file.U16be(record), encoding = file.U16be(record + 2ull);
        if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10)))
            t.index_map = t.cmap + t.Long(record + 4ull);
    }
    if (t.index_map == 0)
        return file.Inside();
    t.loca_format = file.U16be(t.head + 50ull);
    t.long_metrics = file.U16be(t.hhea + 34ull);
    file.Has(t.hhea + 4ull, 6); // ascent, descent, line gap
    t.state.reset(new (std::nothrow) unsigned char[t.glyphs]());
    if (!t.state || !file.Inside())
        return false;
    for (int i = 0; i < codepoint_count; ++i) {
        const std::uint32_t cp = first_codepoint + i;
        const std::uint32_t glyph = t.GlyphOf(cp);
        if (static_cast<std::int32_t>(glyph) <= 0)
            continue;
        if (!t.Outline(glyph, 0) || !t.Metrics(glyph))
            return false;
    }
    return file.Inside() && t.AtlasHoldsEveryGlyph(font_size);
}

bool DdsPixelsInsideFile(const Bytes& file) {
    // raylib's rl_load_dds_from_memory copies the pixel data whose size it
    // computes (in int) from the header's width, height, pixel format and
    // mipmap count; the texture upload then walks that many mipmap levels
    constexpr std::uint64_t header_end = 4 + 124;
    if (!file.Has(0, 4))
        return false; // raylib reads the four bytes of the magic whatever the size
    if (!file.Equal(0, "DDS "))
        return true; // refused by raylib from its magic alone
    if (!file.Has(0, header_end))
        return false;
    const std::uint64_t height = file.U32le(12), width = file.U32le(16);
    const std::uint64_t linear_size = file.U32le(20), mipmaps = file.U32le(28);
    const std::uint32_t flags = file.U32le(80), fourcc = file.U32le(84);
    const std::uint32_t bits = file.U32le(88), alpha_mask = file.U32le(104);
    // image_pixel_size is an unsigned int product
    const std::uint64_t pixels = (width * height) & 0xffffffffu;
    std::uint64_t bytes = 0;
    if (bits == 16 &&
        (flags == 0x40 || (flags == 0x41 && (alpha_mask == 0x8000 || alpha_mask == 0xf000))))
        bytes = pixels * 2;
    else if (flags == 0x40 && bits == 24)
        bytes = pixels * 3;
    else if (flags == 0x41 && bits == 32)
        bytes = pixels * 4;
    else if ((flags == 0x04 || flags == 0x05) && fourcc > 0)
        bytes = linear_size;
    else
        return true; // a format raylib does not read
    if (mipmaps > 1)
        bytes += bytes / 3;
    if (bytes > INT32_MAX || !file.Has(header_end, bytes))
        return false;
    // The upload reads the first level as rlGetPixelDataSize sizes it from
    // the sides (which the product above may have wrapped): in the block
    // formats 8 or 16 bytes a 4x4 block, else the pixels' bytes
    std::uint64_t first = (width * height) * (bits / 8);
    if (flags == 0x04 || flags == 0x05)
        first = ((width + 3) / 4) * ((height + 3) / 4) * (fourcc == 0x31545844 ? 8 : 16);
    if (width * height > INT32_MAX || first > bytes)
        return false;
    // At most a full chain of mipmap levels, each at least a pixel wide
    std::uint64_t levels = 1;
    for (std::uint64_t side = width > height ? width : height; side > 1; side /= 2)
        ++levels;
    return mipmaps <= levels && width > 0 && height > 0 && width <= INT32_MAX &&
           height <= INT32_MAX;
}

bool BmpPixelsInsideFile(const Bytes& file) {
    // stb_image sets aside the pixels the header claims and fills them row
    // by row, reading zeros once the file has ended: a few bytes can claim
    // two gigabytes. Its BMP reader takes no compression, so the rows of a
    // whole file are all there after the data offset
    if (!file.Equal(0, "BM") || !file.Has(0, 30))
        return true; // stb_image refuses it, or reads nothing past its end
    const std::uint64_t offset = file.U32le(10), header = file.U32le(14);
    std::uint64_t width = 0, height = 0, bits = 0;
    if (header == 12) {
        width = file.U16le(18);
        height = file.U16le(20);
        bits = file.U16le(24);
    } else {
        const std::int32_t w = static_cast<std::int32_t>(file.U32le(18));
        const std::int32_t h = static_cast<std::int32_t>(file.U32le(22));
        width = w < 0 ? 0 - std::uint64_t(std::int64_t{w}) : std::uint64_t(w);
        height = h < 0 ? 0 - std::uint64_t(std::int64_t{h}) : std::uint64_t(h);
        bits = file.U16le(28);
    }
    if (width == 0 || height == 0 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return true; // refused by stb_image
    const std::uint64_t row = (width * bits + 7) / 8, stride = (row + 3) / 4 * 4;
    return offset <= file.Size() && (height - 1) * stride + row <= file.Size() - offset;
}

bool GifCanvasWithinMemory(const Bytes& file) {
    // stb_image sets aside the whole canvas the header gives, whatever the
    // frames cover, three times over (the image, its background and which
    // pixels a frame touched: 9 bytes a pixel) and clears it: a 20-byte file
    // can claim 65,535 by 65,535. A canvas of more pixels than 8192 by 8192
    // (over 600 MB there) is refused
    constexpr std::uint64_t most_pixels = 8192 * 8192;
    if (!file.Equal(0, "GIF8"))
        return true; // refused by stb_image from its magic
    return std::uint64_t{file.U16le(6)} * file.U16le(8) <= most_pixels;
}

bool QoiHeaderInsideFile(const Bytes& file) {
    // raylib reads the channel count (byte 12) before its QOI decoder
    // compares the file's size with the header's. The decoder then makes as
    // many pixels as the header claims, up to 400 million, repeating the
    // last one when the data runs out: a file claims no more than its
    // chunks can code (a run, at most 62 pixels, is the shortest per byte)
    constexpr std::uint64_t header = 14, padding = 8;
    if (!file.Has(12, 1))
        return false;
    if (!file.Equal(0, "qoif") || file.Size() < header + padding)
        return true; // refused by the decoder
    const std::uint64_t pixels = std::uint64_t(file.U32be(4)) * file.U32be(8);
    return pixels <= 62 * (file.Size() - header - padding);
}

bool ObjNamesInsideLines(const Bytes& file) {
    // raylib hands tinyobj the text up to its first zero byte; tinyobj cuts
    // it into lines at '\n' or a lone '\r' (dropping a '\r' before the end,
    // even one that ended the line before, and the last character of a last
    // line without an ending) and copies each into a 4096-byte buffer
    // without checking its length; a command that takes a name ("o ", "g ",
    // "usemtl ", "mtllib ") ending the line makes it scan that buffer for a
    // newline past the line's end
    std::uint64_t end = 0;
    while (end < file.Size() && file.U8(end) != 0)
        ++end;
    const auto ending = [&file, end](std::uint64_t i) {
        const unsigned c = file.U8(i);
        return c == '\0' || c == '\n' || (c == '\r' && i + 1 < end && file.U8(i + 1) != '\n');
    };
    const auto line_fits = [&file](std::uint64_t pos, std::uint64_t len) {
        if (len >= 4095)
            return false;
        std::uint64_t token = 0;
        while (token < len && (file.U8(pos + token) == ' ' || file.U8(pos + token) == '\t'))
            ++token;
        const auto space = [&](std::uint64_t at) {
            return at < len && (file.U8(pos + at) == ' ' || file.U8(pos + at) == '\t');
        };
        const unsigned c = token < len ? file.U8(pos + token) : 0;
        if ((c == 'o' || c == 'g') && space(token + 1) && token + 2 == len)
            return false;
        return !(token + 7 == len && space(token + 6) &&
                 (file.Equal(pos + token, "usemtl") || file.Equal(pos + token, "mtllib")));
    };
    std::uint64_t prev = 0, last_ending = 0;
    for (std::uint64_t i = 0; i < end && file.Inside(); ++i) {
        if (!ending(i))
            continue;
        std::uint32_t len = static_cast<std::uint32_t>(i - prev);
        if (i > 0 && file.U8(i - 1) == '\r')
            --len; // wraps as tinyobj's unsigned length does
        if (!line_fits(prev, len))
            return false;
        prev = i + 1;
        last_ending = i;
    }
    if (end > last_ending && !line_fits(prev, end - 1 - last_ending))
        return false;
    return file.Inside();
}

bool ObjFacesInsideArrays(const Bytes& file, const char* path) {
    // raylib's LoadOBJ reads the file as text, up to a zero byte, and hands
    // it to tinyobj: a line is copied into a buffer of 4096 bytes, a face's
    // corners into an array of 16 (its triangles too, three corners each),
    // each index read into an int. raylib then reads each corner's vertex,
    // and its texture coordinate and normal when their index is not
    // negative, without comparing the index with the count.
    std::uint64_t end = 0;
    while (end < file.Size() && file.U8(end) != 0)
        ++end;
    if (end == 0)
        return true; // refused by tinyobj
    ObjText text(file);
    if (!text.Lines(end, false))
        return false;
    for (int k = 0; k < 3; ++k) {
        text.total[k] = text.seen[k];
        text.seen[k] = 0;
    }
    if (!text.Lines(end, true) || !file.Inside())
        return false;
    if (text.library_length == 0)
        return true;
    // The library is opened from the OBJ's folder (raylib changes into it);
    // a name too long for a path cannot be opened
    char library[4096];
    const char* slash = std::strrchr(path, '/');
    std::size_t n = slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
    if (n + text.library_length >= sizeof library)
        return true;
    std::memcpy(library, path, n);
    for (std::uint64_t k = 0; k < text.library_length && text.library_at + k < end; ++k)
        library[n++] = static_cast<char>(file.U8(text.library_at + k));
    library[n] = '\0';
    return MaterialLibraryFits(library);
}

bool XmSongInsideModule(const Bytes& file) {
    // jar_xm (raylib's XM player, which plays the whole song through at
    // load to count its frames) keeps a loop counter per row of each song
    // position and decodes each pattern's packed notes into rows x channels
    // slots, trusting the header's song length, restart position and row
    // counts and the notes' pattern breaks. Its reads of the file itself are
    // bounded (beyond the end it reads zeros); the row counters are not.
    if (file.Size() < 60 || !file.Equal(0, "Extended Module: ") || file.U8(37) != 0x1a ||
        file.U8(59) != 0x01 || file.U8(58) != 0x04)
        return true; // refused by jar_xm
    auto u8 = [&](std::uint64_t at) { return at < file.Size() ? file.U8(at) : 0u; };
    auto u16 = [&](std::uint64_t at) { return u8(at) | u8(at + 1) << 8; };
    auto u32 = [&](std::uint64_t at) { return std::uint64_t(u16(at)) | u16(at + 2) << 16; };
    const std::uint64_t header_size = u32(60);
    unsigned length = u16(64);
    const unsigned restart = u16(66), channels = u16(68), patterns = u16(70);
    // The song table: at most 255 positions (its check counts them in a
    // byte, and loops for ever on 256), the last one dropped when it names
    // no pattern
    // Its channel set-up counts the channels in a byte: more than 255 never
    // ends
    if (length == 0 || length > 255 || channels > 255)
        return false;
    // A position naming no pattern (but a last one) makes jar_xm refuse the
    // song, but only after loading its patterns: they are still checked
    bool plays = true;
    for (unsigned i = 0; i < length && plays; ++i)
        if (u8(80 + i) >= patterns) {
            if (i + 1 != length || length == 1)
                plays = false;
            else
                --length;
        }
    if (plays && restart >= length)
        return false;
    // The patterns: their packed notes fill no more slots than they have
    // rows and channels, the 16-bit position in the packed data does not
    // wrap, and a pattern break jumps to a row every pattern of the song has
    std::uint64_t at = 60 + header_size;
    unsigned fewest_rows = 256, furthest_break = 0;
    for (unsigned p = 0; p < patterns; ++p) {
        const unsigned packed = u16(at + 7), rows = u16(at + 5);
        at += u32(at);
        bool in_song = false;
        for (unsigned i = 0; i < length; ++i)
            in_song = in_song || u8(80 + i) == p;
        if (in_song && rows < fewest_rows)
            fewest_rows = rows;
        // The counters of the last position end the player's memory, short
        // of the 256 rows it gives them by what its alignment of the pieces
        // before them takes (up to 90 bytes): its pattern plays at most 160
        if (plays && p == u8(80 + length - 1) && rows > 160)
            return false;
        std::uint64_t slots = 0;
        for (std::uint32_t j = 0; j < packed; ++slots) {
            const unsigned note = u8(at + j);
            unsigned effect = 0, param = 0;
            if (note & 0x80) {
                ++j;
                for (unsigned bit = 0; bit < 5; ++bit)
                    if (note & (1u << bit)) {
                        if (bit == 3)
                            effect = u8(at + j);
                        if (bit == 4)
                            param = u8(at + j);
                        ++j;
                    }
            } else {
                effect = u8(at + j + 3);
                param = u8(at + j + 4);
                j += 5;
            }
            if (j > 0xffff || slots >= std::uint64_t(rows) * channels)
                return false;
            if (effect == 0xd && (param >> 4) * 10 + (param & 0xf) > furthest_break)
                furthest_break = (param >> 4) * 10 + (param & 0xf);
        }
        at += packed;
    }
    return !plays || (fewest_rows > 0 && furthest_break < fewest_rows);
}

bool VoxChunksInsideFile(const Bytes& file) {
    // raylib's VOX reader walks the chunks without comparing them with the
    // file's end (a chunk header, SIZE, XYZI and its voxels, RGBA), sets
    // voxels without comparing them with the SIZE before them (the y axis
    // flipped against it), and builds the mesh over every cell of that size
    if (!file.Has(0, 4))
        return false;
    if (!file.Equal(0, "VOX "))
        return true; // refused by raylib from its magic
    if (!file.Has(4, 4))
        return false;
    if (file.U32le(4) != 150 && file.U32le(4) != 200)
        return true; // and from its version
    auto rounded = [](std::uint64_t n) { return (n + 15) / 16 * 16; };
    std::uint64_t size[3] = {0, 0, 0};
    bool sized = false;
    for (std::uint64_t at = 8; at < file.Size();) {
        if (!file.Has(at, 12))
            return false;
        const std::uint64_t content = file.U32le(at + 4);
        const bool is_size = file.Equal(at, "SIZE"), is_xyzi = file.Equal(at, "XYZI");
        const bool is_rgba = file.Equal(at, "RGBA");
        at += 12;
        if (is_size) {
            if (!file.Has(at, 12))
                return false;
            for (int k = 0; k < 3; ++k)
                // Voxel coordinates are bytes: a larger model has only empty cells
                if ((size[k] = file.U32le(at + 4ull * k)) > 256)
                    return false;
            sized = true;
            at += 12;
        } else if (is_xyzi) {
            const std::uint64_t voxels = file.U32le(at);
            if (!sized || !file.Has(at + 4, 4 * voxels))
                return false;
            for (std::uint64_t v = 0; v < voxels; ++v) {
                const std::uint64_t p = at + 4 + 4 * v;
                // Set at (x, z, rounded y - y - 1) in an array of the
                // rounded (x, z, y)
                if (file.U8(p) >= rounded(size[0]) || file.U8(p + 2) >= rounded(size[2]) ||
                    file.U8(p + 1) >= rounded(size[1]))
                    return false;
            }
            at += 4 + 4 * voxels;
        } else if (is_rgba) {
            if (!file.Has(at, 255 * 4))
                return false;
            at += 255 * 4;
        } else {
            at += content;
        }
    }
    return file.Inside();
}

bool M3dHeaderInsideFile(const Bytes& file) {
    // m3d_load is not given the file's size: it trusts the header's length
    // (and the preview chunk's) to find the model's end and its end chunk
    if (!file.Has(0, 4))
        return false;
    if (!file.Equal(0, "3DMO"))
        return true; // refused by m3d from its magic (the text form is not built in)
    if (!file.Has(4, 4))
        return false;
    const std::uint64_t length = file.U32le(4);
    if (length < 8 + 8 || length > file.Size())
        return false;
    std::uint64_t at = 8;
    if (file.Equal(at, "PRVW")) {
        const std::uint64_t preview = file.U32le(at + 4);
        if (preview > length - at - 8)
            return false;
        at += preview;
    }
    return file.Has(at, 4) && file.Inside();
}

bool M3dStreamEndsInsideModel(const Bytes& file) {
    // A binary model without its HEAD chunk in the clear is a zlib stream,
    // inflated by m3d's copy of an old stb_image: past the end of its input
    // that reads zero bits for ever, and a dynamic block whose all-zero code
    // is a literal then writes until memory runs out. The stream is walked
    // (as a decoder would, without keeping the output) and must reach the end
    // of its last block inside the model's length
    if (!file.Equal(0, "3DMO") || !file.Has(0, 16))
        return true; // the header check decides
    const std::uint64_t end = std::min<std::uint64_t>(file.U32le(4), file.Size());
    const std::uint64_t at = M3dModelStart(file);
    if (at >= end || file.Equal(at, "HEAD"))
        return true;
    Inflate stream(file, at, end);
    return stream.ReachesItsEnd();
}

bool GltfAccessorsInsideBuffers(const Bytes& file, const char* path) {
    // raylib hands cgltf's result to its mesh and image readers without
    // cgltf_validate: they follow an accessor to its buffer view and buffer
    // and read the buffer's data, which may be missing (an accessor without
    // a view, a buffer whose data did not load) or shorter than the ranges
    // the accessors and views give. Every accessor, view and buffer of the
    // document is compared with the data cgltf_load_buffers would give.
    // raylib sizes a mesh from its primitive's positions (none when they are
    // missing or of a kind it does not read) and copies every other
    // attribute, bone indices and weights among them, for that attribute's
    // own count: a triangle primitive must have positions raylib reads and
    // attributes all of one count (as glTF asks and cgltf_validate checks).
    std::uint64_t json = 0, json_end = file.Size(), bin = 0;
    bool has_bin = false;
    if (file.Equal(0, "glTF")) {
        // The binary form's chunks, as cgltf_parse finds them
        if (file.Size() < 20 || file.U32le(4) != 2 || file.U32le(8) > file.Size() ||
            !file.Equal(16, "JSON"))
            return true; // refused by cgltf_parse
        const std::uint64_t json_length = file.U32le(12), rest = file.Size() - 20;
        if (json_length > rest)
            return true;
        json = 20;
        json_end = 20 + json_length;
        if (rest - json_length >= 8) {
            bin = file.U32le(json_end);
            if (bin > rest - json_length - 8 || !file.Equal(json_end + 4, "BIN"))
                return true;
            has_bin = true;
        }
    }
    constexpr std::uint64_t none = UINT64_MAX;
    struct Accessor {
        std::uint64_t view = none, offset = 0, count = 0, component = 0;
        char type[8] = {};
    };
    struct View {
        std::uint64_t buffer = none, offset = 0, length = 0, stride = 0;
    };
    struct Buffer {
        std::uint64_t length = 0, data = 0;
    };
    // A primitive's attributes are [first, end) of all the primitives'
    struct Primitive {
        std::uint64_t mode = 4; // triangles
        std::size_t first = 0, end = 0;
    };
    struct Attribute {
        std::uint64_t accessor = none;
        bool position = false;
    };
    // Two walks of the document: the first counts the elements of each
    // array, the second reads them into arrays of that size
    std::size_t accessor_count = 0, view_count = 0, buffer_count = 0, primitive_count = 0,
                attribute_count = 0;
    std::unique_ptr<Accessor[]> accessors;
    std::unique_ptr<View[]> views;
    std::unique_ptr<Buffer[]> buffers;
    std::unique_ptr<Primitive[]> primitives;
    std::unique_ptr<Attribute[]> attributes;
    for (int walk = 0; walk < 2; ++walk) {
        if (walk == 1) {
            accessors.reset(new (std::nothrow) Accessor[accessor_count]);
            views.reset(new (std::nothrow) View[view_count]);
            buffers.reset(new (std::nothrow) Buffer[buffer_count]);
            primitives.reset(new (std::nothrow) Primitive[primitive_count]);
            attributes.reset(new (std::nothrow) Attribute[attribute_count]);
            if (!accessors || !views || !buffers || !primitives || !attributes)
                return true; // no memory to look: left to raylib as before
        }
        std::size_t primitives_seen = 0, attributes_seen = 0;
        // The element at `i` of `array` (counted on the first walk), or null
        const auto element = [walk](auto& array, std::size_t& count, std::size_t i) {
            if (walk == 0)
                count = i + 1;
            return walk == 0 || i >= count ? nullptr : &array[i];
        };
        JsonReader doc(file, json, json_end);
        doc.Object([&](const char* key) {
            if (std::strcmp(key, "accessors") == 0) {
                doc.Array([&](std::size_t i) {
                    Accessor* a = element(accessors, accessor_count, i);
                    if (a == nullptr)
                        return;
                    doc.Object([&](const char* k) {
                        if (std::strcmp(k, "bufferView") == 0)
                            a->view = doc.Number();
                        else if (std::strcmp(k, "byteOffset") == 0)
                            a->offset = doc.Number();
                        else if (std::strcmp(k, "count") == 0)
                            a->count = doc.Number();
                        else if (std::strcmp(k, "componentType") == 0)
                            a->component = doc.Number();
                        else if (std::strcmp(k, "type") == 0)
                            doc.String(a->type, sizeof a->type);
                    });
                });
            } else if (std::strcmp(key, "bufferViews") == 0) {
                doc.Array([&](std::size_t i) {
                    View* v = element(views, view_count, i);
                    if (v == nullptr)
                        return;
                    doc.Object([&](const char* k) {
                        if (std::strcmp(k, "buffer") == 0)
                            v->buffer = doc.Number();
                        else if (std::strcmp(k, "byteOffset") == 0)
                            v->offset = doc.Number();
                        else if (std::strcmp(k, "byteLength") == 0)
                            v->length = doc.Number();
                        else if (std::strcmp(k, "byteStride") == 0)
                            v->stride = doc.Number();
                    });
                });
            } else if (std::strcmp(key, "buffers") == 0) {
                doc.Array([&](std::size_t i) {
                    Buffer* b = element(buffers, buffer_count, i);
                    if (b == nullptr)
                        return;
                    bool has_uri = false;
                    doc.Object([&](const char* k) {
                        if (std::strcmp(k, "byteLength") == 0) {
                            b->length = doc.Number();
                        } else if (std::strcmp(k, "uri") == 0) {
                            has_uri = true;
                            char uri[1024];
                            b->data = doc.String(uri, sizeof uri) ? GltfUriBytes(uri, path) : 0;
                        }
                    });
                    if (!has_uri && i == 0 && has_bin)
                        b->data = bin;
                });
            } else if (std::strcmp(key, "meshes") == 0) {
                doc.Array([&](std::size_t) {
                    doc.Object([&](const char* k) {
                        if (std::strcmp(k, "primitives") != 0)
                            return;
                        doc.Array([&](std::size_t) {
                            Primitive* p = element(primitives, primitive_count, primitives_seen++);
                            doc.Object([&](const char* pk) {
                                if (std::strcmp(pk, "mode") == 0) {
                                    const std::uint64_t mode = doc.Number();
                                    if (p != nullptr)
                                        p->mode = mode;
                                } else if (std::strcmp(pk, "attributes") == 0) {
                                    const std::size_t first = attributes_seen;
                                    doc.Object([&](const char* name) {
                                        Attribute* a =
                                            element(attributes, attribute_count, attributes_seen++);
                                        const std::uint64_t accessor = doc.Number();
                                        if (a != nullptr)
                                            *a = {accessor, std::strcmp(name, "POSITION") == 0};
                                    });
                                    if (p != nullptr)
                                        *p = {p->mode, first, attributes_seen};
                                }
                            });
                        });
                    });
                });
            }
        });
        // cgltf's JSON reader is lenient: from a document that is not well
        // formed it can still make accessors, with fields left unknown
        if (!doc.Ok())
            return false;
    }
    for (std::size_t i = 0; i < buffer_count; ++i)
        if (buffers[i].data < buffers[i].length)
            return false;
    for (std::size_t i = 0; i < view_count; ++i) {
        const View& v = views[i];
        if (v.buffer >= buffer_count || v.offset > buffers[v.buffer].length ||
            v.length > buffers[v.buffer].length - v.offset)
            return false;
    }
    for (std::size_t i = 0; i < accessor_count; ++i) {
        const Accessor& a = accessors[i];
        const std::uint64_t element = GltfElementSize(a.component, a.type);
        if (a.view >= view_count || element == 0)
            return false;
        const View& v = views[a.view];
        const std::uint64_t stride = v.stride != 0 ? v.stride : element;
        if (a.count == 0)
            continue;
        if (a.offset > v.length || stride > 1 << 16 ||
            a.count - 1 > (v.length - a.offset) / stride ||
            element > v.length - a.offset - stride * (a.count - 1))
            return false;
    }
    for (std::size_t i = 0; i < primitive_count; ++i) {
        const Primitive& p = primitives[i];
        if (p.mode != 4)
            continue; // raylib skips all but triangles
        const Accessor* position = nullptr;
        for (std::size_t j = p.first; j < p.end && j < attribute_count; ++j)
            if (attributes[j].position && attributes[j].accessor < accessor_count)
                position = &accessors[attributes[j].accessor];
        constexpr std::uint64_t float32 = 5126, uint16 = 5123, int16 = 5122;
        if (position == nullptr || std::strcmp(position->type, "VEC3") != 0 ||
            (position->component != float32 && position->component != uint16 &&
             position->component != int16))
            return false;
        for (std::size_t j = p.first; j < p.end && j < attribute_count; ++j)
            if (attributes[j].accessor >= accessor_count ||
                accessors[attributes[j].accessor].count != position->count)
                return false;
    }
    return true;
}

bool M3dFacesInsideVertexList(const Bytes& file) {
    // m3d reads a face's vertex, normal and texture-coordinate indices in
    // the sizes the header's type word gives and keeps them without
    // comparing them with the lists; raylib then indexes the lists with
    // them. The vertex and texture-map chunks give the lists' lengths as m3d
    // computes them. A compressed model (no HEAD chunk in the clear) is not
    // looked into.
    const std::uint64_t head = M3dModelStart(file);
    if (!file.Equal(head, "HEAD"))
        return true;
    const std::uint32_t types = file.U32le(head + 12);
    const auto size = [types](int shift) { return 1u << (types >> shift & 3); };
    const auto optional = [&size](int shift) { return size(shift) == 8 ? 0u : size(shift); };
    const unsigned vc = size(0), vi = size(2), si = size(4), ci = optional(6), ti = optional(8),
                   sk = optional(14);
    if (vi == 8 || si == 8)
        return false; // index sizes m3d's writer never uses and its reader skips
    constexpr std::uint32_t undefined = 0xffffffff;
    // An index as _m3d_getidx reads it; one of size 0 is not read at all
    const auto index = [&file](std::uint64_t at, unsigned bytes) -> std::uint32_t {
        if (bytes == 0)
            return undefined;
        if (bytes == 1) {
            const unsigned v = file.U8(at);
            return v > 253 ? static_cast<std::uint32_t>(static_cast<std::int8_t>(v)) : v;
        }
        if (bytes == 2) {
            const unsigned v = file.U16le(at);
            return v > 65533 ? static_cast<std::uint32_t>(static_cast<std::int16_t>(v)) : v;
        }
        return file.U32le(at);
    };
    const std::uint64_t end = file.U32le(4);
    std::uint64_t vertices = 0, tmaps = 0;
    for (std::uint64_t chunk = head + file.U32le(head + 4);
         chunk < end && !file.Equal(chunk, "OMD3");) {
        const std::uint64_t len = file.U32le(chunk + 4), at = chunk;
        chunk += len;
        if (len < 8 || chunk >= end || !file.Inside())
            break;
        if (file.Equal(at, "VRTS") && vertices == 0)
            vertices = (len - 8) / (ci + sk + 4 * vc);
        else if (file.Equal(at, "TMAP") && tmaps == 0 && ti != 0)
            tmaps = (len - 8) / (2 * vc);
        else if (file.Equal(at, "MESH")) {
            for (std::uint64_t p = at + 8; p < chunk;) {
                const unsigned k = file.U8(p++) & 15, n = file.U8(p - 1) >> 4;
                if (n == 0) {
                    p += si;
                    continue;
                }
                if (n != 3)
                    break; // m3d gives up on the model here
                for (unsigned j = 0; j < n && p < chunk; ++j) {
                    if (index(p, vi) >= vertices)
                        return false;
                    p += vi;
                    if (k & 1) {
                        const std::uint32_t t = index(p, ti);
                        if (t != undefined && t >= tmaps)
                            return false;
                        p += ti;
                    }
                    if (k & 2) {
                        const std::uint32_t v = index(p, vi);
                        if (v != undefined && v >= vertices)
                            return false;
                        p += vi;
                    }
                    if (k & 4)
                        p += vi;
                }
            }
        }
    }
    return file.Inside();
}

bool VorbisCommentInsidePacket(const Bytes& file) {
    // stb_vorbis reads the comment header's lengths with get32_packet, whose
    // shifts are undefined once the packet has ended (a byte read there is
    // -1), and allocates length + 1 bytes for a string of `length`, which
    // wraps to nothing for 0xffffffff. The comment header is the second
    // packet; its first page follows the identification packet (30 bytes)
    // on the first page.
    // A page header lies whole in the file (stb_vorbis reads zeros past its end)
    auto page_at = [&](std::uint64_t at) {
        return at <= file.Size() && file.Size() - at >= 27 && file.Equal(at, "OggS");
    };
    if (!page_at(0))
        return true; // stb_vorbis gives up
    std::uint64_t page = 27 + file.U8(26) + 30;
    if (!page_at(page))
        return true; // stb_vorbis gives up
    // The packet's length: its lacing values, over pages flagged as
    // continuing it, up to the first value below 255
    std::uint64_t length = 0;
    for (bool more = true; more;) {
        const unsigned segments = file.U8(page + 26);
        unsigned k = 0;
        for (; k < segments && more; ++k) {
            const unsigned lace = file.U8(page + 27 + k);
            length += lace;
            more = lace == 255;
        }
        if (!more)
            break;
        std::uint64_t body = 0;
        for (unsigned i = 0; i < segments; ++i)
            body += file.U8(page + 27 + i);
        page += 27 + segments + body;
        if (!page_at(page) || !(file.U8(page + 5) & 1))
            break; // the packet ends with the pages that continue it
    }
    // The fields: type and "vorbis", the vendor's length and bytes, the
    // comment count, each comment's length and bytes
    std::uint64_t at = 7;
    auto word = [&]() {
        if (at + 4 > length)
            return false;
        at += 4;
        return true;
    };
    if (length < 7)
        return true; // stb_vorbis checks the type and "vorbis" byte by byte
    // The lengths themselves are read from the packet's bytes: walk them
    // through the pages again
    std::uint64_t first_body = 0;
    {
        const std::uint64_t second = 27 + file.U8(26) + 30;
        first_body = second + 27 + file.U8(second + 26);
    }
    // The packet's bytes in order; pages after the first are found again
    auto packet_byte = [&](std::uint64_t offset) -> unsigned {
        std::uint64_t p = 27 + file.U8(26) + 30, body = first_body;
        for (;;) {
            const unsigned segments = file.U8(p + 26);
            std::uint64_t size = 0;
            for (unsigned i = 0; i < segments; ++i)
                size += file.U8(p + 27 + i);
            if (offset < size)
                return body + offset < file.Size() ? file.U8(body + offset) : 0;
            offset -= size;
            p = body + size;
            if (!page_at(p))
                return 0;
            body = p + 27 + file.U8(p + 26);
        }
    };
    auto u32 = [&](std::uint64_t offset) {
        return std::uint64_t(packet_byte(offset)) | std::uint64_t(packet_byte(offset + 1)) << 8 |
               std::uint64_t(packet_byte(offset + 2)) << 16 |
               std::uint64_t(packet_byte(offset + 3)) << 24;
    };
    if (!word())
        return false;
    const std::uint64_t vendor = u32(at - 4);
    if (vendor == 0xffffffff)
        return false;
    at += vendor;
    if (!word())
        return false;
    const std::uint64_t comments = u32(at - 4);
    for (std::uint64_t i = 0; i < comments && i < 0x80000000u; ++i) {
        if (!word())
            return false;
        const std::uint64_t size = u32(at - 4);
        if (size == 0xffffffff)
            return false;
        at += size;
    }
    // The last comment's bytes too: stb_vorbis reads them one by one, on
    // past the packet's end, up to four billion of them
    return at <= length;
}

bool ModTablesInsideSong(const Bytes& file) {
    // jar_mod copies the first 1084 bytes of the file as the song's header
    // whatever its size; its pattern table (at 952, or at 472 in a module
    // of 15 samples, which has no signature it knows) names up to 128
    // patterns, its song length positions in that table; a sample's repeat
    // is trusted to start inside the sample
    if (!file.Has(0, 1084))
        return false;
    const bool known = ModChannels(file) != 0;
    const std::uint64_t table = known ? 952 : 472, samples = known ? 31 : 15;
    if (file.U8(table - 2) > 128)
        return false;
    for (std::uint64_t i = 0; i < 128; ++i)
        if (file.U8(table + i) >= 128)
            return false;
    for (std::uint64_t i = 0; i < samples; ++i) {
        const std::uint64_t at = 20 + 30 * i;
        if (file.U16be(at + 22) != 0 && file.U16be(at + 26) > file.U16be(at + 22))
            return false;
    }
    return file.Inside();
}

bool ModSongReachesItsEnd(const Bytes& file) {
    // raylib measures a module by playing it until jar_mod's loop counter
    // moves, which it does only when the last position's pattern runs out
    // of rows; a position jump (Bxx) or a pattern break (Dxx) that always
    // leads back, or a break to a row past the pattern (jar_mod then walks
    // on through the patterns after it and out of the file), keeps that from
    // ever happening. Walk the song a row at a time as jar_mod does and
    // refuse it when the walk leaves its pattern, comes back to a row with
    // no pattern loop effect met since (from there it goes round for ever),
    // or has not ended after every position has been played through sixteen
    // times (a pattern loop repeats a stretch at most sixteen times)
    int channels = ModChannels(file);
    const bool known = channels != 0;
    if (!known)
        channels = 4;
    const std::uint64_t table = known ? 952 : 472, patterns = known ? 1084 : 600;
    const unsigned length = file.U8(table - 2);
    constexpr unsigned rows = 64;
    struct Loop {
        unsigned count = 0, start = 0;
    } loops[32];
    unsigned position = 0, row = 0;
    std::bitset<128 * rows> seen;
    const std::uint64_t most_rows = 16ull * 128 * rows;
    for (std::uint64_t walked = 0; walked < most_rows; ++walked) {
        if (row >= rows || seen[position * rows + row])
            return false;
        seen[position * rows + row] = true;
        const std::uint64_t at =
            patterns +
            (file.U8(table + position) * std::uint64_t{rows} + row) * std::uint64_t(channels) * 4;
        bool jumped = false;
        for (int c = 0; c < channels; ++c) {
            const unsigned command = file.U8(at + 4 * c + 2) & 0xf,
                           parameter = file.U8(at + 4 * c + 3);
            Loop& loop = loops[c];
            if (command == 0xb) {
                position = parameter < length ? parameter : 0;
                row = 0;
                jumped = true;
            } else if (command == 0xd) {
                row = (parameter >> 4) * 10 + (parameter & 0xf);
                jumped = true;
                if (++position >= length)
                    position = 0;
            } else if (command == 0xe && parameter >> 4 == 6) {
                seen.reset();
                if ((parameter & 0xf) == 0) {
                    loop.start = row;
                } else if (loop.count != 0) {
                    if (--loop.count != 0) {
                        row = loop.start;
                        jumped = true;
                    } else {
                        loop.start = row;
                    }
                } else {
                    loop.count = parameter & 0xf;
                    row = loop.start;
                    jumped = true;
                }
            }
        }
        if (!file.Inside())
            return false;
        if (!jumped)
            ++row;
        if (row == rows) {
            row = 0;
            if (++position >= length)
                return true;
        }
    }
    return false;
}

bool QoaFramesInsideDecoder(const Bytes& file) {
    // qoa_decode and the streaming player trust each frame's header: its
    // channel count indexes eight predictors, its sample count the buffer
    // sized from the file header (or one frame's worth when streaming), and
    // the predictor's weights come from the file; a crafted set makes the
    // decoder's int products overflow. Every frame is run through the
    // predictor as the decoder runs it.
    constexpr std::uint64_t slice_len = 20, frame_len = 256 * slice_len, max_channels = 8;
    if (file.Size() < 16 || !file.Equal(0, "qoaf"))
        return true; // refused by the decoder's own header check
    const std::uint64_t samples = file.U32be(4);
    const std::uint64_t channels = file.U8(8), rate = U64be(file, 8) >> 32 & 0xffffff;
    if (samples == 0 || channels == 0 || rate == 0)
        return true;
    if (channels > max_channels || samples * channels > INT32_MAX / 2)
        return false;
    QoaPredictor lms[max_channels];
    std::uint64_t at = 8, done = 0;
    while (done < samples) {
        const std::uint64_t left = file.Size() - at;
        if (left < 8 + 16 * channels)
            break; // the decoder stops here
        const std::uint64_t header = U64be(file, at);
        const std::uint64_t frame_channels = header >> 56, frame_rate = header >> 32 & 0xffffff;
        const std::uint64_t frame_samples = header >> 16 & 0xffff, frame_size = header & 0xffff;
        if (frame_channels != channels || frame_rate != rate || frame_size > left)
            break;
        if (frame_size < 8 + 16 * channels || frame_samples > frame_len ||
            done + frame_samples > samples)
            return false;
        const std::uint64_t slices = (frame_size - 8 - 16 * channels) / 8;
        if (frame_samples * channels > slices * slice_len)
            break;
        std::uint64_t p = at + 8;
        for (std::uint64_t c = 0; c < channels; ++c, p += 16) {
            std::uint64_t history = U64be(file, p), weights = U64be(file, p + 8);
            for (int i = 0; i < 4; ++i, history <<= 16, weights <<= 16) {
                lms[c].history[i] = static_cast<std::int16_t>(history >> 48);
                lms[c].weights[i] = static_cast<std::int16_t>(weights >> 48);
            }
        }
        for (std::uint64_t s = 0; s < frame_samples; s += slice_len)
            for (std::uint64_t c = 0; c < channels; ++c, p += 8) {
                std::uint64_t slice = U64be(file, p);
                const int scale = static_cast<int>(slice >> 60);
                slice <<= 4;
                for (std::uint64_t i = s; i < std::min(s + slice_len, frame_samples); ++i) {
                    std::int64_t predicted = 0;
                    if (!lms[c].Predict(predicted))
                        return false;
                    const int residual = qoa_dequant[scale][slice >> 61 & 7];
                    slice <<= 3;
                    const std::int64_t sample =
                        std::clamp<std::int64_t>(predicted + residual, -32768, 32767);
                    if (predicted + residual > INT32_MAX || !lms[c].Update(sample, residual))
                        return false;
                }
            }
        if (!file.Inside())
            return false;
        at = p;
        done += frame_samples;
    }
    return file.Inside();
}

bool IqmArraysInsideFile(const Bytes& file) {
    // raylib's LoadIQM reads its header as a struct, then copies each array
    // the header points to
    constexpr std::uint64_t header_size = 124;
    // The magic is compared as 16 bytes, the version read as 4 after it
    if (!file.Has(0, 16))
        return false;
    if (!file.Equal(0, "INTERQUAKEMODEL") || file.U8(15) != 0)
        return true; // refused by raylib from the magic alone
    if (!file.Has(16, 4))
        return false;
    if (file.U32le(16) != 2)
        return true; // and from the version
    if (!file.Has(0, header_size))
        return false;
    auto h = [&](int field) -> std::uint64_t { return file.U32le(16 + 4ull * field); };
    const std::uint64_t ofs_text = h(4), meshes = h(5), ofs_meshes = h(6);
    const std::uint64_t arrays = h(7), vertexes = h(8), ofs_arrays = h(9);
    const std::uint64_t triangles = h(10), ofs_triangles = h(11);
    const std::uint64_t joints = h(13), ofs_joints = h(14);
    if (!file.Has(ofs_meshes, meshes * 24) || !file.Has(ofs_triangles, triangles * 12) ||
        !file.Has(ofs_arrays, arrays * 20) || !file.Has(ofs_joints, joints * 48))
        return false;
    // A name is copied as 32 bytes and used as a C string
    auto name = [&](std::uint64_t at) { return file.ZeroIn(ofs_text + at, 32); };
    // The reader's int arithmetic on vertex counts stays far from overflow
    if (vertexes > file.Size())
        return false;
    for (std::uint64_t m = 0; m < meshes; ++m) {
        const std::uint64_t at = ofs_meshes + 24 * m;
        const std::uint64_t first_vertex = file.U32le(at + 8), mesh_vertexes = file.U32le(at + 12);
        const std::uint64_t first_tri = file.U32le(at + 16), mesh_tris = file.U32le(at + 20);
        if (!name(file.U32le(at)) || !name(file.U32le(at + 4)) ||
            first_vertex + mesh_vertexes > vertexes || first_tri + mesh_tris > triangles)
            return false;
    }
    for (std::uint64_t a = 0; a < arrays; ++a) {
        const std::uint64_t at = ofs_arrays + 20 * a;
        static constexpr std::uint64_t per_vertex[] = {12, 8, 12, 0, 4, 4, 4};
        const std::uint32_t type = file.U32le(at);
        if (type < 7 && !file.Has(file.U32le(at + 16), vertexes * per_vertex[type]))
            return false;
    }
    for (std::uint64_t j = 0; j < joints; ++j) {
        const std::uint64_t at = ofs_joints + 48 * j;
        if (!name(file.U32le(at)))
            return false;
    }
    return file.Inside();
}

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

bool Admit(const char* path, int font_size) {
    const Check* check = CheckFor(path);
    if (check == nullptr)
        return true;
    const OpenFile in = OpenToCheck(path);
    if (!in.file)
        return true;
    const Bytes file(in.file.get(), in.size);
    return !file.Ready() || check->check(file, Request{path, font_size});
}

} // namespace media_check
