// The `draw` table: shapes, text, cached textures and models, in one colour.
#pragma once

#include <raylib.h>

class Cache;
class Script;

void s_send_draw(Script& script, Cache& cache);

// draw.triangle's corners (apex up) for its centre and size; level 2's
// outline draws the same triangle
struct TriangleCorners {
    Vector2 top, left, right;
};
inline TriangleCorners triangle_corners(float x, float y, float size) {
    return {Vector2{x, y - size}, Vector2{x - size, y + size}, Vector2{x + size, y + size}};
}
