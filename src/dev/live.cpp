// Live reload: a file run again with its globals gathered aside, a module
// swapped in place, media loaded again under their names.
#include "dev/live.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <raylib.h>

#include "Script.h"
#include "cache.h"
#include "dev/dev.h"
#include "modules/modules.h"

namespace {

struct Run {
    const char* main;
    const char* file; // the file saved
    int level;        // the level the game runs at
    live::Outcome outcome;
};

// The level a value of _Api asks for: nil is 1, an integer in range itself,
// anything else 0 (reported by the start that follows)
int asked_level(lua_State* L, int index) {
    if (lua_isnil(L, index))
        return 1;
    int isnum = 0;
    const lua_Integer n = lua_tointegerx(L, index, &isnum);
    return lua_type(L, index) == LUA_TNUMBER && isnum && n >= 1 && n <= 2 ? static_cast<int>(n) : 0;
}

// Inside a protected call
void run_again(Script& script, void* data) {
    Run& run = *static_cast<Run*>(data);
    lua_State* L = script.L;
    // A module's file, or main.lua
    const bool module = std::strcmp(run.file, run.main) != 0;
    if (module && !modules::push_module_of(L, run.file)) {
        run.outcome = live::Outcome::no_module;
        return;
    }
    const int name = module ? lua_gettop(L) : 0;
    if (luaL_loadfilex(L, run.file, "t") != LUA_OK) {
        size_t len = 0;
        const char* text = lua_tolstring(L, -1, &len);
        script.Error(std::string_view(text != nullptr ? text : "?", text != nullptr ? len : 1), {},
                     true);
        return;
    }
    const int chunk = lua_gettop(L);
    // The top level's globals go into a table of their own, which reads
    // through to _G
    lua_createtable(L, 0, 0);
    const int gathered = chunk + 1;
    lua_createtable(L, 0, 1);
    lua_pushglobaltable(L);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, gathered);
    lua_pushvalue(L, gathered);
    if (lua_setupvalue(L, chunk, 1) == nullptr)
        lua_settop(L, gathered);
    lua_pushvalue(L, chunk);
    int nargs = 0;
    if (module) {
        lua_pushvalue(L, name);
        lua_pushstring(L, run.file);
        nargs = 2;
    }
    const bool ok = script.PCall(nargs, 1, true);
    // The functions made by the chunk share its _ENV: from now on it is _G
    lua_pushglobaltable(L);
    if (lua_setupvalue(L, chunk, 1) == nullptr)
        lua_settop(L, -2);
    if (!ok)
        return;
    const int result = lua_gettop(L);
    if (!module) {
        lua_pushliteral(L, "_Api");
        lua_rawget(L, gathered);
        const bool same = asked_level(L, -1) == run.level;
        lua_settop(L, result);
        if (!same) {
            run.outcome = live::Outcome::restart;
            return;
        }
    } else {
        // The module's new fields into the table that its first load gave
        luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
        const int loaded = result + 1;
        lua_pushvalue(L, name);
        lua_gettable(L, loaded);
        const int old = loaded + 1;
        if (lua_istable(L, result) && lua_istable(L, old) && !lua_rawequal(L, result, old)) {
            lua_pushnil(L);
            while (lua_next(L, result) != 0) {
                lua_pushvalue(L, -2);
                lua_insert(L, -2);
                lua_rawset(L, old);
            }
        } else if (!lua_isnil(L, result)) {
            lua_pushvalue(L, name);
            lua_pushvalue(L, result);
            lua_settable(L, loaded);
        } else if (!lua_toboolean(L, old)) {
            lua_pushvalue(L, name);
            lua_pushboolean(L, 1);
            lua_settable(L, loaded);
        }
        lua_settop(L, result);
    }
    // The gathered globals into _G, as the top level would have set them
    lua_pushglobaltable(L);
    const int globals = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, gathered) != 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_settable(L, globals);
    }
    run.outcome = live::Outcome::done;
}

struct Again {
    Cache* cache;
    const Dev::MediaLoad* load;
    bool loaded;
};

