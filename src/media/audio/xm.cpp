// XM (jar_xm): the song table, the patterns' packed notes and their breaks.
#include "media/audio.h"

#include <cstdint>

namespace media_check {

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
    // The instruments: jar_xm sets aside (and clears) memory for every
    // sample's claimed length, 4 bytes a sample point, before it reads the
    // sample from the file: a few bytes can claim gigabytes. Every sample's
    // data lies in the file, walked as jar_xm sizes its memory. A sample
    // header is 40 bytes: a shorter one makes jar_xm read the headers of up
    // to 65,535 samples of each of 65,535 instruments over one another
    const unsigned instruments = u16(72);
    for (unsigned i = 0; i < instruments; ++i) {
        const unsigned samples = u16(at + 27);
        const std::uint64_t sample_header = samples > 0 ? u32(at + 29) : 0;
        if (samples > 0 && sample_header < 40)
            return false;
        at += u32(at);
        std::uint32_t data = 0; // jar_xm adds the lengths in 32 bits
        for (unsigned j = 0; j < samples && at <= file.Size(); ++j) {
            data += static_cast<std::uint32_t>(u32(at));
            at += sample_header;
        }
        at += data;
        if (at > file.Size())
            return false;
    }
    return !plays || (fewest_rows > 0 && furthest_break < fewest_rows);
}

} // namespace media_check
