// TrueType (stb_truetype, as raylib's LoadFontEx drives it): the tables it
// follows, the outlines of the glyphs raylib renders and the atlas it packs.
#include "media/fonts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>

#include "media/fonts/blocks.h"
#include "media/fonts/cff.h"

namespace media_check {

namespace {

// The codepoints raylib renders for a font loaded without a list of its own
constexpr int first_codepoint = 32;
constexpr int codepoint_count = 250;

// The bytes of a point's x and y deltas by its flag's low six bits: one for
// a short delta, none for a repeated coordinate, else two
constexpr auto delta_bytes = [] {
    std::array<unsigned char, 64> bytes{};
    for (unsigned flag = 0; flag < 64; ++flag)
        bytes[flag] = static_cast<unsigned char>(((flag & 2)    ? 1
                                                  : (flag & 16) ? 0
                                                                : 2) +
                                                 ((flag & 4)    ? 1
                                                  : (flag & 32) ? 0
                                                                : 2));
    return bytes;
}();

struct TrueType {
    explicit TrueType(const Blocks& file) : f(file) {}

    const Blocks& f;
    std::uint32_t cmap = 0, loca = 0, head = 0, glyf = 0, hhea = 0, hmtx = 0;
    std::uint32_t index_map = 0;
    unsigned glyphs = 0, loca_format = 0, long_metrics = 0;
    // Per glyph: 0 not seen, 1 being walked, 2 walked
    std::unique_ptr<unsigned char[]> state;
    // The outlines of a font with CFF outlines
    std::optional<Cff> cff;
    // The glyph of each codepoint raylib renders, and the box of its outline
    // (stbtt_GetGlyphBox's: from the outline's header, or the box a CFF
    // charstring draws, all 0 when it fails); each read once
    struct Box {
        bool outline = false;
        std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    std::uint32_t glyph_of[codepoint_count] = {};
    Box boxes[codepoint_count];

