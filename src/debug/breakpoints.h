// The editor's breakpoints, and how the hook finds the one at a line.
//
// A file's breakpoints are checked against the lines that hold code in the
// functions of that file the state holds now (every function reachable from
// the registry: globals, tables, upvalues, metatables). A line without code
// moves to the next line with code in the function around it; a line in no
// function known yet stays as asked, unverified, and still stops if code
// there runs later. Files are named by their absolute path, the chunks'
// "@file" sources resolved against the working directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <lua.hpp>

namespace debug {

// The absolute path of a chunk's source ("@main.lua"), or empty for code
// that has no file
std::string source_path(const char* source);
// The absolute, normal form of a path the editor gives
std::string editor_path(std::string_view path);

// When a breakpoint's hits stop the game: "5" or ">= 5" (from the fifth
// on), "> 5", "== 5" (the fifth only), "% 5" (every fifth), "< 5", "<= 5"
struct HitRule {
    enum Op { always, at_least, more, equal, every, less, at_most } op = always;
    long long n = 0;
    // Reads a rule; false when it cannot be read
    bool Read(std::string_view text);
    bool Stops(long long hits) const;
};

struct Breakpoint {
    long long id;
    int line;
    bool verified;
    std::string message; // why unverified
    std::string condition;
    HitRule hit;
    std::string log; // a logpoint's message: written, never stops
    long long hits = 0;
    bool bad = false; // asked with what cannot be read: never stops
};

struct FunctionBreakpoint {
    long long id;
    std::string name;
    std::string condition;
    HitRule hit;
    long long hits = 0;
};

class Breakpoints {
  public:
    struct Asked {
        int line;
        std::string condition, hit, log;
    };
    // Replaces the breakpoints of a file; `L` may be null (nothing to check
    // against). Gives the breakpoints as set, in the order asked.
    const std::vector<Breakpoint>& Set(lua_State* L, const std::string& path,
                                       const std::vector<Asked>& asked);
    const std::vector<FunctionBreakpoint>& SetFunctions(std::vector<FunctionBreakpoint> list);
    void Clear();

    bool Any() const { return count > 0; }
    bool AnyFunctions() const { return !functions.empty(); }

    // From a line event of the hook: the breakpoint at its line, or null.
    // Costs a bit test for a line with no breakpoint in any file.
    Breakpoint* At(lua_State* L, lua_Debug* ar);
    // From a call event: the function breakpoint of the called function
    FunctionBreakpoint* AtCall(lua_State* L, lua_Debug* ar);

  private:
    struct File {
        std::string path;
        std::vector<Breakpoint> list;
    };
    // A chunk source seen by the hook, and its file (-1: none with breakpoints)
    struct Source {
        std::string source;
        std::string path;
        int file;
    };
    int FileOf(const char* source);
    void Rebuild();

    std::vector<File> files;
    std::vector<Source> sources;
    std::vector<std::uint64_t> lines; // a bit for each line with a breakpoint
    std::vector<FunctionBreakpoint> functions;
    std::size_t count = 0;
    long long next_id = 1;
};

} // namespace debug
