// The fields of an API table, listed once per unit, and the one helper that
// publishes a list.
//
// A unit writes its table as an array of Field, in the order the fields are
// set: integer constants (constant) and C functions (function), each
// function with what its closure's one upvalue must point at (Needs).
// send_fields sets them one by one through Script::SendToTable, so a table
// fetched again from the global for every field, a field set twice keeping
// its second value, and the stack left as it was all come from there.
#pragma once

#include <span>

#include <lua.hpp>

class Cache;
class Script;

// What a function finds as its closure's one upvalue
enum class Needs : unsigned char {
    nothing, // no upvalue
    cache,   // the engine's Cache (read back by Cache::GetCache)
};

// One field of a table: a function when fn is set, else the integer `value`
struct Field {
    const char* name;
    lua_CFunction fn;
    Needs needs;
    int value;
};

constexpr Field function(const char* name, lua_CFunction fn, Needs needs = Needs::nothing) {
    return Field{name, fn, needs, 0};
}

constexpr Field constant(const char* name, int value) {
    return Field{name, nullptr, Needs::nothing, value};
}

// What the upvalues of a list point at; null for what none of its fields needs
struct Upvalues {
    Cache* cache = nullptr;
};

// Sets every field of `fields` in the global table `table`, in the list's order
void send_fields(Script& script, const char* table, std::span<const Field> fields,
                 const Upvalues& upvalues = {});
