// Development mode's watchdog: the count hook and the error it raises.
#include "dev/watchdog.h"

namespace {

// The registry key of the state's watchdog (a light userdata)
const char watchdog_key = 0;

} // namespace

void Watchdog::Install(lua_State* L) {
    lua_pushlightuserdata(L, this);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &watchdog_key);
    lua_sethook(L, Hook, LUA_MASKCOUNT, check_every);
    state = L;
    depth = 0;
    fired = false;
}

void Watchdog::Disarm() noexcept {
    if (depth == 0 || --depth > 0 || !fired)
        return;
    fired = false;
    if (state != nullptr)
        lua_sethook(state, Hook, LUA_MASKCOUNT, check_every);
}

void Watchdog::Hook(lua_State* L, lua_Debug* ar) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &watchdog_key);
    Watchdog* self = static_cast<Watchdog*>(lua_touserdata(L, -1));
    lua_settop(L, -2);
    if (self == nullptr || self->depth == 0)
        return;
    if (!self->fired) {
        if (Clock::now() - self->start < limit)
            return;
        self->fired = true;
        ++self->stopped;
        // From now on at every instruction, until the host's call is over
        lua_sethook(L, Hook, LUA_MASKCOUNT, 1);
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
