// The `set` table: the window's title, position and size.
#pragma once

#include "Script.h"

void s_send_set(Script& script);
// Level 2: set.volume(v), the master volume (clamped into 0 to 1)
void s_send_set_volume(Script& script);
