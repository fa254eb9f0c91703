// Level 2's draw.color and outlines and polygons (shapes.h).
#include "level2/shapes.h"

#include <raylib.h>

#include "args.h"
#include "game_state.h"

namespace {

// Segments of each rounded corner and of a circle's ring: fixed, as the
// filled circle's are, so that no radius (1e30 included) makes raylib work
// out a count from it
constexpr int corner_segments = 8;
constexpr int circle_segments = 36;

// Polygons have 3 to max_sides sides (raylib loops once per side); a count
// outside is clamped into them
constexpr int max_sides = 1024;

int sides(lua_State* L, int arg) {
    const int n = args::int32(L, arg);
    return n < 3 ? 3 : (n > max_sides ? max_sides : n);
}

} // namespace

// As level 1's draw.color, the alpha optional (255)
int level2::draw_color(lua_State* L) {
    game_state.draw_color = args::color(L, 1);
    return 0;
}

int level2::draw_rect_line(lua_State* L) {
    const float x = args::number(L, 1);
    const float y = args::number(L, 2);
    const float w = args::number(L, 3);
    const float h = args::number(L, 4);
    const float thick = args::opt_number(L, 5, 1.0f);
    DrawRectangleLinesEx(Rectangle{x, y, w, h}, thick, game_state.draw_color);
    return 0;
}

int level2::draw_round_rect(lua_State* L) {
    const float x = args::number(L, 1);
    const float y = args::number(L, 2);
    const float w = args::number(L, 3);
    const float h = args::number(L, 4);
    const float roundness = args::number(L, 5);
    DrawRectangleRounded(Rectangle{x, y, w, h}, roundness, corner_segments, game_state.draw_color);
    return 0;
}

int level2::draw_round_rect_line(lua_State* L) {
    const float x = args::number(L, 1);
    const float y = args::number(L, 2);
    const float w = args::number(L, 3);
    const float h = args::number(L, 4);
    const float roundness = args::number(L, 5);
    const float thick = args::opt_number(L, 6, 1.0f);
    DrawRectangleRoundedLinesEx(Rectangle{x, y, w, h}, roundness, corner_segments, thick,
                                game_state.draw_color);
    return 0;
}

// A ring from radius - thickness to radius (raylib swaps a ring drawn
// inside out, so a thickness beyond the radius fills the circle)
int level2::draw_circle_line(lua_State* L) {
    const float x = args::number(L, 1);
    const float y = args::number(L, 2);
    const float radius = args::number(L, 3);
    const float thick = args::opt_number(L, 4, 1.0f);
    const float inner = radius - thick > 0.0f ? radius - thick : 0.0f;
    DrawRing(Vector2{x, y}, inner, radius, 0.0f, 360.0f, circle_segments, game_state.draw_color);
    return 0;
}

int level2::draw_ellipse_line(lua_State* L) {
    const float x = args::number(L, 1);
    const float y = args::number(L, 2);
    const float rh = args::number(L, 3);
    const float rv = args::number(L, 4);
    DrawEllipseLinesV(Vector2{x, y}, rh, rv, game_state.draw_color);
    return 0;
}

// The outline of draw.triangle's triangle
int level2::draw_triangle_line(lua_State* L) {
    const float x = args::number(L, 1);
    const float y = args::number(L, 2);
    const float size = args::number(L, 3);
    const TriangleCorners c = triangle_corners(x, y, size);
    DrawTriangleLines(c.top, c.left, c.right, game_state.draw_color);
    return 0;
}

int level2::draw_polygon(lua_State* L) {
    const float x = args::number(L, 1);
    const float y = args::number(L, 2);
    const int n = sides(L, 3);
    const float radius = args::number(L, 4);
    const float rotation = args::opt_number(L, 5, 0.0f);
    DrawPoly(Vector2{x, y}, n, radius, rotation, game_state.draw_color);
    return 0;
}

int level2::draw_polygon_line(lua_State* L) {
    const float x = args::number(L, 1);
    const float y = args::number(L, 2);
    const int n = sides(L, 3);
    const float radius = args::number(L, 4);
    const float rotation = args::opt_number(L, 5, 0.0f);
    const float thick = args::opt_number(L, 6, 1.0f);
    DrawPolyLinesEx(Vector2{x, y}, n, radius, rotation, thick, game_state.draw_color);
    return 0;
}
