// Development mode's hook on the Lua state, and the two things it does.
//
// The watchdog: a call from the host into the script (a callback, main.lua's
// top level) that runs longer than `limit` without returning is stopped with
// a Lua error naming the line it was on. The host's usual error path reports
// it with its traceback, and the game goes on: the next frame calls the
// callback again, so the window keeps drawing, Escape still ends the game and
// saving a fix still reloads it. Longer means both on the monotonic clock and
// in the running time of the thread that runs the script: a process stopped
// for a while (a debugger, a suspended terminal job) is not stopped for it.
//
// A thread of the watchdog's own looks at the clocks every `period`; only
// when a call has run too long does it set a count hook on the state (which
// Lua allows from another thread or a signal handler), and the hook raises
// the error at the script's next instruction. Until then no hook is set and
// the script runs at full speed. (A build without threads, the web's, sets
// a count hook from the start instead.) What it cannot stop is time spent
// inside one call into C (a huge string.rep, a pattern that backtracks for a
// very long time, the loading of a huge file): a hook runs between Lua
// instructions only, so such a call is stopped once it returns to Lua.
//
// The count of draw calls: while the frame overlay is shown, a call hook
// counts the calls of the functions the host put in the `draw` table.
//
// Nothing of this exists outside development mode.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include <lua.hpp>

class Watchdog {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration limit = std::chrono::seconds(1);
    static constexpr Clock::duration period = std::chrono::milliseconds(50);
    static constexpr std::size_t max_counted = 128;

    Watchdog() = default;
    // Stops the thread
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Watches a fresh state, from the thread that runs it; starts the
    // watchdog's thread the first time. Forgets the functions counted.
    void Install(lua_State* L);
    // Before the state closes: no hook is set on it any more
    void Detach();

    // Around each call from the host into the script: the clocks start at
    // the outermost call. Until the outermost Disarm, a stopped call is
    // stopped again at every instruction, so that a pcall inside it cannot
    // keep it going.
    void Arm() noexcept;
    void Disarm() noexcept;

    // Calls stopped since the watchdog was made
    long Stopped() const { return stopped; }

    // Lua runs a finalizer (__gc), and the message handler of an error a
    // hook raised, with its hooks off: development mode runs them in a
    // coroutine of their own (dev/hookless.h), which has hooks of its own,
    // and this sets its hook. The code is stopped as the call it runs in
    // is; outside any call (while the state closes) once the code run
    // there since the last call has run longer than `limit`.
    void WatchCoroutine(lua_State* co) noexcept;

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
        lua_State* L = state.load();
        return L == nullptr
                   ? 0
                   : static_cast<long>(lua_gc(L, LUA_GCCOUNT)) * 1024 + lua_gc(L, LUA_GCCOUNTB);
    }

  private:
    static void Hook(lua_State* L, lua_Debug* ar);
    static void CoroutineHook(lua_State* L, lua_Debug* ar);
    // Raises the stop, naming the line the script was on
    static void Stop(lua_State* L, lua_Debug* ar);
    // Whether the code of a watched coroutine is to stop
    bool CoroutineOverdue() const noexcept;
    // Sets the hook the state needs now: the call hook while counting, the
    // count hook (every `count` instructions) when `count` > 0
    void Reset(lua_State* L, int count);
    // Whether the call armed now has run too long on both clocks
    bool Overdue() const noexcept;
    // The watchdog's thread
    void Watch();

    // Nanoseconds on the monotonic clock, and of the script's thread's
    // running time (the monotonic clock where there is no such clock)
    static std::int64_t Now() noexcept;
    std::int64_t ScriptThreadTime() const noexcept;

    std::atomic<lua_State*> state{nullptr};
    // The call being watched: armed, and its clocks at the outermost Arm
    std::atomic<bool> armed{false};
    std::atomic<std::int64_t> start{0}, cpu_start{0};
    std::atomic<std::uint64_t> generation{0};
    std::atomic<bool> counting{false};
    int depth = 0;
    bool fired = false;
    // The clocks when code ran in a watched coroutine outside any call, or
    // 0; back to 0 at each Arm and Disarm
    std::int64_t loose_start = 0, loose_cpu_start = 0;
    long stopped = 0;

    // The script's thread, for its running time
    [[maybe_unused]] std::uintptr_t script_thread = 0;
    [[maybe_unused]] bool has_script_thread = false;

    std::mutex mutex; // over `state` while the thread sets a hook, and `stop`
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;

    long calls = 0;
    std::size_t counted_size = 0;
    lua_CFunction counted[max_counted] = {};
};
