// Engine: start-up order, API publication, the frame loop.
#include "engine.h"

#include <cstdio>

#include "s_draw.h"
#include "s_gamepad.h"
#include "s_key.h"
#include "s_load.h"
#include "s_mouse.h"
#include "s_send_set.h"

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

} // namespace

void PublishApi(Script& script, Cache& cache) {
    for (auto publish : publishers)
        script.Protect(publish, &cache);
}

Engine::Engine(const char* title, int width, int height, int fps, const char* path)
    : script(true), app(title, width, height, fps), ready(false) {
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
    PublishApi(script, cache);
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
    script.ShowGlobals();
    script.CallIfSet("_Init");
    while (app.IsRunning()) {
        const float dt = GetFrameTime();
        script.Call("_Update", dt);
        app.BeginDraw();
        script.Call("_Draw");
        app.EndDraw();
    }
    script.CallIfSet("_Shutdown");
}
