// Script: state creation, chunk running, the globals listing, table
// registration and the protected calls of the script's callbacks.
#include "Script.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "dev/dev.h"

//------------------------------------------------------------------------------
// Module Internal Functions
//------------------------------------------------------------------------------
namespace {

// Its argument is Lua's table of loaded libraries: level 2's coroutine and
// utf8 are not the game's globals, and stay out as package does
const char* const globals_listing = R"lua(
local loaded = ...
print("--- USER GLOBALS ---")
for k, v in pairs(_G) do
    local library = (k == "coroutine" or k == "utf8") and rawequal(loaded[k], v)
    if k ~= "_G" and k ~= "package" and not library then
        local t = type(v)
        if t ~= "function" and t ~= "table" then
            print(string.format("[%-10s] %s = %s", t, tostring(k), tostring(v)))
        elseif t == "table" then
            print(string.format("[%-10s] %s (Table)", t, tostring(k)))
        end
    end
end
print("--------------------")
)lua";

// The base library's load and loadfile with their mode argument fixed to
// "t": the interpreter does not check precompiled code, and a damaged binary
// chunk reads outside its function. The base function is the upvalue; the
// mode is argument `mode`, and the arguments after it keep their presence.
template <int mode> int text_only(lua_State* L) {
    if (lua_gettop(L) < mode)
        lua_settop(L, mode);
    lua_pushliteral(L, "t");
    lua_replace(L, mode);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Whether the chunk loader's error on top of the stack is its refusal of a
// binary chunk (lua_load's own message, which no source text gives)
bool binary_refused(lua_State* L) {
    const char* message = lua_tostring(L, -1);
    return message != nullptr && std::strncmp(message, "attempt to load a binary chunk", 30) == 0;
}

int dofile_finish(lua_State* L, int, lua_KContext) {
    return lua_gettop(L) - 1;
}

// The base library's dofile, loading text only
int dofile_text(lua_State* L) {
    const char* name = luaL_optstring(L, 1, nullptr);
    lua_settop(L, 1);
    if (luaL_loadfilex(L, name, "t") != LUA_OK)
        return lua_error(L);
    lua_callk(L, 0, LUA_MULTRET, 0, dofile_finish);
    return dofile_finish(L, 0, 0);
}

// Replaces the base library's chunk loaders in _G (on top of the stack)
void load_text_only(lua_State* L) {
    lua_getfield(L, -1, "load");
    lua_pushcclosure(L, text_only<3>, 1);
    lua_setfield(L, -2, "load");
    lua_getfield(L, -1, "loadfile");
    lua_pushcclosure(L, text_only<2>, 1);
    lua_setfield(L, -2, "loadfile");
    lua_pushcfunction(L, dofile_text);
    lua_setfield(L, -2, "dofile");
}

int open_libraries(lua_State* L) {
    if (lua_toboolean(L, 1)) {
        static const luaL_Reg libs[] = {{LUA_GNAME, luaopen_base},
                                        {LUA_TABLIBNAME, luaopen_table},
                                        {LUA_STRLIBNAME, luaopen_string},
                                        {LUA_MATHLIBNAME, luaopen_math}};
        for (const luaL_Reg& lib : libs) {
            luaL_requiref(L, lib.name, lib.func, 1);
            if (lib.func == luaopen_base)
                load_text_only(L);
            lua_settop(L, -2);
        }
    } else {
        luaL_openlibs(L);
    }
    return 0;
}

// Stack: 1 the callback's name (light userdata), 2 whether nil is passed
// over, 3.. the arguments. Looks the global up inside the protected call, so
// that a raising __index on _G is reported like any other error.
int call_global(lua_State* L) {
    const char* name = static_cast<const char*>(lua_touserdata(L, 1));
    const int type = lua_getglobal(L, name);
    if (type != LUA_TFUNCTION) {
        if (type != LUA_TNIL || !lua_toboolean(L, 2)) {
            // The names are the host's own callbacks: the buffer holds them
            char text[128];
            const int n =
                std::snprintf(text, sizeof text, "'%s' is not a function or not found.", name);
            Script::Of(L)->Error(std::string_view(text, static_cast<std::size_t>(n)));
        }
        return 0;
    }
    lua_replace(L, 2);
    lua_call(L, lua_gettop(L) - 2, 0);
    return 0;
}

struct Protected {
    Script* script;
    void (*fn)(Script&, void*);
    void* data;
};

int run_protected(lua_State* L) {
    const Protected* p = static_cast<const Protected*>(lua_touserdata(L, 1));
    p->fn(*p->script, p->data);
    return 0;
}

int error_tostring(lua_State* L) {
    luaL_tolstring(L, 1, nullptr);
    return 1;
}

// The message handler of development mode and of the debugger: a debugger
// stops where the error was raised; development mode keeps the traceback of
// the error in the registry, under traceback_key. The error value is left as
// it is, so that its line reads as without the handler.
const char traceback_key = 0;

int keep_traceback(lua_State* L) {
    const Script* script = Script::Of(L);
    if (script->tap != nullptr)
        script->tap->raised(L);
    if (script->dev == nullptr)
        return 1;
    luaL_traceback(L, L, nullptr, 1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &traceback_key);
    return 1;
}

} // namespace

