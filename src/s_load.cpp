// The `load` table: the seven loading functions of the cache, each a closure
// over the engine's cache. At level 1 they answer nothing; at level 2 each
// answers whether its value is now in the cache.
#include "s_load.h"

#include "api/fields.h"
#include "cache.h"
#include "dev/dev.h"

namespace {

// In development mode a loader first tells the file watcher its path, so that
// saving the file reloads the game or loads the file again (its time is taken
// before the file is read)
template <lua_CFunction loader> int watched(lua_State* L) {
    if (Dev* dev = Script::Of(L)->dev; dev != nullptr)
        dev->Loaded(L, loader);
    return loader(L);
}

// Level 1's loaders drop the answer
template <lua_CFunction loader> int silent(lua_State* L) {
    watched<loader>(L);
    return 0;
}

} // namespace

void s_send_load(Script& script, Cache& cache, int level) {
    static const Field functions[] = {
        function("texture", silent<Cache::Lua_LoadTexture>, Needs::cache),
        function("font", silent<Cache::Lua_LoadFont>, Needs::cache),
        function("image", silent<Cache::Lua_LoadImage>, Needs::cache),
        function("model", silent<Cache::Lua_LoadModel>, Needs::cache),
        function("wave", silent<Cache::Lua_LoadWave>, Needs::cache),
        function("sound", silent<Cache::Lua_LoadSound>, Needs::cache),
        function("music", silent<Cache::Lua_LoadMusic>, Needs::cache),
    };
    // Level 2: the same loaders, each answering
    static const Field level2_functions[] = {
        function("texture", watched<Cache::Lua_LoadTexture>, Needs::cache),
        function("font", watched<Cache::Lua_LoadFont>, Needs::cache),
        function("image", watched<Cache::Lua_LoadImage>, Needs::cache),
        function("model", watched<Cache::Lua_LoadModel>, Needs::cache),
        function("wave", watched<Cache::Lua_LoadWave>, Needs::cache),
        function("sound", watched<Cache::Lua_LoadSound>, Needs::cache),
        function("music", watched<Cache::Lua_LoadMusic>, Needs::cache),
    };
    send_fields(script, "load",
                level >= 2 ? std::span<const Field>(level2_functions)
                           : std::span<const Field>(functions),
                Upvalues{.cache = &cache});
}
