// Sizes of what the cache holds (sizes.h).
#include "level2/sizes.h"

#include <raylib.h>

#include "args.h"
#include "cache.h"
#include "level2/draw.h"

namespace {

// raylib's distance between lines beyond the font size (its default text
// line spacing, which the host never changes)
constexpr float line_spacing = 2.0f;

int push_size(lua_State* L, int width, int height) {
    lua_pushinteger(L, width);
    lua_pushinteger(L, height);
    return 2;
}

} // namespace

int level2::get_texture_size(lua_State* L) {
    const std::string_view name = args::name(L, 1);
    const Texture* t = Cache::Find(L, &Cache::textures, name, "Lua Get: Texture not found '%s'");
    return t != nullptr ? push_size(L, t->width, t->height) : push_size(L, 0, 0);
}

int level2::get_image_size(lua_State* L) {
    const std::string_view name = args::name(L, 1);
    const Image* i = Cache::Find(L, &Cache::images, name, "Lua Get: Image not found '%s'");
    return i != nullptr ? push_size(L, i->width, i->height) : push_size(L, 0, 0);
}

// The font's size as draw.text draws it (nil: the built-in font, sized as
// draw.rawtext sizes it) plus raylib's line spacing
int level2::get_line_height(lua_State* L) {
    const char* name = args::opt_text(L, 1);
    float size = args::number(L, 2);
    if (name == nullptr) {
        float spacing = 0.0f;
        level2::rawtext_metrics(size, true, spacing);
    } else if (Cache::Find(L, &Cache::fonts, name, "Lua Get: Font not found '%s'") == nullptr) {
        lua_pushnumber(L, 0.0);
        return 1;
    }
    lua_pushnumber(L, static_cast<lua_Number>(size + line_spacing));
    return 1;
}
