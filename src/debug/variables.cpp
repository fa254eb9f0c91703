// The stopped game's frames, scopes, values and evaluations.
#include "debug/variables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "debug/breakpoints.h"

namespace debug {

namespace {

// The registry key of the table that keeps the values the editor may open
const char anchors_key = 0;

// Runs fn(L) with `data` as a light userdata at index 1, protected; the
// error's text in `error` when it fails. Inside fn the stack levels of its
// caller are one deeper (fn's own frame is level 0).
bool run(lua_State* L, lua_CFunction fn, void* data, std::string* error) {
    // lua_checkstack reports a full stack by its result, where pushing without room would be
    // undefined.
    if (!lua_checkstack(L, 8)) {
        if (error != nullptr)
            *error = "the Lua stack is full";
        return false;
    }
    const int top = lua_gettop(L);
    lua_pushcfunction(L, fn);
    lua_pushlightuserdata(L, data);
    const bool ok = lua_pcall(L, 1, 0, 0) == LUA_OK;
    if (!ok && error != nullptr) {
        size_t len = 0;
        // Only a true string is read, with its length, so zero bytes inside it survive. The text
        // must be copied before the stack is cut back, as the stack is what keeps it alive.
        const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &len) : nullptr;
        error->assign(text != nullptr ? text : "(error object is not a string)",
                      text != nullptr ? len : std::strlen("(error object is not a string)"));
    }
    lua_settop(L, top);
    return ok;
}

// The value at `index` as the editor shows it, without metamethods; a
// table, function with upvalues or userdata with a metatable opens, through
// an anchor, when `inspector` is given
void describe(lua_State* L, int index, Shown& out, Inspector* inspector) {
    // Made absolute because the pushes below would shift a relative index such as -1. Each branch
    // pops what it pushed, so the caller's stack is unchanged on return.
    index = lua_absindex(L, index);
    const int type = lua_type(L, index);
    out.type = lua_typename(L, type);
    char text[128];
    bool opens = false;
    switch (type) {
    case LUA_TNIL:
        out.value = "nil";
        break;
    case LUA_TBOOLEAN:
        out.value = lua_toboolean(L, index) ? "true" : "false";
        break;
    case LUA_TNUMBER: {
        // As tostring writes it (1.0 for a float), converting a copy
        lua_pushvalue(L, index);
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        out.value.assign(s, len);
        lua_settop(L, -2);
        break;
    }
    case LUA_TSTRING: {
        size_t len = 0;
        const char* s = lua_tolstring(L, index, &len);
        out.value.assign(1, '"');
        out.value.append(s, std::min(len, Inspector::max_string));
        out.value += '"';
        if (len > Inspector::max_string) {
            std::snprintf(text, sizeof text, "... (%zu bytes)", len);
            out.value += text;
        }
        break;
    }
    case LUA_TTABLE: {
        // The raw length, so no __len of the game runs: {1, 2, 3} shows " [3]" after the address,
        // and a table with only named keys shows no count.
        const lua_Unsigned n = lua_rawlen(L, index);
        std::snprintf(text, sizeof text, "table: %p", lua_topointer(L, index));
        out.value = text;
        if (n > 0) {
            std::snprintf(text, sizeof text, " [%llu]", static_cast<unsigned long long>(n));
            out.value += text;
        }
        // Asks only whether there is a first pair. lua_next then leaves a key and a value to drop;
        // on an empty table it leaves nothing.
        lua_pushnil(L);
        opens = lua_next(L, index) != 0;
        if (opens)
            lua_settop(L, -3);
        if (lua_getmetatable(L, index)) {
            lua_settop(L, -2);
            opens = true;
        }
        break;
    }
    case LUA_TFUNCTION: {
        lua_Debug ar;
        lua_pushvalue(L, index);
        lua_getinfo(L, ">S", &ar);
        if (ar.what[0] == 'C')
            std::snprintf(text, sizeof text, "function: builtin: %p", lua_topointer(L, index));
        else
            std::snprintf(text, sizeof text, "function: %s:%d", ar.short_src, ar.linedefined);
        out.value = text;
        // The name is not needed, only whether a first upvalue exists; a function without one has
        // nothing to open.
        opens = lua_getupvalue(L, index, 1) != nullptr;
        if (opens)
            lua_settop(L, -2);
        break;
    }
    default:
        std::snprintf(text, sizeof text, "%s: %p", lua_typename(L, type), lua_topointer(L, index));
        out.value = text;
        if (lua_getmetatable(L, index)) {
            lua_settop(L, -2);
            opens = true;
        }
        break;
    }
    out.ref = 0;
    // The anchor table in the registry keeps the value from being collected while the editor may
    // still open it; Inspector::End drops the table. References and anchors count apart, since
    // scopes take a reference but no anchor: after one Scopes call (references 1 to 3) the first
    // table shown gets anchor 1 and reference 4. A `ref` of 0 means the value does not open.
    if (opens && inspector != nullptr && inspector->Active()) {
        lua_rawgetp(L, LUA_REGISTRYINDEX, &anchors_key);
        if (!lua_istable(L, -1)) {
            lua_settop(L, -2);
            lua_createtable(L, 16, 0);
            lua_pushvalue(L, -1);
            lua_rawsetp(L, LUA_REGISTRYINDEX, &anchors_key);
        }
        lua_pushvalue(L, index);
        lua_rawseti(L, -2, ++inspector->anchors);
        lua_settop(L, -2);
        inspector->refs.push_back({Inspector::Ref::value, 0, inspector->anchors});
        out.ref = static_cast<long long>(inspector->refs.size());
    }
}

// A table's key as a name: strings as they are, other keys in brackets
void key_name(lua_State* L, int index, std::string& name) {
    // lua_tolstring may run only on a key that is a string already: it converts a number in place,
    // which would confuse the lua_next walk in `list`. Other keys go through describe without an
    // inspector, so they take no reference: the key 1 becomes "[1]", and true becomes "[true]".
    if (lua_type(L, index) == LUA_TSTRING) {
        size_t len = 0;
        const char* s = lua_tolstring(L, index, &len);
        name.assign(s, std::min(len, Inspector::max_string));
        return;
    }
    Shown key;
    describe(L, index, key, nullptr);
    name = "[" + key.value + "]";
}

// What Children hands to `list` through the light userdata. `start` and `count` cut a page out of
// the children, and `out` must come in empty because its size is compared with `count`.
struct ListJob {
    Inspector* inspector;
    const Inspector::Ref* ref;
    long long start, count;
    std::vector<Shown>* out;
};

void add(ListJob& job, long long& index, lua_State* L, const char* name, size_t len) {
    // The index moves on even for a child that is left out, so positions stay the same from page
    // to page. With start 2 and count 2, the children at 0 and 1 are passed over and those at 2
    // and 3 are kept.
    if (index++ < job.start || static_cast<long long>(job.out->size()) >= job.count)
        return;
    job.out->emplace_back();
    Shown& shown = job.out->back();
    shown.name.assign(name, len);
    describe(L, -1, shown, job.inspector);
}

// Children of a reference; value on top of the stack when it is a table
int list(lua_State* L) {
    ListJob& job = *static_cast<ListJob*>(lua_touserdata(L, 1));
    const Inspector::Ref& ref = *job.ref;
    long long index = 0;
    lua_Debug ar;
    switch (ref.kind) {
    case Inspector::Ref::locals:
        // One level deeper than the reference says, because `list` itself runs as level 0. Names
        // that start with '(' are Lua's own temporaries and are left out; they take no position
        // either.
        if (lua_getstack(L, ref.level + 1, &ar)) {
            for (int n = 1;; ++n) {
                const char* name = lua_getlocal(L, &ar, n);
                if (name == nullptr)
                    break;
                if (name[0] != '(')
                    add(job, index, L, name, std::strlen(name));
                lua_settop(L, 1);
            }
            // The extra arguments of a function with `...`
            for (int n = -1;; --n) {
                // Negative numbers ask lua_getlocal for the extra arguments: -1 is the first and
                // shows as "...[1]". Their positions follow on from the named locals.
                const char* name = lua_getlocal(L, &ar, n);
                if (name == nullptr)
                    break;
                char vararg[32];
                const int len = std::snprintf(vararg, sizeof vararg, "...[%d]", -n);
                add(job, index, L, vararg, static_cast<size_t>(len));
                lua_settop(L, 1);
            }
        }
        return 0;
    case Inspector::Ref::upvalues:
        if (lua_getstack(L, ref.level + 1, &ar)) {
            // Pushes the frame's function at index 2, just above the job, which is why the loop
            // reads upvalues from 2 and cuts the stack back to 2. A C function's upvalues have
            // empty names and show as "?".
            lua_getinfo(L, "f", &ar);
            for (int n = 1;; ++n) {
                const char* name = lua_getupvalue(L, 2, n);
                if (name == nullptr)
                    break;
                add(job, index, L, *name != '\0' ? name : "?",
                    *name != '\0' ? std::strlen(name) : 1);
                lua_settop(L, 2);
            }
        }
        return 0;
    case Inspector::Ref::globals:
        lua_pushglobaltable(L);
        break;
    case Inspector::Ref::value:
        lua_rawgetp(L, LUA_REGISTRYINDEX, &anchors_key);
        if (!lua_istable(L, -1))
            return 0;
        // Fetches the value kept under this anchor and then removes the anchor table from below
        // it, so that both this case and the globals leave just the value on top.
        lua_rawgeti(L, -1, ref.anchor);
        lua_remove(L, -2);
        break;
    }
    const int value = lua_gettop(L);
    if (lua_type(L, value) == LUA_TFUNCTION) {
        for (int n = 1;; ++n) {
            const char* name = lua_getupvalue(L, value, n);
            if (name == nullptr)
                break;
            add(job, index, L, *name != '\0' ? name : "?", *name != '\0' ? std::strlen(name) : 1);
            lua_settop(L, value);
        }
        return 0;
    }
    // The metatable takes position 0 when there is one, and the pairs follow it. A userdata ends
    // after it, having no pairs to walk.
    if (lua_getmetatable(L, value)) {
        add(job, index, L, "[metatable]", 11);
        lua_settop(L, value);
    }
    if (lua_type(L, value) != LUA_TTABLE)
        return 0;
    lua_pushnil(L);
    std::string name;
    // lua_next keeps no fixed order, but repeats the same one while no key is added, so pages fit
    // together. Pairs before `start` are only counted, which saves building names nobody will see,
    // and a full page ends the walk early.
    while (lua_next(L, value) != 0) {
        if (static_cast<long long>(job.out->size()) >= job.count) {
            lua_settop(L, value);
            break;
        }
        if (index >= job.start) {
            key_name(L, -2, name);
            add(job, index, L, name.data(), name.size());
        } else {
            ++index;
        }
        lua_settop(L, -2);
    }
    return 0;
}

// The global name of the function on top of the stack (a callback called
// from the host has no name of its call), or null; the name stays on the
// stack above it
const char* global_name(lua_State* L) {
    // Walks the globals comparing raw, so no __eq runs, and costs time in proportion to their
    // number. Only a function held directly in the globals is found, not one inside a library's
    // table.
    const int fn = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    if (lua_getfield(L, -1, LUA_GNAME) != LUA_TTABLE)
        return nullptr;
    const int globals = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, globals) != 0) {
        if (lua_rawequal(L, -1, fn) && lua_type(L, -2) == LUA_TSTRING)
            return lua_tostring(L, -2);
        lua_settop(L, -2);
    }
    return nullptr;
}

