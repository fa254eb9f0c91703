// BMP and GIF (stb_image): what a header claims, against the file and memory.
#include "media/images.h"

#include <cstdint>

namespace media_check {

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

bool StbImageFits(const Bytes& file) {
    if (file.Equal(0, "BM"))
        return BmpPixelsInsideFile(file);
    if (file.Equal(0, "GIF8"))
        return GifCanvasWithinMemory(file);
    return true;
}

} // namespace media_check
