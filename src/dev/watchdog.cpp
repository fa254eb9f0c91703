// Development mode's hook: the watchdog and the count of draw calls.
#include "dev/watchdog.h"

#if defined(_WIN32)
#include <windows.h>
#elif !defined(__EMSCRIPTEN__)
#include <pthread.h>
#include <time.h>
#endif

namespace {

// The registry key of the state's watchdog (a light userdata)
const char watchdog_key = 0;

// Instructions between two looks at the clocks where there is no thread
constexpr int check_every = 10000;

#ifdef __EMSCRIPTEN__
constexpr bool threaded = false;
#else
constexpr bool threaded = true;
#endif

} // namespace

//------------------------------------------------------------------------------
// Clocks
//------------------------------------------------------------------------------
std::int64_t Watchdog::Now() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

std::int64_t Watchdog::ScriptThreadTime() const noexcept {
    if (!has_script_thread)
        return Now();
#if defined(_WIN32)
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(reinterpret_cast<HANDLE>(script_thread), &created, &ended, &kernel, &user))
        return Now();
    auto ticks = [](const FILETIME& t) {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                         t.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) * 100; // in units of 100 ns
#elif defined(__EMSCRIPTEN__)
    return Now();
#else
    timespec t{};
    if (clock_gettime(static_cast<clockid_t>(script_thread), &t) != 0)
        return Now();
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
#endif
}

//------------------------------------------------------------------------------
// The state and the calls
//------------------------------------------------------------------------------
Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
#if defined(_WIN32)
    if (has_script_thread)
        CloseHandle(reinterpret_cast<HANDLE>(script_thread));
#endif
}

void Watchdog::Install(lua_State* L) {
    lua_pushlightuserdata(L, this);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &watchdog_key);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!has_script_thread) {
#if defined(_WIN32)
            HANDLE self = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentThreadId());
            if (self != nullptr) {
                script_thread = reinterpret_cast<std::uintptr_t>(self);
                has_script_thread = true;
            }
#elif !defined(__EMSCRIPTEN__)
            clockid_t id;
            if (pthread_getcpuclockid(pthread_self(), &id) == 0) {
                script_thread = static_cast<std::uintptr_t>(id);
                has_script_thread = true;
            }
#endif
        }
        state.store(L);
        armed.store(false);
    }
    depth = 0;
    fired = false;
    loose_start = 0;
    counted_size = 0;
    calls = 0;
    if (threaded && !thread.joinable()) {
        try {
            thread = std::thread(&Watchdog::Watch, this);
        } catch (...) {
            // No thread: nothing is stopped, the game runs as without
        }
    }
    Reset(L, threaded ? 0 : check_every);
}

void Watchdog::Detach() {
    std::lock_guard<std::mutex> lock(mutex);
    state.store(nullptr);
    armed.store(false);
    depth = 0;
    fired = false;
    loose_start = 0;
}

void Watchdog::Reset(lua_State* L, int count) {
    const int mask = (counting.load() ? LUA_MASKCALL : 0) | (count > 0 ? LUA_MASKCOUNT : 0);
    lua_sethook(L, mask != 0 ? Hook : nullptr, mask, count);
}

void Watchdog::Arm() noexcept {
    if (depth++ > 0)
        return;
    fired = false;
    loose_start = 0;
    start.store(Now());
    cpu_start.store(ScriptThreadTime());
    generation.fetch_add(1);
    armed.store(true);
}

void Watchdog::Disarm() noexcept {
    if (depth == 0 || --depth > 0)
        return;
    armed.store(false);
    loose_start = 0;
    if (!fired)
        return;
    fired = false;
    if (lua_State* L = state.load())
        Reset(L, threaded ? 0 : check_every);
}

void Watchdog::WatchCoroutine(lua_State* co) noexcept {
    if (depth == 0 && loose_start == 0) {
        loose_start = Now();
        loose_cpu_start = ScriptThreadTime();
    }
    lua_sethook(co, CoroutineHook, LUA_MASKCOUNT, check_every);
}

bool Watchdog::CoroutineOverdue() const noexcept {
    if (depth > 0)
        return Overdue();
    const std::int64_t most = std::chrono::nanoseconds(limit).count();
    return loose_start != 0 && Now() - loose_start >= most &&
           ScriptThreadTime() - loose_cpu_start >= most;
}

