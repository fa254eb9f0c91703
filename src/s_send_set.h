// The `set` table: the window's title, position and size; at level 2 also
// the background, the volume, the canvas, resizing and fullscreen.
#pragma once

#include "api/level.h"

class Script;

void s_send_set(Script& script, int level = api_level_default);
