// Engine: start-up order, API publication, the frame loop.
#include "engine.h"

#include <cstdio>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

#include "debug/debugger.h"
#include "dev/dev.h"
#include "dev/hookless.h"
#include "dev/live.h"
#include "game_state.h"
#include "level2/api_line.h"
#include "level2/get.h"
#include "level2/music.h"
#include "level2/sound.h"
#include "level2/store.h"
#include "level2/typing.h"
#include "modules/modules.h"
#include "play/input.h"
#include "play/script_side.h"
#include "s_draw.h"
#include "s_gamepad.h"
#include "s_key.h"
#include "s_load.h"
#include "s_mouse.h"
#include "s_send_set.h"
#include "view/camera.h"
#include "view/canvas.h"

namespace {

// The API tables in the order they are published, each with the level from
// which a game sees it and its publisher, which sets its lists of every
// level up to the game's, level 1's first. Level 1's six come first, in
// their order. What a game sets through any of them is in game_state, with
// its one reset.
struct ApiTable {
    int level;
    void (*send)(Script&, Cache&, int level);
};

const ApiTable api_tables[] = {
    {1, s_send_draw},
    {1, s_send_load},
    {1, [](Script& s, Cache&, int level) { s_send_key(s, level); }},
    {1, [](Script& s, Cache&, int level) { s_send_mouse(s, level); }},
    {1, [](Script& s, Cache&, int level) { s_send_gamepad(s, level); }},
    {1, [](Script& s, Cache&, int level) { s_send_set(s, level); }},
    {2, [](Script& s, Cache& c, int) { level2::send_get(s, c); }},
    {2, [](Script& s, Cache&, int) { level2::send_store(s); }},
    {2, [](Script& s, Cache& c, int) { level2::send_sound(s, c); }},
    {2, [](Script& s, Cache& c, int) { level2::send_music(s, c); }},
    {2, [](Script& s, Cache&, int) { view::send_camera(s); }},
};

struct PublishStep {
    const ApiTable* table;
    Cache* cache;
    int level;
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
        // The value's text first: its __tostring may raise. A string is
        // quoted, so that "2" does not read as the number 2. The error
        // explains those that follow (level 2's tables missing), so it stays
        // in development mode's band.
        const char* quote = lua_type(L, -1) == LUA_TSTRING ? "\"" : "";
        const char* text = luaL_tolstring(L, -1, nullptr);
        lua_pushfstring(
            L, "_Api = %s%s%s is not an API level of this host (1 to %d); running at level %d",
            quote, text, quote, api_level_max, api_level_default);
        size_t len = 0;
        const char* line = lua_tolstring(L, -1, &len);
        script.Error(std::string_view(line, len), {}, true);
    }
    lua_settop(L, top);
    return level;
}

} // namespace

void PublishApi(Script& script, Cache& cache, int level) {
    for (const ApiTable& table : api_tables) {
        if (table.level > level)
            continue;
        PublishStep step{&table, &cache, level};
        script.Protect(
            [](Script& s, void* p) {
                const PublishStep* step = static_cast<const PublishStep*>(p);
                step->table->send(s, *step->cache, step->level);
            },
            &step);
    }
}

Engine::Engine(const char* title, int width, int height, int fps, const char* path, bool dev_mode)
    : script(true), app(title, width, height, fps), path(path), ready(false),
      api_level(api_level_default) {
    // A new game's settings (raylib's are its defaults in a new window)
    NewGameState();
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
    // Recording or replaying (one line said why not)
    if (!play::start())
        return;
    if (dev_mode) {
        dev = open_dev();
        script.dev = dev.get();
    }
    debugger = debug::debugger_from_environment();
    Load();
    ready = true;
}

void Engine::Load() {
    if (dev) {
        dev->Watch(path);
        dev->watchdog.Install(script.L);
        script.Protect(
            [](Script& s, void* w) { watch_hookless_code(s.L, *static_cast<Watchdog*>(w)); },
            &dev->watchdog);
    }
    if (debugger)
        debugger->Attach(script);
    play::seed_random(script);
    // A game whose first line asks for level 2 has level 2's libraries from
    // its top level on; the level itself is read after the top level
    const bool declared = level2::declared_level_of(path) >= 2;
    if (declared)
        script.Protect([](Script& s, void*) { modules::open(s.L); }, nullptr);
    script.RunFile(path);
    api_level = api_level_default;
    script.Protect([](Script& s, void* level) { *static_cast<int*>(level) = read_api_level(s); },
                   &api_level);
    if (api_level >= 2 && !declared)
        script.Protect([](Script& s, void*) { modules::open(s.L); }, nullptr);
    else if (api_level < 2 && declared)
        script.Protect([](Script& s, void*) { modules::close(s.L); }, nullptr);
    PublishApi(script, cache, api_level);
    if (dev) {
        // The overlay counts the calls of what the host put in `draw`
        script.Protect(
            [](Script&, void* w) { static_cast<Watchdog*>(w)->CountFunctionsOf("draw"); },
            &dev->watchdog);
    }
    step = api_level >= 2 ? play::read_step(script) : 0.0;
    if (step > 0.0)
        play::use_pictures();
    if (api_level >= 2)
        play::use_events();
}

