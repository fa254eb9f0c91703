// Development mode's hook on the Lua state, and the two things it does.
//
// The watchdog: a call from the host into the script (a callback, main.lua's
// top level) that runs longer than `limit` without returning is stopped with
// a Lua error naming the line it was on. Longer means both on the monotonic
// clock and in the thread's own running time: a process stopped for a while
// (a debugger, a suspended terminal job) does not stop the call it was in. The host's usual error path reports
// it with its traceback, and the game goes on: the next frame calls the
// callback again, so the window keeps drawing, Escape still ends the game and
// saving a fix still reloads it. A count hook reads a monotonic clock every
// `check_every` instructions of Lua code. What it cannot stop is time spent
// inside one call into C (a huge string.rep, a pattern that backtracks for a
// very long time, the loading of a huge file): the hook runs between Lua
// instructions only, so such a call is stopped once it returns to Lua.
//
// The count of draw calls: while the frame overlay is shown, a call hook
// counts the calls of the functions the host put in the `draw` table.
//
// No hook is installed outside development mode.
#pragma once

#include <chrono>
#include <cstddef>

#include <lua.hpp>

class Watchdog {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration limit = std::chrono::seconds(1);
    static constexpr int check_every = 10000; // Lua instructions
    static constexpr std::size_t max_counted = 64;

    // Puts the hook on a fresh state (every thread made in it inherits it);
    // the watchdog must outlive the state. Forgets the functions counted.
    void Install(lua_State* L);

    // Around each call from the host into the script: the clock starts at
    // the outermost call. Until the outermost Disarm, a stopped call is
    // stopped again at every instruction, so that a pcall inside it cannot
    // keep it going.
    void Arm() noexcept {
        if (depth++ == 0) {
            start = Clock::now();
            cpu_start = ThreadTime();
            fired = false;
        }
    }
    void Disarm() noexcept;

    // Calls stopped since the watchdog was made
    long Stopped() const { return stopped; }

    // The C functions in the global table `table` (read raw) are the ones
    // counted; call after the host published it, inside a protected call
    void CountFunctionsOf(const char* table);
    // Counting on or off: the call hook is set only while on
    void Counting(bool on);
    // The calls counted since the last Take
    long TakeCalls() {
        const long n = calls;
        calls = 0;
        return n;
    }

    // Bytes the state holds (0 before Install)
    long LuaBytes() const {
        return state == nullptr
                   ? 0
                   : static_cast<long>(lua_gc(state, LUA_GCCOUNT)) * 1024 +
                         lua_gc(state, LUA_GCCOUNTB);
    }

  private:
    static void Hook(lua_State* L, lua_Debug* ar);
    // The time the calling thread has run (on a platform without such a
    // clock, the monotonic clock's time)
    static Clock::duration ThreadTime() noexcept;
    // Sets the hook with the mask and count the state asks for now
    void Reset(lua_State* L, int count);

    lua_State* state = nullptr;
    Clock::time_point start{};
    Clock::duration cpu_start{};
    int depth = 0;
    bool fired = false;
    long stopped = 0;

    bool counting = false;
    long calls = 0;
    std::size_t counted_size = 0;
    lua_CFunction counted[max_counted] = {};
};
