// The media checks' dispatcher: the check of a file's extension, run on the
// file a page at a time.
#include "media/admit.h"

#include <cctype>
#include <cstring>

#include "media/audio.h"
#include "media/files.h"
#include "media/fonts.h"
#include "media/images.h"
#include "media/models.h"

namespace media_check {

namespace {

// Whole-file checks by extension
// What a check may need besides the file's bytes
struct Request {
    const char* path;
    int font_size;
};

struct Check {
    const char* extension;
    bool (*check)(const Bytes&, const Request&);
};

constexpr Check checks[] = {
    {".ttf",
     [](const Bytes& file, const Request& r) { return TrueTypeFontInsideFile(file, r.font_size); }},
    {".otf",
     [](const Bytes& file, const Request& r) { return TrueTypeFontInsideFile(file, r.font_size); }},
    {".iqm", [](const Bytes& file, const Request&) { return IqmArraysInsideFile(file); }},
    {".dds", [](const Bytes& file, const Request&) { return DdsPixelsInsideFile(file); }},
    {".qoi", [](const Bytes& file, const Request&) { return QoiHeaderInsideFile(file); }},
    // stb_image reads a PNG, BMP or GIF by what the file holds, whatever
    // its extension
    {".png", [](const Bytes& file, const Request&) { return StbImageFits(file); }},
    {".bmp", [](const Bytes& file, const Request&) { return StbImageFits(file); }},
    {".gif", [](const Bytes& file, const Request&) { return StbImageFits(file); }},
    {".obj",
     [](const Bytes& file, const Request& r) {
         return ObjNamesInsideLines(file) && ObjFacesInsideArrays(file, r.path);
     }},
    {".xm", [](const Bytes& file, const Request&) { return XmSongInsideModule(file); }},
    {".vox", [](const Bytes& file, const Request&) { return VoxChunksInsideFile(file); }},
    {".gltf",
     [](const Bytes& file, const Request& r) { return GltfAccessorsInsideBuffers(file, r.path); }},
    {".glb",
     [](const Bytes& file, const Request& r) { return GltfAccessorsInsideBuffers(file, r.path); }},
    {".m3d",
     [](const Bytes& file, const Request&) {
         return M3dHeaderInsideFile(file) && M3dStreamEndsInsideModel(file) &&
                M3dFacesInsideVertexList(file);
     }},
    {".ogg", [](const Bytes& file, const Request&) { return VorbisCommentInsidePacket(file); }},
    {".mod", [](const Bytes& file,
                const Request&) { return ModTablesInsideSong(file) && ModSongEndsOrLoops(file); }},
    {".qoa", [](const Bytes& file, const Request&) { return QoaFramesInsideDecoder(file); }},
};

// The check of the path's extension (compared without case, as raylib
// does), or null
const Check* CheckFor(const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr || std::strlen(dot) > 8)
        return nullptr;
    char lower[9] = {};
    for (std::size_t i = 0; dot[i] != '\0'; ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(dot[i])));
    for (const Check& c : checks)
        if (std::strcmp(c.extension, lower) == 0)
            return &c;
    return nullptr;
}
} // namespace

bool Admit(const char* path, int font_size) {
    const Check* check = CheckFor(path);
    if (check == nullptr)
        return true;
    const OpenFile in = OpenToCheck(path);
    if (!in.file)
        return true;
    const Bytes file(in.file.get(), in.size);
    return !file.Ready() || check->check(file, Request{path, font_size});
}

bool Admit(const Bytes& file, const char* path, int font_size) {
    const Check* check = CheckFor(path);
    return check == nullptr || check->check(file, Request{path, font_size});
}

} // namespace media_check
