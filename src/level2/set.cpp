// Level 2's additions to `set`: set.background, the colour the frame is
// cleared to, and set.volume(v), the master volume (clamped into 0 to 1).
#include <raylib.h>

#include "api/fields.h"
#include "args.h"
#include "game_state.h"
#include "level2/level2.h"

void level2::send_set(Script& script) {
    static const Field functions[] = {
        function("background",
                 [](lua_State* L) {
                     const unsigned char r = args::byte(L, 1);
                     const unsigned char g = args::byte(L, 2);
                     const unsigned char b = args::byte(L, 3);
                     const unsigned char a = args::opt_byte(L, 4, 255);
                     game_state.background = Color{r, g, b, a};
                     return 0;
                 }),
        function("volume",
                 [](lua_State* L) {
                     game_state.volume = args::volume(L, 1);
                     SetMasterVolume(game_state.volume);
                     return 0;
                 }),
    };
    send_fields(script, "set", functions);
}