    // A 32-bit word as stb_truetype's ttULONG reads it: its top byte is
    // shifted as an int, so a word of 2^31 or more is undefined behaviour
    // there, and refused here; read through `w` when given
    std::uint32_t Long(std::uint64_t at) const { return Signed(f.U32be(at)); }
    std::uint32_t Long(std::uint64_t at, const Window& w) const { return Signed(w.U32be(at)); }
    std::uint32_t Signed(std::uint32_t word) const {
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

    // stbtt_FindGlyphIndex, reading the character map through `map`
    std::uint32_t GlyphOf(std::uint32_t cp, const Window& map) const {
        const std::uint32_t m = index_map;
        const unsigned format = map.U16be(m);
        if (format == 0) {
            const std::int32_t bytes = static_cast<std::int32_t>(map.U16be(m + 2));
            return static_cast<std::int32_t>(cp) < bytes - 6 ? map.U8(m + 6ull + cp) : 0;
        }
        if (format == 6) {
            const std::uint32_t first = map.U16be(m + 6ull), count = map.U16be(m + 8ull);
            return cp >= first && cp < first + count ? map.U16be(m + 10ull + (cp - first) * 2) : 0;
        }
        if (format == 4) {
            const std::uint32_t segs = map.U16be(m + 6ull) >> 1;
            std::uint32_t range = map.U16be(m + 8ull) >> 1;
            unsigned selector = map.U16be(m + 10ull);
            const std::uint32_t shift = map.U16be(m + 12ull) >> 1;
            const std::uint32_t end_count = m + 14;
            std::uint32_t search = end_count;
            if (cp >= map.U16be(search + shift * 2ull))
                search += shift * 2;
            search -= 2;
            for (; selector != 0 && f.Inside(); --selector) {
                range >>= 1;
                if (cp > map.U16be(search + range * 2ull))
                    search += range * 2;
            }
            search += 2;
            const std::uint16_t item = static_cast<std::uint16_t>((search - end_count) >> 1);
            const std::uint32_t start = map.U16be(m + 14ull + segs * 2 + 2 + 2ull * item);
            const std::uint32_t last = map.U16be(end_count + 2ull * item);
            if (cp < start || cp > last)
                return 0;
            const std::uint32_t offset = map.U16be(m + 14ull + segs * 6 + 2 + 2ull * item);
            if (offset == 0)
                return static_cast<std::uint16_t>(
                    cp +
                    static_cast<std::int16_t>(map.U16be(m + 14ull + segs * 4 + 2 + 2ull * item)));
            return map.U16be(std::uint64_t(offset) + (cp - start) * 2 + m + 14 + segs * 6 + 2 +
                             2ull * item);
        }
        if (format == 12 || format == 13) {
            const std::uint32_t groups = Long(m + 12ull, map);
            std::int32_t low = 0, high = static_cast<std::int32_t>(groups);
            while (low < high && f.Inside()) {
                const std::int32_t mid = low + ((high - low) >> 1);
                const std::uint64_t group = m + 16ull + std::uint64_t(mid) * 12;
                const std::uint32_t start = Long(group, map), end = Long(group + 4, map);
                if (cp < start)
                    high = mid;
                else if (cp > end)
                    low = mid + 1;
                else
                    return format == 12 ? Long(group + 8, map) + cp - start : Long(group + 8, map);
            }
        }
        return 0;
    }

    // The glyphs of the codepoints raylib renders, from a 32-bit character
    // map whose groups rise (each one's codes above the last one's, all
    // under 2^31), in one walk up the codepoints and the groups: the binary
    // search of stbtt_FindGlyphIndex finds the one group holding a code, as
    // the walk does. False, having read nothing stb_truetype would not,
    // when the map is not one of those
    bool GlyphsOfRisingGroups(const Window& map) {
        const std::uint32_t m = index_map;
        const unsigned format = map.U16be(m);
        if (format != 12 && format != 13)
            return false;
        const std::uint32_t groups = map.U32be(m + 12ull);
        if (groups >= 0x80000000u || !map.Holds(m + 16ull, 12ull * groups))
            return false;
        for (std::uint32_t k = 0, last = 0; k < groups; ++k) {
            const std::uint32_t start = map.U32be(m + 16ull + 12ull * k);
            const std::uint32_t end = map.U32be(m + 20ull + 12ull * k);
            if (end >= 0x80000000u || start > end || (k > 0 && start <= last))
                return false;
            last = end;
        }
        std::uint32_t k = 0;
        for (int i = 0; i < codepoint_count; ++i) {
            const std::uint32_t cp = first_codepoint + i;
            while (k < groups && map.U32be(m + 20ull + 12ull * k) < cp)
                ++k;
            const std::uint64_t group = m + 16ull + 12ull * k;
            if (k == groups || map.U32be(group) > cp) {
                glyph_of[i] = 0;
                continue;
            }
            const std::uint32_t first = Long(group + 8, map);
            glyph_of[i] = format == 12 ? first + cp - map.U32be(group) : first;
        }
        return true;
    }

    // stbtt__GetGlyfOffset: -1 for a glyph without an outline; and the
    // outline's length by the glyph locations (which stb_truetype does not
    // hold its reads to)
    std::int64_t GlyphAt(std::uint32_t glyph, std::uint32_t& length) const {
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
        length = g2 > g1 ? g2 - g1 : 0;
        return g1 == g2 || at < 0 ? -1 : at;
    }

    // stbtt__GetGlyphShapeTT and stbtt_GetGlyphBox: every byte of the outline
    // and of its components, each component once; a glyph that contains
    // itself would recurse without end. Whether the glyph has an outline, and
    // its box, go to `box` (left as it is without one)
    bool Outline(std::uint32_t glyph, int depth, Box* box = nullptr) {
        std::uint32_t length = 0;
        const std::int64_t g = GlyphAt(glyph, length);
        if (g < 0)
            return f.Inside();
        f.Has(g, 10); // the box
        const Window outline(f, static_cast<std::uint64_t>(g), length);
        if (box != nullptr)
            *box = {true, static_cast<std::int16_t>(outline.U16be(g + 2)),
                    static_cast<std::int16_t>(outline.U16be(g + 4)),
                    static_cast<std::int16_t>(outline.U16be(g + 6)),
                    static_cast<std::int16_t>(outline.U16be(g + 8))};
        if (state[glyph] == 2)
            return true;
        if (state[glyph] == 1 || depth > 32)
            return false;
        state[glyph] = 1;
        const std::int16_t contours = static_cast<std::int16_t>(outline.U16be(g));
        if (contours > 0 && !SimpleOutline(outline, g, contours))
            return false;
        if (contours < 0) {
            std::uint64_t at = g + 10;
            for (bool more = true; more && f.Inside();) {
                const unsigned flags = outline.U16be(at);
                const unsigned part = outline.U16be(at + 2);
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

    // A simple outline's, read through `w`
    bool SimpleOutline(const Window& w, std::uint64_t g, int contours) const {
        const std::uint64_t ends = g + 10;
        const unsigned instructions = w.U16be(ends + contours * 2ull);
        std::uint64_t at = ends + contours * 2ull + 2 + instructions;
        const std::uint32_t points = 1 + w.U16be(ends + contours * 2ull - 2);
        // The contour ends rise, so that the walk over the points meets each
        // contour's start once
        for (unsigned k = 1, last = w.U16be(ends); k < static_cast<unsigned>(contours); ++k) {
            const unsigned end = w.U16be(ends + 2ull * k);
            if (end <= last)
                return false;
            last = end;
        }
        if (!f.Inside())
            return false;
        // A contour that starts off the curve looks at the point after its
        // start: the last point cannot start one. Only a last contour of one
        // point needs that point's flag
        const unsigned last_start = contours > 1 ? w.U16be(ends + contours * 2ull - 4) + 1 : 0;
        // A point takes at most two bytes of flags and four of deltas: when
        // all of that lies in the file, so does what the flags announce
        if (last_start != points - 1 && at <= f.Size() && 6ull * points <= f.Size() - at)
            return true;
        // The flags, a run at a time (a flag, and how often it repeats),
        // and the bytes of the x and the y deltas each announces
        std::uint64_t deltas = 0;
        unsigned flag = 0;
        for (std::uint32_t i = 0; i < points;) {
            flag = w.U8(at++);
            const std::uint32_t run = std::min(1 + ((flag & 8) ? w.U8(at++) : 0u), points - i);
            deltas += std::uint64_t{delta_bytes[flag & 0x3f]} * run;
            i += run;
        }
        if (!f.Has(at, deltas))
            return false;
        // (The last point's flag is the last run's)
        return last_start != points - 1 || (flag & 1) != 0;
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
            const std::uint32_t glyph = glyph_of[i];
            if (static_cast<std::int32_t>(glyph) <= 0)
                continue;
            Size bitmap{0, 0};
            const Box& glyph_box = boxes[i];
            if (glyph_box.outline && scale != 0.0f) {
                const float x0 = static_cast<float>(glyph_box.x0);
                const float y0 = static_cast<float>(glyph_box.y0);
                const float x1 = static_cast<float>(glyph_box.x1);
                const float y1 = static_cast<float>(glyph_box.y1);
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

} // namespace

bool TrueTypeFontInsideFile(const Bytes& view, int font_size) {
    // Glyphs and tables are read many small values at a time, from memory
    const Blocks file(view);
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
    if (t.glyf == 0) {
        // Outlines in CFF: stb_truetype opens the table before anything else
        const std::uint32_t cff = t.Table("CFF ");
        if (cff == 0 || !file.Inside())
            return file.Inside();
        t.cff.emplace(file, cff);
        if (!file.Inside())
            return false;
        if (!t.cff->Taken())
            return true;
    } else if (t.loca == 0) {
        return true;
    }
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
    if (!t.cff)
        t.state.reset(new (std::nothrow) unsigned char[t.glyphs]());
    if ((!t.cff && !t.state) || !file.Inside())
        return false;
    // The character map's subtable, by the length it gives where
    // stb_truetype reads past that field anyway
    const unsigned format = file.U16be(t.index_map);
    std::uint64_t map_length = 0;
    if (format == 0 || format == 4 || format == 6)
        map_length = file.U16be(t.index_map + 2ull);
    else if (format == 12 || format == 13)
        map_length = file.U32be(t.index_map + 4ull);
    const Window map(file, t.index_map, map_length);
    const bool looked_up = t.GlyphsOfRisingGroups(map);
    for (int i = 0; i < codepoint_count; ++i) {
        const std::uint32_t glyph =
            looked_up ? t.glyph_of[i] : t.glyph_of[i] = t.GlyphOf(first_codepoint + i, map);
        if (static_cast<std::int32_t>(glyph) <= 0)
            continue;
        bool outline = true;
        if (t.cff) {
            Cff::Box box;
            outline = t.cff->Glyph(glyph, box);
            t.boxes[i] = {true, box.x0, box.y0, box.x1, box.y1};
        } else {
            outline = t.Outline(glyph, 0, &t.boxes[i]);
        }
        if (!outline || !t.Metrics(glyph))
            return false;
    }
    return file.Inside() && t.AtlasHoldsEveryGlyph(font_size);
}

} // namespace media_check
