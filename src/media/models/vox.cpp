// VOX (raylib's MagicaVoxel reader): its chunks and voxels.
#include "media/models.h"

#include <cstdint>

namespace media_check {

bool VoxChunksInsideFile(const Bytes& file) {
    // raylib's VOX reader walks the chunks without comparing them with the
    // file's end (a chunk header, SIZE, XYZI and its voxels, RGBA), sets
    // voxels without comparing them with the SIZE before them (the y axis
    // flipped against it), and builds the mesh over every cell of that size
    if (!file.Has(0, 4))
        return false;
    if (!file.Equal(0, "VOX "))
        return true; // refused by raylib from its magic
    if (!file.Has(4, 4))
        return false;
    if (file.U32le(4) != 150 && file.U32le(4) != 200)
        return true; // and from its version
    auto rounded = [](std::uint64_t n) { return (n + 15) / 16 * 16; };
    std::uint64_t size[3] = {0, 0, 0};
    bool sized = false;
    for (std::uint64_t at = 8; at < file.Size();) {
        if (!file.Has(at, 12))
            return false;
        const std::uint64_t content = file.U32le(at + 4);
        const bool is_size = file.Equal(at, "SIZE"), is_xyzi = file.Equal(at, "XYZI");
        const bool is_rgba = file.Equal(at, "RGBA");
        at += 12;
        if (is_size) {
            if (!file.Has(at, 12))
                return false;
            for (int k = 0; k < 3; ++k)
                // Voxel coordinates are bytes: a larger model has only empty cells
                if ((size[k] = file.U32le(at + 4ull * k)) > 256)
                    return false;
            sized = true;
            at += 12;
        } else if (is_xyzi) {
            const std::uint64_t voxels = file.U32le(at);
            if (!sized || !file.Has(at + 4, 4 * voxels))
                return false;
            for (std::uint64_t v = 0; v < voxels; ++v) {
                const std::uint64_t p = at + 4 + 4 * v;
                // Set at (x, z, rounded y - y - 1) in an array of the
                // rounded (x, z, y)
                if (file.U8(p) >= rounded(size[0]) || file.U8(p + 2) >= rounded(size[2]) ||
                    file.U8(p + 1) >= rounded(size[1]))
                    return false;
            }
            at += 4 + 4 * voxels;
        } else if (is_rgba) {
            if (!file.Has(at, 255 * 4))
                return false;
            at += 255 * 4;
        } else {
            at += content;
        }
    }
    return file.Inside();
}

} // namespace media_check
