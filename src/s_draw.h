// The `draw` table: shapes, text, cached textures and models, in one colour.
#pragma once

#include <raylib.h>

#include "Script.h"
#include "cache.h"

void s_send_draw(Script& script, Cache& cache);
// The draw colour back to opaque white (a reload)
void s_draw_reset();

// The current draw colour; only draw.color writes it, every other drawing
// function (level 2's included) draws or tints with it
constexpr Color default_draw_color{255, 255, 255, 255};
extern Color draw_color;

// draw.triangle's corners (apex up) for its centre and size; level 2's
// outline draws the same triangle
struct TriangleCorners {
    Vector2 top, left, right;
};
inline TriangleCorners triangle_corners(float x, float y, float size) {
    return {Vector2{x, y - size}, Vector2{x - size, y + size}, Vector2{x + size, y + size}};
}
