// The `set` table: window title, position and size; level 2 adds the
// background colour and the master volume.
#include "s_send_set.h"

#include <raylib.h>

#include "args.h"

namespace {

// Window sides the window systems take; X11 ends the whole process over a
// size it refuses (a zero side, or one that wraps to zero in 16 bits)
constexpr int max_window_side = 32767;

bool valid_side(int side) {
    return side >= 1 && side <= max_window_side;
}

} // namespace

void s_send_set(Script& script) {
    script.SendToTable("set", "title", [](lua_State* L) {
        SetWindowTitle(args::text(L, 1));
        return 0;
    });
    script.SendToTable("set", "pos", [](lua_State* L) {
        const int x = args::int32(L, 1);
        const int y = args::int32(L, 2);
        SetWindowPosition(x, y);
        return 0;
    });
    script.SendToTable("set", "size", [](lua_State* L) {
        const int width = args::int32(L, 1);
        const int height = args::int32(L, 2);
        if (!valid_side(width) || !valid_side(height)) {
            TraceLog(LOG_WARNING, "Lua Set: window size %d x %d ignored (sides are 1 to %d)", width,
                     height, max_window_side);
            return 0;
        }
        SetWindowSize(width, height);
        return 0;
    });
}

void s_send_set_level2(Script& script, Color& background) {
    script.SendToTable(
        "set", "background",
        [](lua_State* L) {
            Color* background = static_cast<Color*>(lua_touserdata(L, lua_upvalueindex(1)));
            const unsigned char r = args::byte(L, 1);
            const unsigned char g = args::byte(L, 2);
            const unsigned char b = args::byte(L, 3);
            const unsigned char a = args::opt_byte(L, 4, 255);
            *background = Color{r, g, b, a};
            return 0;
        },
        &background);
    script.SendToTable("set", "volume", [](lua_State* L) {
        SetMasterVolume(args::volume(L, 1));
        return 0;
    });
}
