// The `draw` table. Every function reads all its arguments first, then draws
// with (or sets) the current draw colour.
#include "s_draw.h"

#include <algorithm>
#include <cmath>

#include <raylib.h>

#include "args.h"

Color draw_color = {255, 255, 255, 255};

void s_send_draw(Script& script, Cache& cache) {
    script.SendToTable("draw", "color", [](lua_State* L) {
        const unsigned char r = args::byte(L, 1);
        const unsigned char g = args::byte(L, 2);
        const unsigned char b = args::byte(L, 3);
        const unsigned char a = args::byte(L, 4);
        draw_color = Color{r, g, b, a};
        return 0;
    });
    script.SendToTable("draw", "line", [](lua_State* L) {
        const float x1 = args::number(L, 1);
        const float y1 = args::number(L, 2);
        const float x2 = args::number(L, 3);
        const float y2 = args::number(L, 4);
        const float thick = args::number(L, 5);
        DrawLineEx(Vector2{x1, y1}, Vector2{x2, y2}, thick, draw_color);
        return 0;
    });
    script.SendToTable("draw", "pixel", [](lua_State* L) {
        const int x = args::int32(L, 1);
        const int y = args::int32(L, 2);
        DrawPixel(x, y, draw_color);
        return 0;
    });
    script.SendToTable("draw", "bezier", [](lua_State* L) {
        const float x1 = args::number(L, 1);
        const float y1 = args::number(L, 2);
        const float x2 = args::number(L, 3);
        const float y2 = args::number(L, 4);
        const float thick = args::number(L, 5);
        DrawLineBezier(Vector2{x1, y1}, Vector2{x2, y2}, thick, draw_color);
        return 0;
    });
    script.SendToTable("draw", "circle", [](lua_State* L) {
        const float x = args::number(L, 1);
        const float y = args::number(L, 2);
        const float radius = args::number(L, 3);
        DrawCircleV(Vector2{x, y}, radius, draw_color);
        return 0;
    });
    script.SendToTable("draw", "ellipse", [](lua_State* L) {
        const int x = args::int32(L, 1);
        const int y = args::int32(L, 2);
        const float rh = args::number(L, 3);
        const float rv = args::number(L, 4);
        DrawEllipse(x, y, rh, rv, draw_color);
        return 0;
    });
    script.SendToTable("draw", "rect", [](lua_State* L) {
        const float x = args::number(L, 1);
        const float y = args::number(L, 2);
        const float w = args::number(L, 3);
        const float h = args::number(L, 4);
        const float ox = args::opt_number(L, 5, 0.0f);
        const float oy = args::opt_number(L, 6, 0.0f);
        const float rotation = args::opt_number(L, 7, 0.0f);
        DrawRectanglePro(Rectangle{x, y, w, h}, Vector2{ox, oy}, rotation, draw_color);
        return 0;
    });
    script.SendToTable("draw", "triangle", [](lua_State* L) {
        const float x = args::number(L, 1);
        const float y = args::number(L, 2);
        const float size = args::number(L, 3);
        DrawTriangle(Vector2{x, y - size}, Vector2{x - size, y + size}, Vector2{x + size, y + size},
                     draw_color);
        return 0;
    });
    script.SendToTable(
        "draw", "texture",
        [](lua_State* L) {
            const std::string_view name = args::name(L, 1);
            const float x = args::number(L, 2);
            const float y = args::number(L, 3);
            const float rotation = args::opt_number(L, 4, 0.0f);
            const float scale = args::opt_number(L, 5, 1.0f);
            const Texture* found =
                Cache::Find(L, &Cache::textures, name, "Lua Draw: Texture not found '%s'");
            if (found == nullptr)
                return 0;
            DrawTextureEx(*found, Vector2{x, y}, rotation, scale, draw_color);
            return 0;
        },
        &cache);
    script.SendToTable("draw", "rawtext", [](lua_State* L) {
        const char* text = args::text(L, 1);
        const int x = args::whole(L, 2);
        const int y = args::whole(L, 3);
        const int size = args::whole(L, 4);
        DrawText(text, x, y, size, draw_color);
        return 0;
    });
    script.SendToTable("draw", "cube", [](lua_State* L) {
        const float x = args::number(L, 1);
        const float y = args::number(L, 2);
        const float z = args::number(L, 3);
        const float w = args::number(L, 4);
        const float h = args::number(L, 5);
        const float l = args::number(L, 6);
        DrawCubeV(Vector3{x, y, z}, Vector3{w, h, l}, draw_color);
        return 0;
    });
    script.SendToTable(
        "draw", "model",
        [](lua_State* L) {
            const std::string_view name = args::name(L, 1);
            const float x = args::number(L, 2);
            const float y = args::number(L, 3);
            const float z = args::number(L, 4);
            const float scale = args::opt_number(L, 5, 1.0f);
            const Model* found =
                Cache::Find(L, &Cache::models, name, "Lua Draw: Model not found '%s'");
            if (found == nullptr)
                return 0;
            DrawModel(*found, Vector3{x, y, z}, scale, draw_color);
            return 0;
        },
        &cache);
}

