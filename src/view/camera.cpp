// The camera is raylib's Camera2D: the world point `target` is drawn at the
// screen point `offset`, the world turned by `rotation` degrees and scaled
// by `zoom` about it. camera.begin keeps the camera for the conversions too,
// so that _Update can turn the mouse into world positions with the camera
// the frame will be drawn with.
#include "view/camera.h"

#include <raylib.h>

#include "api/fields.h"
#include "args.h"
#include "game_state.h"

namespace {

// Whether raylib's 2D mode is on, begun by camera.begin
bool active = false;

int begin(lua_State* L) {
    const float x = args::number(L, 1);
    const float y = args::number(L, 2);
    const float zoom = args::opt_number(L, 3, 1.0f);
    const float rotation = args::opt_number(L, 4, 0.0f);
    const float ox = args::opt_number(L, 5, 0.0f);
    const float oy = args::opt_number(L, 6, 0.0f);
    game_state.camera = Camera2D{Vector2{ox, oy}, Vector2{x, y}, rotation, zoom};
    // A camera begun over another replaces it: raylib's 2D mode starts from
    // the identity, it does not nest
    BeginMode2D(game_state.camera);
    active = true;
    return 0;
}

int finish(lua_State*) {
    view::camera_close();
    return 0;
}

int to_world(lua_State* L) {
    const float x = args::number(L, 1);
    const float y = args::number(L, 2);
    const Vector2 p = GetScreenToWorld2D(Vector2{x, y}, game_state.camera);
    lua_pushnumber(L, static_cast<lua_Number>(p.x));
    lua_pushnumber(L, static_cast<lua_Number>(p.y));
    return 2;
}

int to_screen(lua_State* L) {
    const float x = args::number(L, 1);
    const float y = args::number(L, 2);
    const Vector2 p = GetWorldToScreen2D(Vector2{x, y}, game_state.camera);
    lua_pushnumber(L, static_cast<lua_Number>(p.x));
    lua_pushnumber(L, static_cast<lua_Number>(p.y));
    return 2;
}

} // namespace

void view::camera_close() {
    if (!active)
        return;
    EndMode2D();
    active = false;
}

void view::send_camera(Script& script) {
    static const Field functions[] = {
        function("begin", begin),
        function("finish", finish),
        function("to_world", to_world),
        function("to_screen", to_screen),
    };
    send_fields(script, "camera", functions);
}
