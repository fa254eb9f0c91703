// The canvas is a raylib render texture. Its scale is the largest that fits
// the window: in whole steps unless the game asked for smooth scaling (a
// window smaller than the canvas scales it down smoothly either way). The
// scaled canvas is centred; what is left of the window is black. raylib's
// mouse offset and scale turn window positions into canvas positions, so
// that every mouse query (and the camera's conversions) speaks canvas pixels.
#include "view/canvas.h"

#include <cmath>

#include "args.h"
#include "game_state.h"
#include "web/page.h"

namespace {

// Canvas sides; a render texture beyond them is more than a game needs and
// more than some drivers take
constexpr int max_side = 8192;

RenderTexture canvas{};
bool smooth = false;
// Where the canvas lies in the window, in window pixels
Rectangle placed{0.0f, 0.0f, 0.0f, 0.0f};

bool has_canvas() {
    return canvas.id != 0;
}

void drop() {
    if (!has_canvas())
        return;
    UnloadRenderTexture(canvas);
    canvas = RenderTexture{};
    SetMouseOffset(0, 0);
    SetMouseScale(1.0f, 1.0f);
}

// Makes the canvas asked for, keeping one of the same size
void make() {
    const CanvasSetting& request = game_state.canvas;
    if (request.width == 0) {
        drop();
        return;
    }
    if (!has_canvas() || canvas.texture.width != request.width ||
        canvas.texture.height != request.height) {
        drop();
        canvas = LoadRenderTexture(request.width, request.height);
        if (!has_canvas()) {
            TraceLog(LOG_WARNING, "Lua Set: canvas %d x %d could not be made", request.width,
                     request.height);
            return;
        }
    }
    smooth = request.smooth;
    SetTextureFilter(canvas.texture, smooth ? TEXTURE_FILTER_BILINEAR : TEXTURE_FILTER_POINT);
}

void make_requested() {
    game_state.canvas.pending = false;
    make();
    if (has_canvas())
        web::canvas_changed(canvas.texture.width, canvas.texture.height, smooth);
    else
        web::canvas_changed(0, 0, false);
}

} // namespace

// set.canvas(width, height, smooth?); set.canvas(0, 0) draws into the
// window again
int view::set_canvas(lua_State* L) {
    const int width = args::int32(L, 1);
    const int height = args::int32(L, 2);
    const bool smoothly = lua_isnoneornil(L, 3) ? false : args::flag(L, 3);
    if (width == 0 && height == 0) {
        game_state.canvas = CanvasSetting{true, 0, 0, false};
        return 0;
    }
    if (width < 1 || width > max_side || height < 1 || height > max_side) {
        TraceLog(LOG_WARNING, "Lua Set: canvas size %d x %d ignored (sides are 1 to %d)", width,
                 height, max_side);
        return 0;
    }
    game_state.canvas = CanvasSetting{true, width, height, smoothly};
    return 0;
}

int view::set_resizable(lua_State* L) {
    game_state.resizable = args::flag(L, 1);
    if (game_state.resizable)
        SetWindowState(FLAG_WINDOW_RESIZABLE);
    else
        ClearWindowState(FLAG_WINDOW_RESIZABLE);
    return 0;
}

int view::set_fullscreen(lua_State* L) {
    if (args::flag(L, 1) != IsWindowFullscreen())
        ToggleFullscreen();
    return 0;
}

void view::canvas_frame() {
    if (game_state.canvas.pending)
        make_requested();
    if (!has_canvas())
        return;
    const float window_w = static_cast<float>(GetScreenWidth());
    const float window_h = static_cast<float>(GetScreenHeight());
    const float w = static_cast<float>(canvas.texture.width);
    const float h = static_cast<float>(canvas.texture.height);
    float scale = std::fmin(window_w / w, window_h / h);
    if (!smooth && scale >= 1.0f)
        scale = std::floor(scale);
    if (!(scale > 0.0f)) // a window of no size
        scale = 1.0f;
    placed = Rectangle{std::floor((window_w - w * scale) / 2.0f),
                       std::floor((window_h - h * scale) / 2.0f), w * scale, h * scale};
    SetMouseOffset(-args::truncate(placed.x), -args::truncate(placed.y));
    SetMouseScale(1.0f / scale, 1.0f / scale);
}

void view::canvas_begin() {
    if (!has_canvas())
        return;
    BeginTextureMode(canvas);
    ClearBackground(game_state.background);
}

void view::canvas_end() {
    if (!has_canvas())
        return;
    EndTextureMode();
    ClearBackground(BLACK);
    const float w = static_cast<float>(canvas.texture.width);
    const float h = static_cast<float>(canvas.texture.height);
    // A render texture lies upside down: its source is read bottom up
    DrawTexturePro(canvas.texture, Rectangle{0.0f, 0.0f, w, -h}, placed, Vector2{0.0f, 0.0f}, 0.0f,
                   WHITE);
}

void view::release_canvas() {
    drop();
    smooth = false;
    game_state.canvas = CanvasSetting{};
    web::canvas_changed(0, 0, false);
}
