// The `set` table: the window's title, position and size.
#pragma once

#include <raylib.h>

#include "Script.h"

void s_send_set(Script& script);

// Level 2's addition: set.background, which writes `background`, the colour
// the frame is cleared to (the closure's upvalue)
void s_send_set_level2(Script& script, Color& background);
