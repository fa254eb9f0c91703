// The `draw` table: shapes, text, cached textures and models, in one colour.
#pragma once

#include "Script.h"
#include "cache.h"

void s_send_draw(Script& script, Cache& cache);
