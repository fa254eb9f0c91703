// Breakpoints by file and line and by function, checked against the code.
#include "debug/breakpoints.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

namespace debug {

namespace {

// A function of the file being checked: its lines and the lines with code
struct Function {
    // `first` is 0 for a main chunk, which Set treats as spanning the whole file. `active` arrives
    // in table order and is sorted by Set.
    int first, last;
    std::vector<int> active;
};

// Borrowed pointers to locals of Set, handed to walk as a light userdata. Results gathered before
// a Lua error therefore survive it.
struct WalkJob {
    const std::string* path;
    std::vector<std::pair<std::string, std::string>>* resolved; // source, path
    std::vector<Function>* functions;
};

// Many functions share one source, so each is resolved on the file system once per walk. The
// reference holds only until the next new source is added.
const std::string& resolve(WalkJob& job, const char* source) {
    for (const auto& [s, p] : *job.resolved)
        if (s == source)
            return p;
    job.resolved->emplace_back(source, source_path(source));
    return job.resolved->back().second;
}

// Every Lua function reachable from the registry, breadth first; those of
// the file give their lines
int walk(lua_State* L) {
    WalkJob& job = *static_cast<WalkJob*>(lua_touserdata(L, 1));
    // Keyed by the object itself, so cycles such as _G._G end and a shared object is visited once.
    lua_createtable(L, 0, 256); // 2: seen
    lua_createtable(L, 256, 0); // 3: queue
    lua_Integer queued = 0, taken = 0;
    // Past this many queued objects push ignores new ones, which bounds the walk's time and
    // memory.
    constexpr lua_Integer most = 2000000;
    // Leaves the stack as it found it, and reads `index` only at that height, so callers may pass
    // negative indices.
    auto push = [&](int index) {
        const int t = lua_type(L, index);
        if (t != LUA_TTABLE && t != LUA_TFUNCTION && t != LUA_TUSERDATA)
            return;
        if (queued >= most)
            return;
        lua_pushvalue(L, index);
        if (lua_rawget(L, 2) != LUA_TNIL) {
            lua_settop(L, -2);
            return;
        }
        lua_settop(L, -2);
        lua_pushvalue(L, index);
        lua_pushboolean(L, 1);
        lua_rawset(L, 2);
        lua_pushvalue(L, index);
        lua_rawseti(L, 3, ++queued);
    };
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    push(-1);
    lua_settop(L, 3);
    while (taken < queued) {
        // The object stays at index 4 for the whole pass; the settop calls below rely on that.
        lua_rawgeti(L, 3, ++taken); // 4
        const int type = lua_type(L, 4);
        if (lua_getmetatable(L, 4)) {
            push(5);
            lua_settop(L, 4);
        }
        if (type == LUA_TTABLE) {
            lua_pushnil(L);
            while (lua_next(L, 4) != 0) {
                push(-2);
                push(-1);
                // Drops the value and keeps the key, which lua_next needs to go on.
                lua_settop(L, -2);
            }
        } else if (type == LUA_TFUNCTION) {
            // C closures are followed here too, since their upvalues can hold Lua functions. At
            // the end lua_getupvalue pushes nothing, so nothing is left to drop.
            for (int n = 1; lua_getupvalue(L, 4, n) != nullptr; ++n) {
                push(-1);
                lua_settop(L, 4);
            }
            if (!lua_iscfunction(L, 4)) {
                lua_Debug ar;
                lua_pushvalue(L, 4);
                // ">" takes the function copy off the stack, and "L" pushes a table whose keys are
                // the lines with code.
                lua_getinfo(L, ">SL", &ar);
                if (resolve(job, ar.source) == *job.path && lua_istable(L, -1)) {
                    job.functions->push_back({ar.linedefined, ar.lastlinedefined, {}});
                    lua_pushnil(L);
                    while (lua_next(L, -2) != 0) {
                        if (lua_isinteger(L, -2))
                            job.functions->back().active.push_back(
                                static_cast<int>(lua_tointeger(L, -2)));
                        lua_settop(L, -2);
                    }
                }
            }
        }
        lua_settop(L, 3);
        // Taken entries are let go, so that the queue does not hold the heap twice
        lua_pushnil(L);
        lua_rawseti(L, 3, taken);
    }
    return 0;
}

} // namespace

std::string source_path(const char* source) {
    // Only a source starting with '@' names a file; code loaded from a string gives the empty
    // path.
    if (source == nullptr || source[0] != '@')
        return {};
    return editor_path(source + 1);
}

std::string editor_path(std::string_view path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec)
        return std::string(path);
    // Resolves links in the part of the path that exists, so a missing file still gets a path. If
    // that fails, "." and ".." are removed by text alone.
    std::filesystem::path normal = std::filesystem::weakly_canonical(p, ec);
    return (ec ? p.lexically_normal() : normal).string();
}

