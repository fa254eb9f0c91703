// The `load` table: media loaded into the cache under script-chosen names.
#pragma once

#include "Script.h"
#include "cache.h"

void s_send_load(Script& script, Cache& cache);
