// Sizes of what the cache holds: a texture's and an image's width and height
// in pixels, and the distance draw.text puts between two lines of a font.
// A name not in the cache gives one warning line and 0 (0, 0 for a size).
#include <raylib.h>

#include "api/fields.h"
#include "args.h"
#include "cache.h"
#include "level2/level2.h"

namespace {

// raylib's distance between lines beyond the font size (its default text
// line spacing, which the host never changes)
constexpr float line_spacing = 2.0f;

int push_size(lua_State* L, int width, int height) {
    lua_pushinteger(L, width);
    lua_pushinteger(L, height);
    return 2;
}

int texture_size(lua_State* L) {
    const std::string_view name = args::name(L, 1);
    const Texture* t = Cache::Find(L, &Cache::textures, name, "Lua Get: Texture not found '%s'");
    return t != nullptr ? push_size(L, t->width, t->height) : push_size(L, 0, 0);
}

int image_size(lua_State* L) {
    const std::string_view name = args::name(L, 1);
    const Image* i = Cache::Find(L, &Cache::images, name, "Lua Get: Image not found '%s'");
    return i != nullptr ? push_size(L, i->width, i->height) : push_size(L, 0, 0);
}

// The font's size as draw.text draws it (nil: the built-in font, sized as
// draw.rawtext sizes it) plus raylib's line spacing
int line_height(lua_State* L) {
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

} // namespace

void level2::send_sizes(Script& script, Cache& cache) {
    static const Field functions[] = {
        function("texture_size", texture_size, Needs::cache),
        function("image_size", image_size, Needs::cache),
        function("line_height", line_height, Needs::cache),
    };
    send_fields(script, "get", functions, Upvalues{.cache = &cache});
}
