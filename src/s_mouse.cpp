// The `mouse` table: button constants, four button queries and the cursor
// position as two integers.
#include "s_mouse.h"

#include <raylib.h>

#include "api/fields.h"
#include "args.h"
#include "level2/typing.h"
#include "play/input.h"

namespace {

// raylib's button codes, under raylib's names without MOUSE_
void send_consts(Script& script) {
    // Unlike key.NULL, code 0 is a real button here: BUTTON_LEFT is 0, BUTTON_RIGHT 1 and
    // BUTTON_MIDDLE 2.
    static const Field consts[] = {
        constant("BUTTON_LEFT", MOUSE_BUTTON_LEFT),
        constant("BUTTON_RIGHT", MOUSE_BUTTON_RIGHT),
        constant("BUTTON_MIDDLE", MOUSE_BUTTON_MIDDLE),
        constant("BUTTON_SIDE", MOUSE_BUTTON_SIDE),
        constant("BUTTON_EXTRA", MOUSE_BUTTON_EXTRA),
        constant("BUTTON_FORWARD", MOUSE_BUTTON_FORWARD),
        constant("BUTTON_BACK", MOUSE_BUTTON_BACK),
    };
    send_fields(script, "mouse", consts);
}

} // namespace

// Sends the codes, then the queries that take them, then the level 2 functions, all into one
// table. Every function here but `pos` takes a button code as its first argument.
void s_send_mouse(Script& script, int level) {
    send_consts(script);
    static const Field functions[] = {
        function("pressed",
                 [](lua_State* L) {
                     lua_pushboolean(L, play::mouse_pressed(args::int32(L, 1)));
                     return 1;
                 }),
        function("down",
                 [](lua_State* L) {
                     lua_pushboolean(L, play::mouse_down(args::int32(L, 1)));
                     return 1;
                 }),
        function("released",
                 [](lua_State* L) {
                     lua_pushboolean(L, play::mouse_released(args::int32(L, 1)));
                     return 1;
                 }),
        function("up",
                 [](lua_State* L) {
                     lua_pushboolean(L, play::mouse_up(args::int32(L, 1)));
                     return 1;
                 }),
        function("pos",
                 [](lua_State* L) {
                     // Read once, so that x and y belong to the same moment. With a canvas set,
                     // view::canvas_frame has raylib shift and scale the mouse: a 320 x 180 canvas
                     // without smoothing in a 1000 x 600 window is drawn 3 times as large at (20,
                     // 30), so the window point (500, 300) becomes (160, 90).
                     const play::Point pos = play::mouse_pos();
                     lua_pushinteger(L, pos.x);
                     lua_pushinteger(L, pos.y);
                     return 2;
                 }),
    };
    // Level 2: the wheel, press counts and the cursor's visibility
    static const Field level2_functions[] = {
        function("wheel", level2::mouse_wheel),
        function("presses", level2::mouse_presses),
        function("show", level2::mouse_show),
        function("hide", level2::mouse_hide),
    };
    send_fields(script, "mouse", functions);
    // Below level 2 the wheel, the counts and the cursor switches are left out of the table.
    if (level >= 2)
        send_fields(script, "mouse", level2_functions);
}
