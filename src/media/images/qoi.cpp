// QOI (raylib's reader and the qoi decoder).
#include "media/images.h"

#include <cstdint>

namespace media_check {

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

} // namespace media_check
