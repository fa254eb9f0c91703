// The `sound` table (level 2): playing what load.sound cached.
#pragma once

#include "Script.h"
#include "cache.h"

void s_send_sound(Script& script, Cache& cache);
