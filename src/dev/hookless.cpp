// Development mode's setmetatable and xpcall: finalizers and message
// handlers run in a watched coroutine.
#include "dev/hookless.h"

#include "Script.h"
#include "dev/watchdog.h"

//------------------------------------------------------------------------------
// Module Internal Functions
//------------------------------------------------------------------------------
namespace {

Watchdog* watchdog_of(lua_State* L) {
    return static_cast<Watchdog*>(lua_touserdata(L, lua_upvalueindex(2)));
}

// Stack: the function, then its `nargs` arguments. Runs them in a fresh
// coroutine under the watchdog and leaves in their place `want` results, or
// on an error the error value; gives the status
int run_watched(lua_State* L, Watchdog& watchdog, int nargs, int want) {
    lua_State* co = lua_newthread(L);
    lua_insert(L, -(nargs + 2));
    lua_xmove(L, co, nargs + 1);
    watchdog.WatchCoroutine(co);
    int results = 0;
    int status = lua_resume(co, L, nargs, &results);
    if (status == LUA_YIELD) {
        // Nothing in the sandbox yields; a host function could
        lua_pushliteral(co, "attempt to yield from a finalizer or message handler");
        status = LUA_ERRRUN;
    }
    if (status == LUA_OK) {
        lua_settop(co, lua_gettop(co) - results + want);
        lua_xmove(co, L, want);
    } else {
        lua_xmove(co, L, 1);
    }
    lua_remove(L, -(status == LUA_OK ? want : 1) - 1); // the coroutine
    return status;
}

// The __gc the metatable holds: upvalue 1 the script's finalizer, 2 the
// watchdog
int finalizer(lua_State* L) {
    Watchdog& watchdog = *watchdog_of(L);
    const long stopped = watchdog.Stopped();
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    if (run_watched(L, watchdog, 1, 0) == LUA_OK)
        return 0;
    if (watchdog.Stopped() == stopped)
        return lua_error(L); // as any error of a finalizer (Lua warns of it)
    size_t len = 0;
    const char* text = lua_tolstring(L, -1, &len);
    if (Script* script = Script::Of(L))
        script->Error(std::string_view(text, len));
    return 0;
}

// The message handler xpcall is given: upvalue 1 the script's handler, 2
// the watchdog. Its result, or its error as the message.
int message_handler(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    run_watched(L, *watchdog_of(L), lua_gettop(L) - 1, 1);
    return 1;
}

// Pushes a closure of fn over the function at `index` and the watchdog
// (upvalue 1 of the running function)
void push_guard(lua_State* L, lua_CFunction fn, int index) {
    lua_pushvalue(L, index);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushcclosure(L, fn, 2);
}

// The base library's setmetatable, with a __gc function put in a finalizer
// first; upvalue 1 the watchdog
int set_metatable(lua_State* L) {
    const int t = lua_type(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_argexpected(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table");
    if (luaL_getmetafield(L, 1, "__metatable") != LUA_TNIL)
        return luaL_error(L, "cannot change a protected metatable");
    lua_settop(L, 2);
    if (t == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        if (lua_rawget(L, 2) == LUA_TFUNCTION && lua_tocfunction(L, -1) != finalizer) {
            lua_pushliteral(L, "__gc");
            push_guard(L, finalizer, -2);
            lua_rawset(L, 2);
        }
        lua_settop(L, 2);
    }
    lua_setmetatable(L, 1);
    return 1;
}

// The base library's xpcall, its message handler run by message_handler;
// upvalue 1 the watchdog
int x_pcall(lua_State* L) {
    const int n = lua_gettop(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    push_guard(L, message_handler, 2);
    lua_replace(L, 2);
    lua_pushboolean(L, 1);
    lua_pushvalue(L, 1);
    lua_rotate(L, 3, 2); // 1 f, 2 handler, 3 true, 4 f, 5.. the arguments
    if (lua_pcall(L, n - 2, LUA_MULTRET, 2) != LUA_OK) {
        lua_pushboolean(L, 0);
        lua_pushvalue(L, -2);
        return 2;
    }
    return lua_gettop(L) - 2;
}

} // namespace

//------------------------------------------------------------------------------
// Module Functions Definition
//------------------------------------------------------------------------------
void watch_hookless_code(lua_State* L, Watchdog& watchdog) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushlightuserdata(L, &watchdog);
    lua_pushcclosure(L, set_metatable, 1);
    lua_setfield(L, -2, "setmetatable");
    lua_pushlightuserdata(L, &watchdog);
    lua_pushcclosure(L, x_pcall, 1);
    lua_setfield(L, -2, "xpcall");
    lua_settop(L, -2);
}
