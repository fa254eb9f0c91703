// The `get` table (get.h): its queries without arguments are each one
// question to the input layer or raylib; the sizes are sizes.cpp's.
#include "level2/get.h"

#include <raylib.h>

#include "api/fields.h"
#include "args.h"
#include "level2/sizes.h"
#include "play/input.h"

// Publishes the `get` table, pairing each name with a function that pushes its answers and returns
// how many it pushed. The window and timing queries are lambdas that capture nothing and need no
// upvalue; the three size queries ask for the cache, which send_fields receives alongside the
// list.
void level2::send_get(Script& script, Cache& cache) {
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
                     // raylib gives the position as floats; the script gets whole numbers.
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
        function("texture_size", get_texture_size, Needs::cache),
        function("image_size", get_image_size, Needs::cache),
        function("line_height", get_line_height, Needs::cache),
    };
    // The cache goes in by address, not as a copy, so it must outlive the published functions.
    send_fields(script, "get", functions, Upvalues{.cache = &cache});
}
