// Engine: start-up order, API publication, the frame loop.
#include "engine.h"

#include <cstdio>

#include "s_draw.h"
#include "s_gamepad.h"
#include "s_key.h"
#include "s_load.h"
#include "s_mouse.h"
#include "s_music.h"
#include "s_send_set.h"
#include "s_sound.h"

namespace {

// One registration function per API table, in publication order
void (*const publishers[])(Script&, void*) = {
    [](Script& s, void* c) { s_send_draw(s, *static_cast<Cache*>(c)); },
    [](Script& s, void* c) { s_send_load(s, *static_cast<Cache*>(c)); },
    [](Script& s, void*) { s_send_key(s); },
    [](Script& s, void*) { s_send_mouse(s); },
    [](Script& s, void*) { s_send_gamepad(s); },
    [](Script& s, void*) { s_send_set(s); },
};

// Level 2's additions, published after the tables above
void (*const level2_publishers[])(Script&, void*) = {
    [](Script&, void*) {},
    [](Script& s, void* c) { s_send_sound(s, *static_cast<Cache*>(c)); },
    [](Script& s, void* c) { s_send_music(s, *static_cast<Cache*>(c)); },
    [](Script& s, void*) { s_send_set_volume(s); },
    [](Script& s, void*) { s_send_gamepad_level2(s); },
};

// Reads the global _Api raw (no metamethod of _G runs): nil is the default
// level, an integer from 1 to api_level_max that level; anything else is
// reported and gives the default
int read_api_level(Script& script) {
    lua_State* L = script.L;
    const int top = lua_gettop(L);
    lua_pushglobaltable(L);
    lua_pushliteral(L, "_Api");
    lua_rawget(L, -2);
    int level = api_level_default;
    int isnum = 0;
    const lua_Integer asked = lua_tointegerx(L, -1, &isnum);
    if (lua_type(L, -1) == LUA_TNUMBER && isnum && asked >= 1 && asked <= api_level_max) {
        level = static_cast<int>(asked);
    } else if (!lua_isnil(L, -1)) {
        // The value's text first: its __tostring may raise
        const char* text = luaL_tolstring(L, -1, nullptr);
        std::fprintf(stderr, "[Lua Error] _Api = %s", text);
        std::fprintf(stderr, " is not an API level of this host (1 to %d); running at level %d\n",
                     api_level_max, api_level_default);
    }
    lua_settop(L, top);
    return level;
}

} // namespace

void PublishApi(Script& script, Cache& cache, int level) {
    for (auto publish : publishers)
        script.Protect(publish, &cache);
    if (level >= 2) {
        for (auto publish : level2_publishers)
            script.Protect(publish, &cache);
    }
}

Engine::Engine(const char* title, int width, int height, int fps, const char* path)
    : script(true), app(title, width, height, fps), ready(false), api_level(api_level_default) {
    if (!script.Ready()) {
        std::fputs("luahost: could not create the Lua state (out of memory)\n", stderr);
        return;
    }
    if (!app.WindowOpen()) {
        std::fputs("luahost: could not open the window; raylib's log above says why "
                   "(is there a display? is DISPLAY set? is OpenGL available?)\n",
                   stderr);
        return;
    }
    script.RunFile(path);
    api_level = api_level_default;
    script.Protect([](Script& s, void* level) { *static_cast<int*>(level) = read_api_level(s); },
                   &api_level);
    PublishApi(script, cache, api_level);
    ready = true;
}

// The Lua state closes first: finalizers (__gc) that the script left run
// while it closes and may call any API function, so they must still find the
// cache, the window and the audio device. What they load is handed back by
// the cache's teardown that follows.
Engine::~Engine() {
    script.Close();
}

void Engine::Run() {
    if (!ready)
        return;
    Start();
    while (app.IsRunning())
        Frame();
    Stop();
}

void Engine::Start() {
    script.ShowGlobals();
    script.CallIfSet("_Init");
}

void Engine::Frame() {
    const float dt = GetFrameTime();
    if (api_level >= 2)
        s_music_feed(cache);
    script.Call("_Update", dt);
    app.BeginDraw();
    script.Call("_Draw");
    app.EndDraw();
}

void Engine::Stop() {
    script.CallIfSet("_Shutdown");
}
