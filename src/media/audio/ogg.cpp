// Ogg Vorbis (stb_vorbis): the comment header's lengths.
#include "media/audio.h"

#include <cstdint>

namespace media_check {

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

} // namespace media_check
