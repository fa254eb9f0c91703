// Development mode's hook: the watchdog's clock and the count of draw calls.
#include "dev/watchdog.h"

#if defined(_WIN32)
#include <windows.h>
#elif !defined(__EMSCRIPTEN__)
#include <time.h>
#endif

namespace {

// The registry key of the state's watchdog (a light userdata)
const char watchdog_key = 0;

} // namespace

Watchdog::Clock::duration Watchdog::ThreadTime() noexcept {
#if defined(_WIN32)
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user))
        return Clock::now().time_since_epoch();
    auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    // In units of 100 ns
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds((ticks(kernel) + ticks(user)) * 100));
#elif defined(__EMSCRIPTEN__)
    return Clock::now().time_since_epoch();
#else
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0)
        return Clock::now().time_since_epoch();
    return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(t.tv_sec) +
                                                       std::chrono::nanoseconds(t.tv_nsec));
#endif
}

void Watchdog::Install(lua_State* L) {
    lua_pushlightuserdata(L, this);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &watchdog_key);
    state = L;
    depth = 0;
    fired = false;
    counted_size = 0;
    calls = 0;
    Reset(L, check_every);
}

void Watchdog::Reset(lua_State* L, int count) {
    lua_sethook(L, Hook, LUA_MASKCOUNT | (counting ? LUA_MASKCALL : 0), count);
}

void Watchdog::Disarm() noexcept {
    if (depth == 0 || --depth > 0 || !fired)
        return;
    fired = false;
    if (state != nullptr)
        Reset(state, check_every);
}

void Watchdog::Counting(bool on) {
    if (on == counting)
        return;
    counting = on;
    calls = 0;
    if (state != nullptr)
        Reset(state, fired ? 1 : check_every);
}

void Watchdog::CountFunctionsOf(const char* table) {
    lua_State* L = state;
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
    if (self->depth == 0)
        return;
    if (!self->fired) {
        // The thread's time is read only once the clock says a second passed
        if (Clock::now() - self->start < limit || ThreadTime() - self->cpu_start < limit)
            return;
        self->fired = true;
        ++self->stopped;
        // From now on at every instruction, until the host's call is over
        self->Reset(L, 1);
    }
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
