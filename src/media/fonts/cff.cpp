// CFF (stb_truetype's reader of OpenType fonts with CFF outlines): every
// read of the table and of the charstrings the rendered glyphs run.
#include "media/fonts/cff.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace media_check {

namespace {

// stb_truetype's buffer over the CFF table
constexpr std::int32_t table_size = 512 * 1024 * 1024;

// Operators a glyph's charstring may run, its subroutines' included: a run
// of subroutines that call each other ten deep can take longer than any
// font needs, and does not end in any time a game waits
constexpr int most_operators = 1 << 20;

// A float stb_truetype converts to int holds in one
bool FitsInt(float v) {
    return v >= -2147483648.0f && v < 2147483648.0f;
}

// stbtt__csctx in its counting form: the current point, the shape's start
// and the box of every vertex so far. stb_truetype casts each vertex to int
// before it takes the box: a cast keeps the order of the values it is
// given, so the box of the cast vertices is the cast of the box of the
// floats, and every cast holds when the box's do. (A coordinate is a sum of
// at most a few million numbers under 2^15: never infinite nor NaN.)
struct Outline {
    float first_x = 0, first_y = 0, x = 0, y = 0;
    float min_x = std::numeric_limits<float>::infinity(), max_x = -min_x;
    float min_y = min_x, max_y = -min_x;

    void Track(float fx, float fy) {
        min_x = std::min(min_x, fx);
        max_x = std::max(max_x, fx);
        min_y = std::min(min_y, fy);
        max_y = std::max(max_y, fy);
    }
    bool Started() const { return min_x <= max_x; }
    // Whether every vertex so far holds in an int
    bool Fits() const {
        return !Started() || (FitsInt(min_x) && FitsInt(max_x) && FitsInt(min_y) && FitsInt(max_y));
    }
    Cff::Box Box() const {
        if (!Started())
            return Cff::Box{};
        return Cff::Box{static_cast<std::int32_t>(min_x), static_cast<std::int32_t>(min_y),
                        static_cast<std::int32_t>(max_x), static_cast<std::int32_t>(max_y)};
    }
    void CloseShape() {
        if (first_x != x || first_y != y)
            Track(first_x, first_y);
    }
    void MoveTo(float dx, float dy) {
        CloseShape();
        first_x = x = x + dx;
        first_y = y = y + dy;
        Track(x, y);
    }
    void LineTo(float dx, float dy) {
        x += dx;
        y += dy;
        Track(x, y);
    }
    void CurveTo(float dx1, float dy1, float dx2, float dy2, float dx3, float dy3) {
        const float cx1 = x + dx1, cy1 = y + dy1;
        const float cx2 = cx1 + dx2, cy2 = cy1 + dy2;
        x = cx2 + dx3;
        y = cy2 + dy3;
        Track(x, y);
        Track(cx1, cy1);
        Track(cx2, cy2);
    }
};

} // namespace

std::uint32_t Cff::Get(Buf& b, int n) const {
    // All n bytes inside the range and in memory: at once
    if (b.cursor <= b.size - n) {
        const unsigned char* p = b.bytes != nullptr
                                     ? b.bytes + b.cursor
                                     : f.Span(b.base + static_cast<std::uint64_t>(b.cursor),
                                              static_cast<std::uint64_t>(n));
        if (p != nullptr) {
            std::uint32_t v = 0;
            for (int i = 0; i < n; ++i)
                v = v << 8 | p[i];
            b.cursor += n;
            return v;
        }
    }
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | Get8(b);
    return v;
}

std::int32_t Cff::Int32(std::int64_t value) const {
    if (value < INT32_MIN || value > INT32_MAX) {
        f.Refuse();
        return 0;
    }
    return static_cast<std::int32_t>(value);
}

void Cff::Seek(Buf& b, std::int64_t to) const {
    const std::int32_t o = Int32(to);
    b.cursor = o > b.size || o < 0 ? b.size : o;
}