bool Watchdog::Overdue() const noexcept {
    const std::int64_t most = std::chrono::nanoseconds(limit).count();
    return Now() - start.load() >= most && ScriptThreadTime() - cpu_start.load() >= most;
}

void Watchdog::Watch() {
    std::unique_lock<std::mutex> lock(mutex);
    std::uint64_t fired_generation = 0;
    while (!stop) {
        wake.wait_for(lock, period);
        lua_State* L = state.load();
        if (stop || L == nullptr || !armed.load())
            continue;
        const std::uint64_t g = generation.load();
        if (g == fired_generation || !Overdue() || !armed.load() || generation.load() != g)
            continue;
        fired_generation = g;
        // Lua allows this from another thread: the hook raises the error at
        // the script's next instruction (and checks again that it is due)
        lua_sethook(L, Hook, LUA_MASKCOUNT | (counting.load() ? LUA_MASKCALL : 0), 1);
    }
}

//------------------------------------------------------------------------------
// Counting
//------------------------------------------------------------------------------
void Watchdog::Counting(bool on) {
    if (on == counting.load())
        return;
    counting.store(on);
    calls = 0;
    if (lua_State* L = state.load())
        Reset(L, fired ? 1 : threaded ? 0 : check_every);
}

void Watchdog::CountFunctionsOf(const char* table) {
    lua_State* L = state.load();
    if (L == nullptr)
        return;
    const int top = lua_gettop(L);
    counted_size = 0;
    lua_pushglobaltable(L);
    lua_pushstring(L, table);
    if (lua_rawget(L, -2) == LUA_TTABLE) {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            lua_CFunction fn = lua_tocfunction(L, -1);
            if (fn != nullptr && counted_size < max_counted)
                counted[counted_size++] = fn;
            lua_settop(L, -2);
        }
    }
    lua_settop(L, top);
}

//------------------------------------------------------------------------------
// The hook
//------------------------------------------------------------------------------
void Watchdog::Hook(lua_State* L, lua_Debug* ar) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &watchdog_key);
    Watchdog* self = static_cast<Watchdog*>(lua_touserdata(L, -1));
    lua_settop(L, -2);
    if (self == nullptr)
        return;
    if (ar->event != LUA_HOOKCOUNT) {
        // A call (plain or tail): one of the counted functions?
        lua_getinfo(L, "f", ar);
        const lua_CFunction fn = lua_tocfunction(L, -1);
        lua_settop(L, -2);
        for (std::size_t i = 0; fn != nullptr && i < self->counted_size; ++i) {
            if (self->counted[i] == fn) {
                ++self->calls;
                break;
            }
        }
        return;
    }
    if (!self->fired) {
        if (self->depth == 0 || !self->Overdue()) {
            // Not due (the thread's hook came as the call ended): as before
            if (threaded)
                self->Reset(L, 0);
            return;
        }
        self->fired = true;
        ++self->stopped;
        // From now on at every instruction, until the host's call is over
        self->Reset(L, 1);
    }
    Stop(L, ar);
}

void Watchdog::CoroutineHook(lua_State* L, lua_Debug* ar) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &watchdog_key);
    Watchdog* self = static_cast<Watchdog*>(lua_touserdata(L, -1));
    lua_settop(L, -2);
    if (self == nullptr || !self->CoroutineOverdue())
        return;
    if (lua_gethookcount(L) != 1) {
        ++self->stopped;
        // From now on at every instruction, so that a pcall inside the
        // coroutine cannot keep it going
        lua_sethook(L, CoroutineHook, LUA_MASKCOUNT, 1);
        // and the call it runs in is stopped too, at its next instruction
        // (the watchdog's thread may not have looked yet)
        lua_State* main = self->state.load();
        if (self->depth > 0 && main != nullptr)
            lua_sethook(main, Hook, LUA_MASKCOUNT | (self->counting.load() ? LUA_MASKCALL : 0), 1);
    }
    Stop(L, ar);
}

void Watchdog::Stop(lua_State* L, lua_Debug* ar) {
    // Where the script was: the function running when the hook came
    lua_getinfo(L, "Sl", ar);
    if (ar->currentline > 0)
        lua_pushfstring(L, "%s:%d: ", ar->short_src, ar->currentline);
    else
        lua_pushliteral(L, "");
    lua_pushliteral(L, "stopped: ran for more than a second without returning "
                       "(an endless loop?)");
    lua_concat(L, 2);
    lua_error(L);
}
