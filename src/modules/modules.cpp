// The game's modules: require, package.loaded, and the level-2 libraries.
#include "modules/modules.h"

#include <cstring>
#include <initializer_list>

namespace {

// Registry keys: the table of module names by file ("lib/vector.lua" ->
// "lib.vector"), and the names of the modules loading now, outermost first
const char files_key = 0;
const char loading_key = 0;
const char* const mark_metatable = "luahost.require";

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// Pushes the registry's table under `key`, made empty the first time
void push_registry_table(lua_State* L, const char* key) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE)
        return;
    lua_settop(L, -2);
    lua_createtable(L, 0, 0);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}

// The mark of a module loading closes when require returns or an error
// leaves it: the innermost name goes off the list
int mark_close(lua_State* L) {
    push_registry_table(L, &loading_key);
    lua_pushnil(L);
    lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2)));
    return 0;
}

// Raises the error of a module required while it loads, naming the chain
// from its first require on; the list of loading names is at `loading`
int cycle_error(lua_State* L, const char* name, int loading, lua_Integer from) {
    const lua_Integer depth = static_cast<lua_Integer>(lua_rawlen(L, loading));
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (lua_Integer i = from; i <= depth; ++i) {
        lua_rawgeti(L, loading, i);
        luaL_addvalue(&b);
        luaL_addstring(&b, " -> ");
    }
    luaL_addstring(&b, name);
    luaL_pushresult(&b);
    return luaL_error(L, "module '%s' required while it loads (a cycle: %s)", name,
                      lua_tostring(L, -1));
}

// require(name): the module from package.loaded, or its file loaded and run
int require(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE); // 2
    if (lua_getfield(L, 2, name) != LUA_TNIL && lua_toboolean(L, -1))
        return 1;
    lua_settop(L, 2);
    push_registry_table(L, &loading_key); // 3
    const lua_Integer depth = static_cast<lua_Integer>(lua_rawlen(L, 3));
    for (lua_Integer i = 1; i <= depth; ++i) {
        lua_rawgeti(L, 3, i);
        const bool same = std::strcmp(lua_tostring(L, -1), name) == 0;
        lua_settop(L, 3);
        if (same)
            return cycle_error(L, name, 3, i);
    }
    char file[modules::max_name];
    char init[modules::max_name];
    if (!modules::file_of(name, false, file, sizeof file) ||
        !modules::file_of(name, true, init, sizeof init))
        return luaL_error(L,
                          "module '%s' not found:\n\tno file: not a name inside the game's folder "
                          "(parts of letters, digits, '_' and '-' joined by dots)",
                          name);
    const char* found = file;
    int status = luaL_loadfilex(L, file, "t");
    if (status == LUA_ERRFILE) {
        lua_settop(L, 3);
        found = init;
        status = luaL_loadfilex(L, init, "t");
        if (status == LUA_ERRFILE)
            return luaL_error(L, "module '%s' not found:\n\tno file '%s'\n\tno file '%s'", name,
                              file, init);
    }
    if (status != LUA_OK)
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, found,
                          lua_tostring(L, -1));
    // 4: the chunk. The mark, closed however the call ends
    lua_pushvalue(L, 1);
    lua_rawseti(L, 3, depth + 1);
    lua_newuserdatauv(L, 0, 0); // 5
    luaL_setmetatable(L, mark_metatable);
    lua_toclose(L, 5);
    lua_pushvalue(L, 4);
    lua_pushvalue(L, 1);
    lua_pushstring(L, found);
    lua_call(L, 2, 1); // 6: the result
    lua_closeslot(L, 5);
    // As Lua's require: a non-nil result is the module; otherwise what the
    // module put in package.loaded itself, or true
    if (!lua_isnil(L, 6))
        lua_setfield(L, 2, name);
    else
        lua_settop(L, 5);
    if (lua_getfield(L, 2, name) == LUA_TNIL) {
        lua_pushboolean(L, 1);
        lua_copy(L, -1, -2);
        lua_setfield(L, 2, name);
    }
    push_registry_table(L, &files_key);
    lua_pushvalue(L, 1);
    lua_setfield(L, -2, found);
    lua_settop(L, -2);
    lua_pushstring(L, found);
    return 2;
}

struct Library {
    const char* name;
    lua_CFunction open;
};

const Library libraries[] = {{LUA_COLIBNAME, luaopen_coroutine}, {LUA_UTF8LIBNAME, luaopen_utf8}};

} // namespace

namespace modules {

bool file_of(const char* name, bool init, char* out, int size) {
    const char* const end = init ? "/init.lua" : ".lua";
    const std::size_t length = std::strlen(name);
    if (length == 0 || length + std::strlen(end) + 1 > static_cast<std::size_t>(size))
        return false;
    bool part_empty = true;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = name[i];
        if (c == '.') {
            if (part_empty)
                return false;
            out[i] = '/';
            part_empty = true;
        } else if (is_name_char(c)) {
            out[i] = c;
            part_empty = false;
        } else {
            return false;
        }
    }
    if (part_empty)
        return false;
    std::memcpy(out + length, end, std::strlen(end) + 1);
    return true;
}

void open(lua_State* L) {
    const int top = lua_gettop(L);
    lua_pushglobaltable(L);
    const int g = top + 1;
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    const int loaded = top + 2;
    for (const Library& lib : libraries) {
        lua_pushstring(L, lib.name);
        luaL_requiref(L, lib.name, lib.open, 0);
        lua_rawset(L, g);
    }
    // package, with its one field: the modules loaded
    lua_pushliteral(L, "package");
    lua_createtable(L, 0, 1);
    lua_pushvalue(L, loaded);
    lua_setfield(L, -2, "loaded");
    lua_pushvalue(L, -1);
    lua_setfield(L, loaded, "package");
    lua_rawset(L, g);
    lua_pushliteral(L, "require");
    lua_pushcfunction(L, require);
    lua_rawset(L, g);
    if (luaL_newmetatable(L, mark_metatable)) {
        lua_pushcfunction(L, mark_close);
        lua_setfield(L, -2, "__close");
    }
    lua_settop(L, top);
}

void close(lua_State* L) {
    const int top = lua_gettop(L);
    lua_pushglobaltable(L);
    const int g = top + 1;
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    const int loaded = top + 2;
    for (const char* name : {LUA_COLIBNAME, LUA_UTF8LIBNAME, LUA_LOADLIBNAME}) {
        lua_getfield(L, loaded, name);
        lua_pushstring(L, name);
        lua_rawget(L, g);
        if (lua_rawequal(L, -1, -2)) {
            lua_pushstring(L, name);
            lua_pushnil(L);
            lua_rawset(L, g);
        }
        lua_pushnil(L);
        lua_setfield(L, loaded, name);
        lua_settop(L, loaded);
    }
    lua_pushliteral(L, "require");
    lua_rawget(L, g);
    if (lua_tocfunction(L, -1) == require) {
        lua_pushliteral(L, "require");
        lua_pushnil(L);
        lua_rawset(L, g);
    }
    lua_settop(L, top);
}

bool push_module_of(lua_State* L, const char* file) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &files_key) != LUA_TTABLE) {
        lua_settop(L, -2);
        return false;
    }
    if (lua_getfield(L, -1, file) == LUA_TSTRING) {
        lua_remove(L, -2);
        return true;
    }
    lua_settop(L, -3);
    return false;
}

} // namespace modules
