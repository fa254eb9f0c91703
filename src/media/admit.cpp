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

// A page's engine is built for the formats its game's files have
// (scripts/export.sh defines LUAHOST_FORMAT_<name> 0 for the others, and
// builds raylib without them): a check of a format left out would only
// weigh the page down. Every other build checks every format.
#ifndef LUAHOST_FORMAT_TTF
#define LUAHOST_FORMAT_TTF 1
#endif
#ifndef LUAHOST_FORMAT_IQM
#define LUAHOST_FORMAT_IQM 1
#endif
#ifndef LUAHOST_FORMAT_DDS
#define LUAHOST_FORMAT_DDS 1
#endif
#ifndef LUAHOST_FORMAT_QOI
#define LUAHOST_FORMAT_QOI 1
#endif
#ifndef LUAHOST_FORMAT_PNG
#define LUAHOST_FORMAT_PNG 1
#endif
#ifndef LUAHOST_FORMAT_OBJ
#define LUAHOST_FORMAT_OBJ 1
#endif
#ifndef LUAHOST_FORMAT_XM
#define LUAHOST_FORMAT_XM 1
#endif
#ifndef LUAHOST_FORMAT_VOX
#define LUAHOST_FORMAT_VOX 1
#endif
#ifndef LUAHOST_FORMAT_GLTF
#define LUAHOST_FORMAT_GLTF 1
#endif
#ifndef LUAHOST_FORMAT_M3D
#define LUAHOST_FORMAT_M3D 1
#endif
#ifndef LUAHOST_FORMAT_OGG
#define LUAHOST_FORMAT_OGG 1
#endif
#ifndef LUAHOST_FORMAT_MOD
#define LUAHOST_FORMAT_MOD 1
#endif
#ifndef LUAHOST_FORMAT_QOA
#define LUAHOST_FORMAT_QOA 1
#endif
// A program built without sound (a silent game's export: raylib without its
// audio module, media/no_audio.cpp in its place) refuses every sound file,
// unseen by raylib, so that its load fails with the usual line
#ifndef LUAHOST_AUDIO
#define LUAHOST_AUDIO 1
#endif

#if !LUAHOST_AUDIO
bool refuse(const Bytes&, const Request&) {
    return false;
}
#endif

constexpr Check checks[] = {
#if !LUAHOST_AUDIO
    {".wav", refuse},
    {".ogg", refuse},
    {".mp3", refuse},
    {".flac", refuse},
    {".qoa", refuse},
    {".xm", refuse},
    {".mod", refuse},
#endif
#if LUAHOST_FORMAT_TTF
    {".ttf",
     [](const Bytes& file, const Request& r) { return TrueTypeFontInsideFile(file, r.font_size); }},
    {".otf",
     [](const Bytes& file, const Request& r) { return TrueTypeFontInsideFile(file, r.font_size); }},
#endif
#if LUAHOST_FORMAT_IQM
    {".iqm", [](const Bytes& file, const Request&) { return IqmArraysInsideFile(file); }},
#endif
#if LUAHOST_FORMAT_DDS
    {".dds", [](const Bytes& file, const Request&) { return DdsPixelsInsideFile(file); }},
#endif
#if LUAHOST_FORMAT_QOI
    {".qoi", [](const Bytes& file, const Request&) { return QoiHeaderInsideFile(file); }},
#endif
#if LUAHOST_FORMAT_PNG
    // stb_image reads a PNG, BMP or GIF by what the file holds, whatever
    // its extension
    {".png", [](const Bytes& file, const Request&) { return StbImageFits(file); }},
    {".bmp", [](const Bytes& file, const Request&) { return StbImageFits(file); }},
    {".gif", [](const Bytes& file, const Request&) { return StbImageFits(file); }},
#endif
#if LUAHOST_FORMAT_OBJ
    {".obj",
     [](const Bytes& file, const Request& r) {
         return ObjNamesInsideLines(file) && ObjFacesInsideArrays(file, r.path);
     }},
#endif
#if LUAHOST_FORMAT_XM
    {".xm", [](const Bytes& file, const Request&) { return XmSongInsideModule(file); }},
#endif
#if LUAHOST_FORMAT_VOX
    {".vox", [](const Bytes& file, const Request&) { return VoxChunksInsideFile(file); }},
#endif
#if LUAHOST_FORMAT_GLTF
    {".gltf",
     [](const Bytes& file, const Request& r) { return GltfAccessorsInsideBuffers(file, r.path); }},
    {".glb",
     [](const Bytes& file, const Request& r) { return GltfAccessorsInsideBuffers(file, r.path); }},
#endif
#if LUAHOST_FORMAT_M3D
    {".m3d",
     [](const Bytes& file, const Request&) {
         return M3dHeaderInsideFile(file) && M3dStreamEndsInsideModel(file) &&
                M3dFacesInsideVertexList(file);
     }},
#endif
#if LUAHOST_FORMAT_OGG
    {".ogg", [](const Bytes& file, const Request&) { return VorbisCommentInsidePacket(file); }},
#endif
#if LUAHOST_FORMAT_MOD
    {".mod", [](const Bytes& file,
                const Request&) { return ModTablesInsideSong(file) && ModSongEndsOrLoops(file); }},
#endif
#if LUAHOST_FORMAT_QOA
    {".qoa", [](const Bytes& file, const Request&) { return QoaFramesInsideDecoder(file); }},
#endif
    // The list's end, matching no extension (in a page's engine it may be
    // all the list holds)
    {"", nullptr},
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
    return check->check(file, Request{path, font_size});
}

bool Admit(const Bytes& file, const char* path, int font_size) {
    const Check* check = CheckFor(path);
    return check == nullptr || check->check(file, Request{path, font_size});
}

} // namespace media_check
