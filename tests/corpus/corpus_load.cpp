// The corpus's loader: real media files through the host's load functions, or
// straight through raylib, with raylib built with ASan and UBSan
// (scripts/sanitized-raylib.sh), for scripts/corpus.sh.
//
//   corpus_load host      each file: the media check's verdict (and, when it
//                         refuses, the check that did), then, when admitted,
//                         the host's loaders as a game calls them
//   corpus_load raylib    each file straight through raylib's loaders, as the
//                         host would call them without the check
//
// Says "ready" on standard output once its window and audio device are open,
// then reads one absolute path a line on standard input and answers each with
// one line on standard output, as soon as the file is done:
//   = loaded | = failed              (raylib)
//   = admitted loaded | = admitted failed | = refused <check>   (host)
// A file that makes the process fault or hang gets no answer: the caller
// (tests/corpus/corpus.py) notes it and starts a new process for the next.
//
// Images are loaded as textures, fonts at 32 pixels, models as models; a
// sound file as a sound and as music, a song (XM, MOD) as music; music is
// played for a few updates, so that its decoder fills the stream's buffers.
// Needs a display (the window is hidden) and an audio device (ALSA's null
// device will do).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "Script.h"
#include "cache.h"
#if __has_include("media/admit.h")
#include "media/admit.h"
#include "media/audio.h"
#include "media/models.h"
#else
#include "media_check.h"
#endif

namespace {

enum class Kind { none, image, font, model, sound, song };

// The extension in lower case, at most 7 characters after the dot
std::string Extension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.size() - dot > 8)
        return "";
    std::string ext = path.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

Kind KindOf(const std::string& ext) {
    static const struct {
        const char* ext;
        Kind kind;
    } kinds[] = {
        {".png", Kind::image}, {".bmp", Kind::image},  {".gif", Kind::image}, {".qoi", Kind::image},
        {".dds", Kind::image}, {".ttf", Kind::font},   {".otf", Kind::font},  {".obj", Kind::model},
        {".iqm", Kind::model}, {".gltf", Kind::model}, {".glb", Kind::model}, {".vox", Kind::model},
        {".m3d", Kind::model}, {".wav", Kind::sound},  {".ogg", Kind::sound}, {".mp3", Kind::sound},
        {".qoa", Kind::sound}, {".xm", Kind::song},    {".mod", Kind::song},
    };
    for (const auto& k : kinds)
        if (ext == k.ext)
            return k.kind;
    return Kind::none;
}

// The check that refuses a file its extension's check refuses: the one
// check of most formats, the first that fails of those with several
std::string RefusingCheck(const std::string& path, const std::string& ext) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    std::vector<unsigned char> bytes;
    if (in != nullptr) {
        unsigned char block[65536];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;)
            bytes.insert(bytes.end(), block, block + n);
        std::fclose(in);
    }
    const media_check::Bytes file(bytes.data(), bytes.size());
    using namespace media_check;
    if (ext == ".obj")
        return !ObjNamesInsideLines(file) ? "ObjNamesInsideLines" : "ObjFacesInsideArrays";
    if (ext == ".m3d")
        return !M3dHeaderInsideFile(file)        ? "M3dHeaderInsideFile"
               : !M3dStreamEndsInsideModel(file) ? "M3dStreamEndsInsideModel"
                                                 : "M3dFacesInsideVertexList";
    if (ext == ".mod")
        return !ModTablesInsideSong(file) ? "ModTablesInsideSong" : "ModSongReachesItsEnd";
    static const struct {
        const char* ext;
        const char* check;
    } checks[] = {
        {".ttf", "TrueTypeFontInsideFile"},
        {".otf", "TrueTypeFontInsideFile"},
        {".iqm", "IqmArraysInsideFile"},
        {".dds", "DdsPixelsInsideFile"},
        {".qoi", "QoiHeaderInsideFile"},
        {".png", "stb_image (PNG)"},
        {".bmp", "stb_image (BMP)"},
        {".gif", "stb_image (GIF)"},
        {".xm", "XmSongInsideModule"},
        {".vox", "VoxChunksInsideFile"},
        {".gltf", "GltfAccessorsInsideBuffers"},
        {".glb", "GltfAccessorsInsideBuffers"},
        {".ogg", "VorbisCommentInsidePacket"},
        {".qoa", "QoaFramesInsideDecoder"},
    };
    for (const auto& c : checks)
        if (ext == c.ext)
            return c.check;
    return "?";
}

