// The `key` table: key-code constants and keyboard queries; at level 2 also
// typed text, repeats and press counts.
#pragma once

#include "api/level.h"

class Script;

void s_send_key(Script& script, int level = api_level_default);
