// The `set` table: the window's title, position and size.
#pragma once

#include <raylib.h>

#include "Script.h"

void s_send_set(Script& script);

// Level 2's additions: set.background, which writes `background`, the colour
// the frame is cleared to (the closure's upvalue), and set.volume(v), the
// master volume (clamped into 0 to 1)
void s_send_set_level2(Script& script, Color& background);
