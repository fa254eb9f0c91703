// The `get` table: queries without arguments, each one raylib call.
#include "s_get.h"

#include <raylib.h>

#include "args.h"
#include "play/input.h"

// Publishes four queries that read their value anew at each call. The level is not tested here, so
// the caller decides whether scripts get them.
void s_send_get(Script& script) {
    script.SendToTable("get", "size", [](lua_State* L) {
        lua_pushinteger(L, play::screen_width());
        lua_pushinteger(L, play::screen_height());
        return 2;
    });
    script.SendToTable("get", "pos", [](lua_State* L) {
        // One reading serves both coordinates, which raylib gives as floats and the script gets as
        // integers.
        const Vector2 pos = GetWindowPosition();
        lua_pushinteger(L, args::truncate(pos.x));
        lua_pushinteger(L, args::truncate(pos.y));
        return 2;
    });
    script.SendToTable("get", "time", [](lua_State* L) {
        lua_pushnumber(L, static_cast<lua_Number>(play::time()));
        return 1;
    });
    script.SendToTable("get", "fps", [](lua_State* L) {
        lua_pushinteger(L, play::fps());
        return 1;
    });
}
