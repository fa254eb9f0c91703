// Level 2's additions to `set` (set.h).
#include "level2/set.h"

#include <raylib.h>

#include "args.h"
#include "game_state.h"

// Stores the background colour and master volume in game_state; the volume also goes to raylib at
// once.
int level2::set_background(lua_State* L) {
    game_state.background = args::color(L, 1);
    return 0;
}

int level2::set_volume(lua_State* L) {
    game_state.volume = args::volume(L, 1);
    SetMasterVolume(game_state.volume);
    return 0;
}