// A few updates of a playing stream, each after the audio thread had time
// to use up a buffer
void Play(Music music) {
    PlayMusicStream(music);
    for (int i = 0; i < 4; ++i) {
        UpdateMusicStream(music);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    StopMusicStream(music);
}

// Straight through raylib, with the host's arguments
bool LoadRaw(const std::string& path, Kind kind) {
    const char* p = path.c_str();
    switch (kind) {
    case Kind::image: {
        const Texture t = LoadTexture(p);
        UnloadTexture(t);
        return t.id != 0;
    }
    case Kind::font: {
        const Font f = LoadFontEx(p, 32, nullptr, 250);
        UnloadFont(f);
        return f.baseSize != 0;
    }
    case Kind::model: {
        const std::string home = GetWorkingDirectory();
        const Model m = LoadModel(p);
        ChangeDirectory(home.c_str());
        UnloadModel(m);
        return m.meshCount > 0;
    }
    case Kind::sound:
    case Kind::song: {
        bool loaded = true;
        if (kind == Kind::sound) {
            const Sound s = LoadSound(p);
            UnloadSound(s);
            loaded = s.frameCount != 0;
        }
        const Music m = LoadMusicStream(p);
        if (m.frameCount != 0)
            Play(m);
        UnloadMusicStream(m);
        return loaded && m.frameCount != 0;
    }
    case Kind::none:
        break;
    }
    return false;
}

// Calls one of the cache's loaders as the load table does
void CallLoader(lua_State* L, Cache& cache, lua_CFunction loader, const std::string& path) {
    lua_pushlightuserdata(L, &cache);
    lua_pushcclosure(L, loader, 1);
    lua_pushstring(L, "x");
    lua_pushstring(L, path.c_str());
    if (lua_pcall(L, 2, 0, 0) != LUA_OK) {
        std::fprintf(stderr, "corpus_load: %s\n", lua_tostring(L, -1));
        lua_pop(L, 1);
    }
}

// Through the host's loaders, which check the file first
bool LoadHost(lua_State* L, const std::string& path, Kind kind) {
    Cache cache;
    switch (kind) {
    case Kind::image:
        CallLoader(L, cache, Cache::Lua_LoadTexture, path);
        return !cache.textures.empty();
    case Kind::font:
        CallLoader(L, cache, Cache::Lua_LoadFont, path);
        return !cache.fonts.empty();
    case Kind::model:
        CallLoader(L, cache, Cache::Lua_LoadModel, path);
        return !cache.models.empty();
    case Kind::sound:
    case Kind::song: {
        bool loaded = true;
        if (kind == Kind::sound) {
            CallLoader(L, cache, Cache::Lua_LoadSound, path);
            loaded = !cache.sounds.empty();
        }
        CallLoader(L, cache, Cache::Lua_LoadMusic, path);
        const auto music = cache.music.find("x");
        if (music == cache.music.end())
            return false;
        Play(music->second);
        return loaded;
    }
    case Kind::none:
        break;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const bool host = argc == 2 && std::strcmp(argv[1], "host") == 0;
    if (!host && !(argc == 2 && std::strcmp(argv[1], "raylib") == 0)) {
        std::fprintf(stderr, "usage: corpus_load host|raylib  (paths on standard input)\n");
        return 2;
    }
    // raylib's warnings while the window and audio device open say why
    // either cannot; the files' own are not wanted
    SetTraceLogLevel(LOG_WARNING);
    SetConfigFlags(FLAG_WINDOW_HIDDEN);
    InitWindow(64, 64, "corpus_load");
    if (!IsWindowReady()) {
        std::fprintf(stderr, "corpus_load: no window\n");
        return 2;
    }
    InitAudioDevice();
    if (!IsAudioDeviceReady()) {
        std::fprintf(stderr, "corpus_load: no audio device\n");
        return 2;
    }
    SetTraceLogLevel(LOG_NONE);
    Script script(true);
    std::printf("ready\n");
    std::fflush(stdout);
    std::string path;
    while (std::getline(std::cin, path)) {
        const std::string ext = Extension(path);
        const Kind kind = KindOf(ext);
        std::string answer;
        if (!host)
            answer = LoadRaw(path, kind) ? "loaded" : "failed";
        else if (!media_check::Admit(path.c_str()))
            answer = "refused " + RefusingCheck(path, ext);
        else
            answer = LoadHost(script.L, path, kind) ? "admitted loaded" : "admitted failed";
        std::printf("= %s\n", answer.c_str());
        std::fflush(stdout);
    }
    CloseAudioDevice();
    CloseWindow();
    return 0;
}