//------------------------------------------------------------------------------
// Module Functions Definition
//------------------------------------------------------------------------------
Script::Script(bool sandbox) : L(nullptr) {
    Open(sandbox);
}

bool Script::Open(bool sandbox) {
    L = luaL_newstate();
    if (L == nullptr)
        return false;
    *static_cast<Script**>(lua_getextraspace(L)) = this;
    lua_pushcfunction(L, open_libraries);
    lua_pushboolean(L, sandbox);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
        lua_close(L);
        L = nullptr;
        return false;
    }
    return true;
}

Script::~Script() {
    Close();
}

void Script::Close() {
    if (L != nullptr) {
        if (dev != nullptr)
            dev->watchdog.Detach();
        lua_close(L);
    }
    L = nullptr;
}

void Script::Run(const char* code) {
    const int top = lua_gettop(L);
    Arm();
    if (luaL_loadstring(L, code) == LUA_OK)
        lua_pcall(L, 0, LUA_MULTRET, 0);
    Disarm();
    lua_settop(L, top);
}

void Script::RunFile(const char* path) {
    const int top = lua_gettop(L);
    // Source text only, as for the script's own loaders: a precompiled chunk
    // is refused with a line at every level, since the game would otherwise
    // run without its callbacks and no word why
    const int loaded = luaL_loadfilex(L, path, "t");
    if (loaded != LUA_OK && binary_refused(L)) {
        lua_settop(L, top);
        lua_pushfstring(L,
                        "%s: a precompiled chunk is not run, only source text (the interpreter "
                        "does not check precompiled code: a damaged chunk can crash it)",
                        path);
        ReportError(true);
    } else if (dev == nullptr) {
        if (loaded == LUA_OK)
            lua_pcall(L, 0, LUA_MULTRET, 0);
    } else {
        // The errors a shipped game keeps quiet: a file that cannot be read or
        // compiled, an error of its top level. The error's text is taken
        // while the watchdog still watches: a __tostring may loop too.
        int handler = 0;
        if (loaded == LUA_OK && PushHandler() != 0) {
            lua_insert(L, -2); // below the chunk
            handler = lua_gettop(L) - 1;
        }
        Arm();
        const bool ok = loaded == LUA_OK && lua_pcall(L, 0, LUA_MULTRET, handler) == LUA_OK;
        if (!ok)
            ReportError(true);
        Disarm();
    }
    lua_settop(L, top);
}

void Script::ShowGlobals() {
    const int top = lua_gettop(L);
    Arm();
    if (luaL_loadstring(L, globals_listing) == LUA_OK) {
        lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
        lua_pcall(L, 1, 0, 0);
    }
    Disarm();
    lua_settop(L, top);
}

void Script::PrepareTable(const char* table) {
    if (lua_getglobal(L, table) == LUA_TTABLE)
        return;
    lua_settop(L, -2);
    lua_createtable(L, 0, 0);
    lua_pushvalue(L, -1);
    lua_setglobal(L, table);
}

void Script::SendToTable(const char* table, const char* field, lua_CFunction fn, void* upvalue) {
    PrepareTable(table);
    if (upvalue != nullptr) {
        lua_pushlightuserdata(L, upvalue);
        lua_pushcclosure(L, fn, 1);
    } else {
        lua_pushcclosure(L, fn, 0);
    }
    lua_setfield(L, -2, field);
    lua_settop(L, -2);
}

int Script::PushHandler() {
    if (!HasHandler())
        return 0;
    lua_pushcfunction(L, keep_traceback);
    return lua_gettop(L);
}

void Script::Arm() {
    if (dev != nullptr)
        dev->watchdog.Arm();
}

void Script::Disarm() {
    if (dev != nullptr)
        dev->watchdog.Disarm();
}

void Script::BeginCall(const char* name, bool optional) {
    PushHandler();
    Arm();
    lua_pushcfunction(L, call_global);
    lua_pushlightuserdata(L, const_cast<char*>(name));
    lua_pushboolean(L, optional);
}

