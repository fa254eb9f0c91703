// The `draw` table: shapes, text, cached textures and models, in one colour.
#pragma once

#include "Script.h"
#include "cache.h"

void s_send_draw(Script& script, Cache& cache);

// Level 2's drawing functions: text in a cached font, its measure, and a part
// of a cached texture (a sprite sheet's cell), flipped, scaled and rotated
void s_send_draw_level2(Script& script, Cache& cache);
