// The `mouse` table: button constants, button queries and the cursor
// position; at level 2 also the wheel, press counts and the cursor's
// visibility.
#pragma once

#include "api/level.h"

class Script;

void s_send_mouse(Script& script, int level = api_level_default);
