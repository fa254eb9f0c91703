// The `set` table: the window's title, position and size.
#pragma once

#include "Script.h"

void s_send_set(Script& script);
