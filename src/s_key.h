// The `key` table: key-code constants and keyboard queries.
#pragma once

#include "Script.h"

void s_send_key(Script& script);
