// The debug server: the socket, the hook, the stops.
#include "debug/server.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <raylib.h>

#include "Script.h"
#include "dev/dev.h"

namespace debug {

namespace {

// The one server whose hook is set (one state, one editor)
Server* hooked_server = nullptr;

// Milliseconds between two looks at the socket and the window while stopped
constexpr int stopped_poll_ms = 16;
// Line events of the hook between two looks at the socket
constexpr long events_between_polls = 8192;

} // namespace

std::unique_ptr<Debugger> debugger_from_environment() {
    const char* value = std::getenv("LUAHOST_DEBUG");
    if (value == nullptr || *value == '\0')
        return nullptr;
    std::string problem;
    const int port = parse_debug_address(value, problem);
    // A negative port marks an address that could not be read, and problem then holds the reason;
    // 0 is valid and asks for a free port.
    if (port < 0) {
        std::fprintf(stderr, "[debug] %s\n", problem.c_str());
        return nullptr;
    }
    const char* wait = std::getenv("LUAHOST_DEBUG_WAIT");
    auto server = std::make_unique<Server>(port, wait != nullptr && std::strcmp(wait, "1") == 0);
    // The constructor does not report a failed listen, so it is asked for here, before the server
    // is handed out.
    if (!server->Listening()) {
        std::fprintf(stderr, "[debug] cannot listen on 127.0.0.1:%d: %s\n", port,
                     server->Problem().c_str());
        return nullptr;
    }
    // Port() and not port: when 0 was asked for, this is the number the editor needs.
    std::fprintf(stderr, "[debug] listening on 127.0.0.1:%d\n", server->Port());
    return server;
}

Server::Server(int port, bool wait) : listener(port), wait(wait) {
    // The server owns the tap and lends it to the script; the destructor deletes it.
    tap = new ScriptTap{Raised, ErrorLine, this};
}

Server::~Server() {
    // Comes before the delete, since the script still points at the tap until Detach clears it.
    Detach();
    delete tap;
}

void Server::Attach(Script& s) {
    script = &s;
    L = s.L;
    s.tap = tap;
    // Lua calls Hook and Print as plain functions without a server pointer; they find the server
    // through this.
    hooked_server = this;
    // A new state does not have our hook yet, whatever the last one had; UpdateHook below sets it
    // if breakpoints are waiting.
    hooked = false;
    // print copies its line to the editor's console: the same bytes on
    // standard output as the base library's print
    lua_pushcfunction(L, Print);
    lua_setglobal(L, "print");
    UpdateHook();
}

// The connection and the breakpoints stay, so an editor keeps its session when another state is
// attached. A second call, as from the destructor, finds L and script null and skips them.
void Server::Detach() {
    if (L != nullptr && hooked)
        lua_sethook(L, nullptr, 0, 0);
    if (script != nullptr)
        script->tap = nullptr;
    inspector.End();
    script = nullptr;
    L = nullptr;
    hooked = false;
    step = Step::none;
    if (hooked_server == this)
        hooked_server = nullptr;
}

void Server::Frame() {
    Poll();
    // Another hook (development mode's watchdog) may have replaced ours
    if (hooked && L != nullptr && lua_gethook(L) != Hook)
        hooked = false;
    // Puts the hook back if it was replaced and is still needed.
    UpdateHook();
}

void Server::WaitForEditor() {
    if (!wait || waited)
        return;
    waited = true;
    std::fputs("[debug] waiting for an editor (LUAHOST_DEBUG_WAIT=1)\n", stderr);
    // Ends when the editor has sent configurationDone or the window is being closed. Input is
    // polled in each round because WindowShouldClose depends on it.
    while (!configured && !WindowShouldClose()) {
        PollInputEvents();
        if (connection.Open())
            connection.Wait(stopped_poll_ms);
        else
            listener.Wait(stopped_poll_ms);
        Poll();
    }
    UpdateHook();
}

// One read may hold several messages or a part of one, so it takes messages until none is left
// whole.
void Server::Receive(std::string_view bytes) {
    reader.Feed(bytes);
    boost::json::value message;
    for (;;) {
        switch (reader.Take(message)) {
        case MessageReader::Next::none:
            return;
        case MessageReader::Next::message:
            // A disconnect request replaces the reader in here. The next Take then finds an empty
            // buffer and the loop ends.
            Handle(message);
            break;
        case MessageReader::Next::bad:
            // The request's own seq and command could not be read, so 0 and an empty command stand
            // in the answer.
            Respond(0, "", {}, false, reader.Problem());
            break;
        case MessageReader::Next::broken:
            Respond(0, "", {}, false, reader.Problem() + "; the connection is closed");
            connection.Flush();
            Disconnected();
            return;
        }
    }
}

void Server::Poll() {
    // One editor at a time: another one is let go at once
    for (Socket s = listener.Accept(); s.Open(); s = listener.Accept()) {
        if (connection.Open())
            continue;
        connection = Connection(std::move(s));
        // A fresh reader, so half a message or a broken state from the last connection does not
        // spoil this one.
        reader = MessageReader();
        configured = false;
        std::fputs("[debug] an editor connected\n", stderr);
    }
    if (!connection.Open())
        return;
    incoming.clear();
    const bool open = connection.Read(incoming);
    if (!incoming.empty())
        Receive(incoming);
    // Looked at after the bytes were handled, so the last requests of an editor that has just
    // closed still count.
    if (!open && !connection.Open()) {
        Disconnected();
        return;
    }
    connection.Flush();
}

// Forgets all that the editor set. Clearing paused also ends the loop in Stop, so a stopped game
// goes on when its editor leaves.
void Server::Disconnected() {
    if (connection.Open() || paused || breakpoints.Any() || breakpoints.AnyFunctions())
        std::fputs("[debug] the editor left; the game runs on\n", stderr);
    connection.Close();
    reader = MessageReader();
    breakpoints.Clear();
    step = Step::none;
    paused = false;
    configured = false;
    break_on_error = true;
    UpdateHook();
}

// Decides from the breakpoints, the step and closing whether the hook is needed, so it must be
// called after a change to one of them. Without a need there is no hook, and the game does not pay
// for line events.
void Server::UpdateHook() {
    if (L == nullptr)
        return;
    const bool need =
        !closing && (breakpoints.Any() || breakpoints.AnyFunctions() || step != Step::none);
    if (need) {
        const int mask = LUA_MASKLINE | (breakpoints.AnyFunctions() ? LUA_MASKCALL : 0);
        if (!hooked || lua_gethookmask(L) != mask || lua_gethook(L) != Hook)
            lua_sethook(L, Hook, mask, 0);
        hooked = true;
    } else if (hooked) {
        // A hook that someone else has set since is left alone.
        if (lua_gethook(L) == Hook)
            lua_sethook(L, nullptr, 0, 0);
        hooked = false;
    }
}

// Holds the game inside the hook or the error callback: the loop answers the editor until a
// request clears paused. base is the number of stack levels to skip, 0 from the hook and 1 from
// Raised.
void Server::Stop(int base, const char* reason, std::string_view text) {
    if (!connection.Open() || closing || paused)
        return;
    paused = true;
    step = Step::none;
    // Comes before the stopped event, because the editor asks for the stack as soon as it hears of
    // the stop.
    inspector.Begin(L, base);
    boost::json::object body;
    body["reason"] = reason;
    body["threadId"] = 1;
    body["allThreadsStopped"] = true;
    if (!text.empty()) {
        body["text"] = boost::json::string_view(text.data(), text.size());
        body["description"] = boost::json::string_view(text.data(), text.size());
    }
    Event("stopped", std::move(body));
    while (paused) {
        connection.Flush();
        if (!connection.Open()) {
            Disconnected();
            break;
        }
        // The window answers its desktop; closing it lets the game go
        PollInputEvents();
        if (WindowShouldClose()) {
            closing = true;
            break;
        }
        // The time stopped is not the script's: the watchdog's clocks start again
        if (script != nullptr && script->dev != nullptr)
            script->dev->watchdog.Restart();
        connection.Wait(stopped_poll_ms);
        Poll();
    }
    // Still true if the loop was left because the window is closing.
    paused = false;
    inspector.End();
    if (script != nullptr && script->dev != nullptr)
        script->dev->watchdog.Restart();
    // The depth is taken at the line being left. From depth 3, a step over stops next at depth 3
    // or less, and a step out at 2 or less.
    if (step == Step::over || step == Step::out)
        step_depth = Inspector::Depth(L) - base;
    if (closing) {
        step = Step::none;
        breakpoints.Clear();
    }
    if (connection.Open() && !closing) {
        boost::json::object body;
        body["threadId"] = 1;
        body["allThreadsContinued"] = true;
        Event("continued", std::move(body));
        connection.Flush();
    }
    UpdateHook();
}

// Called by Lua for line events, and for calls when function breakpoints are set. Events of
// another lua_State, such as a coroutine's, are passed over.
void Server::Hook(lua_State* L, lua_Debug* ar) {
    Server* self = hooked_server;
    if (self == nullptr || self->L != L || self->paused)
        return;
    // Lets requests through during a long frame while the hook is set. The poll can take the hook
    // away, so that is checked before going on.
    if (++self->hook_events >= events_between_polls) {
        self->hook_events = 0;
        self->Poll();
        if (self->paused || !self->hooked)
            return;
    }
    if (ar->event == LUA_HOOKCALL || ar->event == LUA_HOOKTAILCALL) {
        if (FunctionBreakpoint* f = self->breakpoints.AtCall(L, ar)) {
            ++f->hits;
            std::string error;
            if (f->hit.Stops(f->hits) &&
                (f->condition.empty() || Inspector::Holds(L, 0, f->condition, error))) {
                // Stops at the function's first line
                self->step = Step::entry;
                self->UpdateHook();
            }
        }
        return;
    }
    if (ar->event != LUA_HOOKLINE)
        return;
    // The step is looked at before the breakpoints, and a stop for it returns, so one line does
    // not stop twice.
    switch (self->step) {
    case Step::none:
        break;
    case Step::pause:
        self->Stop(0, "pause", {});
        return;
    case Step::in:
        self->Stop(0, "step", {});
        return;
    case Step::entry:
        self->Stop(0, "function breakpoint", {});
        return;
    case Step::over:
        if (Inspector::Depth(L) <= self->step_depth) {
            self->Stop(0, "step", {});
            return;
        }
        break;
    case Step::out:
        if (Inspector::Depth(L) < self->step_depth) {
            self->Stop(0, "step", {});
            return;
        }
        break;
    }
    // Also reached during an unfinished step, so a breakpoint inside a function being stepped over
    // still stops.
    Breakpoint* b = self->breakpoints.At(L, ar);
    if (b == nullptr)
        return;
    std::string error;
    if (!b->condition.empty() && !Inspector::Holds(L, 0, b->condition, error))
        return;
    // Reached with an error text when Holds gave true in spite of it: the editor is told why, and
    // the hit counts.
    if (!error.empty())
        self->Output("stderr", "[debug] the breakpoint's condition failed: " + error + "\n");
    // Counts just the passes whose condition held, so hitCondition works on those.
    ++b->hits;
    if (!b->hit.Stops(b->hits))
        return;
    // A breakpoint with a log text writes it and lets the game run on.
    if (!b->log.empty()) {
        self->Output("console", Inspector::Interpolate(L, 0, b->log) + "\n");
        return;
    }
    self->Stop(0, "breakpoint", {});
}

void Server::Raised(lua_State* L) {
    Server* self = hooked_server;
    if (self == nullptr || self->L != L || !self->break_on_error || !self->connection.Open())
        return;
    // The error's text as the host will report it, without metamethods
    const int type = lua_type(L, -1);
    std::string text;
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        // lua_tolstring turns a number into a string in place, so it works on a copy and the error
        // value stays as it was. The text is copied out before the pop, after which Lua may free
        // it.
        lua_pushvalue(L, -1);
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        text.assign(s, len);
        lua_settop(L, -2);
    } else {
        text = std::string("(error object is a ") + lua_typename(L, type) + " value)";
    }
    self->Stop(1, "exception", text);
}

