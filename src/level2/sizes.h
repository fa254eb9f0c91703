// Sizes of what the cache holds, listed by the `get` table: a texture's and an
// image's width and height in pixels, and the distance draw.text puts between
// two lines of a font. A name not in the cache gives one warning line and 0
// (0, 0 for a size). Each reads the cache from its closure's upvalue.
#pragma once

struct lua_State;

namespace level2 {

int get_texture_size(lua_State* L);
int get_image_size(lua_State* L);
int get_line_height(lua_State* L);

} // namespace level2
