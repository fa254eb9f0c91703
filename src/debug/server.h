// The debug server: one editor at a time on 127.0.0.1:PORT, speaking the
// Debug Adapter Protocol, all of it on the thread that runs the game.
//
// The socket is read once a frame and, while the game is stopped, in a loop
// that also keeps the window answering its desktop (its events polled,
// nothing drawn) and holds the watchdog's clocks. A stop happens inside the
// Lua hook (a breakpoint, a step, a pause) or inside the message handler of
// the host's calls (an error, where it was raised, before the stack
// unwinds). The hook is set only while there is something for it to do: a
// breakpoint, a step or a pause pending; with an editor attached and
// nothing set, a frame costs one non-blocking read of the socket.
#pragma once

#include <string>
#include <string_view>

#include <boost/json/value.hpp>
#include <lua.hpp>

#include "debug/breakpoints.h"
#include "debug/debugger.h"
#include "debug/messages.h"
#include "debug/socket.h"
#include "debug/variables.h"

class Script;
struct ScriptTap;

namespace debug {

class Server final : public Debugger {
  public:
    // Listens on 127.0.0.1:port (0: a free port the system picks); port -1:
    // no socket (requests come through Receive only, the replies go nowhere)
    explicit Server(int port, bool wait = false);
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool Listening() const { return listener.Open(); }
    int Port() const { return listener.Port(); }
    const std::string& Problem() const { return listener.Problem(); }

    void Attach(Script& script) override;
    void Detach() override;
    void Frame() override;
    void WaitForEditor() override;

    // Bytes as if read from the editor's socket: every whole request in
    // them is handled
    void Receive(std::string_view bytes);
    // One request (protocol.cpp)
    void Handle(const boost::json::value& message);
    // An output event: a line the game printed, an error line
    void Output(std::string_view category, std::string_view text) noexcept;

  private:
    // `entry`: a function breakpoint's function was called
    enum class Step { none, pause, in, over, out, entry };

    // protocol.cpp: replies, events and the requests
    void Respond(long long request, std::string_view command, boost::json::object body,
                 bool success = true, std::string_view message = {});
    void Event(std::string_view name, boost::json::object body);
    void Send(boost::json::object message);
    void SetBreakpoints(long long seq, const boost::json::value* args);
    void SetFunctionBreakpoints(long long seq, const boost::json::value* args);
    void StackTrace(long long seq, const boost::json::value* args);
    void Scopes(long long seq, const boost::json::value* args);
    void Variables(long long seq, const boost::json::value* args);
    void Evaluate(long long seq, const boost::json::value* args);
    void Resume(long long seq, std::string_view command, Step step);

    // Accepts an editor, reads and handles what it sent
    void Poll();
    // The editor left (or the game let it go): everything it set is gone,
    // the game runs on
    void Disconnected();
    // The hook this state needs now: set, changed or taken away
    void UpdateHook();
    // Stops the game here until the editor lets it go. `base` is the stack
    // level of the top frame shown (0 in a hook, 1 in a message handler).
    void Stop(int base, const char* reason, std::string_view text);

    static void Hook(lua_State* L, lua_Debug* ar);
    static void Raised(lua_State* L);
    static void ErrorLine(void* data, std::string_view text, std::string_view traceback) noexcept;
    static int Print(lua_State* L);

    Listener listener;
    Connection connection;
    MessageReader reader;
    Breakpoints breakpoints;
    Inspector inspector;
    std::string incoming;

    Script* script = nullptr;
    lua_State* L = nullptr;
    ScriptTap* tap = nullptr;
    bool wait;
    bool waited = false;
    bool configured = false; // configurationDone came
    bool break_on_error = true;
    bool paused = false;
    bool closing = false; // the window is closing: no more stops
    bool hooked = false;
    Step step = Step::none;
    int step_depth = 0;
    long long seq = 1;
    long hook_events = 0;
};

} // namespace debug