// What Frames hands to `frames`. `total` comes back as the whole depth of the stack, whatever page
// was asked for.
struct FramesJob {
    int base;
    long long start, count;
    std::vector<FrameInfo>* out;
    long long total;
};

int frames(lua_State* L) {
    FramesJob& job = *static_cast<FramesJob*>(lua_touserdata(L, 1));
    lua_Debug ar;
    long long id = 0;
    // Starts one above `base` because this function's own frame is level 0. Ids count from 1: with
    // base 0, id 1 is level 1 here and level 0 for the caller, which is what Inspector::Level
    // works out again.
    for (int level = job.base + 1; lua_getstack(L, level, &ar); ++level) {
        ++id;
        // Frames outside the page are still walked, not broken off, because their number makes up
        // `total`.
        if (id <= job.start || static_cast<long long>(job.out->size()) >= job.count)
            continue;
        lua_getinfo(L, "Slnf", &ar);
        const char* name = ar.name != nullptr ? ar.name : global_name(L);
        job.out->emplace_back();
        FrameInfo& f = job.out->back();
        f.id = id;
        f.line = ar.currentline;
        if (ar.what[0] == 'C')
            f.name = name != nullptr ? std::string("[C] ") + name : "[C] (a call of the host)";
        else
            f.name = name != nullptr ? name : ar.what[0] == 'm' ? "main chunk" : "function";
        // Only after the name was copied into the frame: one from global_name points into a string
        // that this stack keeps alive.
        lua_settop(L, 1);
        if (ar.what[0] != 'C') {
            f.path = source_path(ar.source);
            // A frame that cannot be placed in a file and line still says where it comes from, by
            // Lua's short source name.
            if (f.path.empty() || f.line < 0) {
                char where[LUA_IDSIZE + 16];
                std::snprintf(where, sizeof where, " (%s)", ar.short_src);
                f.name += where;
            }
        }
    }
    job.total = id;
    return 0;
}

