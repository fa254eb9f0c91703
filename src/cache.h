// Cache: the name-keyed store of every media resource the script loads.
//
// Seven hash maps, one per kind of resource, written only by the functions of
// the `load` table (static members below), read only by `draw.texture` and
// `draw.model`, and emptied only by Clear (the destructor's, or a reload's),
// which hands every resource back to raylib while the window and the audio
// device are open.
#pragma once

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <lua.hpp>
#include <raylib.h>

#include "args.h"

// A name-keyed table: open addressing over a power-of-two array of slots,
// entries kept in insertion order beside it.
//
// A lookup hashes the name once, masks the hash into a slot and walks on
// until an empty slot: no division, no string built, and with at most half
// the slots in use a miss ends after a slot or two. Each slot keeps the upper
// half of its entry's hash, so a name is compared only when that matches.
// Iterators are pointers into the entries; find() gives end() for a name
// that is not there. insert_or_assign gives the strong guarantee: when an
// allocation throws, the table is as it was.
template <class T> class NameMap {
  public:
    struct Entry {
        std::string first;
        T second;
    };
    using const_iterator = const Entry*;

    const_iterator begin() const noexcept { return entries.data(); }
    const_iterator end() const noexcept { return entries.data() + entries.size(); }
    std::size_t size() const noexcept { return entries.size(); }
    bool empty() const noexcept { return entries.empty(); }
    std::size_t count(std::string_view name) const noexcept {
        return Index(name, Hash(name)) != 0 ? 1 : 0;
    }

    const_iterator find(std::string_view name) const noexcept {
        const std::uint32_t k = Index(name, Hash(name));
        return k != 0 ? &entries[k - 1] : end();
    }

    void insert_or_assign(std::string_view name, const T& value) {
        const std::size_t hash = Hash(name);
        if (const std::uint32_t k = Index(name, hash); k != 0) {
            entries[k - 1].second = value;
            return;
        }
        // Everything that can throw comes first: the key, the room for the
        // entry, a larger slot array
        std::string key(name);
        if (entries.size() == entries.capacity())
            entries.reserve(entries.empty() ? 8 : 2 * entries.size());
        if (2 * (entries.size() + 1) > slots.size())
            Grow(slots.empty() ? 16 : 2 * slots.size());
        entries.push_back(Entry{std::move(key), value});
        Place(hash, static_cast<std::uint32_t>(entries.size()));
    }

  private:
    struct Slot {
        std::uint32_t tag;   // upper half of the entry's hash
        std::uint32_t index; // entry + 1; 0 is an empty slot
    };

    // Names are short and hashed on every draw: eight bytes at a time, the
    // last bytes read as one overlapping word, then murmur3's final mix so
    // that the low bits (the slot) and the high ones (the tag) both depend
    // on every byte
    static std::uint64_t Word(const char* p) noexcept {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    static std::size_t Hash(std::string_view name) noexcept {
        const char* p = name.data();
        const std::size_t size = name.size();
        std::uint64_t h = 0x9e3779b97f4a7c15u ^ size;
        std::size_t left = size;
        for (; left >= 8; left -= 8, p += 8) {
            h = (h ^ Word(p)) * 0xff51afd7ed558ccdu;
            h ^= h >> 32;
        }
        if (left > 0) {
            std::uint64_t w;
            if (size >= 8) {
                w = Word(name.data() + size - 8);
            } else {
                unsigned char b[8] = {};
                std::memcpy(b, p, left);
                std::memcpy(&w, b, sizeof w);
            }
            h = (h ^ w) * 0xff51afd7ed558ccdu;
        }
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53u;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }
    static std::uint32_t Tag(std::size_t hash) noexcept {
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32);
    }

    // The entry + 1 holding the name whose hash is `hash`, or 0
    std::uint32_t Index(std::string_view name, std::size_t hash) const noexcept {
        if (slots.empty())
            return 0;
        const std::uint32_t tag = Tag(hash);
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot slot = slots[i];
            if (slot.index == 0)
                return 0;
            if (slot.tag == tag) {
                const Entry& e = entries[slot.index - 1];
                if (e.first.size() == name.size() &&
                    std::memcmp(e.first.data(), name.data(), name.size()) == 0)
                    return slot.index;
            }
        }
    }

    void Place(std::size_t hash, std::uint32_t index) noexcept {
        std::size_t i = hash & mask;
        while (slots[i].index != 0)
            i = (i + 1) & mask;
        slots[i] = Slot{Tag(hash), index};
    }

    // A slot array of `capacity` (a power of two) holding every entry
    void Grow(std::size_t capacity) {
        std::vector<Slot> larger(capacity, Slot{0, 0});
        slots.swap(larger);
        mask = capacity - 1;
        for (std::size_t k = 0; k < entries.size(); ++k)
            Place(Hash(entries[k].first), static_cast<std::uint32_t>(k + 1));
    }

    std::vector<Entry> entries;
    std::vector<Slot> slots;
    std::size_t mask = 0;
};

