// The `camera` table (level 2): a 2D camera that moves, zooms and turns what
// is drawn between camera.begin and camera.finish, and converts positions
// between the screen and the world it shows.
#pragma once

class Script;

namespace view {

// camera.begin, camera.finish, camera.to_world and camera.to_screen
void send_camera(Script& script);

// Ends a camera the script left on, so that nothing after _Draw (the
// canvas, development mode's band) is drawn through it; the engine calls it
// after every _Draw
void camera_close();

} // namespace view
