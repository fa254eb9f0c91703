// The `music` table (level 2): playing the streams that load.music cached.
#pragma once

class Cache;
class Script;

namespace level2 {

void send_music(Script& script, Cache& cache);
// Refills the buffers of every cached stream that plays (raylib passes over
// the others at once); the engine calls it once a frame, before _Update
void music_feed(const Cache& cache);

} // namespace level2