bool HitRule::Read(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // Set before parsing, so an empty rule stops on every hit and a refused one leaves no
    // half-read operator.
    op = always;
    if (text.empty())
        return true;
    // Longer operators come first: were ">" tried before ">=", ">= 5" would leave "= 5" and be
    // refused at the '='.
    static const std::pair<const char*, Op> ops[] = {
        {">=", at_least}, {"<=", at_most}, {"==", equal}, {">", more},
        {"<", less},      {"=", equal},    {"%", every}};
    Op found = at_least;
    for (const auto& [name, o] : ops) {
        const std::size_t len = std::strlen(name);
        if (text.substr(0, len) == name) {
            found = o;
            text.remove_prefix(len);
            break;
        }
    }
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    // An operator without a number is refused, and 15 digits at most keep the value below 10^15,
    // well inside long long.
    if (text.empty() || text.size() > 15)
        return false;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    // Stops divides by n for this operator, so zero must not get through.
    if (found == every && value == 0)
        return false;
    op = found;
    n = value;
    return true;
}

bool HitRule::Stops(long long hits) const {
    switch (op) {
    case always:
        return true;
    case at_least:
        return hits >= n;
    case more:
        return hits > n;
    case equal:
        return hits == n;
    case every:
        return hits % n == 0;
    case less:
        return hits < n;
    case at_most:
        return hits <= n;
    }
    return true;
}

const std::vector<Breakpoint>& Breakpoints::Set(lua_State* L, const std::string& path,
                                                const std::vector<Asked>& asked) {
    // The returned list lives inside `files`, so a later Set or Clear can invalidate the
    // reference.
    auto it =
        std::find_if(files.begin(), files.end(), [&](const File& f) { return f.path == path; });
    if (it == files.end()) {
        files.push_back({path, {}});
        it = files.end() - 1;
    }
    std::vector<Breakpoint>& list = it->list;
    list.clear();
    std::vector<Function> functions;
    std::vector<std::pair<std::string, std::string>> resolved;
    if (L != nullptr && !asked.empty() && lua_checkstack(L, 8)) {
        WalkJob job{&path, &resolved, &functions};
        const int top = lua_gettop(L);
        lua_pushcfunction(L, walk);
        lua_pushlightuserdata(L, &job);
        // After an error the functions found so far are still used, and settop drops the message.
        lua_pcall(L, 1, 0, 0);
        lua_settop(L, top);
    }
    for (Function& f : functions)
        std::sort(f.active.begin(), f.active.end());
    for (const Asked& a : asked) {
        // Every request takes a new id, refused ones included, and its hit count starts at zero.
        Breakpoint b{next_id++, a.line, false, {}, a.condition, {}, a.log, 0};
        if (!b.hit.Read(a.hit)) {
            b.message =
                "the hit count \"" + a.hit + "\" is not understood (try 5, >= 5, == 5 or % 5)";
            b.bad = true;
            list.push_back(std::move(b));
            continue;
        }
        // The innermost function around the line
        const Function* around = nullptr;
        for (const Function& f : functions) {
            const bool inside = (f.first == 0) || (f.first <= a.line && a.line <= f.last);
            if (!inside)
                continue;
            if (std::binary_search(f.active.begin(), f.active.end(), a.line)) {
                around = &f;
                b.verified = true;
                break;
            }
            if (around == nullptr ||
                (f.first != 0 &&
                 (around->first == 0 || f.last - f.first < around->last - around->first)))
                around = &f;
        }
        if (!b.verified && around != nullptr) {
            auto next = std::lower_bound(around->active.begin(), around->active.end(), a.line);
            if (next != around->active.end() && (around->first == 0 || *next <= around->last)) {
                b.line = *next;
                b.verified = true;
            }
        }
        if (!b.verified)
            b.message = functions.empty() ? "no code of this file is loaded yet"
                                          : "no code at this line in the functions loaded now";
        list.push_back(std::move(b));
    }
    Rebuild();
    return list;
}

