// The debugger the engine holds when LUAHOST_DEBUG asks for one: an editor
// connects to it over the Debug Adapter Protocol (debug/server.h). Without
// LUAHOST_DEBUG there is none: no hook, no thread, no socket. A build
// without it (the exported games') answers every request for one with a
// line saying so.
#pragma once

#include <memory>

class Script;

namespace debug {

class Debugger {
  public:
    virtual ~Debugger() = default;
    // A fresh state, before main.lua runs
    virtual void Attach(Script& script) = 0;
    // Before the state closes
    virtual void Detach() = 0;
    // Once a frame, before the game's callbacks: reads the editor's requests
    virtual void Frame() = 0;
    // Before _Init, the first time: with LUAHOST_DEBUG_WAIT=1, waits until
    // an editor has connected and set its breakpoints
    virtual void WaitForEditor() = 0;
};

// LUAHOST_DEBUG=PORT (or 127.0.0.1:PORT; 0: a free port, named on standard
// error): a debugger listening there; null
// when the variable is unset or empty, and when it cannot listen (a line on
// standard error says why)
std::unique_ptr<Debugger> debugger_from_environment();

} // namespace debug
