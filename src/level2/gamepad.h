// Level 2's gamepad queries, listed by s_gamepad (with raylib's button and
// axis constants): pads, their names, buttons and axes. A pad, button or axis
// outside raylib's arrays gives raylib's answer for one that is not there.
#pragma once

struct lua_State;

namespace level2 {

int gamepad_available(lua_State* L);
int gamepad_name(lua_State* L);
int gamepad_pressed(lua_State* L);
int gamepad_down(lua_State* L);
int gamepad_released(lua_State* L);
int gamepad_up(lua_State* L);
int gamepad_axis(lua_State* L);
int gamepad_axes(lua_State* L);

} // namespace level2