// One evaluation's input and outcome. `result` may be null when only `truth` matters, and
// `inspector` may be null when the result must not open.
struct EvalJob {
    int level; // -1: globals only
    std::string_view expression;
    Inspector* inspector;
    Shown* result;
    bool truth;
};

// Pushes the evaluation's environment: the frame's locals and upvalues by
// name over a table whose misses go to the frame's _ENV (or the globals)
void push_environment(lua_State* L, int level) {
    lua_Debug ar;
    // `env` holds copies of the values, and its metatable sits just above it at env + 1 until the
    // end. Assigning to a name held here changes this table only; any other name reaches the
    // frame's _ENV through __newindex.
    const bool frame = level >= 0 && lua_getstack(L, level, &ar);
    lua_createtable(L, 0, 8);
    const int env = lua_gettop(L);
    lua_createtable(L, 0, 2);
    bool found_env = false;
    if (frame) {
        lua_getinfo(L, "f", &ar);
        const int fn = lua_gettop(L);
        for (int n = 1;; ++n) {
            const char* name = lua_getupvalue(L, fn, n);
            if (name == nullptr)
                break;
            // _ENV goes into the metatable, not among the names, so a function with its own
            // environment resolves globals there. lua_setfield pops its value, hence the copy for
            // the second field.
            if (std::strcmp(name, "_ENV") == 0) {
                lua_pushvalue(L, -1);
                lua_setfield(L, env + 1, "__index");
                lua_setfield(L, env + 1, "__newindex");
                found_env = true;
            } else if (*name != '\0') {
                lua_setfield(L, env, name);
            } else {
                lua_settop(L, -2);
            }
        }
        lua_settop(L, fn - 1);
        // Locals come after the upvalues so that they hide those of the same name, and a later
        // local replaces an earlier one: of two named `x` in scope, the inner one is seen.
        for (int n = 1;; ++n) {
            const char* name = lua_getlocal(L, &ar, n);
            if (name == nullptr)
                break;
            if (name[0] != '(')
                lua_setfield(L, env, name);
            else
                lua_settop(L, -2);
        }
    }
    // Without a frame, or in a function that has no _ENV upvalue because it uses no global, names
    // not found go to the globals table.
    if (!found_env) {
        lua_pushglobaltable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, env + 1, "__index");
        lua_setfield(L, env + 1, "__newindex");
    }
    lua_setmetatable(L, env);
}