void Script::EndCall(int nargs) {
    const int handler = HasHandler() ? lua_gettop(L) - nargs - 3 : 0;
    const int status = lua_pcall(L, 2 + nargs, 0, handler);
    // The error's text while the watchdog still watches: a __tostring may loop
    if (status != LUA_OK)
        ReportError();
    Disarm();
    if (handler != 0)
        lua_settop(L, handler - 1);
    if (status == LUA_OK)
        return;
    // What the callback built before memory ran out is garbage now; hand it
    // back at once, so that raylib and the OpenGL driver find memory for the
    // next frame (Mesa does not survive a failed allocation while drawing)
    if (status == LUA_ERRMEM)
        lua_gc(L, LUA_GCCOLLECT);
}

bool Script::PCall(int nargs, int nresults, bool cause) {
    int handler = 0;
    if (dev != nullptr) {
        handler = lua_gettop(L) - nargs;
        PushHandler();
        lua_insert(L, handler);
    }
    Arm();
    const int status = lua_pcall(L, nargs, nresults, handler);
    Disarm();
    if (status != LUA_OK)
        ReportError(cause);
    if (handler != 0)
        lua_remove(L, handler);
    return status == LUA_OK;
}

bool Script::Protect(void (*fn)(Script&, void*), void* data) {
    Protected p{this, fn, data};
    const int handler = PushHandler();
    lua_pushcfunction(L, run_protected);
    lua_pushlightuserdata(L, &p);
    Arm();
    const bool ok = lua_pcall(L, 1, 0, handler) == LUA_OK;
    if (!ok)
        ReportError();
    Disarm();
    if (handler != 0)
        lua_settop(L, handler - 1);
    return ok;
}

void Script::ReportError(bool cause) {
    const int below = lua_gettop(L) - 1;
    size_t len = 0;
    const char* text = nullptr;
    char fallback[64];
    const int type = lua_type(L, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        text = lua_tolstring(L, -1, &len);
    } else {
        // A value with a __tostring gets its own text when that works; any
        // other value is described by its type, as Lua's interpreter does
        if (luaL_getmetafield(L, -1, "__tostring") != LUA_TNIL) {
            lua_settop(L, -2);
            lua_pushcfunction(L, error_tostring);
            lua_pushvalue(L, -2);
            if (lua_pcall(L, 1, 1, 0) == LUA_OK && lua_type(L, -1) == LUA_TSTRING)
                text = lua_tolstring(L, -1, &len);
        }
        if (text == nullptr) {
            const int n = std::snprintf(fallback, sizeof fallback, "(error object is a %s value)",
                                        lua_typename(L, type));
            text = fallback;
            len = static_cast<size_t>(n);
        }
    }
    // The traceback the message handler kept in development mode, if it ran
    // (not for an error of compilation or of memory); then none is kept
    std::string_view traceback;
    if (dev != nullptr && lua_rawgetp(L, LUA_REGISTRYINDEX, &traceback_key) == LUA_TSTRING) {
        size_t size = 0;
        const char* kept = lua_tolstring(L, -1, &size);
        traceback = std::string_view(kept, size);
    }
    Error(std::string_view(text, len), traceback, cause);
    if (dev != nullptr) {
        lua_pushnil(L);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &traceback_key);
    }
    // The error value, and whatever the __tostring attempt left above it
    lua_settop(L, below);
}

void Script::Error(std::string_view text, std::string_view traceback, bool cause) noexcept {
    if (tap != nullptr)
        tap->error_line(tap->data, text, traceback);
    if (dev != nullptr)
        dev->Error(text, traceback, cause);
    else
        WriteErrorLine(text);
}

void Script::CallerProblem(lua_State* L, const char* format, const char* arg) noexcept {
    Script* script = Of(L);
    if (script == nullptr || script->dev == nullptr)
        return;
    // The script's line (level 1: the caller of the running C function),
    // read without anything pushed on the stack
    char text[512];
    int n = 0;
    lua_Debug ar;
    if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "Sl", &ar) && ar.currentline > 0)
        n = std::snprintf(text, sizeof text, "%s:%d: ", ar.short_src, ar.currentline);
    n = std::max(0, std::min(n, static_cast<int>(sizeof text) - 1));
    const int m = std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), format, arg);
    const std::size_t size = std::min(
        sizeof text - 1, static_cast<std::size_t>(n) + static_cast<std::size_t>(std::max(m, 0)));
    script->dev->Error(std::string_view(text, size), {}, false);
}

void Script::WriteErrorLine(std::string_view text, std::string_view traceback) noexcept {
    std::fputs("[Lua Error] ", stderr);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    if (!traceback.empty()) {
        std::fwrite(traceback.data(), 1, traceback.size(), stderr);
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
}
