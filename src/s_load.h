// The `load` table: media loaded into the cache under script-chosen names.
// At level 1 the loaders answer nothing; at level 2 each answers true when
// its value is in the cache and false when the load failed (after the same
// failure line).
#pragma once

#include "api/level.h"

class Cache;
class Script;

void s_send_load(Script& script, Cache& cache, int level = api_level_default);
