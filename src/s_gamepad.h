// The `gamepad` table: one constant, no functions.
#pragma once

#include "Script.h"

void s_send_gamepad(Script& script);
