// The `draw` table. Every function reads all its arguments first, then draws
// with (or sets) the current draw colour.
#include "s_draw.h"

#include <raylib.h>

#include "api/fields.h"
#include "args.h"
#include "cache.h"
#include "game_state.h"
#include "level2/draw.h"
#include "level2/shapes.h"
#include "play/script_side.h"

// Fills Lua's `draw` table with small functions that read their arguments, make one raylib call
// and return nothing to the script. They share game_state.draw_color: "color" sets it, and later
// shapes, images and text use it until it is set again. Entries marked Needs::cache look up loaded
// resources by name through the cache pointer sent along as an upvalue. Both lists are static, so
// they are built once, and level 2's is sent after level 1's into the same table.
void s_send_draw(Script& script, Cache& cache, int level) {
    static const Field functions[] = {
        function("color",
                 [](lua_State* L) {
                     const unsigned char r = args::byte(L, 1);
                     const unsigned char g = args::byte(L, 2);
                     const unsigned char b = args::byte(L, 3);
                     const unsigned char a = args::byte(L, 4);
                     game_state.draw_color = Color{r, g, b, a};
                     return 0;
                 }),
        function("line",
                 [](lua_State* L) {
                     // Reading into locals fixes the order, 1 to 5. As arguments of one call they
                     // could be read in any order, since C++ leaves that open.
                     const float x1 = args::number(L, 1);
                     const float y1 = args::number(L, 2);
                     const float x2 = args::number(L, 3);
                     const float y2 = args::number(L, 4);
                     const float thick = args::number(L, 5);
                     DrawLineEx(Vector2{x1, y1}, Vector2{x2, y2}, thick, game_state.draw_color);
                     return 0;
                 }),
        function("pixel",
                 [](lua_State* L) {
                     const int x = args::int32(L, 1);
                     const int y = args::int32(L, 2);
                     DrawPixel(x, y, game_state.draw_color);
                     return 0;
                 }),
        function("bezier",
                 [](lua_State* L) {
                     const float x1 = args::number(L, 1);
                     const float y1 = args::number(L, 2);
                     const float x2 = args::number(L, 3);
                     const float y2 = args::number(L, 4);
                     const float thick = args::number(L, 5);
                     // Only the end points and thickness are asked for; raylib shapes the curve
                     // between them itself.
                     DrawLineBezier(Vector2{x1, y1}, Vector2{x2, y2}, thick, game_state.draw_color);
                     return 0;
                 }),
        function("circle",
                 [](lua_State* L) {
                     const float x = args::number(L, 1);
                     const float y = args::number(L, 2);
                     const float radius = args::number(L, 3);
                     DrawCircleV(Vector2{x, y}, radius, game_state.draw_color);
                     return 0;
                 }),
        function("ellipse",
                 [](lua_State* L) {
                     // raylib takes the centre of an ellipse in whole pixels, unlike that of a
                     // circle, while both radii may be fractions.
                     const int x = args::int32(L, 1);
                     const int y = args::int32(L, 2);
                     const float rh = args::number(L, 3);
                     const float rv = args::number(L, 4);
                     DrawEllipse(x, y, rh, rv, game_state.draw_color);
                     return 0;
                 }),
        function("rect",
                 [](lua_State* L) {
                     const float x = args::number(L, 1);
                     const float y = args::number(L, 2);
                     const float w = args::number(L, 3);
                     const float h = args::number(L, 4);
                     // The origin is the point of the rectangle that lands on (x, y) and that it
                     // turns about; at 0, 0 it is the top left corner. For example 100, 50, 32, 32
                     // with origin 16, 16 is centred on (100, 50) and covers x from 84 to 116. The
                     // rotation is in degrees.
                     const float ox = args::opt_number(L, 5, 0.0f);
                     const float oy = args::opt_number(L, 6, 0.0f);
                     const float rotation = args::opt_number(L, 7, 0.0f);
                     DrawRectanglePro(Rectangle{x, y, w, h}, Vector2{ox, oy}, rotation,
                                      game_state.draw_color);
                     return 0;
                 }),
        function("triangle",
                 [](lua_State* L) {
                     const float x = args::number(L, 1);
                     const float y = args::number(L, 2);
                     const float size = args::number(L, 3);
                     const TriangleCorners c = triangle_corners(x, y, size);
                     // raylib wants the corners counter-clockwise, so their order matters:
                     // swapping left and right would make the triangle vanish under back-face
                     // culling.
                     DrawTriangle(c.top, c.left, c.right, game_state.draw_color);
                     return 0;
                 }),
        function(
            "texture",
            [](lua_State* L) {
                const std::string_view name = args::name(L, 1);
                const float x = args::number(L, 2);
                const float y = args::number(L, 3);
                // With both options left out the image is drawn upright at its own size.
                const float rotation = args::opt_number(L, 4, 0.0f);
                const float scale = args::opt_number(L, 5, 1.0f);
                // The member pointer selects which of the cache's collections is searched, so
                // textures and models share one lookup.
                const Texture* found =
                    Cache::Find(L, &Cache::textures, name, "Lua Draw: Texture not found '%s'");
                // With nothing found there is nothing to dereference, so the call ends without
                // drawing.
                if (found == nullptr)
                    return 0;
                // Turns about the top left corner at (x, y), not the centre. The draw colour tints
                // the image: white leaves it as it is, and a lower alpha fades it.
                DrawTextureEx(*found, Vector2{x, y}, rotation, scale, game_state.draw_color);
                return 0;
            },
            Needs::cache),
        function("rawtext",
                 [](lua_State* L) {
                     const char* text = args::text(L, 1);
                     const int x = args::whole(L, 2);
                     const int y = args::whole(L, 3);
                     const int size = args::whole(L, 4);
                     // Uses raylib's built-in font, which is why this entry needs no cache.
                     DrawText(text, x, y, size, game_state.draw_color);
                     return 0;
                 }),
        function("cube",
                 [](lua_State* L) {
                     const float x = args::number(L, 1);
                     const float y = args::number(L, 2);
                     const float z = args::number(L, 3);
                     const float w = args::number(L, 4);
                     const float h = args::number(L, 5);
                     const float l = args::number(L, 6);
                     // The position is the cube's centre: x = 0 with w = 2 reaches from -1 to 1.
                     DrawCubeV(Vector3{x, y, z}, Vector3{w, h, l}, game_state.draw_color);
                     return 0;
                 }),
        function(
            "model",
            [](lua_State* L) {
                const std::string_view name = args::name(L, 1);
                const float x = args::number(L, 2);
                const float y = args::number(L, 3);
                const float z = args::number(L, 4);
                // One factor for all three axes, so a model keeps its proportions.
                const float scale = args::opt_number(L, 5, 1.0f);
                const Model* found =
                    Cache::Find(L, &Cache::models, name, "Lua Draw: Model not found '%s'");
                if (found == nullptr)
                    return 0;
                // As with textures the colour is a tint, so a colour left over from an earlier
                // shape also shows on the model.
                DrawModel(*found, Vector3{x, y, z}, scale, game_state.draw_color);
                return 0;
            },
            Needs::cache),
    };
    // Level 2: text, sprites, outlines and polygons, the screenshot, and
    // draw.color with an optional alpha in place of level 1's
    static const Field level2_functions[] = {
        function("text", level2::draw_text, Needs::cache),
        function("measure", level2::draw_measure, Needs::cache),
        function("sprite", level2::draw_sprite, Needs::cache),
        function("color", level2::draw_color),
        function("rect_line", level2::draw_rect_line),
        function("round_rect", level2::draw_round_rect),
        function("round_rect_line", level2::draw_round_rect_line),
        function("circle_line", level2::draw_circle_line),
        function("ellipse_line", level2::draw_ellipse_line),
        function("triangle_line", level2::draw_triangle_line),
        function("polygon", level2::draw_polygon),
        function("polygon_line", level2::draw_polygon_line),
        function("screenshot", play::draw_screenshot),
    };
    // Must be sent before level 2's list: both hold "color", and the later one has to win for the
    // optional alpha to work.
    send_fields(script, "draw", functions, Upvalues{.cache = &cache});
    if (level >= 2)
        send_fields(script, "draw", level2_functions, Upvalues{.cache = &cache});
}
