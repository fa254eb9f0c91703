// Level 2's additions to `set`: set.background, which writes the colour the
// frame is cleared to (the closure's upvalue), and set.volume(v), the master
// volume (clamped into 0 to 1).
#include <raylib.h>

#include "api/fields.h"
#include "app.h"
#include "args.h"
#include "level2/level2.h"

void level2::send_set(Script& script, Color& background) {
    static const Field functions[] = {
        function(
            "background",
            [](lua_State* L) {
                Color* background = static_cast<Color*>(lua_touserdata(L, lua_upvalueindex(1)));
                const unsigned char r = args::byte(L, 1);
                const unsigned char g = args::byte(L, 2);
                const unsigned char b = args::byte(L, 3);
                const unsigned char a = args::opt_byte(L, 4, 255);
                *background = Color{r, g, b, a};
                return 0;
            },
            Needs::background),
        function("volume",
                 [](lua_State* L) {
                     SetMasterVolume(args::volume(L, 1));
                     return 0;
                 }),
    };
    send_fields(script, "set", functions, Upvalues{.background = &background});
}

void level2::reset_set(Color& background) {
    background = App::default_background;
    SetMasterVolume(1.0f);
}