int evaluate(lua_State* L) {
    EvalJob& job = *static_cast<EvalJob*>(lua_touserdata(L, 1));
    // Its level seen from here, with this function's frame on top
    const int level = job.level < 0 ? -1 : job.level + 1;
    // `x + 1` is compiled as `return x + 1`, so that its value comes back. Mode "t" lets only
    // source text load, not a precompiled chunk.
    lua_pushliteral(L, "return ");
    lua_pushlstring(L, job.expression.data(), job.expression.size());
    lua_concat(L, 2);
    size_t len = 0;
    const char* code = lua_tolstring(L, -1, &len);
    if (luaL_loadbufferx(L, code, len, "=(evaluate)", "t") != LUA_OK) {
        // Not an expression: a statement then (`x = 1` in the console);
        // the expression's error if it is not one either
        if (luaL_loadbufferx(L, job.expression.data(), job.expression.size(), "=(evaluate)", "t") !=
            LUA_OK) {
            // Drops the second error, which leaves the first on top to be raised and caught in
            // `run`.
            lua_settop(L, -2);
            return lua_error(L);
        }
    }
    const int chunk = lua_gettop(L);
    push_environment(L, level);
    // A loaded chunk's first upvalue is its _ENV, so replacing it makes the chunk's free names
    // resolve in the table built above.
    if (lua_setupvalue(L, chunk, 1) == nullptr)
        lua_settop(L, chunk);
    // Exactly one result is asked for: a statement gives nil, and `1, 2` gives 1. Raw values are
    // shown, but the expression itself may run metamethods and change the game's state.
    lua_call(L, 0, 1);
    job.truth = lua_toboolean(L, -1);
    if (job.result != nullptr)
        describe(L, -1, *job.result, job.inspector);
    return 0;
}

} // namespace

// Starts a stop with no references; `first` is the level of the top frame shown, seen from the
// caller. Numbers given out before End mean nothing after it.
void Inspector::Begin(lua_State* state, int first) {
    L = state;
    base = first;
    refs.clear();
    anchors = 0;
}

// Clearing the registry entry lets go of every anchored value at once, so that the inspector no
// longer keeps the game's tables alive. With no state set, the registry is left alone.
void Inspector::End() {
    if (L != nullptr) {
        lua_pushnil(L);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &anchors_key);
    }
    L = nullptr;
    refs.clear();
    anchors = 0;
}

