// Script: owner of the one Lua state.
//
// Creates the state, runs chunks, prints the user-globals listing, publishes
// C functions and integer constants into global tables, and calls the
// script's global callbacks by name. Every error line of the host, whatever
// found the error, goes through Error here: one "[Lua Error] " line on
// standard error, or in development mode the Dev's fold and band, whose
// first line of an error is WriteErrorLine's too.
#pragma once

#include <string_view>

#include <lua.hpp>

class Dev;

// A debugger watching the state (debug/server.h). `raised` runs inside the
// message handler of the host's calls, where an error was raised and before
// the stack unwinds, with the error value on top (it leaves the stack as it
// found it); `error_line` gets a copy of every error line.
struct ScriptTap {
    void (*raised)(lua_State* L);
    void (*error_line)(void* data, std::string_view text, std::string_view traceback) noexcept;
    void* data;
};

class Script {
  public:
    explicit Script(bool sandbox);
    ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    // False when the state could not be created (out of memory)
    bool Ready() const { return L != nullptr; }
    // Closes the state before the destructor would; the finalizers (__gc)
    // still pending in it run now
    void Close();
    // Creates a fresh state after Close (a reload); false when out of memory
    bool Open(bool sandbox);
    // The Script that owns the state L
    static Script* Of(lua_State* L) { return *static_cast<Script**>(lua_getextraspace(L)); }

    void Run(const char* code);
    // Runs the file; in development mode an error loading or running it is
    // reported (otherwise it is not)
    void RunFile(const char* path);
    void ShowGlobals();

    // Pushes the global table `table`, replacing a global that is not a table
    void PrepareTable(const char* table);
    // table.field = closure of fn, with `upvalue` as its one upvalue unless null
    void SendToTable(const char* table, const char* field, lua_CFunction fn, void* upvalue);
    // table.field = value, pushed by push_value (an int, or a captureless lambda)
    template <class T> void SendToTable(const char* table, const char* field, T value) {
        PrepareTable(table);
        push_value(value);
        lua_setfield(L, -2, field);
        lua_settop(L, -2);
    }

    void push_value(lua_CFunction fn) { lua_pushcclosure(L, fn, 0); }
    void push_value(float x) { lua_pushnumber(L, static_cast<lua_Number>(x)); }
    void push_value(double x) { lua_pushnumber(L, static_cast<lua_Number>(x)); }
    void push_value(int n) { lua_pushinteger(L, static_cast<lua_Integer>(n)); }

    // Calls the global function `name` with args, protected; a missing or
    // non-function global and any error are reported on standard error
    template <class... Args> void Call(const char* name, Args... args) {
        BeginCall(name, false);
        (push_value(args), ...);
        EndCall(static_cast<int>(sizeof...(Args)));
    }
    // As Call with no arguments, but a nil global is passed over silently
    void CallIfSet(const char* name) {
        BeginCall(name, true);
        EndCall(0);
    }

    // Calls the function under the `nargs` arguments on top of the stack,
    // protected, as a callback is called (the watchdog, the traceback); an
    // error is reported (`cause`: see Error) and false given. The function and
    // its arguments are taken; on success its `nresults` results stay.
    bool PCall(int nargs, int nresults, bool cause = false);

    // Runs fn(data) inside a protected call; a Lua error it raises (from a
    // metamethod on _G, or out of memory) is reported and false returned
    bool Protect(void (*fn)(Script&, void*), void* data);

    // Reports an error found in the game: the line below, or in development
    // mode the Dev's fold and band. `traceback` may be empty; `cause` for an
    // error that explains the ones after it (main.lua did not run, or asked
    // for what this host does not have), which the band keeps showing.
    void Error(std::string_view text, std::string_view traceback = {}, bool cause = false) noexcept;
    // Development mode only: what the host logged as a warning line about a
    // call of the script (a load that failed, a name not in the cache),
    // `format` with `arg`, is an error too, at the script's line that made the
    // call: "main.lua:12: TEXTURE FAIL: sheets.png". Without development mode
    // it does nothing. Call it from a C function the script called.
    static void CallerProblem(lua_State* L, const char* format, const char* arg) noexcept;
    // "[Lua Error] text", then the traceback's lines if there is one
    static void WriteErrorLine(std::string_view text, std::string_view traceback = {}) noexcept;

    lua_State* L;
    // Development mode's errors, band and file watcher; null when it is off
    Dev* dev = nullptr;
    // The debugger's tap; null without one
    ScriptTap* tap = nullptr;

  private:
    void BeginCall(const char* name, bool optional);
    void EndCall(int nargs);
    // Writes the error line for the error value on top of the stack, pops it;
    // `cause` for an error of main.lua itself
    void ReportError(bool cause = false);
    // In development mode or with a debugger, pushes the message handler
    // (that keeps the traceback, that lets the debugger stop) and gives its
    // stack index; otherwise 0
    int PushHandler();
    bool HasHandler() const { return dev != nullptr || tap != nullptr; }
    // In development mode, the watchdog's clock around a call into the script
    void Arm();
    void Disarm();
};
