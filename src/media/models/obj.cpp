// OBJ (tinyobj, as raylib's LoadOBJ drives it) and its material library.
#include "media/models.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "media/files.h"

namespace media_check {

namespace {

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

// tinyobj's table of material names (djb2 hashes in open addressing with
// quadratic probing, as it keeps them): a name whose probes find no free slot
// in a table that is not full makes tinyobj grow the table (which it does only
// when full) and try again, for ever; a name a growth lost makes the next
// growth read through a null entry
class MaterialTable {
  public:
    // tinyobj_parse_obj's table of 10 slots
    MaterialTable() { Resize(10); }
    bool Ok() const { return ok; }

    // hash_table_set of a new material's name
    void Set(const unsigned char* name, std::size_t length) {
        unsigned long hash = 5381; // tinyobj's own type: its width is the platform's
        for (std::size_t i = 0; i < length; ++i)
            hash = ((hash << 5) + hash) + static_cast<unsigned long>(name[i]);
        if (!ok || Find(hash) != none)
            return;
        Grow(count + 1);
        if (!ok || !Insert(hash, slots.get(), capacity)) {
            ok = false;
            return;
        }
        hashes[count++] = hash;
    }

  private:
    static constexpr unsigned none = UINT_MAX;
    struct Slot {
        unsigned long hash = 0;
        bool filled = false;
        unsigned next = none;
    };

    // hash_table_find: the slot's chain from the hash's first slot
    unsigned Find(unsigned long hash) const { return FindIn(hash, slots.get(), capacity); }
    static unsigned FindIn(unsigned long hash, const Slot* in, unsigned size) {
        for (unsigned at = static_cast<unsigned>(hash % size); at != none; at = in[at].next)
            if (in[at].hash == hash && in[at].filled)
                return at;
        return none;
    }
    // hash_table_insert_value
    static bool Insert(unsigned long hash, Slot* in, unsigned size) {
        const unsigned start = static_cast<unsigned>(hash % size);
        unsigned index = start;
        for (unsigned i = 1; in[index].filled; ++i) {
            if (i >= size)
                return false;
            index = (start + i * i) % size;
        }
        in[index].hash = hash;
        in[index].filled = true;
        if (index != start) {
            in[index].next = in[start].next;
            in[start].next = index;
        }
        return true;
    }
    // hash_table_maybe_grow: every name so far into a table twice as large
    void Grow(unsigned wanted) {
        if (wanted <= capacity)
            return;
        const unsigned old_capacity = capacity;
        std::unique_ptr<Slot[]> old = std::move(slots);
        std::unique_ptr<unsigned long[]> old_hashes = std::move(hashes);
        if (!Resize(2 * (2 * old_capacity > wanted ? old_capacity : wanted)))
            return;
        for (unsigned i = 0; i < count; ++i)
            hashes[i] = old_hashes[i];
        for (unsigned i = 0; i < old_capacity; ++i) {
            if (FindIn(hashes[i], old.get(), old_capacity) == none) {
                ok = false;
                return;
            }
            Insert(hashes[i], slots.get(), capacity); // a name that finds no slot is lost
        }
    }
    bool Resize(unsigned size) {
        slots.reset(new (std::nothrow) Slot[size]);
        hashes.reset(new (std::nothrow) unsigned long[size]);
        capacity = size;
        ok = ok && slots && hashes && size < UINT_MAX / 4;
        return ok;
    }

    std::unique_ptr<Slot[]> slots;
    std::unique_ptr<unsigned long[]> hashes;
    unsigned capacity = 0, count = 0;
    bool ok = true;
};

// tinyobj's material library reader: lines as fgets gives them, a
// material's name read with sscanf("%s") into 4096 bytes and copied for the
// length of the rest of its line, numbers as in the OBJ text
bool MaterialLibraryFits(const char* path) {
    const OpenFile in = OpenToCheck(path);
    if (!in.file)
        return true; // tinyobj goes on without it
    const Bytes file(in.file.get(), in.size);
    ObjText text(file);
    MaterialTable materials;
    for (std::uint64_t start = 0; start < file.Size();) {
        std::uint64_t end = start;
        while (end < file.Size() && file.U8(end) != '\n')
            ++end;
        // As a C string the line ends at its first zero byte. tinyobj's line
        // reader then finds no newline in it and doubles its buffer for each
        // line that follows, to the end of the file: a few dozen lines ask
        // for more memory than there is (and the size wraps), and it writes
        // through the null pointer that realloc then gives
        std::uint64_t stop = start;
        while (stop < end && file.U8(stop) != 0)
            ++stop;
        if (stop < end && end + 1 < file.Size())
            return false;
        std::uint64_t token = start;
        while (token < stop && ObjText::Space(file.U8(token)))
            ++token;
        if (file.Has(token, 7) && file.Equal(token, "newmtl") &&
            ObjText::Space(file.U8(token + 6))) {
            if (stop + 1 - (token + 7) >= 4096)
                return false;
            // The name as sscanf("%s") reads it: a line without one leaves
            // the name buffer as the last line (or nothing) left it
            std::uint64_t name = token + 7;
            while (name < stop && std::isspace(static_cast<int>(file.U8(name))) != 0)
                ++name;
            unsigned char bytes[4096];
            std::size_t length = 0;
            for (; name + length < stop &&
                   std::isspace(static_cast<int>(file.U8(name + length))) == 0;
                 ++length)
                bytes[length] = static_cast<unsigned char>(file.U8(name + length));
            if (length == 0)
                return false;
            materials.Set(bytes, length);
            if (!materials.Ok())
                return false;
        }
        if (!text.ExponentsFit(start, stop))
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

bool ObjNamesInsideLines(const Bytes& file) {
    // raylib hands tinyobj the text up to its first zero byte; tinyobj cuts
    // it into lines at '\n' or a lone '\r' (dropping a '\r' before the end,
    // even one that ended the line before, and the last character of a last
    // line without an ending) and copies each into a 4096-byte buffer
    // without checking its length; a command that takes a name ("o ", "g ",
    // "mtllib ") ending the line makes it scan that buffer for a newline past
    // the line's end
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
        // (usemtl reads its name with one byte more of room: nothing past
        // the line)
        return !(token + 7 == len && space(token + 6) && file.Equal(pos + token, "mtllib"));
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
    std::size_t n = FolderLength(path);
    if (n + text.library_length >= sizeof library)
        return true;
    std::memcpy(library, path, n);
    for (std::uint64_t k = 0; k < text.library_length && text.library_at + k < end; ++k)
        library[n++] = static_cast<char>(file.U8(text.library_at + k));
    library[n] = '\0';
    return MaterialLibraryFits(library);
}

} // namespace media_check