Cff::Buf Cff::Range(const Buf& b, std::int64_t at, std::int64_t size) const {
    const std::int32_t o = Int32(at), s = Int32(size);
    if (o < 0 || s < 0 || o > b.size || s > b.size - o)
        return Buf{};
    if (b.null)
        f.Refuse();
    Buf range{b.base + static_cast<std::uint64_t>(o), s, 0, b.null};
    // In memory when the range is of a size a glyph's run reads whole (an
    // INDEX of every charstring is read a byte at a time instead)
    if (b.bytes != nullptr)
        range.bytes = b.bytes + o;
    else if (f.InMemory() || s <= 16384)
        range.bytes = f.Span(range.base, static_cast<std::uint64_t>(s));
    return range;
}

// stbtt__cff_get_index: the INDEX at the cursor, which it passes
Cff::Buf Cff::Index(Buf& b) const {
    const std::int32_t start = b.cursor;
    const std::uint32_t count = Get(b, 2);
    if (count != 0) {
        const std::uint32_t offsize = Get8(b);
        Skip(b, std::int64_t{offsize} * count);
        Skip(b, static_cast<std::int32_t>(Get(b, static_cast<int>(offsize)) - 1));
    }
    return Range(b, start, std::int64_t{b.cursor} - start);
}

std::int32_t Cff::IndexCount(Buf b) const {
    Seek(b, 0);
    return static_cast<std::int32_t>(Get(b, 2));
}

// stbtt__cff_index_get: element `i` of an INDEX
Cff::Buf Cff::IndexGet(Buf b, std::int32_t i) const {
    Seek(b, 0);
    const std::int32_t count = static_cast<std::int32_t>(Get(b, 2));
    const std::int32_t offsize = static_cast<std::int32_t>(Get8(b));
    Skip(b, Int32(std::int64_t{i} * offsize));
    const std::int32_t start = static_cast<std::int32_t>(Get(b, offsize));
    const std::int32_t end = static_cast<std::int32_t>(Get(b, offsize));
    return Range(b, 2 + std::int64_t{count + 1} * offsize + start, std::int64_t{end} - start);
}

// stbtt__cff_int: a dict or charstring integer
std::uint32_t Cff::Int(Buf& b) const {
    const std::int32_t b0 = static_cast<std::int32_t>(Get8(b));
    if (b0 >= 32 && b0 <= 246)
        return static_cast<std::uint32_t>(b0 - 139);
    if (b0 >= 247 && b0 <= 250)
        return static_cast<std::uint32_t>((b0 - 247) * 256 + static_cast<std::int32_t>(Get8(b)) +
                                          108);
    if (b0 >= 251 && b0 <= 254)
        return static_cast<std::uint32_t>(-(b0 - 251) * 256 - static_cast<std::int32_t>(Get8(b)) -
                                          108);
    if (b0 == 28)
        return Get(b, 2);
    if (b0 == 29)
        return Get(b, 4);
    return 0;
}

void Cff::SkipOperand(Buf& b) const {
    if (Peek8(b) == 30) {
        Skip(b, 1);
        while (b.cursor < b.size && f.Inside()) {
            const std::uint32_t v = Get8(b);
            if ((v & 0xF) == 0xF || (v >> 4) == 0xF)
                break;
        }
    } else {
        Int(b);
    }
}

// stbtt__dict_get: the operands of `key` in a dict
Cff::Buf Cff::DictGet(Buf b, std::uint32_t key) const {
    // (A walk that has left the file stops: the font is refused)
    Seek(b, 0);
    while (b.cursor < b.size && f.Inside()) {
        const std::int32_t start = b.cursor;
        while (Peek8(b) >= 28 && f.Inside())
            SkipOperand(b);
        const std::int32_t end = b.cursor;
        std::uint32_t op = Get8(b);
        if (op == 12)
            op = Get8(b) | 0x100;
        if (op == key)
            return Range(b, start, std::int64_t{end} - start);
    }
    return Range(b, 0, 0);
}

void Cff::DictInts(Buf b, std::uint32_t key, int count, std::uint32_t* out) const {
    Buf operands = DictGet(b, key);
    for (int i = 0; i < count && operands.cursor < operands.size && f.Inside(); ++i)
        out[i] = Int(operands);
}

