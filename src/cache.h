// Cache: the name-keyed store of every media resource the script loads.
//
// Seven hash maps, one per kind of resource, written only by the functions of
// the `load` table (static members below), read only by `draw.texture` and
// `draw.model`, and emptied only by the destructor, which hands every
// resource back to raylib while the window and the audio device are open.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <lua.hpp>
#include <raylib.h>

#include "args.h"

// Hashes std::string and std::string_view alike, so lookups by a view of the
// script's text build no string. Not noexcept on purpose: libstdc++ then
// keeps each node's hash code, which makes lookups cheaper.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

template <class T> using NameMap = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

class Cache {
  public:
    NameMap<Texture> textures;
    NameMap<Font> fonts;
    NameMap<Image> images;
    NameMap<Model> models;
    NameMap<Wave> waves;
    NameMap<Sound> sounds;
    NameMap<Music> music;

    Cache() = default;
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    ~Cache() {
        TraceLog(LOG_INFO, "CACHE: Tum kaynaklar temizleniyor...");
        UnloadAll(textures, UnloadTexture);
        UnloadAll(fonts, UnloadFont);
        UnloadAll(images, UnloadImage);
        UnloadAll(models, UnloadModel);
        UnloadAll(waves, UnloadWave);
        UnloadAll(sounds, UnloadSound);
        UnloadAll(music, UnloadMusicStream);
        TraceLog(LOG_INFO, "CACHE: Temizleme tamamlandi.");
    }

    // The cache of the running closure: its first upvalue
    static Cache* GetCache(lua_State* L) {
        return static_cast<Cache*>(lua_touserdata(L, lua_upvalueindex(1)));
    }

    static int Lua_LoadTexture(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        const Texture value = LoadTexture(path);
        return Store(L, &Cache::textures, name, value, value.id != 0, "TEXTURE FAIL: %s", path,
                     UnloadTexture);
    }

    static int Lua_LoadFont(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        const int size = args::opt_int32(L, 3, 32);
        const Font value = LoadFontEx(path, size, nullptr, 250);
        return Store(L, &Cache::fonts, name, value, value.baseSize != 0, "FONT FAIL: %s", path,
                     UnloadFont);
    }

    static int Lua_LoadImage(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        const Image value = LoadImage(path);
        return Store(L, &Cache::images, name, value, value.data != nullptr, "IMAGE FAIL: %s", path,
                     UnloadImage);
    }

    static int Lua_LoadModel(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        // raylib's OBJ reader changes into the file's folder and, when it
        // cannot parse the file, returns without changing back: every later
        // relative path would then miss (only a path with a folder moves it)
        const bool in_folder = std::strpbrk(path, "/\\") != nullptr;
        char cwd[4096];
        cwd[0] = '\0';
        if (in_folder) {
            // A plain copy, cut as snprintf would cut it: snprintf's format
            // machinery cost more than the rest of a failed load together
            const char* now = GetWorkingDirectory();
            const std::size_t len = std::min(std::strlen(now), sizeof cwd - 1);
            std::memcpy(cwd, now, len);
            cwd[len] = '\0';
        }
        const Model value = LoadModel(path);
        if (in_folder && std::strcmp(cwd, GetWorkingDirectory()) != 0)
            ChangeDirectory(cwd);
        const bool loaded = value.meshCount > 0;
        const int results =
            Store(L, &Cache::models, name, value, loaded, "MODEL FAIL: %s", path, UnloadModel);
        // raylib gives a model that failed to load a default material all the
        // same ("default to white material"): hand that memory back
        if (!loaded)
            UnloadModel(value);
        return results;
    }

    static int Lua_LoadWave(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        const Wave value = LoadWave(path);
        return Store(L, &Cache::waves, name, value, value.data != nullptr, "WAVE FAIL: %s", path,
                     UnloadWave);
    }

    static int Lua_LoadSound(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        const Sound value = LoadSound(path);
        return Store(L, &Cache::sounds, name, value, value.frameCount != 0, "SOUND FAIL: %s", path,
                     UnloadSound);
    }

    static int Lua_LoadMusic(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        const Music value = LoadMusicStream(path);
        return Store(L, &Cache::music, name, value, value.frameCount != 0, "MUSIC FAIL: %s", path,
                     UnloadMusicStream);
    }

  private:
    template <class T> static void UnloadAll(const NameMap<T>& map, void (*unload)(T)) {
        for (const auto& entry : map)
            unload(entry.second);
    }

    // Stores a loaded value under the name in the map `map` of the closure's
    // cache (insert or overwrite, the earlier value is not unloaded), or logs
    // the failure line with the path; a failed load never reads the upvalue.
    // All arguments are read by now: the key string is the first object here
    // with a destructor, and it is gone before any Lua error is raised.
    template <class T>
    static int Store(lua_State* L, NameMap<T> Cache::*map, const char* name, const T& value,
                     bool loaded, const char* fail, const char* path, void (*unload)(T)) {
        if (!loaded) {
            TraceLog(LOG_WARNING, fail, path);
            return 0;
        }
        bool stored = false;
        try {
            (GetCache(L)->*map).insert_or_assign(std::string(name), value);
            stored = true;
        } catch (...) {
            // Out of memory: the map is unchanged (strong guarantee)
        }
        if (!stored) {
            unload(value);
            return luaL_error(L, "not enough memory");
        }
        return 0;
    }
};
