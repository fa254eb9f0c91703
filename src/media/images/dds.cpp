// DDS (raylib's rl_load_dds_from_memory and the texture upload).
#include "media/images.h"

#include <cstdint>

namespace media_check {

bool DdsPixelsInsideFile(const Bytes& file) {
    // raylib's rl_load_dds_from_memory copies the pixel data whose size it
    // computes (in int) from the header's width, height, pixel format and
    // mipmap count; the texture upload then walks that many mipmap levels
    constexpr std::uint64_t header_end = 4 + 124;
    if (!file.Has(0, 4))
        return false; // raylib reads the four bytes of the magic whatever the size
    if (!file.Equal(0, "DDS "))
        return true; // refused by raylib from its magic alone
    if (!file.Has(0, header_end))
        return false;
    const std::uint64_t height = file.U32le(12), width = file.U32le(16);
    const std::uint64_t linear_size = file.U32le(20), mipmaps = file.U32le(28);
    const std::uint32_t flags = file.U32le(80), fourcc = file.U32le(84);
    const std::uint32_t bits = file.U32le(88), alpha_mask = file.U32le(104);
    // image_pixel_size is an unsigned int product
    const std::uint64_t pixels = (width * height) & 0xffffffffu;
    std::uint64_t bytes = 0;
    if (bits == 16 &&
        (flags == 0x40 || (flags == 0x41 && (alpha_mask == 0x8000 || alpha_mask == 0xf000))))
        bytes = pixels * 2;
    else if (flags == 0x40 && bits == 24)
        bytes = pixels * 3;
    else if (flags == 0x41 && bits == 32)
        bytes = pixels * 4;
    else if ((flags == 0x04 || flags == 0x05) && fourcc > 0)
        bytes = linear_size;
    else
        return true; // a format raylib does not read
    if (mipmaps > 1)
        bytes += bytes / 3;
    if (bytes > INT32_MAX || !file.Has(header_end, bytes))
        return false;
    // The upload reads the first level as rlGetPixelDataSize sizes it from
    // the sides (which the product above may have wrapped): in the block
    // formats 8 or 16 bytes a 4x4 block, else the pixels' bytes
    std::uint64_t first = (width * height) * (bits / 8);
    if (flags == 0x04 || flags == 0x05)
        first = ((width + 3) / 4) * ((height + 3) / 4) * (fourcc == 0x31545844 ? 8 : 16);
    if (width * height > INT32_MAX || first > bytes)
        return false;
    // At most a full chain of mipmap levels, each at least a pixel wide
    std::uint64_t levels = 1;
    for (std::uint64_t side = width > height ? width : height; side > 1; side /= 2)
        ++levels;
    return mipmaps <= levels && width > 0 && height > 0 && width <= INT32_MAX &&
           height <= INT32_MAX;
}

} // namespace media_check
