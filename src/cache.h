// Cache: the name-keyed store of every media resource the script loads.
//
// Seven hash maps, one per kind of resource, filled only by the functions of
// the `load` table (static members below) and read through Find by the
// functions that use a resource by name: `draw.texture` and `draw.model`, and
// at level 2 the font, sprite, sound and music functions (music.loop sets a
// cached stream's looping in place). Emptied only by Clear (the destructor's,
// or a reload's), which hands every resource back to raylib while the window
// and the audio device are open.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <boost/unordered/unordered_flat_map.hpp>
#include <lua.hpp>
#include <raylib.h>

#include "Script.h"
#include "args.h"
#include "media_check.h"

// The cache's tables: Boost's open-addressing flat map, looked up by
// std::string_view through a transparent hash and equality, so that a lookup
// builds no string and costs the same with one name or 100,000. Iteration
// order is the table's own.
//
// Names are short and hashed on every draw: eight bytes at a time, the last
// bytes read as one overlapping word, then murmur3's final mix, so that every
// bit depends on every byte and the table needs no mixing of its own.
struct NameHash {
    using is_transparent = void;
    using is_avalanching = void;
    std::size_t operator()(std::string_view name) const noexcept {
        const char* p = name.data();
        const std::size_t size = name.size();
        std::uint64_t h = 0x9e3779b97f4a7c15u ^ size;
        std::size_t left = size;
        for (; left >= 8; left -= 8, p += 8) {
            h = (h ^ Word(p)) * 0xff51afd7ed558ccdu;
            h ^= h >> 32;
        }
        if (left > 0) {
            std::uint64_t w = 0;
            if (size >= 8)
                w = Word(name.data() + size - 8);
            else
                std::memcpy(&w, p, left);
            h = (h ^ w) * 0xff51afd7ed558ccdu;
        }
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53u;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }
    static std::uint64_t Word(const char* p) noexcept {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
};

struct NameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// A sound and the voices that play it over itself: voice 0 is the loaded
// sound, the others aliases of its samples (raylib's LoadSoundAlias), made
// when a play finds every voice busy. The levels are kept here, as an alias
// starts at raylib's defaults.
struct Voices {
    static constexpr int max = 4;
    Sound voice[max];
    int count = 1;
    // The play order of each voice: the smallest is the oldest
    unsigned started[max] = {};
    unsigned plays = 0;
    float volume = 1.0f;
    float pitch = 1.0f;
    float pan = 0.0f;
};

// Hands the aliases back before the sound that owns their samples
inline void UnloadVoices(Voices v) {
    for (int i = 1; i < v.count; ++i)
        UnloadSoundAlias(v.voice[i]);
    UnloadSound(v.voice[0]);
}

template <class T> using NameTable = boost::unordered_flat_map<std::string, T, NameHash, NameEqual>;

class Cache {
  public:
    NameTable<Texture> textures;
    NameTable<Font> fonts;
    NameTable<Image> images;
    NameTable<Model> models;
    NameTable<Wave> waves;
    NameTable<Voices> sounds;
    NameTable<Music> music;

    // Keeps the working directory the game runs in, which only raylib's OBJ
    // reader ever moves (see Lua_LoadModel), in a buffer of raylib's own path
    // size: building the cache allocates nothing and cannot throw
    Cache() {
        const char* now = GetWorkingDirectory();
        const std::size_t len = std::min(std::strlen(now), sizeof home - 1);
        std::memcpy(home, now, len);
        home[len] = '\0';
    }
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    ~Cache() { Clear(); }

    // Hands every resource back to raylib and forgets it, between the two
    // lines of the teardown (also before a reload)
    void Clear() {
        TraceLog(LOG_INFO, "CACHE: Tum kaynaklar temizleniyor...");
        UnloadAll(textures, UnloadTexture);
        UnloadAll(fonts, UnloadFont);
        UnloadAll(images, UnloadImage);
        UnloadAll(models, UnloadModel);
        UnloadAll(waves, UnloadWave);
        UnloadAll(sounds, UnloadVoices);
        UnloadAll(music, UnloadMusicStream);
        TraceLog(LOG_INFO, "CACHE: Temizleme tamamlandi.");
        textures = {};
        fonts = {};
        images = {};
        models = {};
        waves = {};
        sounds = {};
        music = {};
    }

    // The cache of the running closure: its first upvalue
    static Cache* GetCache(lua_State* L) {
        return static_cast<Cache*>(lua_touserdata(L, lua_upvalueindex(1)));
    }

    // The value cached under `name` in the map `map` of the closure's cache,
    // or null after one warning line: `missing`, formatted with the name
    template <class T>
    static T* Find(lua_State* L, NameTable<T> Cache::*map, std::string_view name,
                   const char* missing) {
        NameTable<T>& table = GetCache(L)->*map;
        const auto found = table.find(name);
        if (found == table.end()) [[unlikely]] {
            TraceLog(LOG_WARNING, missing, name.data());
            Script::CallerProblem(L, missing, name.data());
            return nullptr;
        }
        return &found->second;
    }

