// Level 2's size queries in the `get` table.
#pragma once

#include "Script.h"
#include "cache.h"

// get.texture_size, get.image_size and get.line_height
void s_send_sizes(Script& script, Cache& cache);