// stbtt__get_subrs: the local subroutines a font dict's private dict names
Cff::Buf Cff::Subrs(Buf table, Buf dict) const {
    std::uint32_t subrs_at = 0, private_dict[2] = {0, 0};
    DictInts(dict, 18, 2, private_dict);
    if (private_dict[1] == 0 || private_dict[0] == 0)
        return Buf{};
    const Buf pdict = Range(table, static_cast<std::int32_t>(private_dict[1]),
                            static_cast<std::int32_t>(private_dict[0]));
    DictInts(pdict, 19, 1, &subrs_at);
    if (subrs_at == 0)
        return Buf{};
    Seek(table, static_cast<std::int32_t>(private_dict[1] + subrs_at));
    return Index(table);
}

// stbtt__cid_get_glyph_subrs: a CID font's local subroutines for a glyph,
// from the font dict FDSelect gives it
Cff::Buf Cff::GlyphSubrs(std::uint32_t glyph) const {
    Buf select = fdselect;
    const std::int64_t index = glyph;
    std::int32_t selector = -1;
    Seek(select, 0);
    const std::uint32_t format = Get8(select);
    if (format == 0) {
        Skip(select, index);
        selector = static_cast<std::int32_t>(Get8(select));
    } else if (format == 3) {
        const std::int32_t ranges = static_cast<std::int32_t>(Get(select, 2));
        std::int64_t start = Get(select, 2);
        for (std::int32_t i = 0; i < ranges && f.Inside(); ++i) {
            const std::int32_t v = static_cast<std::int32_t>(Get8(select));
            const std::int64_t end = Get(select, 2);
            if (index >= start && index < end) {
                selector = v;
                break;
            }
            start = end;
        }
    }
    return Subrs(cff, IndexGet(fontdicts, selector));
}

// stbtt__get_subr: subroutine `n` of an INDEX, biased by its count
Cff::Buf Cff::Subr(Buf index, std::int32_t n) const {
    const std::int32_t count = IndexCount(index);
    const std::int32_t bias = count >= 33900 ? 32768 : count >= 1240 ? 1131 : 107;
    n += bias;
    if (n < 0 || n >= count)
        return Buf{};
    return IndexGet(index, n);
}

Cff::Cff(const Blocks& file, std::uint64_t table) : f(file) {
    cff = Buf{table, table_size, 0, false};
    Buf b = cff;
    // The header, then the name, top dict, string and global subroutine
    // INDEXes in turn
    Skip(b, 2);
    Seek(b, Get8(b));
    Index(b);
    const Buf top_dicts = Index(b);
    const Buf top = IndexGet(top_dicts, 0);
    Index(b);
    gsubrs = Index(b);
    std::uint32_t charstrings_at = 0, type = 2, fdarray_at = 0, fdselect_at = 0;
    DictInts(top, 17, 1, &charstrings_at);
    DictInts(top, 0x100 | 6, 1, &type);
    DictInts(top, 0x100 | 36, 1, &fdarray_at);
    DictInts(top, 0x100 | 37, 1, &fdselect_at);
    subrs = Subrs(b, top);
    if (type != 2 || charstrings_at == 0)
        return;
    if (fdarray_at != 0) {
        // A CID font
        if (fdselect_at == 0)
            return;
        Seek(b, static_cast<std::int32_t>(fdarray_at));
        fontdicts = Index(b);
        fdselect =
            Range(b, static_cast<std::int32_t>(fdselect_at),
                  static_cast<std::int32_t>(static_cast<std::uint32_t>(b.size) - fdselect_at));
    }
    Seek(b, static_cast<std::int32_t>(charstrings_at));
    charstrings = Index(b);
    taken = true;
}