    // Each loader reads its arguments, has the file checked, loads, and then
    // either logs the failure line (no upvalue read, nothing else) or stores
    // the value. A file the check refuses fails the same way, unseen by raylib.
    // Each answers one boolean, whether the value is stored; level 1's `load`
    // table drops it.
    static int Lua_LoadTexture(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        if (!media_check::Admit(path))
            return Fail(L, "TEXTURE FAIL: %s", path);
        const Texture value = LoadTexture(path);
        if (value.id == 0)
            return Fail(L, "TEXTURE FAIL: %s", path);
        return Store(L, &Cache::textures, name, value, UnloadTexture);
    }

    static int Lua_LoadFont(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        const int size = args::opt_int32(L, 3, 32);
        if (!media_check::Admit(path, size))
            return Fail(L, "FONT FAIL: %s", path);
        const Font value = LoadFontEx(path, size, nullptr, 250);
        if (value.baseSize == 0)
            return Fail(L, "FONT FAIL: %s", path);
        return Store(L, &Cache::fonts, name, value, UnloadFont);
    }

    static int Lua_LoadImage(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        if (!media_check::Admit(path))
            return Fail(L, "IMAGE FAIL: %s", path);
        const Image value = LoadImage(path);
        if (value.data == nullptr)
            return Fail(L, "IMAGE FAIL: %s", path);
        return Store(L, &Cache::images, name, value, UnloadImage);
    }

    static int Lua_LoadModel(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        if (!media_check::Admit(path))
            return Fail(L, "MODEL FAIL: %s", path);
        const Model value = LoadModel(path);
        if (value.meshCount > 0)
            return Store(L, &Cache::models, name, value, UnloadModel);
        // raylib's OBJ reader changes into the file's folder and, when it
        // cannot parse the file, returns without changing back: every later
        // relative path would then miss. It changes back after a load that
        // works, so only a failed load needs the check.
        GetCache(L)->GoHome();
        Fail(L, "MODEL FAIL: %s", path);
        // raylib gives a model that failed to load a default material all the
        // same ("default to white material"): hand that memory back
        UnloadModel(value);
        return 1;
    }

    static int Lua_LoadWave(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        if (!media_check::Admit(path))
            return Fail(L, "WAVE FAIL: %s", path);
        const Wave value = LoadWave(path);
        if (value.data == nullptr)
            return Fail(L, "WAVE FAIL: %s", path);
        return Store(L, &Cache::waves, name, value, UnloadWave);
    }

    static int Lua_LoadSound(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        if (!media_check::Admit(path))
            return Fail(L, "SOUND FAIL: %s", path);
        const Sound value = LoadSound(path);
        if (value.frameCount == 0)
            return Fail(L, "SOUND FAIL: %s", path);
        return Store(L, &Cache::sounds, name, Voices{{value}}, UnloadVoices);
    }

    static int Lua_LoadMusic(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        if (!media_check::Admit(path))
            return Fail(L, "MUSIC FAIL: %s", path);
        const Music value = LoadMusicStream(path);
        if (value.frameCount == 0)
            return Fail(L, "MUSIC FAIL: %s", path);
        return Store(L, &Cache::music, name, value, UnloadMusicStream);
    }

  private:
    template <class T> static void UnloadAll(const NameTable<T>& map, void (*unload)(T)) {
        for (const auto& entry : map)
            unload(entry.second);
    }

    // The failure line (in development mode an error at the script's line
    // too); the loader answers false (level 2 passes it on)
    static int Fail(lua_State* L, const char* line, const char* path) {
        TraceLog(LOG_WARNING, line, path);
        Script::CallerProblem(L, line, path);
        lua_pushboolean(L, false);
        return 1;
    }

    // Back into the game's folder when something moved out of it
    void GoHome() const {
        if (home[0] != '\0' && std::strcmp(home, GetWorkingDirectory()) != 0)
            ChangeDirectory(home);
    }

    // Stores a loaded value under the name in the map `map` of the closure's
    // cache (insert or overwrite, the earlier value is not unloaded). All
    // arguments are read by now: the key string is the first object here with
    // a destructor, and it is gone before any Lua error is raised. Kept out of
    // line, so that a failed load does not pay for its frame.
    template <class T>
    [[gnu::noinline]] static int Store(lua_State* L, NameTable<T> Cache::*map, const char* name,
                                       const T& value, void (*unload)(T)) {
        bool stored = false;
        try {
            // The key is built first: a failed allocation of it, or of a
            // larger table, leaves the map as it was
            (GetCache(L)->*map).insert_or_assign(std::string(name), value);
            stored = true;
        } catch (...) {
            // Out of memory: the map is unchanged (strong guarantee of insertion)
        }
        if (!stored) {
            unload(value);
            return luaL_error(L, "not enough memory");
        }
        lua_pushboolean(L, true);
        return 1;
    }

    char home[4096];
};
