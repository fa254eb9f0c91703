// The `sound` table (level 2): playing what load.sound cached.
#pragma once

class Cache;
class Script;

namespace level2 {

void send_sound(Script& script, Cache& cache);

} // namespace level2