namespace {

// The font cached under `name`, or null with the warning logged
const Font* find_font(lua_State* L, const char* name) {
    return Cache::Find(L, &Cache::fonts, name, "Lua Draw: Font not found '%s'");
}

} // namespace

void rawtext_metrics(float& size, bool spaced, float& spacing) {
    const int whole = std::max(args::truncate(size), 10);
    size = static_cast<float>(whole);
    if (!spaced)
        spacing = static_cast<float>(whole / 10);
}

void s_send_draw_level2(Script& script, Cache& cache) {
    // Alpha is optional at level 2, as wherever level 2 takes a colour
    script.SendToTable("draw", "color", [](lua_State* L) {
        const unsigned char r = args::byte(L, 1);
        const unsigned char g = args::byte(L, 2);
        const unsigned char b = args::byte(L, 3);
        const unsigned char a = args::opt_byte(L, 4, 255);
        draw_color = Color{r, g, b, a};
        return 0;
    });
    script.SendToTable(
        "draw", "text",
        [](lua_State* L) {
            const char* name = args::opt_text(L, 1);
            const char* text = args::text(L, 2);
            const float x = args::number(L, 3);
            const float y = args::number(L, 4);
            float size = args::number(L, 5);
            const bool spaced = !lua_isnoneornil(L, 6);
            float spacing = args::opt_number(L, 6, 0.0f);
            if (name == nullptr) {
                rawtext_metrics(size, spaced, spacing);
                DrawTextEx(GetFontDefault(), text, Vector2{x, y}, size, spacing, draw_color);
            } else if (const Font* font = find_font(L, name)) {
                DrawTextEx(*font, text, Vector2{x, y}, size, spacing, draw_color);
            }
            return 0;
        },
        &cache);
    script.SendToTable(
        "draw", "measure",
        [](lua_State* L) {
            const char* name = args::opt_text(L, 1);
            const char* text = args::text(L, 2);
            float size = args::number(L, 3);
            const bool spaced = !lua_isnoneornil(L, 4);
            float spacing = args::opt_number(L, 4, 0.0f);
            Vector2 extent{0.0f, 0.0f};
            if (name == nullptr) {
                rawtext_metrics(size, spaced, spacing);
                extent = MeasureTextEx(GetFontDefault(), text, size, spacing);
            } else if (const Font* font = find_font(L, name)) {
                extent = MeasureTextEx(*font, text, size, spacing);
            }
            lua_pushnumber(L, static_cast<lua_Number>(extent.x));
            lua_pushnumber(L, static_cast<lua_Number>(extent.y));
            return 2;
        },
        &cache);
    script.SendToTable(
        "draw", "sprite",
        [](lua_State* L) {
            const std::string_view name = args::name(L, 1);
            const float sx = args::number(L, 2);
            const float sy = args::number(L, 3);
            const float sw = args::number(L, 4);
            const float sh = args::number(L, 5);
            const float x = args::number(L, 6);
            const float y = args::number(L, 7);
            const float w = args::opt_number(L, 8, std::fabs(sw));
            const float h = args::opt_number(L, 9, std::fabs(sh));
            const float ox = args::opt_number(L, 10, 0.0f);
            const float oy = args::opt_number(L, 11, 0.0f);
            const float rotation = args::opt_number(L, 12, 0.0f);
            const Texture* found =
                Cache::Find(L, &Cache::textures, name, "Lua Draw: Texture not found '%s'");
            if (found == nullptr)
                return 0;
            DrawTexturePro(*found, Rectangle{sx, sy, sw, sh}, Rectangle{x, y, w, h},
                           Vector2{ox, oy}, rotation, draw_color);
            return 0;
        },
        &cache);
}
