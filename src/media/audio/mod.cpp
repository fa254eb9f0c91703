// MOD (jar_mod, as raylib measures and plays a song): its tables and its end.
#include "media/audio.h"

#include <bitset>
#include <cstdint>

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

} // namespace media_check