// data is the server that the constructor put in the tap. If memory runs out while the line is
// built, the line is dropped, since no exception may leave a noexcept function.
void Server::ErrorLine(void* data, std::string_view text, std::string_view traceback) noexcept {
    Server* self = static_cast<Server*>(data);
    std::string line;
    try {
        line = "[Lua Error] ";
        line.append(text);
        line += '\n';
        if (!traceback.empty()) {
            line.append(traceback);
            line += '\n';
        }
    } catch (...) {
        return;
    }
    self->Output("stderr", line);
}

// The base library's print, and the line to the editor's console too
int Server::Print(lua_State* L) {
    const int n = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            luaL_addchar(&b, '\t');
        // Honours __tostring and leaves the text on the stack, from where luaL_addvalue takes it
        // into the buffer.
        luaL_tolstring(L, i, nullptr);
        luaL_addvalue(&b);
    }
    luaL_addchar(&b, '\n');
    luaL_pushresult(&b);
    size_t len = 0;
    const char* line = lua_tolstring(L, -1, &len);
    // Written by length, so zero bytes inside a string come out too. The string stays on the
    // stack, which keeps line valid for the editor's copy.
    std::fwrite(line, 1, len, stdout);
    std::fflush(stdout);
    if (hooked_server != nullptr && hooked_server->script == Script::Of(L))
        hooked_server->Output("stdout", std::string_view(line, len));
    return 0;
}

// Text is dropped while too much is queued, so a game that prints faster than the editor reads
// does not fill the memory. Answers to requests do not pass this limit.
void Server::Output(std::string_view category, std::string_view text) noexcept {
    if (!connection.Open() || connection.Queued() > Connection::max_queued)
        return;
    try {
        boost::json::object body;
        body["category"] = boost::json::string_view(category.data(), category.size());
        body["output"] = boost::json::string_view(text.data(), text.size());
        Event("output", std::move(body));
    } catch (...) {
    }
}

} // namespace debug
