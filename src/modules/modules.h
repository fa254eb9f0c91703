// The game's own modules and the two standard libraries of level 2.
//
// At level 2 a game gets Lua's `coroutine` and `utf8` libraries and
// `require`, which loads `.lua` files of the game's folder only: the name's
// dots are folders ("lib.vector" is lib/vector.lua, or lib/vector/init.lua),
// each part letters, digits, '_' or '-', so that no name reaches out of the
// folder. A module is loaded as text, run once with its name and file as
// arguments, and kept in `package.loaded` as Lua's own require keeps it (the
// table `package` holds that one field). A module required again while it
// loads (a cycle) is an error naming the chain.
//
// Development mode's live reload runs a module's file again and finds it by
// the file's path here.
#pragma once

#include <lua.hpp>

namespace modules {

// Room for a module's file name, "lib/vector/init.lua" and its end
constexpr int max_name = 200;

// Opens coroutine, utf8, package.loaded and require in the state: the
// globals are set raw (no metamethod of _G runs). Raises only for memory:
// call inside a protected call.
void open(lua_State* L);
// Takes back what open set, for a game whose level turned out to be 1 after
// its top level ran: the globals that still hold the libraries are cleared
void close(lua_State* L);

// Pushes the name of the module loaded from `file` ("lib/vector.lua") and
// gives true; pushes nothing and gives false when no module came from it
bool push_module_of(lua_State* L, const char* file);

// The file a module name stands for: "lib.vector" gives "lib/vector.lua"
// (`init` false) or "lib/vector/init.lua" (`init` true). False for a name that
// is not made of parts of letters, digits, '_' and '-' joined by single dots
// (an empty part, "..", '/', '\\', ':' and the like leave it false), or that
// does not fit in `size` bytes.
bool file_of(const char* name, bool init, char* out, int size);

} // namespace modules