// stbtt__run_charstring, counting: each operator as it reads the charstring
// and moves the current point
bool Cff::Glyph(std::uint32_t glyph, Box& box) const {
    box = Box{};
    Outline c;
    bool in_header = true, has_subrs = false;
    std::int64_t mask_bits = 0;
    int sp = 0, depth = 0, operators = 0;
    float s[48];
    Buf stack[10], local = subrs;
    Buf b = IndexGet(charstrings, static_cast<std::int32_t>(glyph));
    bool ended = false;
    while (!ended && b.cursor < b.size && f.Inside()) {
        if (b.bytes != nullptr) {
            // A run of numbers of one or two bytes, most of a charstring,
            // read straight from memory (stbtt__cff_int, cast to a 16-bit
            // int)
            const unsigned char* p = b.bytes;
            const std::int32_t end = b.size;
            std::int32_t at = b.cursor;
            int numbers = 0;
            bool overflow = false;
            while (at < end) {
                const std::int32_t x = p[at];
                if (x < 32 || x == 255)
                    break;
                const std::int32_t y = at + 1 < end ? p[at + 1] : 0;
                const std::int32_t v = x <= 246   ? x - 139
                                       : x <= 250 ? (x - 247) * 256 + y + 108
                                                  : -(x - 251) * 256 - y - 108;
                at += x > 246 && at + 1 < end ? 2 : 1;
                ++numbers;
                if ((overflow = sp >= 48))
                    break;
                s[sp++] = static_cast<float>(v);
            }
            b.cursor = at;
            if ((operators += numbers) > most_operators)
                return false;
            if (overflow)
                return c.Fits() && f.Inside(); // the glyph has no outline
            if (at >= end)
                break;
        }
        if (++operators > most_operators)
            return false;
        const std::uint32_t b0 = Get8(b);
        if (b0 >= 32 || b0 == 28) {
            // A number pushed on the stack (most of a charstring):
            // stbtt__cff_int of the byte again, cast to a 16-bit int; or a
            // 16.16 fixed-point number
            float v = 0;
            if (b0 == 28)
                v = static_cast<float>(static_cast<std::int16_t>(Get(b, 2)));
            else if (b0 <= 246)
                v = static_cast<float>(static_cast<std::int32_t>(b0) - 139);
            else if (b0 <= 250)
                v = static_cast<float>((static_cast<std::int32_t>(b0) - 247) * 256 +
                                       static_cast<std::int32_t>(Get8(b)) + 108);
            else if (b0 <= 254)
                v = static_cast<float>(-(static_cast<std::int32_t>(b0) - 251) * 256 -
                                       static_cast<std::int32_t>(Get8(b)) - 108);
            else
                v = static_cast<float>(static_cast<std::int32_t>(Get(b, 4))) / 0x10000;
            if (sp >= 48)
                return c.Fits() && f.Inside(); // the glyph has no outline
            s[sp++] = v;
            continue;
        }
        int i = 0;
        bool clear = true;
        bool failed = false;
        switch (b0) {
        case 0x13: // hintmask
        case 0x14: // cntrmask
            if (in_header)
                mask_bits += sp / 2;
            in_header = false;
            Skip(b, (mask_bits + 7) / 8);
            break;
        case 0x01: // hstem
        case 0x03: // vstem
        case 0x12: // hstemhm
        case 0x17: // vstemhm
            mask_bits += sp / 2;
            break;
        case 0x15: // rmoveto
            in_header = false;
            if ((failed = sp < 2))
                break;
            c.MoveTo(s[sp - 2], s[sp - 1]);
            break;
        case 0x04: // vmoveto
            in_header = false;
            if ((failed = sp < 1))
                break;
            c.MoveTo(0, s[sp - 1]);
            break;
        case 0x16: // hmoveto
            in_header = false;
            if ((failed = sp < 1))
                break;
            c.MoveTo(s[sp - 1], 0);
            break;
        case 0x05: // rlineto
            if ((failed = sp < 2))
                break;
            for (; i + 1 < sp; i += 2)
                c.LineTo(s[i], s[i + 1]);
            break;
        case 0x06: // hlineto
        case 0x07: // vlineto
            // Horizontal and vertical lines in turn, from either
            if ((failed = sp < 1))
                break;
            for (bool horizontal = b0 == 0x06; i < sp; ++i, horizontal = !horizontal)
                horizontal ? c.LineTo(s[i], 0) : c.LineTo(0, s[i]);
            break;
        case 0x1E: // vhcurveto
        case 0x1F: // hvcurveto
            if ((failed = sp < 4))
                break;
            for (bool vertical = b0 == 0x1E; i + 3 < sp; i += 4, vertical = !vertical) {
                const float last = sp - i == 5 ? s[i + 4] : 0.0f;
                if (vertical)
                    c.CurveTo(0, s[i], s[i + 1], s[i + 2], s[i + 3], last);
                else
                    c.CurveTo(s[i], 0, s[i + 1], s[i + 2], last, s[i + 3]);
            }
            break;
        case 0x08: // rrcurveto
            if ((failed = sp < 6))
                break;
            for (; i + 5 < sp; i += 6)
                c.CurveTo(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
            break;
        case 0x18: // rcurveline
            if ((failed = sp < 8))
                break;
            for (; i + 5 < sp - 2; i += 6)
                c.CurveTo(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
            if ((failed = i + 1 >= sp))
                break;
            c.LineTo(s[i], s[i + 1]);
            break;
        case 0x19: // rlinecurve
            if ((failed = sp < 8))
                break;
            for (; i + 1 < sp - 6; i += 2)
                c.LineTo(s[i], s[i + 1]);
            if ((failed = i + 5 >= sp))
                break;
            c.CurveTo(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
            break;
        case 0x1A:   // vvcurveto
        case 0x1B: { // hhcurveto
            if ((failed = sp < 4))
                break;
            float first = 0.0f;
            if (sp & 1)
                first = s[i++];
            for (; i + 3 < sp; i += 4) {
                if (b0 == 0x1B)
                    c.CurveTo(s[i], first, s[i + 1], s[i + 2], s[i + 3], 0.0f);
                else
                    c.CurveTo(first, s[i], s[i + 1], s[i + 2], 0.0f, s[i + 3]);
                first = 0.0f;
            }
            break;
        }
        case 0x0A: // callsubr
            if (!has_subrs) {
                if (fdselect.size != 0)
                    local = GlyphSubrs(glyph);
                has_subrs = true;
            }
            [[fallthrough]];
        case 0x1D: { // callgsubr
            if ((failed = sp < 1 || depth >= 10))
                break;
            const std::int32_t v = static_cast<std::int32_t>(s[--sp]);
            stack[depth++] = b;
            b = Subr(b0 == 0x0A ? local : gsubrs, v);
            if ((failed = b.size == 0))
                break;
            b.cursor = 0;
            clear = false;
            break;
        }
        case 0x0B: // return
            if ((failed = depth <= 0))
                break;
            b = stack[--depth];
            clear = false;
            break;
        case 0x0E: // endchar
            c.CloseShape();
            ended = true;
            break;
        case 0x0C: { // two-byte escape: the flex operators
            const std::uint32_t b1 = Get8(b);
            if (b1 == 0x22) { // hflex
                if ((failed = sp < 7))
                    break;
                c.CurveTo(s[0], 0, s[1], s[2], s[3], 0);
                c.CurveTo(s[4], 0, s[5], -s[2], s[6], 0);
            } else if (b1 == 0x23) { // flex
                if ((failed = sp < 13))
                    break;
                c.CurveTo(s[0], s[1], s[2], s[3], s[4], s[5]);
                c.CurveTo(s[6], s[7], s[8], s[9], s[10], s[11]);
            } else if (b1 == 0x24) { // hflex1
                if ((failed = sp < 9))
                    break;
                c.CurveTo(s[0], s[1], s[2], s[3], s[4], 0);
                c.CurveTo(s[5], 0, s[6], s[7], s[8], -(s[1] + s[3] + s[7]));
            } else if (b1 == 0x25) { // flex1
                if ((failed = sp < 11))
                    break;
                const float dx = s[0] + s[2] + s[4] + s[6] + s[8];
                const float dy = s[1] + s[3] + s[5] + s[7] + s[9];
                float dx6 = s[10], dy6 = s[10];
                if (std::fabs(dx) > std::fabs(dy))
                    dy6 = -dy;
                else
                    dx6 = -dx;
                c.CurveTo(s[0], s[1], s[2], s[3], s[4], s[5]);
                c.CurveTo(s[6], s[7], s[8], s[9], dx6, dy6);
            } else {
                failed = true;
            }
            break;
        }
        default: // not an operator stb_truetype runs
            failed = true;
            break;
        }
        if (failed)
            return c.Fits() && f.Inside(); // the glyph has no outline
        if (clear)
            sp = 0;
    }
    if (!c.Fits() || !f.Inside())
        return false;
    if (ended)
        box = c.Box();
    return true;
}

} // namespace media_check
