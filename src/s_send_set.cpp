// The `set` table: window title, position and size.
#include "s_send_set.h"

#include <raylib.h>

#include "args.h"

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
        SetWindowSize(width, height);
        return 0;
    });
}
