// The `get` table: queries without arguments, each one raylib call.

#include <raylib.h>

#include "api/fields.h"
#include "args.h"
#include "play/input.h"
#include "level2/level2.h"

void level2::send_get(Script& script) {
    static const Field functions[] = {
        function("size",
                 [](lua_State* L) {
                     const play::Size size = play::screen_size();
                     lua_pushinteger(L, size.width);
                     lua_pushinteger(L, size.height);
                     return 2;
                 }),
        function("pos",
                 [](lua_State* L) {
                     const Vector2 pos = GetWindowPosition();
                     lua_pushinteger(L, args::truncate(pos.x));
                     lua_pushinteger(L, args::truncate(pos.y));
                     return 2;
                 }),
        function("time",
                 [](lua_State* L) {
                     lua_pushnumber(L, static_cast<lua_Number>(play::time()));
                     return 1;
                 }),
        function("fps",
                 [](lua_State* L) {
                     lua_pushinteger(L, play::fps());
                     return 1;
                 }),
    };
    send_fields(script, "get", functions);
}
