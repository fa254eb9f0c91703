// How the frame's wait sleeps.
#pragma once

namespace pacing {

// Makes the calling thread's sleeps end as close to the time asked as the
// system allows. raylib waits out the rest of each frame asleep; on Linux a
// sleep ends up to the thread's timer slack late (50 microseconds unless
// set), which would lengthen every frame by as much. On Windows raylib
// itself asks for the 1 ms timer resolution; nothing more is done there.
void sharpen_sleep();

} // namespace pacing
