// The `load` table: media loaded into the cache under script-chosen names.
#pragma once

class Cache;
class Script;

void s_send_load(Script& script, Cache& cache);

// Level 2's loaders: the same, each answering true when its value is in the
// cache and false when the load failed (after the same failure line)
void s_send_load_level2(Script& script, Cache& cache);
