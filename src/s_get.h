// The `get` table (level 2): the window's size and position, the time since
// it opened and the frame rate.
#pragma once

#include "Script.h"

void s_send_get(Script& script);
