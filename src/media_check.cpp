// Media checks: one function per format, each mirroring the reads of the
// raylib reader it guards, and the dispatcher by extension.
#include "media_check.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace media_check {

//------------------------------------------------------------------------------
// Module Internal Functions
//------------------------------------------------------------------------------
namespace {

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
            const std::uint32_t groups = f.U32be(m + 12ull);
            std::int32_t low = 0, high = static_cast<std::int32_t>(groups);
            while (low < high && f.Inside()) {
                const std::int32_t mid = low + ((high - low) >> 1);
                const std::uint64_t group = m + 16ull + std::uint64_t(mid) * 12;
                const std::uint32_t start = f.U32be(group), end = f.U32be(group + 4);
                if (cp < start)
                    high = mid;
                else if (cp > end)
                    low = mid + 1;
                else
                    return format == 12 ? f.U32be(group + 8) + cp - start : f.U32be(group + 8);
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
            g1 = glyf + f.U32be(loca + glyph * 4ull);
            g2 = glyf + f.U32be(loca + glyph * 4ull + 4);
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

    // stbtt_GetGlyphHMetrics
    bool Metrics(std::uint32_t glyph) const {
        if (glyph < long_metrics)
            return f.Has(hmtx + 4ull * glyph, 4);
        return f.Has(hmtx + 4ull * (long_metrics - 1), 2) &&
               f.Has(hmtx + 4ull * long_metrics + 2ull * (glyph - long_metrics), 2);
    }
};

// Whole-file checks by extension
struct Check {
    const char* extension;
    bool (*check)(const Bytes&);
};

constexpr Check checks[] = {
    {".ttf", TrueTypeTablesInsideFile},
    {".otf", TrueTypeTablesInsideFile},
    {".iqm", IqmArraysInsideFile},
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

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

//------------------------------------------------------------------------------
// Module Functions Definition
//------------------------------------------------------------------------------

bool TrueTypeTablesInsideFile(const Bytes& file) {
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
            t.index_map = t.cmap + file.U32be(record + 4ull);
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
    return file.Inside();
}

bool IqmArraysInsideFile(const Bytes& file) {
    // raylib's LoadIQM reads its header as a struct, then copies each array
    // the header points to
    constexpr std::uint64_t header_size = 124;
    if (!file.Has(0, 20) || !file.Equal(0, "INTERQUAKEMODEL") || file.U8(15) != 0 ||
        file.U32le(16) != 2)
        return true; // refused by raylib from the magic and version alone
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

void Bytes::Fetch(std::uint64_t at) const {
    page_at = at - at % page_size;
    page_len = 0;
    if (std::fseek(file, static_cast<long>(page_at), SEEK_SET) == 0)
        page_len = std::fread(page, 1, page_size, file);
    // A file that shrank under the check reads as zeros
    if (at - page_at >= page_len) {
        std::memset(page, 0, page_size);
        page_len = page_size;
    }
}

bool Admit(const char* path) {
    const Check* check = CheckFor(path);
    if (check == nullptr)
        return true;
    const std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path, "rb"));
    if (!in || std::fseek(in.get(), 0, SEEK_END) != 0)
        return true;
    const long size = std::ftell(in.get());
    if (size < 0)
        return true;
    // Read in pages of the view's own
    std::setvbuf(in.get(), nullptr, _IONBF, 0);
    return check->check(Bytes(in.get(), static_cast<std::uint64_t>(size)));
}

} // namespace media_check
