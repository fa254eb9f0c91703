// The `load` table: the seven loading functions of the cache, each a closure
// over the engine's cache. At level 1 they answer nothing; at level 2 each
// answers whether its value is now in the cache.
#include "s_load.h"

#include "dev.h"

namespace {

// In development mode a loader first tells the file watcher its path, so that
// saving the file reloads the game (its time is taken before the file is read)
template <lua_CFunction loader> int watched(lua_State* L) {
    if (lua_type(L, 2) == LUA_TSTRING)
        Script::Of(L)->dev->Loaded(lua_tostring(L, 2));
    return loader(L);
}

// Level 1's loaders return nothing
template <lua_CFunction loader> int silent(lua_State* L) {
    loader(L);
    return 0;
}

struct Loader {
    const char* name;
    lua_CFunction plain;
    lua_CFunction dev;
    lua_CFunction answering;
    lua_CFunction answering_dev;
};

template <lua_CFunction loader> constexpr Loader loader_of(const char* name) {
    return Loader{name, silent<loader>, silent<watched<loader>>, loader, watched<loader>};
}

const Loader loaders[] = {
    loader_of<Cache::Lua_LoadTexture>("texture"), loader_of<Cache::Lua_LoadFont>("font"),
    loader_of<Cache::Lua_LoadImage>("image"),     loader_of<Cache::Lua_LoadModel>("model"),
    loader_of<Cache::Lua_LoadWave>("wave"),       loader_of<Cache::Lua_LoadSound>("sound"),
    loader_of<Cache::Lua_LoadMusic>("music"),
};

} // namespace

void s_send_load(Script& script, Cache& cache) {
    for (const Loader& l : loaders)
        script.SendToTable("load", l.name, script.dev != nullptr ? l.dev : l.plain, &cache);
}

void s_send_load_level2(Script& script, Cache& cache) {
    for (const Loader& l : loaders)
        script.SendToTable("load", l.name, script.dev != nullptr ? l.answering_dev : l.answering,
                           &cache);
}
