// The `draw` table: shapes, text, cached textures and models, in one colour;
// at level 2 also text in fonts, sprites, outlines and the screenshot.
#pragma once

#include "api/level.h"

class Cache;
class Script;

void s_send_draw(Script& script, Cache& cache, int level = api_level_default);
