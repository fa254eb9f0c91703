// The game's own canvas (level 2): set.canvas gives the frame a size of the
// game's own, drawn into a render texture and scaled into the window, centred
// between bars; set.resizable and set.fullscreen change the window around it.
#pragma once

struct lua_State;

namespace view {

// set.canvas(width, height [, smooth]): the canvas is made at the start of
// the next frame; set.canvas(0, 0) draws into the window again.
// set.resizable(flag) and set.fullscreen(flag). s_send_set lists them.
int set_canvas(lua_State* L);
int set_resizable(lua_State* L);
int set_fullscreen(lua_State* L);

// Once a frame, before _Update: makes the canvas set.canvas asked for, places
// it in the window as it is now and maps the mouse to canvas positions
void canvas_frame();
// Around _Draw: draws into the canvas, cleared to the game's background; then
// scales it into the window, cleared to black. Without a canvas they do
// nothing.
void canvas_begin();
void canvas_end();

// Hands the canvas back to raylib and the mouse back to window positions
// (a reload, the end); the window must still be open
void release_canvas();

} // namespace view
