// Engine: owns the script host, the window and the resource cache; starts
// them up, publishes the script API, runs the frame loop and tears down.
#pragma once

#include <memory>

#include "Script.h"
#include "api/level.h"
#include "app.h"
#include "cache.h"
class Dev;
namespace debug {
class Debugger;
}

// Publishes draw, load, key, mouse, gamepad and set, in that order, each
// inside a protected call: a metamethod the script left on _G that raises is
// reported, and the next table goes on. Each table gets its fields of every
// level up to `level`; at level 2 the tables of level 2 follow, in the same
// way. The functions that read the cache find `cache`; what a game sets
// through them is in game_state (game_state.h).
void PublishApi(Script& script, Cache& cache, int level = api_level_default);

class Engine {
  public:
    // `path` (main.lua) must outlive the engine; `dev_mode` switches
    // development mode on (main reads it from the environment)
    Engine(const char* title, int width, int height, int fps, const char* path,
           bool dev_mode = false);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    // False when the Lua state or the window could not be made; the reason
    // has been written on standard error and nothing of the script has run
    bool Ready() const { return ready; }
    void Run();

    // The parts of Run: the listing and _Init; one frame; _Shutdown
    void Start();
    void Frame();
    void Stop();
    // Development mode's reload: _Shutdown, the Lua state closed, the cache
    // emptied (its sounds and streams with it), the game's settings back to
    // a new game's (ResetGameState), then main.lua, the tables, the listing
    // and _Init as at launch in a fresh state; the window, its title, size
    // and position stay as they are
    void Reload();
    // Development mode at level 2: the files saved since the last check go
    // into the running game (dev/live.h), then _Reload (if set); a main.lua
    // that now asks for another level starts the game again (Reload)
    void LiveReload();

    // The API level the game asked for (api_level_default until main.lua ran)
    int ApiLevel() const { return api_level; }

    // Declared so that destruction runs cache, app, script: the cache hands
    // its resources back while the window and the audio device are open.
    // ~Engine has closed the Lua state, whose closures point at the cache,
    // before any of them goes. Building the (empty) cache after the window
    // has no visible effect.
    Script script;
    App app;
    Cache cache;

  private:
    // main.lua, the _Api level and the tables
    void Load();

    const char* path;
    bool ready;
    int api_level;
    // The game's fixed step in seconds (_Step, level 2), or 0: variable steps
    double step = 0.0;
    // Null unless development mode is on
    std::unique_ptr<Dev> dev;
    // Null unless LUAHOST_DEBUG asks for the debugger
    std::unique_ptr<debug::Debugger> debugger;
};
