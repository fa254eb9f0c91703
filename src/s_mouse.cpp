// The `mouse` table: button constants, four button queries and the cursor
// position as two integers.
#include "s_mouse.h"

#include <raylib.h>

#include "args.h"
#include "play/input.h"

namespace {

void send_consts(Script& script) {
    script.SendToTable("mouse", "BUTTON_LEFT", 0);
    script.SendToTable("mouse", "BUTTON_RIGHT", 1);
    script.SendToTable("mouse", "BUTTON_MIDDLE", 2);
    script.SendToTable("mouse", "BUTTON_SIDE", 3);
    script.SendToTable("mouse", "BUTTON_EXTRA", 4);
    script.SendToTable("mouse", "BUTTON_FORWARD", 5);
    script.SendToTable("mouse", "BUTTON_BACK", 6);
}

} // namespace

void s_send_mouse(Script& script) {
    send_consts(script);
    script.SendToTable("mouse", "pressed", [](lua_State* L) {
        lua_pushboolean(L, play::mouse_pressed(args::int32(L, 1)));
        return 1;
    });
    script.SendToTable("mouse", "down", [](lua_State* L) {
        lua_pushboolean(L, play::mouse_down(args::int32(L, 1)));
        return 1;
    });
    script.SendToTable("mouse", "released", [](lua_State* L) {
        lua_pushboolean(L, play::mouse_released(args::int32(L, 1)));
        return 1;
    });
    script.SendToTable("mouse", "up", [](lua_State* L) {
        lua_pushboolean(L, play::mouse_up(args::int32(L, 1)));
        return 1;
    });
    script.SendToTable("mouse", "pos", [](lua_State* L) {
        lua_pushinteger(L, play::mouse_x());
        lua_pushinteger(L, play::mouse_y());
        return 2;
    });
}
