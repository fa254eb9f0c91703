// The `mouse` table: button constants, button queries and the cursor position.
#pragma once

#include "Script.h"

void s_send_mouse(Script& script);