// A recording ends first, with the last frame's screenshot, while the window
// still holds it. Then the Lua state closes: finalizers (__gc) that the script
// left run while it closes and may call any API function, so they must still
// find the cache, the window and the audio device. What they load is handed
// back by the cache's teardown that follows.
Engine::~Engine() {
    play::finish();
    if (debugger)
        debugger->Detach();
    script.Close();
    view::release_canvas();
}

void Engine::Run() {
    if (!ready)
        return;
    Start();
#ifdef __EMSCRIPTEN__
    // In a browser the page owns the loop: one Frame per animation frame of
    // the browser, which also paces them (raylib's own pacing would spin on
    // the clock). The call does not return and main's stack, this engine
    // included, stays alive. A page is never closed from inside, so Stop
    // (_Shutdown) does not run.
    SetTargetFPS(0);
    emscripten_set_main_loop_arg(
        [](void* engine) {
            Engine& e = *static_cast<Engine*>(engine);
            // (A reload that found no memory for the new state leaves none)
            if (e.script.Ready() && play::next_frame())
                e.Frame();
            else
                emscripten_cancel_main_loop();
        },
        this, 0, true);
#else
    // (A reload that found no memory for the new state leaves none)
    while (app.IsRunning() && script.Ready() && play::next_frame())
        Frame();
    Stop();
#endif
}

void Engine::Start() {
    script.ShowGlobals();
    if (debugger)
        debugger->WaitForEditor();
    script.CallIfSet("_Init");
}

void Engine::Frame() {
    if (debugger)
        debugger->Frame();
    const float dt = play::frame_time();
    if (api_level >= 2) {
        level2::music_feed(cache);
        level2::typing_frame();
        view::canvas_frame();
    }
    // Development mode: the overlay's marks around the two callbacks
    if (dev)
        dev->overlay.FrameStart();
    if (step > 0.0) {
        // Fixed steps: as many updates of `step` as the time owed asks
        // An update the watchdog stopped (development mode) ends the
        // frame's updates: a stopped loop costs a second a frame, not a
        // second a step, and Escape and a saved fix are seen in time
        const int updates = play::steps(step);
        const long stopped = dev ? dev->watchdog.Stopped() : 0;
        int ran = 0;
        while (ran < updates) {
            if (ran > 0)
                play::later_update();
            script.Call("_Update", step);
            ++ran;
            if (dev && dev->watchdog.Stopped() != stopped) {
                play::skip_steps();
                break;
            }
        }
        play::updates_done(ran);
    } else {
        script.Call("_Update", dt);
        play::updates_done(1);
    }
    if (dev)
        dev->overlay.UpdateDone();
    app.BeginDraw();
    view::canvas_begin();
    if (dev)
        dev->overlay.DrawStart();
    script.Call("_Draw");
    if (dev)
        dev->overlay.DrawDone();
    // Level 2: a camera left on ends here, the canvas goes into the window
    view::camera_close();
    view::canvas_end();
    // Development mode: the band over the frame; Ctrl+R, seen before
    // EndDrawing reads the next input, and the files
    const Dev::Reload reload = dev ? dev->EndFrame() : Dev::Reload::none;
    // The screenshots asked for in this frame (a replay's and the script's)
    play::end_draw();
    app.EndDraw();
    if (reload == Dev::Reload::files && api_level >= 2)
        LiveReload();
    else if (reload != Dev::Reload::none)
        Reload();
}

void Engine::Stop() {
    if (!script.Ready())
        return;
    script.CallIfSet("_Shutdown");
    if (dev)
        dev->Flush();
}

void Engine::LiveReload() {
    const double started = GetTime();
    dev->Forget();
    const live::Outcome outcome = live::TakeChanged(script, cache, *dev, path, api_level);
    if (outcome == live::Outcome::restart) {
        Reload();
        return;
    }
    if (outcome != live::Outcome::done)
        return;
    script.CallIfSet("_Reload");
    // One line for the save that went in, with the time it took, _Reload's
    // included
    live::TellTaken(*dev, started);
}

void Engine::Reload() {
    Stop();
    if (dev)
        dev->Forget();
    if (debugger)
        debugger->Detach();
    script.Close();
    // Unloads every stream with the rest: the music feed walks the cache's
    // streams only, so it holds no handle of the old game's
    cache.Clear();
    // What the old game set through any table, at whatever level it ran;
    // the window's title, size and position stay
    ResetGameState();
    if (!script.Open(true)) {
        std::fputs("luahost: could not create the Lua state (out of memory)\n", stderr);
        return;
    }
    Load();
    Start();
}
