// The `gamepad` table: one constant, no functions; at level 2 raylib's
// button and axis constants and the queries of pads.
#pragma once

#include "api/level.h"

class Script;

void s_send_gamepad(Script& script, int level = api_level_default);
