// Development mode's watchdog: a call from the host into the script (a
// callback, main.lua's top level) that runs longer than `limit` without
// returning is stopped with a Lua error naming the line it was on. The
// host's usual error path reports it with its traceback, and the game goes
// on: the next frame calls the callback again, so the window keeps drawing,
// Escape still ends the game and saving a fix still reloads it.
//
// A count hook reads a monotonic clock every `check_every` instructions of
// Lua code; no hook is installed outside development mode. What it cannot
// stop is time spent inside one call into C (a huge string.rep, a pattern
// that backtracks for a very long time, the loading of a huge file): the hook
// runs between Lua instructions only, so such a call is stopped once it
// returns to Lua.
#pragma once

#include <chrono>

#include <lua.hpp>

class Watchdog {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration limit = std::chrono::seconds(1);
    static constexpr int check_every = 10000; // Lua instructions

    // Puts the hook on a fresh state (every thread made in it inherits it);
    // the watchdog must outlive the state
    void Install(lua_State* L);

    // Around each call from the host into the script: the clock starts at
    // the outermost call. Until the outermost Disarm, a stopped call is
    // stopped again at every instruction, so that a pcall inside it cannot
    // keep it going.
    void Arm() noexcept {
        if (depth++ == 0) {
            start = Clock::now();
            fired = false;
        }
    }
    void Disarm() noexcept;

    // Calls stopped since the watchdog was made
    long Stopped() const { return stopped; }

  private:
    static void Hook(lua_State* L, lua_Debug* ar);

    lua_State* state = nullptr;
    Clock::time_point start{};
    int depth = 0;
    bool fired = false;
    long stopped = 0;
};
