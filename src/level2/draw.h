// Level 2's additions to `draw`: text in a cached font or raylib's own, its
// measure, and a part of a cached texture (a sprite sheet's cell), flipped,
// scaled and rotated; all in the current draw colour. Each reads the cache
// from its closure's upvalue; s_draw lists them.
#pragma once

struct lua_State;

namespace level2 {

// raylib's built-in font at the size and spacing draw.rawtext gives it: the
// size truncated and at least 10, the spacing (unless `spaced`) a tenth of it
void rawtext_metrics(float& size, bool spaced, float& spacing);

// draw.text(font, text, x, y, size [, spacing]); a nil font is raylib's
int draw_text(lua_State* L);
// draw.measure(font, text, size [, spacing]): width and height
int draw_measure(lua_State* L);
// draw.sprite(texture, sx, sy, sw, sh, x, y [, w, h, ox, oy, rotation])
int draw_sprite(lua_State* L);

} // namespace level2
