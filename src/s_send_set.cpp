// The `set` table: window title, position and size.
#include "s_send_set.h"

#include <raylib.h>

#include "api/fields.h"
#include "args.h"
#include "level2/set.h"
#include "view/canvas.h"

namespace {

// Window sides the window systems take; X11 ends the whole process over a
// size it refuses (a zero side, or one that wraps to zero in 16 bits)
constexpr int max_window_side = 32767;

bool valid_side(int side) {
    return side >= 1 && side <= max_window_side;
}

} // namespace

void s_send_set(Script& script, int level) {
    static const Field functions[] = {
        function("title",
                 [](lua_State* L) {
                     SetWindowTitle(args::text(L, 1));
                     return 0;
                 }),
        function("pos",
                 [](lua_State* L) {
                     const int x = args::int32(L, 1);
                     const int y = args::int32(L, 2);
                     SetWindowPosition(x, y);
                     return 0;
                 }),
        function("size",
                 [](lua_State* L) {
                     const int width = args::int32(L, 1);
                     const int height = args::int32(L, 2);
                     if (!valid_side(width) || !valid_side(height)) {
                         TraceLog(LOG_WARNING,
                                  "Lua Set: window size %d x %d ignored (sides are 1 to %d)", width,
                                  height, max_window_side);
                         return 0;
                     }
                     SetWindowSize(width, height);
                     return 0;
                 }),
    };
    // Level 2: the background, the volume, and the canvas and the window
    // around it
    static const Field level2_functions[] = {
        function("background", level2::set_background), function("volume", level2::set_volume),
        function("canvas", view::set_canvas),           function("resizable", view::set_resizable),
        function("fullscreen", view::set_fullscreen),
    };
    send_fields(script, "set", functions);
    if (level >= 2)
        send_fields(script, "set", level2_functions);
}
