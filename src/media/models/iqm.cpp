// IQM (raylib's LoadIQM): the arrays the header points to.
#include "media/models.h"

#include <cstdint>

namespace media_check {

bool IqmArraysInsideFile(const Bytes& file) {
    // raylib's LoadIQM reads its header as a struct, then copies each array
    // the header points to
    constexpr std::uint64_t header_size = 124;
    // The magic is compared as 16 bytes, the version read as 4 after it
    if (!file.Has(0, 16))
        return false;
    if (!file.Equal(0, "INTERQUAKEMODEL") || file.U8(15) != 0)
        return true; // refused by raylib from the magic alone
    if (!file.Has(16, 4))
        return false;
    if (file.U32le(16) != 2)
        return true; // and from the version
    if (!file.Has(0, header_size))
        return false;
    auto h = [&](int field) -> std::uint64_t { return file.U32le(16 + 4ull * field); };
    const std::uint64_t ofs_text = h(4), meshes = h(5), ofs_meshes = h(6);
    const std::uint64_t arrays = h(7), vertexes = h(8), ofs_arrays = h(9);
    const std::uint64_t triangles = h(10), ofs_triangles = h(11);
    const std::uint64_t joints = h(13), ofs_joints = h(14);
    if (!file.Has(ofs_meshes, meshes * 24) || !file.Has(ofs_triangles, triangles * 12) ||
        !file.Has(ofs_arrays, arrays * 20) || !file.Has(ofs_joints, joints * 48))
        return false;
    // A name is copied as 32 bytes and used as a C string
    auto name = [&](std::uint64_t at) { return file.ZeroIn(ofs_text + at, 32); };
    // The reader's int arithmetic on vertex counts stays far from overflow
    if (vertexes > file.Size())
        return false;
    for (std::uint64_t m = 0; m < meshes; ++m) {
        const std::uint64_t at = ofs_meshes + 24 * m;
        const std::uint64_t first_vertex = file.U32le(at + 8), mesh_vertexes = file.U32le(at + 12);
        const std::uint64_t first_tri = file.U32le(at + 16), mesh_tris = file.U32le(at + 20);
        if (!name(file.U32le(at)) || !name(file.U32le(at + 4)) ||
            first_vertex + mesh_vertexes > vertexes || first_tri + mesh_tris > triangles)
            return false;
    }
    for (std::uint64_t a = 0; a < arrays; ++a) {
        const std::uint64_t at = ofs_arrays + 20 * a;
        static constexpr std::uint64_t per_vertex[] = {12, 8, 12, 0, 4, 4, 4};
        const std::uint32_t type = file.U32le(at);
        if (type < 7 && !file.Has(file.U32le(at + 16), vertexes * per_vertex[type]))
            return false;
    }
    for (std::uint64_t j = 0; j < joints; ++j) {
        const std::uint64_t at = ofs_joints + 48 * j;
        if (!name(file.U32le(at)))
            return false;
    }
    return file.Inside();
}

} // namespace media_check
