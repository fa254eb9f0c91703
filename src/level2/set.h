// Level 2's additions to `set`, listed by s_send_set: set.background, the
// colour the frame is cleared to, and set.volume(v), the master volume
// (clamped into 0 to 1).
#pragma once

struct lua_State;

namespace level2 {

int set_background(lua_State* L);
int set_volume(lua_State* L);

} // namespace level2
