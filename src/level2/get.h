// The `get` table (level 2): the window's size and position, the time since
// it opened and the frame rate, and the sizes of what the cache holds
// (level2/sizes.h).
#pragma once

class Cache;
class Script;

namespace level2 {

void send_get(Script& script, Cache& cache);

} // namespace level2
