// What the editor sees of a stopped game: its frames, their scopes (locals,
// upvalues, globals), tables opened one level at a time with their
// metatables, and expressions evaluated in a frame.
//
// Every read runs inside a protected call and touches no metamethod: a value
// is shown by its type and contents as the state holds them (a string cut
// after max_string bytes with its length, a table by its address and size).
// The objects the editor can open are kept alive in a registry table for
// the length of the stop and referred to by number.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <lua.hpp>

namespace debug {

// One value as the editor shows it
struct Shown {
    std::string name;
    std::string value;
    std::string type;
    long long ref = 0; // variablesReference: 0 unless it opens
};

// A frame of the stack
struct FrameInfo {
    long long id;
    std::string name;
    std::string path; // absolute, empty when the code has no file
    int line;
};

// The evaluation of an expression
struct Evaluation {
    bool ok = false;
    Shown result; // its value, or the error's text in `value`
};

class Inspector {
  public:
    static constexpr std::size_t max_string = 200;
    static constexpr long long max_children = 1000;

    // A stop begins in L: frame 1 is stack level `base` (0 in a hook, 1 in
    // a message handler, whose own frame is level 0)
    void Begin(lua_State* L, int base);
    // The stop is over: the numbers given out mean nothing any more
    void End();
    bool Active() const { return L != nullptr; }

    void Frames(long long start, long long count, std::vector<FrameInfo>& out, long long& total);
    // Locals, upvalues, globals of a frame: false when there is no such frame
    bool Scopes(long long frame, std::vector<Shown>& out);
    // The children of a reference: false when there is no such reference
    bool Children(long long ref, long long start, long long count, std::vector<Shown>& out);
    // `expression` in the frame (locals and upvalues by name, then its
    // globals); frame 0 or no stop: the globals only, and the result does
    // not open
    Evaluation Evaluate(lua_State* state, long long frame, std::string_view expression);

    // The stack level of a frame number, or -1
    int Level(long long frame) const;

    // In a hook, with no stop begun: whether `expression` holds at stack
    // level `level` (an expression that fails counts as holding, its error
    // in `error`)
    static bool Holds(lua_State* L, int level, std::string_view expression, std::string& error);
    // A log message with each {expression} replaced by its value there
    static std::string Interpolate(lua_State* L, int level, std::string_view message);
    // The depth of L's stack
    static int Depth(lua_State* L);

    // Used by the protected readers (their state lives here, outside them)
    struct Ref {
        enum Kind { locals, upvalues, globals, value } kind;
        int level;  // locals and upvalues
        int anchor; // value: its index in the anchors' table
    };
    std::vector<Ref> refs;
    lua_State* L = nullptr;
    int base = 0;
    int anchors = 0; // values anchored so far
};

} // namespace debug
