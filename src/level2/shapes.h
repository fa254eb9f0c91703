// Level 2's draw.color, whose alpha is optional, and outlines and polygons,
// drawn in the current draw colour; s_draw lists them. Outlines of a
// rectangle, a circle and a polygon lie inside the filled form's edge, that
// of a rounded rectangle just outside it (where raylib draws it); they take a
// thickness. Those of an ellipse and a triangle are one pixel wide (raylib
// draws them as lines).
#pragma once

#include <raylib.h>

struct lua_State;

// draw.triangle's corners (apex up) for its centre and size; its outline
// draws the same triangle
struct TriangleCorners {
    Vector2 top, left, right;
};
inline TriangleCorners triangle_corners(float x, float y, float size) {
    return {Vector2{x, y - size}, Vector2{x - size, y + size}, Vector2{x + size, y + size}};
}

namespace level2 {

int draw_color(lua_State* L);
int draw_rect_line(lua_State* L);
int draw_round_rect(lua_State* L);
int draw_round_rect_line(lua_State* L);
int draw_circle_line(lua_State* L);
int draw_ellipse_line(lua_State* L);
int draw_triangle_line(lua_State* L);
int draw_polygon(lua_State* L);
int draw_polygon_line(lua_State* L);

} // namespace level2