const std::vector<FunctionBreakpoint>&
Breakpoints::SetFunctions(std::vector<FunctionBreakpoint> list) {
    // Ids come from the same counter as line breakpoints, so the two kinds never share one.
    for (FunctionBreakpoint& f : list)
        f.id = next_id++;
    functions = std::move(list);
    return functions;
}

// Known sources are kept, and Rebuild resets their file to -1. The id counter runs on, so old ids
// do not return.
void Breakpoints::Clear() {
    files.clear();
    functions.clear();
    Rebuild();
}

// Must follow every change to `files`: it renews both the line bits and the indices that `sources`
// holds into that vector.
void Breakpoints::Rebuild() {
    lines.assign(lines.size(), 0);
    count = 0;
    for (const File& f : files) {
        for (const Breakpoint& b : f.list) {
            if (b.line <= 0 || b.bad)
                continue;
            const std::size_t word = static_cast<std::size_t>(b.line) / 64;
            if (word >= lines.size())
                lines.resize(word + 1, 0);
            lines[word] |= std::uint64_t{1} << (b.line % 64);
            ++count;
        }
    }
    for (Source& s : sources) {
        s.file = -1;
        for (std::size_t i = 0; i < files.size(); ++i)
            if (files[i].path == s.path)
                s.file = static_cast<int>(i);
    }
}

// A source is resolved on first sight and then found by its text. A result of -1 is remembered
// too, until Rebuild finds a file for it.
int Breakpoints::FileOf(const char* source) {
    for (const Source& s : sources)
        if (s.source == source)
            return s.file;
    Source s{source, source_path(source), -1};
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!s.path.empty() && files[i].path == s.path)
            s.file = static_cast<int>(i);
    sources.push_back(std::move(s));
    return sources.back().file;
}

// Tests run from cheapest to dearest, as this is called for line events: the bit first, then the
// source lookup, then the file's list. With two breakpoints on one line, the first in the list is
// returned.
Breakpoint* Breakpoints::At(lua_State* L, lua_Debug* ar) {
    const int line = ar->currentline;
    if (line <= 0)
        return nullptr;
    const std::size_t word = static_cast<std::size_t>(line) / 64;
    if (word >= lines.size() || (lines[word] & (std::uint64_t{1} << (line % 64))) == 0)
        return nullptr;
    if (!lua_getinfo(L, "S", ar))
        return nullptr;
    const int file = FileOf(ar->source);
    if (file < 0)
        return nullptr;
    for (Breakpoint& b : files[static_cast<std::size_t>(file)].list)
        if (b.line == line)
            return &b;
    return nullptr;
}

FunctionBreakpoint* Breakpoints::AtCall(lua_State* L, lua_Debug* ar) {
    // The name comes from the calling code, not the function: a call to player.update gives
    // "update". Lua leaves it null when it finds none.
    if (!lua_getinfo(L, "n", ar) || ar->name == nullptr)
        return nullptr;
    for (FunctionBreakpoint& f : functions)
        if (f.name == ar->name)
            return &f;
    return nullptr;
}

} // namespace debug