// Turns a frame's id into a stack level: with base 1, frame 3 is level 3, and with base 0 it is
// level 2. The bound on `frame` comes before the narrowing to int; -1 stands for no such frame.
int Inspector::Level(long long frame) const {
    if (L == nullptr || frame < 1 || frame > 100000)
        return -1;
    lua_Debug ar;
    const int level = base + static_cast<int>(frame) - 1;
    return lua_getstack(L, level, &ar) ? level : -1;
}

void Inspector::Frames(long long start, long long count, std::vector<FrameInfo>& out,
                       long long& total) {
    total = 0;
    if (L == nullptr)
        return;
    // A count of 0 or less asks for up to 1000 frames. If the walk fails, no error text is passed
    // on; the frames found so far remain in `out`.
    FramesJob job{base, std::max(0LL, start), count <= 0 ? 1000 : count, &out, 0};
    run(L, frames, &job, nullptr);
    total = job.total;
}

bool Inspector::Scopes(long long frame, std::vector<Shown>& out) {
    const int level = Level(frame);
    if (level < 0)
        return false;
    // A reference is its place in `refs` counted from 1, so it is the size just after the push.
    // The level is stored, not the values: the locals are read when the editor opens the scope.
    refs.push_back({Ref::locals, level, 0});
    out.push_back({"Locals", "", "", static_cast<long long>(refs.size())});
    refs.push_back({Ref::upvalues, level, 0});
    out.push_back({"Upvalues", "", "", static_cast<long long>(refs.size())});
    refs.push_back({Ref::globals, 0, 0});
    out.push_back({"Globals", "", "", static_cast<long long>(refs.size())});
    return true;
}

bool Inspector::Children(long long ref, long long start, long long count, std::vector<Shown>& out) {
    if (L == nullptr || ref < 1 || ref > static_cast<long long>(refs.size()))
        return false;
    // A copy, not a reference: describing the children adds to `refs`, which may move its elements
    // while `list` is still reading this one.
    const Ref r = refs[static_cast<std::size_t>(ref - 1)];
    ListJob job{this, &r, std::max(0LL, start),
                count <= 0 ? max_children : std::min(count, max_children), &out};
    std::string error;
    if (!run(L, list, &job, &error))
        out.push_back({"(error)", error, "string", 0});
    return true;
}

Evaluation Inspector::Evaluate(lua_State* state, long long frame, std::string_view expression) {
    Evaluation e;
    // Frame 0, or one that does not exist, gives -1, and the expression then sees the globals
    // only.
    const int level = frame > 0 && Active() ? Level(frame) : -1;
    EvalJob job{level, expression, this, &e.result, false};
    std::string error;
    e.ok = run(state, evaluate, &job, &error);
    if (!e.ok)
        e.result = {"", error, "error", 0};
    return e;
}

// A condition that fails to compile or run counts as holding, with `error` set, so it does not
// pass unnoticed. A nil or false result does not hold. No inspector is passed, so nothing is
// anchored.
bool Inspector::Holds(lua_State* L, int level, std::string_view expression, std::string& error) {
    EvalJob job{level, expression, nullptr, nullptr, false};
    return !run(L, evaluate, &job, &error) || job.truth;
}

std::string Inspector::Interpolate(lua_State* L, int level, std::string_view message) {
    std::string text;
    while (!message.empty()) {
        // In "x={x}!" the braces are found at 2 and 4: "x=" is copied, `x` is evaluated, and "!"
        // remains. The first '}' ends the expression, and an opening brace without one is copied
        // as text.
        const std::size_t open = message.find('{');
        const std::size_t close = open == std::string_view::npos ? open : message.find('}', open);
        if (close == std::string_view::npos) {
            text.append(message);
            break;
        }
        text.append(message.substr(0, open));
        // A string result comes back from describe in quotes, so only what lies between the first
        // and last quote is added, which also leaves off the size note of a long string. A failed
        // expression puts its error in braces and the message goes on.
        Shown shown;
        EvalJob job{level, message.substr(open + 1, close - open - 1), nullptr, &shown, false};
        std::string error;
        if (!run(L, evaluate, &job, &error))
            text += "{" + error + "}";
        else if (shown.type == "string" && shown.value.size() >= 2)
            text += shown.value.substr(1, shown.value.rfind('"') - 1);
        else
            text += shown.value;
        message.remove_prefix(close + 1);
    }
    return text;
}

// Counts the active calls, C functions included, by asking for levels until one is missing, so the
// cost grows with the depth.
int Inspector::Depth(lua_State* L) {
    lua_Debug ar;
    int n = 0;
    while (lua_getstack(L, n, &ar))
        ++n;
    return n;
}

} // namespace debug
