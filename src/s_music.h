// The `music` table (level 2): playing the streams that load.music cached,
// and the engine's once-a-frame feed of those streams.
#pragma once

#include "Script.h"
#include "cache.h"

void s_send_music(Script& script, Cache& cache);

// Refills the buffers of every cached stream that plays (raylib passes over
// the others at once); the engine calls it once a frame, before _Update
void s_music_feed(const Cache& cache);