class Cache {
  public:
    NameMap<Texture> textures;
    NameMap<Font> fonts;
    NameMap<Image> images;
    NameMap<Model> models;
    NameMap<Wave> waves;
    NameMap<Sound> sounds;
    NameMap<Music> music;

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
        UnloadAll(sounds, UnloadSound);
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

    // Each loader reads its arguments, loads, and then either logs the
    // failure line (no upvalue read, nothing else) or stores the value
    static int Lua_LoadTexture(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        const Texture value = LoadTexture(path);
        if (value.id == 0)
            return Fail("TEXTURE FAIL: %s", path);
        return Store(L, &Cache::textures, name, value, UnloadTexture);
    }

    static int Lua_LoadFont(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        const int size = args::opt_int32(L, 3, 32);
        const Font value = LoadFontEx(path, size, nullptr, 250);
        if (value.baseSize == 0)
            return Fail("FONT FAIL: %s", path);
        return Store(L, &Cache::fonts, name, value, UnloadFont);
    }

    static int Lua_LoadImage(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        const Image value = LoadImage(path);
        if (value.data == nullptr)
            return Fail("IMAGE FAIL: %s", path);
        return Store(L, &Cache::images, name, value, UnloadImage);
    }

    static int Lua_LoadModel(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        const Model value = LoadModel(path);
        if (value.meshCount > 0)
            return Store(L, &Cache::models, name, value, UnloadModel);
        // raylib's OBJ reader changes into the file's folder and, when it
        // cannot parse the file, returns without changing back: every later
        // relative path would then miss. It changes back after a load that
        // works, so only a failed load needs the check.
        GetCache(L)->GoHome();
        Fail("MODEL FAIL: %s", path);
        // raylib gives a model that failed to load a default material all the
        // same ("default to white material"): hand that memory back
        UnloadModel(value);
        return 0;
    }

    static int Lua_LoadWave(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        const Wave value = LoadWave(path);
        if (value.data == nullptr)
            return Fail("WAVE FAIL: %s", path);
        return Store(L, &Cache::waves, name, value, UnloadWave);
    }

    static int Lua_LoadSound(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        const Sound value = LoadSound(path);
        if (value.frameCount == 0)
            return Fail("SOUND FAIL: %s", path);
        return Store(L, &Cache::sounds, name, value, UnloadSound);
    }

    static int Lua_LoadMusic(lua_State* L) {
        const char* name = args::text(L, 1);
        const char* path = args::text(L, 2);
        const Music value = LoadMusicStream(path);
        if (value.frameCount == 0)
            return Fail("MUSIC FAIL: %s", path);
        return Store(L, &Cache::music, name, value, UnloadMusicStream);
    }

  private:
    template <class T> static void UnloadAll(const NameMap<T>& map, void (*unload)(T)) {
        for (const auto& entry : map)
            unload(entry.second);
    }

    static int Fail(const char* line, const char* path) {
        TraceLog(LOG_WARNING, line, path);
        return 0;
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
    [[gnu::noinline]] static int Store(lua_State* L, NameMap<T> Cache::*map, const char* name,
                                       const T& value, void (*unload)(T)) {
        bool stored = false;
        try {
            (GetCache(L)->*map).insert_or_assign(name, value);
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

    char home[4096];
};
