// Level 2's additions to `draw` (draw.h).
#include "level2/draw.h"

#include <algorithm>
#include <cmath>

#include <raylib.h>

#include "args.h"
#include "cache.h"
#include "game_state.h"
#include "level2/draw.h"

// Lets Lua draw and measure text and draw parts of cached textures. Each Lua function reads its
// arguments first, then looks its name up in the cache; a name not found there logs a warning and
// draws nothing. Without a font name, drawing and measuring both go through the same metrics step,
// so a measured extent fits the text drawn with the same size and spacing.
void level2::rawtext_metrics(float& size, bool spaced, float& spacing) {
    const int whole = std::max(args::truncate(size), 10);
    size = static_cast<float>(whole);
    // Integer division: a size of 25.9 becomes 25 and its spacing 2, not 2.5.
    if (!spaced)
        spacing = static_cast<float>(whole / 10);
}

namespace {

// The font cached under `name`, or null with the warning logged
const Font* find_font(lua_State* L, const char* name) {
    return Cache::Find(L, &Cache::fonts, name, "Lua Draw: Font not found '%s'");
}

} // namespace

int level2::draw_text(lua_State* L) {
    const char* name = args::opt_text(L, 1);
    const char* text = args::text(L, 2);
    const float x = args::number(L, 3);
    const float y = args::number(L, 4);
    float size = args::number(L, 5);
    // An explicit 0 counts as given; a missing or nil spacing is derived for the built-in font and
    // stays 0 for a cached one.
    const bool spaced = !lua_isnoneornil(L, 6);
    float spacing = args::opt_number(L, 6, 0.0f);
    if (name == nullptr) {
        level2::rawtext_metrics(size, spaced, spacing);
        DrawTextEx(GetFontDefault(), text, Vector2{x, y}, size, spacing, game_state.draw_color);
    } else if (const Font* font = find_font(L, name)) {
        DrawTextEx(*font, text, Vector2{x, y}, size, spacing, game_state.draw_color);
    }
    return 0;
}

int level2::draw_measure(lua_State* L) {
    const char* name = args::opt_text(L, 1);
    const char* text = args::text(L, 2);
    float size = args::number(L, 3);
    const bool spaced = !lua_isnoneornil(L, 4);
    float spacing = args::opt_number(L, 4, 0.0f);
    // Stays zero when the font is not found, so the script still gets two numbers.
    Vector2 extent{0.0f, 0.0f};
    if (name == nullptr) {
        level2::rawtext_metrics(size, spaced, spacing);
        extent = MeasureTextEx(GetFontDefault(), text, size, spacing);
    } else if (const Font* font = find_font(L, name)) {
        extent = MeasureTextEx(*font, text, size, spacing);
    }
    lua_pushnumber(L, static_cast<lua_Number>(extent.x));
    lua_pushnumber(L, static_cast<lua_Number>(extent.y));
    return 2;
}

int level2::draw_sprite(lua_State* L) {
    const std::string_view name = args::name(L, 1);
    const float sx = args::number(L, 2);
    const float sy = args::number(L, 3);
    const float sw = args::number(L, 4);
    const float sh = args::number(L, 5);
    const float x = args::number(L, 6);
    const float y = args::number(L, 7);
    // A negative source size makes raylib mirror the part, so the drawn size defaults to the
    // absolute value: sw = -16 draws 16 wide, flipped.
    const float w = args::opt_number(L, 8, std::fabs(sw));
    const float h = args::opt_number(L, 9, std::fabs(sh));
    // Measured from the drawn rectangle's corner: this point lands on x, y and the rotation turns
    // about it.
    const float ox = args::opt_number(L, 10, 0.0f);
    const float oy = args::opt_number(L, 11, 0.0f);
    const float rotation = args::opt_number(L, 12, 0.0f);
    const Texture* found =
        Cache::Find(L, &Cache::textures, name, "Lua Draw: Texture not found '%s'");
    if (found == nullptr)
        return 0;
    DrawTexturePro(*found, Rectangle{sx, sy, sw, sh}, Rectangle{x, y, w, h}, Vector2{ox, oy},
                   rotation, game_state.draw_color);
    return 0;
}
