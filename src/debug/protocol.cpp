// The Debug Adapter Protocol's requests, as the debug server answers them.
#include <cstdio>
#include <string>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>

#include "debug/server.h"

namespace debug {

namespace {

// Boost's view may be a type of its own, hence the conversion. It copies nothing; assigning the
// result to a JSON value does.
boost::json::string_view sv(std::string_view s) {
    return boost::json::string_view(s.data(), s.size());
}

// A ref other than 0 tells the editor that the value can be unfolded; it comes back as
// variablesReference in a variables request.
boost::json::object shown_variable(const Shown& s) {
    boost::json::object v;
    v["name"] = sv(s.name);
    v["value"] = sv(s.value);
    v["type"] = sv(s.type);
    v["variablesReference"] = s.ref;
    return v;
}

// Each flag makes the editor offer a feature, so it must match what the handlers read: condition,
// hitCondition and logMessage in SetBreakpoints, for instance. The filter's name "error" is the
// one Handle looks for.
boost::json::object capabilities() {
    boost::json::object c;
    c["supportsConfigurationDoneRequest"] = true;
    c["supportsConditionalBreakpoints"] = true;
    c["supportsHitConditionalBreakpoints"] = true;
    c["supportsLogPoints"] = true;
    c["supportsFunctionBreakpoints"] = true;
    c["supportsEvaluateForHovers"] = true;
    c["supportsDelayedStackTraceLoading"] = true;
    boost::json::object filter;
    filter["filter"] = "error";
    filter["label"] = "Errors the game reports";
    filter["description"] = "Stops where an error the host would report is raised";
    // Goes with break_on_error, which Disconnected sets back to true for the next editor.
    filter["default"] = true;
    c["exceptionBreakpointFilters"] = boost::json::array{filter};
    return c;
}

// Budget of an evaluation while the game runs (a hook cannot stop one made
// while the game is stopped: hooks do not run inside a hook)
constexpr int evaluation_budget = 50000000;

// Called by Lua once the count of instructions is used up. luaL_error does not return: it unwinds
// the running expression, which Evaluate then sees as a failed evaluation.
void budget_hook(lua_State* L, lua_Debug*) {
    luaL_error(L, "the evaluation ran for too long and was stopped");
}

} // namespace

// Responses and events both go out through here, so they share one run of seq numbers. The object
// is taken by value because seq is added to it before it is moved into the frame.
void Server::Send(boost::json::object message) {
    message["seq"] = seq++;
    connection.Write(Framed(boost::json::value(std::move(message))));
}

// The editor pairs an answer with its question by request_seq, so request must be the seq that
// came in. An empty body or message is left out of the answer.
void Server::Respond(long long request, std::string_view command, boost::json::object body,
                     bool success, std::string_view message) {
    boost::json::object r;
    r["type"] = "response";
    r["request_seq"] = request;
    r["command"] = sv(command);
    r["success"] = success;
    if (!message.empty())
        r["message"] = sv(message);
    if (!body.empty())
        r["body"] = std::move(body);
    Send(std::move(r));
}

void Server::Event(std::string_view name, boost::json::object body) {
    boost::json::object e;
    e["type"] = "event";
    e["event"] = sv(name);
    if (!body.empty())
        e["body"] = std::move(body);
    Send(std::move(e));
}

// Runs from Poll, between frames, from the hook or from the loop in Stop, so the handlers look at
// paused to know whether there is a stack to show. No exception may leave it, since a Lua hook can
// be among its callers.
void Server::Handle(const boost::json::value& message) {
    try {
        // The seq and the command are read before the message is judged, so that even a refusal
        // carries them; a missing seq becomes 0.
        const long long request = IntField(&message, "seq", 0);
        const std::string_view command = TextField(&message, "command");
        if (!message.is_object() || TextField(&message, "type") != "request" || command.empty()) {
            Respond(request, command, {}, false,
                    "not a request: an object with \"type\": \"request\", \"seq\" and "
                    "\"command\" is expected");
            return;
        }
        // Stays null when the request has no arguments. The field readers accept null, so the
        // handlers below need no check of their own.
        const boost::json::value* args = nullptr;
        if (const boost::json::object* o = message.if_object())
            args = o->if_contains("arguments");
        if (command == "initialize") {
            Respond(request, command, capabilities());
            // Sent after the answer: it tells the editor that it may now send its breakpoints,
            // which it ends with configurationDone.
            Event("initialized", {});
        } else if (command == "launch" || command == "attach") {
            // The game is already running in this process, so there is nothing to start and the
            // arguments are not read.
            Respond(request, command, {});
        } else if (command == "configurationDone") {
            // Ends the loop in WaitForEditor.
            configured = true;
            Respond(request, command, {});
        } else if (command == "setBreakpoints") {
            SetBreakpoints(request, args);
        } else if (command == "setFunctionBreakpoints") {
            SetFunctionBreakpoints(request, args);
        } else if (command == "setExceptionBreakpoints") {
            // The request names the complete set of filters, so the flag is cleared first and a
            // list without "error" turns these stops off.
            break_on_error = false;
            if (const boost::json::array* filters = ArrayField(args, "filters"))
                for (const boost::json::value& f : *filters)
                    if (const boost::json::string* s = f.if_string(); s != nullptr && *s == "error")
                        break_on_error = true;
            Respond(request, command, {});
        } else if (command == "threads") {
            boost::json::object thread;
            // The same thread id that the stopped and continued events carry in Server::Stop.
            thread["id"] = 1;
            thread["name"] = "game";
            boost::json::object body;
            body["threads"] = boost::json::array{thread};
            Respond(request, command, std::move(body));
        } else if (command == "stackTrace") {
            StackTrace(request, args);
        } else if (command == "scopes") {
            Scopes(request, args);
        } else if (command == "variables") {
            Variables(request, args);
        } else if (command == "evaluate") {
            Evaluate(request, args);
        } else if (command == "continue") {
            Resume(request, command, Step::none);
        } else if (command == "next") {
            Resume(request, command, Step::over);
        } else if (command == "stepIn") {
            Resume(request, command, Step::in);
        } else if (command == "stepOut") {
            Resume(request, command, Step::out);
        } else if (command == "pause") {
            // A running game is stopped by the hook at its next line event, so the hook has to be
            // set even if there are no breakpoints. A game already stopped just gets the answer.
            if (!paused) {
                step = Step::pause;
                UpdateHook();
            }
            Respond(request, command, {});
        } else if (command == "disconnect" || command == "terminate") {
            Respond(request, command, {});
            // The answer has to leave before Disconnected closes the connection.
            connection.Flush();
            Disconnected();
        } else {
            Respond(request, command, {}, false,
                    "this debugger does not know the request \"" + std::string(command) + "\"");
        }
    } catch (...) {
        // (Out of memory while building an answer: the request goes unanswered)
    }
}

// The editor sends a file's whole list each time, and this replaces what was set for that path. An
// empty list is therefore how the last breakpoint is taken away.
void Server::SetBreakpoints(long long request, const boost::json::value* args) {
    const std::string_view file = TextField(Field(args, "source"), "path");
    if (file.empty()) {
        Respond(request, "setBreakpoints", {}, false,
                "setBreakpoints needs arguments.source.path, the file's path");
        return;
    }
    std::vector<Breakpoints::Asked> asked;
    if (const boost::json::array* list = ArrayField(args, "breakpoints")) {
        for (const boost::json::value& b : *list) {
            const long long line = IntField(&b, "line", 0);
            // The range is checked before the value is narrowed to int. A line of 12 stays 12,
            // while -3 or 10000000 becomes 0 and keeps its place, since the editor matches answers
            // to its list by position.
            asked.push_back({line > 0 && line < 10000000 ? static_cast<int>(line) : 0,
                             std::string(TextField(&b, "condition")),
                             std::string(TextField(&b, "hitCondition")),
                             std::string(TextField(&b, "logMessage"))});
        }
    } else if (const boost::json::array* lines = ArrayField(args, "lines")) {
        // The protocol's older form, bare line numbers without conditions; it is read when there
        // is no breakpoints array.
        for (const boost::json::value& l : *lines) {
            const std::int64_t* line = l.if_int64();
            asked.push_back(
                {line != nullptr && *line > 0 && *line < 10000000 ? static_cast<int>(*line) : 0,
                 {},
                 {},
                 {}});
        }
    }
    const std::string path_set = editor_path(file);
    const std::vector<Breakpoint>& set = breakpoints.Set(L, path_set, asked);
    boost::json::array answer;
    for (const Breakpoint& b : set) {
        boost::json::object o;
        o["id"] = b.id;
        o["verified"] = b.verified;
        // The line comes from the stored breakpoint, not from the request, so the editor shows the
        // place the debugger holds.
        o["line"] = b.line;
        if (!b.message.empty())
            o["message"] = sv(b.message);
        boost::json::object src;
        src["path"] = sv(path_set);
        o["source"] = std::move(src);
        answer.push_back(std::move(o));
    }
    boost::json::object body;
    body["breakpoints"] = std::move(answer);
    Respond(request, "setBreakpoints", std::move(body));
    // The first breakpoint sets the hook and the last one removed lets it go.
    UpdateHook();
}

void Server::SetFunctionBreakpoints(long long request, const boost::json::value* args) {
    std::vector<FunctionBreakpoint> list;
    if (const boost::json::array* asked = ArrayField(args, "breakpoints")) {
        for (const boost::json::value& b : *asked) {
            FunctionBreakpoint f{0,
                                 std::string(TextField(&b, "name")),
                                 std::string(TextField(&b, "condition")),
                                 {},
                                 0};
            if (!f.name.empty() && f.hit.Read(TextField(&b, "hitCondition")))
                list.push_back(std::move(f));
        }
    }
    boost::json::array answer;
    for (const FunctionBreakpoint& f : breakpoints.SetFunctions(std::move(list))) {
        boost::json::object o;
        o["id"] = f.id;
        // Names are matched when a call happens, by Breakpoints::AtCall in the hook, so there is
        // nothing to confirm at this point.
        o["verified"] = true;
        answer.push_back(std::move(o));
    }
    boost::json::object body;
    body["breakpoints"] = std::move(answer);
    Respond(request, "setFunctionBreakpoints", std::move(body));
    // Function breakpoints need call events besides line events, and UpdateHook changes the mask
    // to fit.
    UpdateHook();
}

// The frames are read from the stopped Lua stack, so a running game is refused.
void Server::StackTrace(long long request, const boost::json::value* args) {
    if (!paused) {
        Respond(request, "stackTrace", {}, false, "the game is running; pause it first");
        return;
    }
    std::vector<FrameInfo> frames;
    long long total = 0;
    // Missing numbers are read as 0: from the top frame, with no limit of levels by the protocol's
    // meaning. The total lets the editor fetch a deep stack in portions.
    inspector.Frames(IntField(args, "startFrame", 0), IntField(args, "levels", 0), frames, total);
    boost::json::array list;
    for (const FrameInfo& f : frames) {
        boost::json::object o;
        o["id"] = f.id;
        o["name"] = sv(f.name);
        // Lua gives -1 where a frame has no current line, as in a C function; line and column are
        // then both sent as 0.
        o["line"] = f.line > 0 ? f.line : 0;
        o["column"] = f.line > 0 ? 1 : 0;
        if (!f.path.empty()) {
            boost::json::object src;
            const std::size_t slash = f.path.find_last_of('/');
            // Gives "main.lua" for "/game/src/main.lua". The temporary string lives until the end
            // of the statement, by which time its text has been copied.
            src["name"] = sv(slash == std::string::npos ? f.path : f.path.substr(slash + 1));
            src["path"] = sv(f.path);
            o["source"] = std::move(src);
        } else {
            // A frame without a file has nothing to open, so the editor is asked to show it
            // dimmed.
            o["presentationHint"] = "subtle";
        }
        list.push_back(std::move(o));
    }
    boost::json::object body;
    body["stackFrames"] = std::move(list);
    body["totalFrames"] = total;
    Respond(request, "stackTrace", std::move(body));
}

// The frameId is one that StackTrace handed out during this stop. paused is tested first, so the
// inspector is not asked while the game runs.
void Server::Scopes(long long request, const boost::json::value* args) {
    std::vector<Shown> scopes;
    if (!paused || !inspector.Scopes(IntField(args, "frameId", 0), scopes)) {
        Respond(request, "scopes", {}, false, "no such frame (is the game stopped?)");
        return;
    }
    boost::json::array list;
    for (const Shown& s : scopes) {
        boost::json::object o;
        o["name"] = sv(s.name);
        o["variablesReference"] = s.ref;
        // Tells the editor not to fetch the globals until the user unfolds them. Both tests here
        // rest on the names the inspector gives its scopes.
        o["expensive"] = s.name == "Globals";
        if (s.name == "Locals")
            o["presentationHint"] = "locals";
        list.push_back(std::move(o));
    }
    boost::json::object body;
    body["scopes"] = std::move(list);
    Respond(request, "scopes", std::move(body));
}

// The reference is one given out by Scopes, Evaluate or an earlier call of this. start and count
// ask for a part of a long list and are 0 when the editor leaves them out.
void Server::Variables(long long request, const boost::json::value* args) {
    std::vector<Shown> children;
    if (!paused ||
        !inspector.Children(IntField(args, "variablesReference", 0), IntField(args, "start", 0),
                            IntField(args, "count", 0), children)) {
        Respond(request, "variables", {}, false, "no such variables (is the game stopped?)");
        return;
    }
    boost::json::array list;
    for (const Shown& s : children)
        list.push_back(shown_variable(s));
    boost::json::object body;
    body["variables"] = std::move(list);
    Respond(request, "variables", std::move(body));
}

// While stopped, the expression is evaluated in the frame the editor names; otherwise it sees
// frame 0 and runs under the instruction budget.
void Server::Evaluate(long long request, const boost::json::value* args) {
    const std::string_view expression = TextField(args, "expression");
    if (L == nullptr || expression.empty()) {
        Respond(request, "evaluate", {}, false, L == nullptr ? "no game" : "no expression");
        return;
    }
    Evaluation e;
    if (paused) {
        e = inspector.Evaluate(L, IntField(args, "frameId", 0), expression);
    } else {
        // Between frames, on the globals, with a budget
        lua_Hook old = lua_gethook(L);
        // A Lua state has one hook, so setting the budget's replaces the debugger's or the
        // watchdog's. All three parts are kept to put it back exactly.
        const int mask = lua_gethookmask(L), count = lua_gethookcount(L);
        lua_sethook(L, budget_hook, LUA_MASKCOUNT, evaluation_budget);
        e = inspector.Evaluate(L, 0, expression);
        // Done before the result is looked at, so a failed evaluation restores the hook as well.
        // Left in place, the budget hook would raise its error in the game's own code.
        lua_sethook(L, old, mask, count);
    }
    if (!e.ok) {
        // On failure the result's value holds the error text, which becomes the answer's message.
        Respond(request, "evaluate", {}, false, e.result.value);
        return;
    }
    boost::json::object body;
    body["result"] = sv(e.result.value);
    body["type"] = sv(e.result.type);
    body["variablesReference"] = e.result.ref;
    Respond(request, "evaluate", std::move(body));
}

// Changes the flags and answers, no more. Clearing paused ends the loop in Stop, which then works
// out step_depth from step and calls UpdateHook, so step must be set by the time that loop ends.
void Server::Resume(long long request, std::string_view command, Step next) {
    if (!paused) {
        Respond(request, command, {}, false, "the game is not stopped");
        return;
    }
    step = next;
    paused = false;
    boost::json::object body;
    if (command == "continue")
        body["allThreadsContinued"] = true;
    Respond(request, command, std::move(body));
}

} // namespace debug