// The resource under the load's name in `map`, handed back once the load
// stored a new one under it
template <class T>
void load_kind(lua_State* L, Again& again, NameTable<T> Cache::*map, void (*unload)(T)) {
    NameTable<T>& table = again.cache->*map;
    const auto found = table.find(again.load->name);
    const bool had = found != table.end();
    T old{};
    if (had)
        old = found->second;
    lua_pushlightuserdata(L, again.cache);
    lua_pushcclosure(L, again.load->loader, 1);
    lua_pushstring(L, again.load->name.c_str());
    lua_pushstring(L, again.load->path.c_str());
    if (again.load->has_size)
        lua_pushnumber(L, again.load->size);
    lua_call(L, again.load->has_size ? 3 : 2, 1);
    again.loaded = lua_toboolean(L, -1);
    lua_settop(L, -2);
    if (again.loaded && had)
        unload(old);
}

void load_again(Script& script, void* data) {
    Again& again = *static_cast<Again*>(data);
    lua_State* L = script.L;
    const lua_CFunction loader = again.load->loader;
    if (loader == Cache::Lua_LoadTexture)
        load_kind(L, again, &Cache::textures, UnloadTexture);
    else if (loader == Cache::Lua_LoadFont)
        load_kind(L, again, &Cache::fonts, UnloadFont);
    else if (loader == Cache::Lua_LoadImage)
        load_kind(L, again, &Cache::images, UnloadImage);
    else if (loader == Cache::Lua_LoadModel)
        load_kind(L, again, &Cache::models, UnloadModel);
    else if (loader == Cache::Lua_LoadWave)
        load_kind(L, again, &Cache::waves, UnloadWave);
    else if (loader == Cache::Lua_LoadSound)
        load_kind(L, again, &Cache::sounds, UnloadVoices);
    else if (loader == Cache::Lua_LoadMusic)
        load_kind(L, again, &Cache::music, UnloadMusicStream);
}

} // namespace

namespace live {

Outcome RunAgain(Script& script, const char* main, const char* file, int level) {
    lua_State* L = script.L;
    const int top = lua_gettop(L);
    Run run{main, file, level, Outcome::failed};
    script.Protect(run_again, &run);
    lua_settop(L, top);
    return run.outcome;
}

int LoadAgain(Script& script, Cache& cache, const Dev& dev, const std::filesystem::path& file) {
    int made = 0;
    for (const Dev::MediaLoad& load : dev.MediaLoads()) {
        // (Paths as the watcher keeps them: "./a.png" is "a.png")
        bool same = false;
        try {
            same = std::filesystem::path(load.path).lexically_normal() == file;
        } catch (...) {
            // Out of memory: this load is not made again
        }
        if (!same)
            continue;
        Again again{&cache, &load, false};
        script.Protect(load_again, &again);
        ++made;
    }
    return made;
}

Outcome TakeChanged(Script& script, Cache& cache, const Dev& dev, const char* main, int level) {
    bool main_too = false, any = false;
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::filesystem::path& file : dev.ChangedFiles()) {
            const bool lua = file.extension() == ".lua";
            if (pass == 0 && lua && file != main) {
                const Outcome outcome = RunAgain(script, main, file.string().c_str(), level);
                main_too = main_too || outcome == Outcome::no_module;
                any = any || outcome == Outcome::done;
            } else if (pass == 0 && lua) {
                main_too = true;
            } else if (pass == 1 && !lua) {
                any = LoadAgain(script, cache, dev, file) > 0 || any;
            }
        }
        if (pass == 0 && main_too) {
            const Outcome outcome = RunAgain(script, main, main, level);
            if (outcome == Outcome::restart)
                return Outcome::restart;
            any = any || outcome == Outcome::done;
        }
    }
    return any ? Outcome::done : Outcome::failed;
}

void TellTaken(const Dev& dev, double started) {
    std::fputs("[dev] live reload:", stdout);
    for (const std::filesystem::path& file : dev.ChangedFiles())
        std::fprintf(stdout, " %s", file.string().c_str());
    std::fprintf(stdout, " (%.1f ms)\n", (GetTime() - started) * 1000.0);
    std::fflush(stdout);
}

} // namespace live
