// libFuzzer target: media files through the host's own load functions and the
// real raylib, with raylib and its readers built with ASan and UBSan
// (scripts/sanitized-raylib.sh), so that a read outside a file's data is seen
// where it happens.
//
// One family of loaders per run, named by LUAHOST_FUZZ_MEDIA: images
// (load.texture, load.image), fonts (load.font), models (load.model) or
// audio (load.wave, load.sound, load.music), or icon (an image file as the
// window's icon, LUAHOST_WINDOW_ICON, read as the host reads it at start;
// seeded with the images' inputs). Input format: a selector byte,
// then the file's bytes. The selector's upper six bits pick the extension
// from the family's list (modulo its length), its lower two bits the loader
// (modulo the family's count). The file is written under that extension in
// a folder of the run's own, alone (so that every input gives the same
// result whatever ran before it), and loaded through a fresh cache, which
// hands back what it loaded before the next input.
//
// Needs a display (Xvfb; the window is hidden) for the loaders that upload to
// the GPU, and an audio device (ALSA's null device will do) for sounds and
// music. tests/fuzz/make_media_corpus.py writes the seed corpus in this format.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "Script.h"
#include "cache.h"
#include "export/window_icon.h"
#include "media_families.h"

namespace {

struct Family {
    const media_families::Family& files;
    const lua_CFunction* loaders;
    int loader_count;
};

const lua_CFunction image_loaders[] = {Cache::Lua_LoadTexture, Cache::Lua_LoadImage};
const lua_CFunction font_loaders[] = {Cache::Lua_LoadFont};
const lua_CFunction model_loaders[] = {Cache::Lua_LoadModel};
const lua_CFunction audio_loaders[] = {Cache::Lua_LoadWave, Cache::Lua_LoadSound,
                                       Cache::Lua_LoadMusic};

// The window icon of an exported game: the file named by
// LUAHOST_WINDOW_ICON, read once the window is open (argument 2, the path)
int load_icon(lua_State* L) {
    setenv("LUAHOST_WINDOW_ICON", luaL_checkstring(L, 2), 1);
    SetWindowIconFromEnvironment();
    return 0;
}
const lua_CFunction icon_loaders[] = {load_icon};
// Image files as the window's icon
const media_families::Family icon_files = {"icon", media_families::image_ext,
                                           media_families::count(media_families::image_ext)};

// The loaders of each family of media_families::all, in its order, then the
// icon
const Family families[] = {
    {media_families::all[0], image_loaders, media_families::count(image_loaders)},
    {media_families::all[1], font_loaders, media_families::count(font_loaders)},
    {media_families::all[2], model_loaders, media_families::count(model_loaders)},
    {media_families::all[3], audio_loaders, media_families::count(audio_loaders)},
    {icon_files, icon_loaders, media_families::count(icon_loaders)},
};

const Family* family = nullptr;
Script* script = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* want = std::getenv("LUAHOST_FUZZ_MEDIA");
    for (const Family& f : families)
        if (want != nullptr && std::strcmp(want, f.files.name) == 0)
            family = &f;
    if (family == nullptr) {
        std::fprintf(stderr, "fuzz_media: set LUAHOST_FUZZ_MEDIA to images, fonts, models, "
                             "audio or icon\n");
        std::exit(2);
    }
    // A folder of this run's own, where the inputs are written
    char dir[] = "/tmp/luahost-fuzz-media-XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) {
        std::perror("fuzz_media: folder");
        std::exit(2);
    }
    SetTraceLogLevel(LOG_NONE);
    SetConfigFlags(FLAG_WINDOW_HIDDEN);
    InitWindow(64, 64, "fuzz_media");
    if (!IsWindowReady()) {
        std::fprintf(stderr, "fuzz_media: no window (is DISPLAY set?)\n");
        std::exit(2);
    }
    if (family->loaders == audio_loaders) {
        InitAudioDevice();
        if (!IsAudioDeviceReady()) {
            std::fprintf(stderr, "fuzz_media: no audio device\n");
            std::exit(2);
        }
    }
    script = new Script(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const unsigned selector = data[0];
    const std::string name =
        std::string("input") + media_families::ExtensionOf(family->files, selector);
    // Only this input in the folder: a file it names (an OBJ's material
    // library, a model's texture) is never one an earlier input left
    for (int i = 0; i < family->files.extension_count; ++i)
        std::remove((std::string("input") + family->files.extensions[i]).c_str());
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (out == nullptr || std::fwrite(data + 1, 1, size - 1, out) != size - 1) {
        std::perror("fuzz_media: writing the input");
        std::abort();
    }
    std::fclose(out);

    lua_State* L = script->L;
    Cache cache;
    lua_pushlightuserdata(L, &cache);
    lua_pushcclosure(L, family->loaders[(selector & 3) % family->loader_count], 1);
    lua_pushstring(L, "x");
    lua_pushstring(L, name.c_str());
    if (lua_pcall(L, 2, 0, 0) != LUA_OK) {
        // The loaders raise nothing for a file; only running out of memory
        std::fprintf(stderr, "fuzz_media: %s\n", lua_tostring(L, -1));
        std::abort();
    }
    return 0;
}
