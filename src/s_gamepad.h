// The `gamepad` table: one constant, no functions; level 2 adds raylib's
// button and axis constants and the gamepad queries.
#pragma once

#include "Script.h"

void s_send_gamepad(Script& script);
void s_send_gamepad_level2(Script& script);
