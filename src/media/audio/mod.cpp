// MOD (jar_mod, as raylib measures and plays a song): its tables and its end.
#include "media/audio.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <new>

#include "media/files.h"

namespace media_check {

namespace {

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

// Where a module keeps its song: the pattern table (its length in the byte
// before it) and the patterns, 64 rows of `channels` notes of 4 bytes each
struct Layout {
    explicit Layout(const Bytes& file) : channels(ModChannels(file)) {
        const bool known = channels != 0;
        if (!known)
            channels = 4;
        table = known ? 952 : 472;
        patterns = known ? 1084 : 600;
    }
    int channels;
    std::uint64_t table, patterns;
    std::uint64_t PatternSize() const { return 64ull * channels * 4; }
};

// How raylib's measure of a song ends: at the end of its last position, or
// never (the song comes back to a row it has played, jumping from `position`
// and `row`, or walks out of its patterns, or plays on past any real song)
struct Walk {
    enum Outcome { ends, loops, never } outcome = never;
    unsigned position = 0, row = 0;
};

// raylib measures a module by playing it until jar_mod's loop counter moves,
// which it does only when the last position's pattern runs out of rows; a
// position jump (Bxx) or a pattern break (Dxx) that always leads back, or a
// break to a row past the pattern (jar_mod then walks on through the
// patterns after it and out of the file), keeps that from ever happening.
// The song is walked a row at a time as jar_mod plays it: it loops when the
// walk jumps back to a row with no pattern loop effect met since (from
// there it goes round for ever), and never ends when the walk leaves its
// pattern or has not ended after every position has been played through
// sixteen times (a pattern loop repeats a stretch at most sixteen times)
Walk WalkSong(const Bytes& file) {
    const Layout song(file);
    const unsigned length = file.U8(song.table - 2);
    constexpr unsigned rows = 64;
    struct Loop {
        unsigned count = 0, start = 0;
    } loops[32];
    unsigned position = 0, row = 0, from_position = 0, from_row = 0;
    bool jumped = false;
    std::bitset<128 * rows> seen;
    const std::uint64_t most_rows = 16ull * 128 * rows;
    for (std::uint64_t walked = 0; walked < most_rows; ++walked) {
        if (row >= rows)
            return Walk{};
        if (seen[position * rows + row])
            return jumped ? Walk{Walk::loops, from_position, from_row} : Walk{};
        seen[position * rows + row] = true;
        from_position = position;
        from_row = row;
        const std::uint64_t at =
            song.patterns + (file.U8(song.table + position) * std::uint64_t{rows} + row) *
                                std::uint64_t(song.channels) * 4;
        jumped = false;
        for (int c = 0; c < song.channels; ++c) {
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
            return Walk{};
        if (!jumped)
            ++row;
        if (row == rows) {
            row = 0;
            if (++position >= length)
                return Walk{Walk::ends};
        }
    }
    return Walk{};
}

} // namespace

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

bool ModSongEndsOrLoops(const Bytes& file) {
    const Walk walk = WalkSong(file);
    return walk.outcome == Walk::ends || (walk.outcome == Walk::loops && CutSong(file).Cut());
}

CutSong::CutSong(const Bytes& file) {
    // The song's end, as jar_mod counts it, comes where it would loop: the
    // row that jumps back instead jumps (Bxx, on the first channel) to the
    // last position and breaks (D63, on the second) to the last row of the
    // position after it, added at the end of the song; its pattern is
    // silent. The row's pattern is copied first, as other positions may
    // play it. Both patterns are added after the song's own, before its
    // samples
    const Walk walk = WalkSong(file);
    if (walk.outcome != Walk::loops)
        return;
    const Layout song(file);
    const unsigned length = file.U8(song.table - 2);
    unsigned patterns = 0;
    for (unsigned i = 0; i < 128; ++i)
        patterns = std::max(patterns, file.U8(song.table + i) + 1);
    if (length >= 128 || patterns + 2 > 128 || song.channels < 2 ||
        song.patterns + patterns * song.PatternSize() > file.Size())
        return;
    const std::uint64_t added = 2 * song.PatternSize(),
                        split = song.patterns + patterns * song.PatternSize();
    size = static_cast<std::size_t>(file.Size() + added);
    bytes.reset(new (std::nothrow) unsigned char[size]);
    if (!bytes)
        return;
    unsigned char* out = bytes.get();
    for (std::uint64_t i = 0; i < file.Size(); ++i)
        out[i < split ? i : i + added] = static_cast<unsigned char>(file.U8(i));
    const unsigned copy = patterns, silence = patterns + 1;
    unsigned char* copied = out + split;
    std::memcpy(copied,
                out + song.patterns + file.U8(song.table + walk.position) * song.PatternSize(),
                song.PatternSize());
    std::memset(out + split + song.PatternSize(), 0, song.PatternSize());
    out[song.table + walk.position] = static_cast<unsigned char>(copy);
    out[song.table + length] = static_cast<unsigned char>(silence);
    out[song.table - 2] = static_cast<unsigned char>(length + 1);
    unsigned char* row = copied + std::uint64_t{walk.row} * song.channels * 4;
    for (int c = 0; c < song.channels; ++c) {
        unsigned char* note = row + 4 * c;
        const unsigned command = note[2] & 0xf, parameter = note[3];
        if (command == 0xb || command == 0xd || (command == 0xe && parameter >> 4 == 6))
            note[2] = static_cast<unsigned char>(note[2] & 0xf0), note[3] = 0;
    }
    row[2] = static_cast<unsigned char>((row[2] & 0xf0) | 0xb);
    row[3] = static_cast<unsigned char>(length - 1);
    row[4 + 2] = static_cast<unsigned char>((row[4 + 2] & 0xf0) | 0xd);
    row[4 + 3] = 0x63;
    // The cut song must end where it is cut
    const Bytes cut(out, size);
    if (WalkSong(cut).outcome != Walk::ends || !cut.Inside())
        bytes.reset();
}

CutSong::CutSong(const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr || std::strlen(dot) != 4 || std::tolower(dot[1]) != 'm' ||
        std::tolower(dot[2]) != 'o' || std::tolower(dot[3]) != 'd')
        return;
    const OpenFile in = OpenToCheck(path);
    if (!in.file)
        return;
    const Bytes file(in.file.get(), in.size);
    *this = CutSong(file);
}

} // namespace media_check
