// The input layer's side of the Lua state (script_side.h).
#include "play/script_side.h"

#include <string_view>

#include <raylib.h>

#include "Script.h"
#include "files/game_folder.h"
#include "play/input.h"
#include "play/tape.h"

namespace play {

// Carries values between the host and Lua: a seed into math.randomseed, the _Step global out to
// the caller, and screenshot names from a running script. The two functions the host calls do
// their Lua work inside script.Protect and leave the stack as they found it. draw_screenshot is
// called by Lua itself and raises argument errors directly.
void seed_random(Script& script) {
    if (!seeding())
        return;
    script.Protect(
        [](Script& s, void*) {
            lua_State* L = s.L;
            lua_getglobal(L, "math");
            lua_getfield(L, -1, "randomseed");
            lua_pushinteger(L, static_cast<lua_Integer>(seed()));
            lua_call(L, 1, 0);
            // The call used up the function and its argument, so one pop removes the math table.
            lua_settop(L, -2);
        },
        nullptr);
}

double read_step(Script& script) {
    double step = 0.0;
    script.Protect(
        [](Script& s, void* out) {
            lua_State* L = s.L;
            const int top = lua_gettop(L);
            lua_pushglobaltable(L);
            lua_pushliteral(L, "_Step");
            // A raw read runs no __index metamethod a game may have set on its globals.
            lua_rawget(L, -2);
            const lua_Number asked = lua_tonumber(L, -1);
            // lua_tonumber also converts strings, so the type is tested as well: "0.02" in quotes
            // is reported, not used. NaN fails both comparisons.
            if (lua_type(L, -1) == LUA_TNUMBER && asked >= min_step && asked <= max_step) {
                *static_cast<double*>(out) = static_cast<double>(asked);
            } else if (!lua_isnil(L, -1)) {
                const char* quote = lua_type(L, -1) == LUA_TSTRING ? "\"" : "";
                const char* text = luaL_tolstring(L, -1, nullptr);
                lua_pushfstring(L,
                                "_Step = %s%s%s is not a step of this host (%f to %f seconds); "
                                "_Update gets each frame's duration",
                                quote, text, quote, static_cast<lua_Number>(min_step),
                                static_cast<lua_Number>(max_step));
                size_t len = 0;
                const char* line = lua_tolstring(L, -1, &len);
                s.Error(std::string_view(line, len));
            }
            // Drops the globals table, the value and the message texts, whichever branch ran.
            lua_settop(L, top);
        },
        &step);
    return step;
}

int draw_screenshot(lua_State* L) {
    size_t len = 0;
    const char* name = luaL_checklstring(L, 1, &len);
    // The length goes along so that a zero byte inside the name is seen here, before the name is
    // used as a C string.
    if (!files::store_name_valid(std::string_view(name, len)))
        luaL_argerror(L, 1, "screenshot names are 1 to 64 letters, digits, '-' or '_'");
    if (!screenshot(name))
        TraceLog(LOG_WARNING, "SCREENSHOT: more than %d asked for in one frame; '%s' left out",
                 max_shots, name);
    return 0;
}

} // namespace play
