// Level 2's additions to `set` (set.h).
#include "level2/set.h"

#include <raylib.h>

#include "args.h"
#include "game_state.h"

int level2::set_background(lua_State* L) {
    const unsigned char r = args::byte(L, 1);
    const unsigned char g = args::byte(L, 2);
    const unsigned char b = args::byte(L, 3);
    const unsigned char a = args::opt_byte(L, 4, 255);
    game_state.background = Color{r, g, b, a};
    return 0;
}

int level2::set_volume(lua_State* L) {
    game_state.volume = args::volume(L, 1);
    SetMasterVolume(game_state.volume);
    return 0;
}
