// Development mode: the script's code that Lua runs with its hooks off, put
// where the watchdog reaches it.
//
// Lua turns its hooks off while it runs a finalizer (a metatable's __gc), and
// while it runs a message handler for an error raised inside a hook (the
// watchdog's stop is one), so an endless loop there would be out of the
// watchdog's reach and freeze the game. In development mode `setmetatable`
// therefore puts a metatable's __gc function inside a C function of the host,
// and `xpcall` does the same with its message handler: the C function runs
// the script's function in a coroutine of its own, whose hooks are its own,
// with the watchdog's hook on it (Watchdog::WatchCoroutine).
//
// What a game sees of it: the metatable's __gc reads back as that C function;
// a finalizer stopped by the watchdog is an error line (Lua drops a
// finalizer's errors otherwise); a message handler that raises or is stopped
// gives its error as xpcall's message. What it does not reach: a __gc put
// into a metatable after the setmetatable that made its object finalized.
#pragma once

#include <lua.hpp>

class Watchdog;

// Replaces setmetatable and xpcall in the global table with the
// forms above; call inside a protected call, before main.lua runs
void watch_hookless_code(lua_State* L, Watchdog& watchdog);
