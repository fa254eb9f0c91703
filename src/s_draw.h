// The `draw` table: shapes, text, cached textures and models, in one colour.
#pragma once

#include "Script.h"
#include "cache.h"

// The current draw colour: opaque white at start, written only by draw.color
extern Color draw_color;

void s_send_draw(Script& script, Cache& cache);

// raylib's built-in font at the size and spacing draw.rawtext gives it: the
// size truncated and at least 10, the spacing (unless `spaced`) a tenth of it
void rawtext_metrics(float& size, bool spaced, float& spacing);

// Level 2's drawing functions: draw.color with an optional alpha, text in a
// cached font, its measure, and a part of a cached texture (a sprite sheet's
// cell), flipped, scaled and rotated
void s_send_draw_level2(Script& script, Cache& cache);
