// Level 2's input additions, listed by s_key and s_mouse: typed text, key
// repeats and press counts in `key`; the wheel, press counts and the cursor's
// visibility in `mouse`.
#pragma once

struct lua_State;

namespace level2 {

int key_text(lua_State* L);
int key_repeated(lua_State* L);
int key_presses(lua_State* L);
int mouse_wheel(lua_State* L);
int mouse_presses(lua_State* L);
int mouse_show(lua_State* L);
int mouse_hide(lua_State* L);

// Takes the characters typed since the last frame from raylib's queue, for
// key.text to give through the whole frame; the engine calls it once a
// frame, before _Update
void typing_frame();
// Nothing typed (a new game)
void reset_typing();

} // namespace level2
