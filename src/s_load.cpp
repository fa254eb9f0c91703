// The `load` table: the seven loading functions of the cache, each a closure
// over the engine's cache.
#include "s_load.h"

void s_send_load(Script& script, Cache& cache) {
    script.SendToTable("load", "texture", Cache::Lua_LoadTexture, &cache);
    script.SendToTable("load", "font", Cache::Lua_LoadFont, &cache);
    script.SendToTable("load", "image", Cache::Lua_LoadImage, &cache);
    script.SendToTable("load", "model", Cache::Lua_LoadModel, &cache);
    script.SendToTable("load", "wave", Cache::Lua_LoadWave, &cache);
    script.SendToTable("load", "sound", Cache::Lua_LoadSound, &cache);
    script.SendToTable("load", "music", Cache::Lua_LoadMusic, &cache);
}
