// libFuzzer target: every script function of every API table, called with
// argument vectors of every kind, against the recording raylib double.
//
// Each input gets a fresh sandboxed Script and Cache with every table of the
// highest API level published (level 2 adds text, sprites, outlines, the
// background, get with sizes, store, sound with its voices, music,
// set.volume, the canvas and window switches, typed text, the wheel, the
// cursor, the camera and the gamepad queries), then is read
// front to back as a list of calls (format below). The store table writes
// real files, in a data folder of the target's own (XDG_DATA_HOME, under
// /dev/shm when there is one), emptied at the start of every input.
// Every call runs inside lua_pcall, and after it the target checks, aborting
// with a message on the first violation:
//   - a call whose arguments all pass their readers returns the expected
//     results and makes exactly the expected raylib calls, every argument
//     narrowed as computed here, independently of the host, from the Lua
//     values pushed: low 8 bits for colour channels, low 32 bits signed for
//     pixel coordinates, ellipse centres, key and button codes, window
//     position and size and font size, double to float for numbers, float
//     then truncation toward zero (NaN 0, saturated) for text position and
//     size, text up to its first zero byte, audio levels clamped into their
//     ranges, pads, buttons and axes outside raylib's arrays kept from it;
//   - a call with a failing argument raises the argument error for the first
//     failing position and reaches raylib not at all;
//   - the Lua stack holds what it held before, plus the results;
//   - the draw colour changes only by draw.color (a probe pixel is drawn
//     after every call and its colour compared with the one tracked here),
//     the background only by set.background;
//   - store.load gives back exactly the bytes the last store.save of that
//     name saved, or nil;
//   - the cache changes only by a successful load, under the expected key.
// ASan and UBSan (with float-cast-overflow) reports abort on their own.
//
// Input format, every field a byte unless said otherwise, a missing byte 0:
//   flags (bit 0: the answer of every key and mouse query), mouse x and y
//   (4 bytes each, little-endian), then up to max_calls calls of
//     function (low 7 bits: index into `functions`, modulo its size;
//               bit 7: the load fails), argument count selector, arguments;
//   an argument is a kind byte (modulo 16, see push_argument) and its payload.
// tests/fuzz/make_corpus.py writes the seed corpus in this format; with
// FUZZ_API_TRACE=1 in the environment every call is printed as it is made.
#include <cctype>
#include <cfloat>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Script.h"
#include "cache.h"
#include "raylib_double.h"
#include "engine.h"
#include "game_state.h"
#include "files/game_folder.h"
#include "play/input.h"
#include "play/tape.h"

namespace {

//------------------------------------------------------------------------------------
// Input reading
//------------------------------------------------------------------------------------

class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool Empty() const { return pos >= size; }
    uint8_t Byte() { return pos < size ? data[pos++] : 0; }
    uint64_t Bytes(int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; i++)
            v |= static_cast<uint64_t>(Byte()) << (8 * i);
        return v;
    }
    std::string String(size_t n) {
        std::string s;
        while (n-- > 0 && pos < size)
            s += static_cast<char>(data[pos++]);
        return s;
    }

  private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

constexpr int max_calls = 256;

//------------------------------------------------------------------------------------
// Argument values
//------------------------------------------------------------------------------------

const int64_t int_specials[] = {
    0,
    1,
    -1,
    2,
    127,
    128,
    255,
    256,
    -256,
    300,
    1000,
    32767,
    32768,
    65535,
    65536,
    INT32_MAX,
    static_cast<int64_t>(INT32_MAX) + 1,
    INT32_MIN,
    static_cast<int64_t>(INT32_MIN) - 1,
    static_cast<int64_t>(UINT32_MAX),
    static_cast<int64_t>(1) << 32,
    -(static_cast<int64_t>(1) << 32),
    (static_cast<int64_t>(1) << 32) + 65,
    (static_cast<int64_t>(1) << 32) + 640,
    static_cast<int64_t>(1) << 53,
    INT64_MAX,
    INT64_MIN,
    INT64_MIN + 1,
};

const double float_specials[] = {
    NAN,
    -NAN,
    INFINITY,
    -INFINITY,
    0.0,
    -0.0,
    0.5,
    -0.5,
    1.5,
    -2.7,
    2.9999999999,
    20.9,
    127.5,
    255.0,
    256.0,
    0.1,
    2147483647.0,
    2147483647.5,
    2147483648.0,
    2147483520.0,
    2147483583.0,
    2147483584.0,
    -2147483648.0,
    -2147483648.5,
    -2147483904.0,
    -2147483905.0,
    4294967296.0,
    9223372036854775807.0,
    -9223372036854775808.0,
    18446744073709551616.0,
    1e300,
    -1e300,
    1e-300,
    -1e-300,
    4.9406564584124654e-324,
    FLT_MAX,
    -FLT_MAX,
    3.4028235677973366e38,
    3.4028236e38,
    FLT_MIN,
    1e-46,
    1e39,
    16777217.0,
};

// Strings as a script writes them, with their byte counts (some hold zeros)
const std::string string_specials[] = {
    std::string(""),
    std::string("12"),
    std::string("0x10"),
    std::string(" 3 "),
    std::string("1e400"),
    std::string("-1e400"),
    std::string("nan"),
    std::string("inf"),
    std::string("0x7fffffffffffffff"),
    std::string("0xffffffffffffffff"),
    std::string("0x1ffffffff"),
    std::string("9223372036854775807"),
    std::string("9223372036854775808"),
    std::string("-9223372036854775809"),
    std::string("4294967296"),
    std::string("2147483648"),
    std::string("-2147483649"),
    std::string("255"),
    std::string("256"),
    std::string("1.5"),
    std::string("10.0"),
    std::string(" 0x1p4 "),
    std::string("1e-400"),
    std::string("\t7\n"),
    std::string("3 4"),
    std::string("0x"),
    std::string(".5"),
    std::string("5."),
    std::string("-0"),
    std::string("hero"),
    std::string("ship"),
    std::string("Hero"),
    std::string("hero\0tail", 9),
    std::string("a\0b", 3),
    std::string("\0", 1),
    std::string("12\0", 3),
    std::string("%s%n%d"),
    std::string("\xff\xfe"),
};

// Resource names, some equal once cut at their zero byte
const std::string names[] = {
    std::string("hero"), std::string("hero\0tail", 9),
    std::string("ship"), std::string("ship\0", 5),
    std::string(""),     std::string("\0", 1),
    std::string("Hero"), std::string("7"),
};

int light = 0; // the address a light userdata argument holds

int no_op(lua_State*) {
    return 0;
}

// Pushes one argument read from the input
void push_argument(lua_State* L, Reader& in) {
    const int kind = in.Byte() % 16;
    switch (kind) {
    case 0:
        lua_pushnil(L);
        break;
    case 1:
    case 2:
        lua_pushboolean(L, kind == 2);
        break;
    case 3: { // an integer at or beside a special value
        const int64_t base = int_specials[in.Byte() % std::size(int_specials)];
        const int delta = in.Byte() % 5 - 2;
        lua_pushinteger(L, static_cast<lua_Integer>(static_cast<uint64_t>(base) +
                                                    static_cast<uint64_t>(delta)));
        break;
    }
    case 4:
        lua_pushinteger(L, static_cast<int8_t>(in.Byte()));
        break;
    case 5:
        lua_pushinteger(L, static_cast<lua_Integer>(in.Bytes(8)));
        break;
    case 6:
        lua_pushnumber(L, float_specials[in.Byte() % std::size(float_specials)]);
        break;
    case 7: {
        const uint64_t bits = in.Bytes(8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        lua_pushnumber(L, d);
        break;
    }
    case 8: // a float with (or near) an integer's value
        lua_pushnumber(L, static_cast<double>(int_specials[in.Byte() % std::size(int_specials)]) +
                              (in.Byte() % 2 ? 0.0 : 0.25));
        break;
    case 9: {
        const std::string& s = string_specials[in.Byte() % std::size(string_specials)];
        lua_pushlstring(L, s.data(), s.size());
        break;
    }
    case 10: {
        const std::string s = in.String(in.Byte() % 65);
        lua_pushlstring(L, s.data(), s.size());
        break;
    }
    case 11: { // a long string, with a zero byte inside or not
        static const size_t lengths[] = {255, 256, 1023, 1024, 4096, 65536};
        std::string s(lengths[in.Byte() % std::size(lengths)], static_cast<char>(in.Byte() | 1));
        const size_t zero = in.Byte();
        if (zero != 0)
            s[(zero * 257) % s.size()] = '\0';
        lua_pushlstring(L, s.data(), s.size());
        break;
    }
    case 12:
        lua_createtable(L, 0, 0);
        break;
    case 13:
        if (in.Byte() % 2)
            lua_pushcfunction(L, no_op);
        else
            luaL_loadstring(L, "return 1");
        break;
    case 14: { // a resource name that loads and draws share
        const std::string& s = names[in.Byte() % std::size(names)];
        lua_pushlstring(L, s.data(), s.size());
        break;
    }
    default:
        switch (in.Byte() % 3) {
        case 0:
            lua_pushlightuserdata(L, &light);
            break;
        case 1:
            lua_newuserdatauv(L, 8, 0);
            break;
        default:
            lua_newthread(L);
            break;
        }
        break;
    }
}

//------------------------------------------------------------------------------------
// Failure report
//------------------------------------------------------------------------------------

std::string describe(lua_State* L, int idx) {
    char buf[96];
    switch (lua_type(L, idx)) {
    case LUA_TNONE:
        return "none";
    case LUA_TNUMBER:
        if (lua_isinteger(L, idx))
            std::snprintf(buf, sizeof buf, "%" PRId64, static_cast<int64_t>(lua_tointeger(L, idx)));
        else
            std::snprintf(buf, sizeof buf, "%.17g", lua_tonumber(L, idx));
        if (!lua_isinteger(L, idx) && std::strpbrk(buf, ".eni") == nullptr)
            std::strcat(buf, ".0"); // a float with an integer's value
        return buf;
    case LUA_TSTRING: {
        size_t len = 0;
        const char* s = lua_tolstring(L, idx, &len);
        std::string out = "\"";
        for (size_t i = 0; i < len && i < 40; i++) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c >= 32 && c < 127 && c != '"' && c != '\\') {
                out += static_cast<char>(c);
            } else {
                std::snprintf(buf, sizeof buf, "\\%d", c);
                out += buf;
            }
        }
        if (len > 40) {
            std::snprintf(buf, sizeof buf, "...(%zu bytes)", len);
            out += buf;
        }
        return out + "\"";
    }
    default:
        return luaL_typename(L, idx);
    }
}

// The call being checked, described only for a message: its arguments are
// the values at first .. first + nargs - 1 of the stack of L
struct Current {
    const char* table = nullptr;
    const char* name = nullptr;
    lua_State* L = nullptr;
    int first = 0;
    int nargs = 0;
    bool probe = false;    // the probe after the call
    const char* what = ""; // when there is no such call
} current;

std::string current_call() {
    if (current.name == nullptr)
        return current.what;
    std::string out = std::string(current.probe ? "the probe draw.pixel(0, 0) after " : "") +
                      current.table + "." + current.name + "(";
    for (int k = 0; k < current.nargs; k++)
        out += (k ? ", " : "") + describe(current.L, current.first + k);
    return out + ")";
}

// FUZZ_API_TRACE=1 prints every call (to see what an input does)
const bool trace = std::getenv("FUZZ_API_TRACE") != nullptr;

[[noreturn]] void fail(const char* fmt, ...) {
    std::fprintf(stderr, "\n==fuzz_api== VIOLATION in %s\n==fuzz_api== ", current_call().c_str());
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    std::abort();
}

//------------------------------------------------------------------------------------
// The readers, as the host's rules state them
//------------------------------------------------------------------------------------

// Each function's rules come from its ---@param lines: Lua's integer, number,
// string and boolean are Int32, Number, Text and Flag; the aliases
// luahost.byte, luahost.whole, luahost.store_name and luahost.store_text are
// Byte, Whole, StoreName and StoreText, a level alias (luahost.volume, ...)
// is Level; an argument that may be left out is the Opt form
enum class Rule {
    Byte,     // integer, low 8 bits
    Int32,    // integer, low 32 bits signed
    OptInt32, // as Int32; absent or nil gives the default
    Number,   // number, in single precision
    OptNumber,
    Whole, // number, single precision, then truncated toward zero
    Text,  // string (or number), up to its first zero byte
    // Level 2
    OptText,   // as Text; absent or nil gives no text (Got::absent)
    OptByte,   // as Byte; absent or nil gives the default
    StoreName, // string (or number), all of it: 1 to 64 of [A-Za-z0-9_-]
    StoreText, // string (or number), all of it: at most 1 MiB
    Level,     // number, single precision, clamped into [lo, hi]; NaN gives `def`
    Flag,      // a boolean, strictly
    OptFlag,   // as Flag; absent or nil gives false
};

struct Param {
    Rule rule;
    double def = 0;       // OptInt32, OptNumber, Level
    float lo = 0, hi = 0; // Level
};

// One argument after its reader: which fields are meaningful depends on the rule
struct Got {
    int64_t integer = 0;
    double number = 0;
    std::string text;
    bool absent = false; // an optional argument absent or nil
};

// The string a number becomes for a string reader: Lua's own conversion
std::string number_text(lua_State* L, int idx) {
    lua_pushvalue(L, idx);
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    std::string out(s, len);
    lua_settop(L, -2);
    return out;
}

// A string as a number, by Lua's conversion; false when it is not one
bool string_number(lua_State* L, int idx, bool& is_integer, int64_t& i, double& d) {
    size_t len = 0;
    const char* s = lua_tolstring(L, idx, &len);
    if (std::strlen(s) != len || lua_stringtonumber(L, s) == 0)
        return false;
    is_integer = lua_isinteger(L, -1);
    i = lua_tointeger(L, -1);
    d = lua_tonumber(L, -1);
    lua_settop(L, -2);
    return true;
}

// An integer reader's acceptance: an integer, a float with an exact integer
// value inside the 64-bit range, or a string that converts to either
bool as_integer(lua_State* L, int idx, int64_t& out) {
    bool is_integer = false;
    int64_t i = 0;
    double d = 0;
    if (lua_type(L, idx) == LUA_TNUMBER) {
        is_integer = lua_isinteger(L, idx);
        i = lua_tointeger(L, idx);
        d = lua_tonumber(L, idx);
    } else if (lua_type(L, idx) != LUA_TSTRING || !string_number(L, idx, is_integer, i, d)) {
        return false;
    }
    if (is_integer) {
        out = i;
        return true;
    }
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || std::floor(d) != d)
        return false;
    out = static_cast<int64_t>(d);
    return true;
}

bool as_number(lua_State* L, int idx, double& out) {
    bool is_integer = false;
    int64_t i = 0;
    double d = 0;
    if (lua_type(L, idx) == LUA_TNUMBER) {
        is_integer = lua_isinteger(L, idx);
        i = lua_tointeger(L, idx);
        d = lua_tonumber(L, idx);
    } else if (lua_type(L, idx) != LUA_TSTRING || !string_number(L, idx, is_integer, i, d)) {
        return false;
    }
    out = is_integer ? static_cast<double>(i) : d;
    return true;
}

float single(double d);

// Reads the argument at `idx` (0 when absent) by its rule; false when the
// reader raises the argument error
bool read(lua_State* L, int idx, const Param& p, Got& got) {
    const bool absent = idx == 0 || lua_isnil(L, idx);
    got.absent = absent;
    switch (p.rule) {
    case Rule::OptByte:
        if (absent) {
            got.integer = static_cast<int64_t>(p.def);
            return true;
        }
        return as_integer(L, idx, got.integer);
    case Rule::OptText:
        if (absent)
            return true;
        return read(L, idx, Param{Rule::Text}, got);
    case Rule::StoreName:
    case Rule::StoreText: {
        if (idx == 0)
            return false;
        if (lua_type(L, idx) == LUA_TSTRING) {
            size_t len = 0;
            const char* s = lua_tolstring(L, idx, &len);
            got.text.assign(s, len);
        } else if (lua_type(L, idx) == LUA_TNUMBER) {
            got.text = number_text(L, idx);
        } else {
            return false;
        }
        if (p.rule == Rule::StoreText)
            return got.text.size() <= (1u << 20);
        if (got.text.empty() || got.text.size() > 64)
            return false;
        for (const char ch : got.text)
            if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_')
                return false;
        return true;
    }
    case Rule::OptInt32:
        if (absent) {
            got.integer = static_cast<int64_t>(p.def);
            return true;
        }
        [[fallthrough]];
    case Rule::Byte:
    case Rule::Int32:
        return idx != 0 && as_integer(L, idx, got.integer);
    case Rule::OptNumber:
        if (absent) {
            got.number = p.def;
            return true;
        }
        [[fallthrough]];
    case Rule::Number:
    case Rule::Whole:
        return idx != 0 && as_number(L, idx, got.number);
    case Rule::Level:
        if (idx == 0 || !as_number(L, idx, got.number))
            return false;
        got.number = std::isnan(single(got.number)) ? p.def
                     : single(got.number) < p.lo    ? p.lo
                     : single(got.number) > p.hi    ? p.hi
                                                    : single(got.number);
        return true;
    case Rule::OptFlag:
        if (absent) {
            got.integer = 0;
            return true;
        }
        [[fallthrough]];
    case Rule::Flag:
        if (idx == 0 || lua_type(L, idx) != LUA_TBOOLEAN)
            return false;
        got.integer = lua_toboolean(L, idx);
        return true;
    case Rule::Text:
        if (idx == 0)
            return false;
        if (lua_type(L, idx) == LUA_TSTRING) {
            size_t len = 0;
            const char* s = lua_tolstring(L, idx, &len);
            got.text.assign(s, len);
        } else if (lua_type(L, idx) == LUA_TNUMBER) {
            got.text = number_text(L, idx);
        } else {
            return false;
        }
        got.text = got.text.substr(0, got.text.find('\0'));
        return true;
    }
    return false;
}

// The narrowings, written from their rules and not from the host's code
unsigned char low8(int64_t v) {
    return static_cast<unsigned char>(static_cast<uint64_t>(v) & 0xffu);
}
int low32(int64_t v) {
    const int64_t u = static_cast<int64_t>(static_cast<uint64_t>(v) & 0xffffffffu);
    return static_cast<int>(u >= 0x80000000 ? u - 0x100000000 : u);
}
float single(double d) {
    return static_cast<float>(d);
}
int truncated(double d) {
    const double f = single(d);
    if (std::isnan(f))
        return 0;
    const double t = std::trunc(f);
    if (t > 2147483647.0)
        return INT_MAX;
    if (t < -2147483648.0)
        return INT_MIN;
    return static_cast<int>(t);
}

//------------------------------------------------------------------------------------
// Expected raylib calls
//------------------------------------------------------------------------------------

struct Want {
    explicit Want(rl::Value::Kind kind) : kind(kind) {}
    rl::Value::Kind kind;
    int64_t i = 0;
    float f = 0;
    std::string s;
    Color c{};
    bool any = false; // any value of the kind (the format of a log line)
};

struct WantCall {
    const char* name;
    std::vector<Want> values;
};

class Expect {
  public:
    Expect& Call(const char* name) {
        calls.push_back(WantCall{name, {}});
        return *this;
    }
    Expect& Int(int64_t v) {
        Add(rl::Value::Int).i = v;
        return *this;
    }
    Expect& Float(float v) {
        Add(rl::Value::Float).f = v;
        return *this;
    }
    Expect& Text(const std::string& v) {
        Add(rl::Value::Text).s = v;
        return *this;
    }
    Expect& AnyInt() {
        Add(rl::Value::Int).any = true;
        return *this;
    }
    Expect& AnyText() {
        Add(rl::Value::Text).any = true;
        return *this;
    }
    Expect& Null() {
        Add(rl::Value::Pointer);
        return *this;
    }
    Expect& Colour(Color c) {
        Add(rl::Value::Colour).c = c;
        return *this;
    }
    Expect& Warning() { return Call("TraceLog").Int(LOG_WARNING).AnyText(); }

    std::vector<WantCall> calls;
    // Results: 0 none; 1 one boolean, the double's answer; 2 two integers,
    // the double's mouse position; 3 the values below
    int results = 0;
    // results 3: `numbers` (each an integer or a float, as flagged), then
    // `text` when `has_text`, else nil when `nil_text`; `boolean` first when
    // `has_boolean`
    struct Number {
        bool integer;
        int64_t i;
        double d;
    };
    std::vector<Number> numbers;
    bool has_boolean = false, boolean = false;
    bool has_text = false, nil_text = false;
    std::string text;

  private:
    Want& Add(rl::Value::Kind kind) { return calls.back().values.emplace_back(kind); }
};

bool same_float(float a, float b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0; // tells -0 from 0
}

std::string show(const rl::Value& v) {
    char buf[64];
    switch (v.kind) {
    case rl::Value::Int:
        std::snprintf(buf, sizeof buf, "%lld", v.i);
        return buf;
    case rl::Value::Float:
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v.f));
        return buf;
    case rl::Value::Text:
        return v.s ? "\"" + std::string(v.s).substr(0, 40) + "\"" : "(null)";
    case rl::Value::Colour:
        std::snprintf(buf, sizeof buf, "{%d,%d,%d,%d}", v.c.r, v.c.g, v.c.b, v.c.a);
        return buf;
    case rl::Value::Pointer:
        return v.p ? "pointer" : "NULL";
    }
    return "?";
}

std::string show(const Want& w) {
    char buf[64];
    switch (w.kind) {
    case rl::Value::Int:
        if (w.any)
            return "(any integer)";
        std::snprintf(buf, sizeof buf, "%" PRId64, w.i);
        return buf;
    case rl::Value::Float:
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(w.f));
        return buf;
    case rl::Value::Text:
        return w.any ? "(any text)" : "\"" + w.s.substr(0, 40) + "\"";
    case rl::Value::Colour:
        std::snprintf(buf, sizeof buf, "{%d,%d,%d,%d}", w.c.r, w.c.g, w.c.b, w.c.a);
        return buf;
    case rl::Value::Pointer:
        return "NULL";
    }
    return "?";
}

bool matches(const rl::Value& v, const Want& w) {
    if (v.kind != w.kind)
        return false;
    switch (w.kind) {
    case rl::Value::Int:
        return w.any || v.i == w.i;
    case rl::Value::Float:
        return same_float(v.f, w.f);
    case rl::Value::Text:
        return v.s != nullptr && (w.any || std::strcmp(v.s, w.s.c_str()) == 0);
    case rl::Value::Colour:
        return v.c.r == w.c.r && v.c.g == w.c.g && v.c.b == w.c.b && v.c.a == w.c.a;
    case rl::Value::Pointer:
        return v.p == nullptr;
    }
    return false;
}

void check_calls(const std::vector<WantCall>& want) {
    const int got = rl::captured_calls;
    if (got != static_cast<int>(want.size()))
        fail("%d raylib call(s) made, %zu expected%s%s", got, want.size(),
             got > 0 ? "; the first: " : "", got > 0 ? rl::captured[0].name : "");
    for (size_t k = 0; k < want.size(); k++) {
        const rl::Captured& c = rl::captured[k];
        const WantCall& w = want[k];
        if (std::strcmp(c.name, w.name) != 0)
            fail("raylib call %zu is %s, expected %s", k + 1, c.name, w.name);
        if (c.count != static_cast<int>(w.values.size()))
            fail("%s got %d values, expected %zu", w.name, c.count, w.values.size());
        for (size_t j = 0; j < w.values.size(); j++)
            if (!matches(c.values[j], w.values[j]))
                fail("%s value %zu is %s, expected %s", w.name, j + 1, show(c.values[j]).c_str(),
                     show(w.values[j]).c_str());
    }
}

//------------------------------------------------------------------------------------
// The script functions
//------------------------------------------------------------------------------------

// What the target tracks of the host's state
struct Tracked {
    Color colour{255, 255, 255, 255};
    Color background{130, 130, 130, 255};
    // What store.save saved, by name
    std::map<std::string, std::string> stored;
    // Resource names per kind of the cache, with the serial stored under them
    std::map<std::string, int64_t> names[7];
    // Level 2: each sound's voices (how many, the play order of each) and
    // levels, by name
    struct Voices {
        int count = 1;
        unsigned started[4] = {};
        unsigned plays = 0;
        float volume = 1, pitch = 1, pan = 0;
    };
    std::map<std::string, Voices> voices;
    // The camera last begun (offset, target, rotation, zoom), and whether on
    float camera[6] = {0, 0, 0, 0, 0, 1};
    bool camera_on = false;
    bool fullscreen = false;
    // draw.screenshot's calls (all in the one frame the target never ends)
    int screenshots = 0;
};

struct Call {
    const std::vector<Got>& a;
    Tracked& t;
    bool load_fails;
    Expect& e;
};

enum Kind { Textures, Fonts, Images, Models, Waves, Sounds, Musics };

// A function's model: what a call whose arguments pass their readers does.
// Its argument rules come from its declaration (declared_rules.py writes
// them into declared_rules.h, in the order of `functions`).
struct Function {
    const char* table;
    const char* name;
    void (*expect)(Call& c);
};

struct Declared {
    const char* table;
    const char* name;
    std::vector<Param> params;
};

Color colour_of(const Tracked& t) {
    return t.colour;
}

// draw.triangle's triangle (filled or its outline, by `drawer`): the corners
// from the single-precision values, sums in single precision
void expect_triangle(Call& c, const char* drawer) {
    const float x = single(c.a[0].number), y = single(c.a[1].number);
    const float s = single(c.a[2].number);
    c.e.Call(drawer)
        .Float(x)
        .Float(y - s)
        .Float(x - s)
        .Float(y + s)
        .Float(x + s)
        .Float(y + s)
        .Colour(colour_of(c.t));
}

// A load: the loader with the path, then the name stored or a warning (and
// for a model, the failed model handed back: raylib gives it a default
// material all the same). The double answers with a value that fails its
// test when told to fail, and a font of size 0 fails the font test (its
// base size is the size given). Level 2's loads answer whether they stored.
void expect_load(Call& c, Kind kind, const char* loader, bool loads) {
    c.e.Call(loader).Text(c.a[1].text);
    if (kind == Fonts)
        c.e.Int(low32(c.a[2].integer)).Null().Int(250);
    c.e.results = 3;
    c.e.has_boolean = true;
    c.e.boolean = loads;
    if (!loads) {
        c.e.Warning();
        if (kind == Models)
            c.e.Call("UnloadModel").AnyInt();
    } else {
        c.t.names[kind][c.a[0].text] = -1; // the serial is read back after the call
        if (kind == Sounds)
            c.t.voices[c.a[0].text] = Tracked::Voices{}; // one voice, raylib's levels
    }
}

// The font of draw.text and draw.measure (arguments `name`, `size` and
// `spacing`): raylib's default one with no name, sized and spaced as
// draw.rawtext draws (size truncated, at least 10; spacing a tenth of it
// unless given); else the cached font of that name, or its warning. Sets
// font_serial (0 for the default font) and the size and spacing passed on.
int64_t font_serial = 0;
bool expect_font(Call& c, int name, int size_at, int spacing_at, float& size, float& spacing) {
    if (c.a[name].absent) {
        const int whole = std::max(truncated(c.a[size_at].number), 10);
        size = static_cast<float>(whole);
        spacing = c.a[spacing_at].absent ? static_cast<float>(whole / 10)
                                         : single(c.a[spacing_at].number);
        font_serial = 0;
        c.e.Call("GetFontDefault");
        return true;
    }
    const auto found = c.t.names[Fonts].find(c.a[name].text);
    if (found == c.t.names[Fonts].end()) {
        c.e.Warning();
        return false;
    }
    font_serial = found->second;
    size = single(c.a[size_at].number);
    spacing = single(c.a[spacing_at].number);
    return true;
}

// Level 2's audio levels and lookups: a level argument is clamped into
// raylib's range (luahost.volume, luahost.pitch and luahost.pan in
// types/luahost.lua)
float level(Call& c, int k) {
    return static_cast<float>(c.a[k].number);
}

// raylib's call with the cached value of the name (and the level argument
// `with_level`, when not 0), or the warning line; false for the warning
bool expect_cached(Call& c, Kind kind, const char* name, int with_level) {
    const auto& names = c.t.names[kind];
    const auto found = names.find(c.a[0].text);
    if (found == names.end()) {
        // One warning line for the whole call
        if (c.e.calls.empty())
            c.e.Warning();
        return false;
    }
    c.e.Call(name).Int(found->second);
    if (with_level)
        c.e.Float(level(c, with_level));
    return true;
}
// A sound function: raylib's call on every voice of the sound (the first the
// loaded sound, the others aliases of serials the target does not know)
bool expect_sound(Call& c, const char* name, int with_level = 0) {
    if (!expect_cached(c, Sounds, name, with_level))
        return false;
    const Tracked::Voices& v = c.t.voices[c.a[0].text];
    for (int i = 1; i < v.count; ++i) {
        c.e.Call(name).AnyInt();
        if (with_level)
            c.e.Float(level(c, with_level));
    }
    return true;
}

// sound.play: asks each voice whether it plays (the double answers for all
// alike); a free one plays, else a new alias with the sound's levels while
// there are fewer than 4, else the oldest
void expect_play(Call& c) {
    const auto found = c.t.names[Sounds].find(c.a[0].text);
    if (found == c.t.names[Sounds].end()) {
        c.e.Warning();
        return;
    }
    Tracked::Voices& v = c.t.voices[c.a[0].text];
    int voice = 0;
    c.e.Call("IsSoundPlaying").Int(found->second);
    if (rl::answer) {
        for (int i = 1; i < v.count; ++i)
            c.e.Call("IsSoundPlaying").AnyInt();
        if (v.count < 4) {
            c.e.Call("LoadSoundAlias").Int(found->second);
            c.e.Call("SetSoundVolume").AnyInt().Float(v.volume);
            c.e.Call("SetSoundPitch").AnyInt().Float(v.pitch);
            c.e.Call("SetSoundPan").AnyInt().Float(v.pan);
            voice = v.count++;
        } else {
            for (int i = 1; i < v.count; ++i)
                if (v.started[i] < v.started[voice])
                    voice = i;
        }
    }
    v.started[voice] = ++v.plays;
    if (voice == 0)
        c.e.Call("PlaySound").Int(found->second);
    else
        c.e.Call("PlaySound").AnyInt();
}

// A sound's level, kept for voices to come
void expect_sound_level(Call& c, const char* name, float Tracked::Voices::*kept) {
    if (expect_sound(c, name, 1))
        c.t.voices[c.a[0].text].*kept = level(c, 1);
}
bool expect_music(Call& c, const char* name, int with_level = 0) {
    return expect_cached(c, Musics, name, with_level);
}

// A pad index inside raylib's 4 is asked whether it is there
bool expect_pad(Call& c) {
    const int pad = low32(c.a[0].integer);
    if (pad < 0 || pad >= 4)
        return false;
    c.e.Call("IsGamepadAvailable").Int(pad);
    return true;
}

// A button query reaches raylib only for its 4 pads and 32 buttons
void expect_button(Call& c, const char* name) {
    const int pad = low32(c.a[0].integer), button = low32(c.a[1].integer);
    c.e.results = 3;
    c.e.has_boolean = true;
    c.e.boolean = false;
    if (pad >= 0 && pad < 4 && button >= 0 && button < 32) {
        c.e.Call(name).Int(pad).Int(button);
        c.e.boolean = rl::answer;
    }
}

const Function functions[] = {
    // At level 2 (the fuzzer's) alpha is optional
    {"draw", "color",
     [](Call& c) {
         c.t.colour = Color{low8(c.a[0].integer), low8(c.a[1].integer), low8(c.a[2].integer),
                            low8(c.a[3].integer)};
     }},
    {"draw", "line",
     [](Call& c) {
         c.e.Call("DrawLineEx");
         for (int k = 0; k < 5; k++)
             c.e.Float(single(c.a[k].number));
         c.e.Colour(colour_of(c.t));
     }},
    {"draw", "pixel",
     [](Call& c) {
         c.e.Call("DrawPixel")
             .Int(low32(c.a[0].integer))
             .Int(low32(c.a[1].integer))
             .Colour(colour_of(c.t));
     }},
    {"draw", "bezier",
     [](Call& c) {
         c.e.Call("DrawLineBezier");
         for (int k = 0; k < 5; k++)
             c.e.Float(single(c.a[k].number));
         c.e.Colour(colour_of(c.t));
     }},
    {"draw", "circle",
     [](Call& c) {
         c.e.Call("DrawCircleV");
         for (int k = 0; k < 3; k++)
             c.e.Float(single(c.a[k].number));
         c.e.Colour(colour_of(c.t));
     }},
    {"draw", "ellipse",
     [](Call& c) {
         c.e.Call("DrawEllipse")
             .Int(low32(c.a[0].integer))
             .Int(low32(c.a[1].integer))
             .Float(single(c.a[2].number))
             .Float(single(c.a[3].number))
             .Colour(colour_of(c.t));
     }},
    {"draw", "rect",
     [](Call& c) {
         c.e.Call("DrawRectanglePro");
         for (int k = 0; k < 7; k++)
             c.e.Float(single(c.a[k].number));
         c.e.Colour(colour_of(c.t));
     }},
    {"draw", "triangle", [](Call& c) { expect_triangle(c, "DrawTriangle"); }},
    {"draw", "texture",
     [](Call& c) {
         const auto found = c.t.names[Textures].find(c.a[0].text);
         if (found == c.t.names[Textures].end()) {
             c.e.Warning();
             return;
         }
         c.e.Call("DrawTextureEx").Int(found->second);
         for (int k = 1; k < 5; k++)
             c.e.Float(single(c.a[k].number));
         c.e.Colour(colour_of(c.t));
     }},
    {"draw", "rawtext",
     [](Call& c) {
         c.e.Call("DrawText")
             .Text(c.a[0].text)
             .Int(truncated(c.a[1].number))
             .Int(truncated(c.a[2].number))
             .Int(truncated(c.a[3].number))
             .Colour(colour_of(c.t));
     }},
    {"draw", "cube",
     [](Call& c) {
         c.e.Call("DrawCubeV");
         for (int k = 0; k < 6; k++)
             c.e.Float(single(c.a[k].number));
         c.e.Colour(colour_of(c.t));
     }},
    {"draw", "model",
     [](Call& c) {
         const auto found = c.t.names[Models].find(c.a[0].text);
         if (found == c.t.names[Models].end()) {
             c.e.Warning();
             return;
         }
         c.e.Call("DrawModel").Int(found->second);
         for (int k = 1; k < 5; k++)
             c.e.Float(single(c.a[k].number));
         c.e.Colour(colour_of(c.t));
     }},
    {"load", "texture", [](Call& c) { expect_load(c, Textures, "LoadTexture", !c.load_fails); }},
    {"load", "font",
     [](Call& c) {
         expect_load(c, Fonts, "LoadFontEx", !c.load_fails && low32(c.a[2].integer) != 0);
     }},
    {"load", "image", [](Call& c) { expect_load(c, Images, "LoadImage", !c.load_fails); }},
    {"load", "model", [](Call& c) { expect_load(c, Models, "LoadModel", !c.load_fails); }},
    {"load", "wave", [](Call& c) { expect_load(c, Waves, "LoadWave", !c.load_fails); }},
    {"load", "sound", [](Call& c) { expect_load(c, Sounds, "LoadSound", !c.load_fails); }},
    {"load", "music", [](Call& c) { expect_load(c, Musics, "LoadMusicStream", !c.load_fails); }},
    {"key", "pressed",
     [](Call& c) {
         c.e.Call("IsKeyPressed").Int(low32(c.a[0].integer));
         c.e.results = 1;
     }},
    {"key", "down",
     [](Call& c) {
         c.e.Call("IsKeyDown").Int(low32(c.a[0].integer));
         c.e.results = 1;
     }},
    {"key", "released",
     [](Call& c) {
         c.e.Call("IsKeyReleased").Int(low32(c.a[0].integer));
         c.e.results = 1;
     }},
    {"key", "up",
     [](Call& c) {
         c.e.Call("IsKeyUp").Int(low32(c.a[0].integer));
         c.e.results = 1;
     }},
    {"key", "set_exit", [](Call& c) { c.e.Call("SetExitKey").Int(low32(c.a[0].integer)); }},
    {"mouse", "pressed",
     [](Call& c) {
         c.e.Call("IsMouseButtonPressed").Int(low32(c.a[0].integer));
         c.e.results = 1;
     }},
    {"mouse", "down",
     [](Call& c) {
         c.e.Call("IsMouseButtonDown").Int(low32(c.a[0].integer));
         c.e.results = 1;
     }},
    {"mouse", "released",
     [](Call& c) {
         c.e.Call("IsMouseButtonReleased").Int(low32(c.a[0].integer));
         c.e.results = 1;
     }},
    {"mouse", "up",
     [](Call& c) {
         c.e.Call("IsMouseButtonUp").Int(low32(c.a[0].integer));
         c.e.results = 1;
     }},
    {"mouse", "pos",
     [](Call& c) {
         c.e.Call("GetMouseX").Call("GetMouseY");
         c.e.results = 2;
     }},
    {"set", "title", [](Call& c) { c.e.Call("SetWindowTitle").Text(c.a[0].text); }},
    {"set", "pos",
     [](Call& c) {
         c.e.Call("SetWindowPosition").Int(low32(c.a[0].integer)).Int(low32(c.a[1].integer));
     }},
    {"set", "size",
     [](Call& c) {
         // Sides outside 1..32767 are refused with a warning (X11 ends the
         // process over them)
         const int w = low32(c.a[0].integer), h = low32(c.a[1].integer);
         if (w < 1 || w > 32767 || h < 1 || h > 32767)
             c.e.Warning();
         else
             c.e.Call("SetWindowSize").Int(w).Int(h);
     }},
    // Level 2: draw, set, get and store
    {"draw", "text",
     [](Call& c) {
         float size = 0, spacing = 0;
         if (!expect_font(c, 0, 4, 5, size, spacing))
             return;
         c.e.Call("DrawTextEx").Int(font_serial).Text(c.a[1].text);
         c.e.Float(single(c.a[2].number)).Float(single(c.a[3].number));
         c.e.Float(size).Float(spacing).Colour(colour_of(c.t));
     }},
    {"draw", "measure",
     [](Call& c) {
         float size = 0, spacing = 0;
         c.e.results = 3;
         const bool found = expect_font(c, 0, 2, 3, size, spacing);
         const Vector2 extent = found ? rl::text_extent : Vector2{0, 0};
         c.e.numbers = {{false, 0, extent.x}, {false, 0, extent.y}};
         if (found)
             c.e.Call("MeasureTextEx")
                 .Int(font_serial)
                 .Text(c.a[1].text)
                 .Float(size)
                 .Float(spacing);
     }},
    {"draw", "sprite",
     [](Call& c) {
         const auto found = c.t.names[Textures].find(c.a[0].text);
         if (found == c.t.names[Textures].end()) {
             c.e.Warning();
             return;
         }
         c.e.Call("DrawTexturePro").Int(found->second);
         for (int k = 1; k < 7; k++)
             c.e.Float(single(c.a[k].number));
         // Width and height default to the source's, by magnitude
         c.e.Float(c.a[7].absent ? std::fabs(single(c.a[3].number)) : single(c.a[7].number));
         c.e.Float(c.a[8].absent ? std::fabs(single(c.a[4].number)) : single(c.a[8].number));
         for (int k = 9; k < 12; k++)
             c.e.Float(single(c.a[k].number));
         c.e.Colour(colour_of(c.t));
     }},
    {"set", "background",
     [](Call& c) {
         c.t.background = Color{low8(c.a[0].integer), low8(c.a[1].integer), low8(c.a[2].integer),
                                low8(c.a[3].integer)};
     }},
    {"get", "size",
     [](Call& c) {
         c.e.Call("GetScreenWidth").Call("GetScreenHeight");
         c.e.results = 3;
         c.e.numbers = {{true, rl::screen_width, 0}, {true, rl::screen_height, 0}};
     }},
    {"get", "pos",
     [](Call& c) {
         c.e.Call("GetWindowPosition");
         c.e.results = 3;
         c.e.numbers = {{true, truncated(rl::window_position.x), 0},
                        {true, truncated(rl::window_position.y), 0}};
     }},
    {"get", "time",
     [](Call& c) {
         c.e.Call("GetTime");
         c.e.results = 3;
         c.e.numbers = {{false, 0, rl::time}};
     }},
    {"get", "fps",
     [](Call& c) {
         c.e.Call("GetFPS");
         c.e.results = 3;
         c.e.numbers = {{true, rl::fps, 0}};
     }},
    {"store", "save",
     [](Call& c) {
         c.t.stored[c.a[0].text] = c.a[1].text;
         c.e.results = 3;
         c.e.has_boolean = c.e.boolean = true;
     }},
    {"store", "load",
     [](Call& c) {
         c.e.results = 3;
         const auto found = c.t.stored.find(c.a[0].text);
         if (found == c.t.stored.end()) {
             c.e.nil_text = true;
         } else {
             c.e.has_text = true;
             c.e.text = found->second;
         }
     }},
    //--------------------------------------------------------------------------------
    // Level 2: sound, music, set.volume, gamepad queries
    //--------------------------------------------------------------------------------
    {"sound", "play", [](Call& c) { expect_play(c); }},
    {"sound", "stop", [](Call& c) { expect_sound(c, "StopSound"); }},
    {"sound", "pause", [](Call& c) { expect_sound(c, "PauseSound"); }},
    {"sound", "resume", [](Call& c) { expect_sound(c, "ResumeSound"); }},
    {"sound", "playing",
     [](Call& c) {
         // Any voice playing: the asking stops at the first that does
         c.e.results = 3;
         c.e.has_boolean = true;
         c.e.boolean = false;
         if (!expect_cached(c, Sounds, "IsSoundPlaying", 0))
             return;
         c.e.boolean = rl::answer;
         if (!rl::answer)
             for (int i = 1; i < c.t.voices[c.a[0].text].count; ++i)
                 c.e.Call("IsSoundPlaying").AnyInt();
     }},
    {"sound", "volume",
     [](Call& c) { expect_sound_level(c, "SetSoundVolume", &Tracked::Voices::volume); }},
    {"sound", "pitch",
     [](Call& c) { expect_sound_level(c, "SetSoundPitch", &Tracked::Voices::pitch); }},
    {"sound", "pan", [](Call& c) { expect_sound_level(c, "SetSoundPan", &Tracked::Voices::pan); }},
    {"music", "play",
     [](Call& c) {
         if (expect_music(c, "StopMusicStream"))
             expect_music(c, "PlayMusicStream");
     }},
    {"music", "stop", [](Call& c) { expect_music(c, "StopMusicStream"); }},
    {"music", "pause", [](Call& c) { expect_music(c, "PauseMusicStream"); }},
    {"music", "resume", [](Call& c) { expect_music(c, "ResumeMusicStream"); }},
    {"music", "playing",
     [](Call& c) {
         c.e.results = 3;
         c.e.has_boolean = true;
         c.e.boolean = expect_music(c, "IsMusicStreamPlaying") && rl::answer;
     }},
    {"music", "volume", [](Call& c) { expect_music(c, "SetMusicVolume", 1); }},
    {"music", "pitch", [](Call& c) { expect_music(c, "SetMusicPitch", 1); }},
    {"music", "pan", [](Call& c) { expect_music(c, "SetMusicPan", 1); }},
    {"music", "seek",
     [](Call& c) {
         // Into [0, length]; NaN is the start
         if (!expect_music(c, "GetMusicTimeLength"))
             return;
         const float at = single(c.a[1].number);
         const float length = rl::seconds;
         expect_music(c, "SeekMusicStream");
         c.e.Float(at > 0 ? (at < length ? at : length) : 0.0f);
     }},
    {"music", "length",
     [](Call& c) {
         c.e.results = 3;
         c.e.numbers = {{false, 0, expect_music(c, "GetMusicTimeLength") ? rl::seconds : 0.0}};
     }},
    {"music", "played",
     [](Call& c) {
         c.e.results = 3;
         c.e.numbers = {{false, 0, expect_music(c, "GetMusicTimePlayed") ? rl::seconds / 2 : 0.0}};
     }},
    {"music", "loop",
     [](Call& c) {
         const auto& names = c.t.names[Musics];
         if (names.find(c.a[0].text) == names.end())
             c.e.Warning();
     }},
    {"set", "volume", [](Call& c) { c.e.Call("SetMasterVolume").Float(level(c, 0)); }},
    {"gamepad", "available",
     [](Call& c) {
         c.e.results = 3;
         c.e.has_boolean = true;
         c.e.boolean = expect_pad(c) && rl::answer;
     }},
    {"gamepad", "name",
     [](Call& c) {
         c.e.results = 3;
         if (expect_pad(c) && rl::answer) {
             c.e.Call("GetGamepadName").Int(low32(c.a[0].integer));
             c.e.has_text = true;
             c.e.text = rl::gamepad_name;
         } else {
             c.e.nil_text = true;
         }
     }},
    {"gamepad", "pressed", [](Call& c) { expect_button(c, "IsGamepadButtonPressed"); }},
    {"gamepad", "down", [](Call& c) { expect_button(c, "IsGamepadButtonDown"); }},
    {"gamepad", "released", [](Call& c) { expect_button(c, "IsGamepadButtonReleased"); }},
    {"gamepad", "up", [](Call& c) { expect_button(c, "IsGamepadButtonUp"); }},
    {"gamepad", "axis",
     [](Call& c) {
         // raylib's 4 pads and 8 axes; otherwise its answer for no pad: 0, -1 for a trigger
         const int pad = low32(c.a[0].integer), axis = low32(c.a[1].integer);
         c.e.results = 3;
         double value = axis == 4 || axis == 5 ? -1.0 : 0.0;
         if (pad >= 0 && pad < 4 && axis >= 0 && axis < 8) {
             c.e.Call("GetGamepadAxisMovement").Int(pad).Int(axis);
             value = rl::seconds;
         }
         c.e.numbers = {{false, 0, value}};
     }},
    {"gamepad", "axes",
     [](Call& c) {
         c.e.results = 3;
         int64_t count = 0;
         if (expect_pad(c) && rl::answer) {
             c.e.Call("GetGamepadAxisCount").Int(low32(c.a[0].integer));
             count = rl::axis_count;
         }
         c.e.numbers = {{true, count, 0}};
     }},
    //--------------------------------------------------------------------------------
    // Level 2: outlines, sizes, typed text, wheel and cursor, camera, canvas
    //--------------------------------------------------------------------------------
    {"draw", "rect_line",
     [](Call& c) {
         c.e.Call("DrawRectangleLinesEx");
         for (int k = 0; k < 5; k++)
             c.e.Float(single(c.a[k].number));
         c.e.Colour(colour_of(c.t));
     }},
    {"draw", "round_rect",
     [](Call& c) {
         c.e.Call("DrawRectangleRounded");
         for (int k = 0; k < 5; k++)
             c.e.Float(single(c.a[k].number));
         c.e.Int(8).Colour(colour_of(c.t));
     }},
    {"draw", "round_rect_line",
     [](Call& c) {
         c.e.Call("DrawRectangleRoundedLinesEx");
         for (int k = 0; k < 5; k++)
             c.e.Float(single(c.a[k].number));
         c.e.Int(8).Float(single(c.a[5].number)).Colour(colour_of(c.t));
     }},
    {"draw", "circle_line",
     [](Call& c) {
         // A ring from radius - thickness (in single precision, at least 0)
         const float radius = single(c.a[2].number), thick = single(c.a[3].number);
         const float inner = radius - thick > 0.0f ? radius - thick : 0.0f;
         c.e.Call("DrawRing").Float(single(c.a[0].number)).Float(single(c.a[1].number));
         c.e.Float(inner).Float(radius).Float(0.0f).Float(360.0f).Int(36).Colour(colour_of(c.t));
     }},
    {"draw", "ellipse_line",
     [](Call& c) {
         c.e.Call("DrawEllipseLinesV");
         for (int k = 0; k < 4; k++)
             c.e.Float(single(c.a[k].number));
         c.e.Colour(colour_of(c.t));
     }},
    {"draw", "triangle_line", [](Call& c) { expect_triangle(c, "DrawTriangleLines"); }},
    {"draw", "polygon",
     [](Call& c) {
         const int sides = std::clamp(low32(c.a[2].integer), 3, 1024);
         c.e.Call("DrawPoly").Float(single(c.a[0].number)).Float(single(c.a[1].number));
         c.e.Int(sides).Float(single(c.a[3].number)).Float(single(c.a[4].number));
         c.e.Colour(colour_of(c.t));
     }},
    {"draw", "polygon_line",
     [](Call& c) {
         const int sides = std::clamp(low32(c.a[2].integer), 3, 1024);
         c.e.Call("DrawPolyLinesEx").Float(single(c.a[0].number)).Float(single(c.a[1].number));
         c.e.Int(sides).Float(single(c.a[3].number)).Float(single(c.a[4].number));
         c.e.Float(single(c.a[5].number)).Colour(colour_of(c.t));
     }},
    {"get", "texture_size",
     [](Call& c) {
         c.e.results = 3;
         const bool found = c.t.names[Textures].count(c.a[0].text) > 0;
         if (!found)
             c.e.Warning();
         c.e.numbers = {{true, found ? rl::media_width : 0, 0},
                        {true, found ? rl::media_height : 0, 0}};
     }},
    {"get", "image_size",
     [](Call& c) {
         c.e.results = 3;
         const bool found = c.t.names[Images].count(c.a[0].text) > 0;
         if (!found)
             c.e.Warning();
         c.e.numbers = {{true, found ? rl::media_width : 0, 0},
                        {true, found ? rl::media_height : 0, 0}};
     }},
    {"get", "line_height",
     [](Call& c) {
         // The size as draw.text draws it, plus raylib's line spacing of 2
         c.e.results = 3;
         float size = single(c.a[1].number);
         if (c.a[0].absent) {
             size = static_cast<float>(std::max(truncated(c.a[1].number), 10));
         } else if (c.t.names[Fonts].count(c.a[0].text) == 0) {
             c.e.Warning();
             c.e.numbers = {{false, 0, 0.0}};
             return;
         }
         c.e.numbers = {{false, 0, static_cast<double>(size + 2.0f)}};
     }},
    {"key", "text",
     [](Call& c) {
         // No frame drains raylib's queue here: nothing typed
         c.e.results = 3;
         c.e.has_text = true;
         c.e.text = "";
     }},
    {"key", "repeated",
     [](Call& c) {
         c.e.Call("IsKeyPressedRepeat").Int(low32(c.a[0].integer));
         c.e.results = 1;
     }},
    {"key", "presses",
     [](Call& c) {
         // Without the window's events (none here) a count is raylib's edge
         c.e.Call("IsKeyPressed").Int(low32(c.a[0].integer));
         c.e.results = 3;
         c.e.numbers = {{true, rl::answer ? 1 : 0, 0.0}};
     }},
    {"mouse", "wheel",
     [](Call& c) {
         c.e.Call("GetMouseWheelMoveV");
         c.e.results = 3;
         c.e.numbers = {{false, 0, rl::wheel.y}, {false, 0, rl::wheel.x}};
     }},
    {"mouse", "show", [](Call& c) { c.e.Call("ShowCursor"); }},
    {"mouse", "hide", [](Call& c) { c.e.Call("HideCursor"); }},
    {"mouse", "presses",
     [](Call& c) {
         c.e.Call("IsMouseButtonPressed").Int(low32(c.a[0].integer));
         c.e.results = 3;
         c.e.numbers = {{true, rl::answer ? 1 : 0, 0.0}};
     }},
    {"camera", "begin",
     [](Call& c) {
         // Camera2D: offset, target, rotation, zoom
         const float camera[6] = {single(c.a[4].number), single(c.a[5].number),
                                  single(c.a[0].number), single(c.a[1].number),
                                  single(c.a[3].number), single(c.a[2].number)};
         c.e.Call("BeginMode2D");
         for (int k = 0; k < 6; k++) {
             c.e.Float(camera[k]);
             c.t.camera[k] = camera[k];
         }
         c.t.camera_on = true;
     }},
    {"camera", "finish",
     [](Call& c) {
         if (c.t.camera_on)
             c.e.Call("EndMode2D");
         c.t.camera_on = false;
     }},
    {"camera", "to_world",
     [](Call& c) {
         // The double answers the point shifted by the camera's target
         const float x = single(c.a[0].number), y = single(c.a[1].number);
         c.e.Call("GetScreenToWorld2D").Float(x).Float(y);
         for (int k = 0; k < 6; k++)
             c.e.Float(c.t.camera[k]);
         c.e.results = 3;
         c.e.numbers = {{false, 0, static_cast<double>(x + c.t.camera[2])},
                        {false, 0, static_cast<double>(y + c.t.camera[3])}};
     }},
    {"camera", "to_screen",
     [](Call& c) {
         const float x = single(c.a[0].number), y = single(c.a[1].number);
         c.e.Call("GetWorldToScreen2D").Float(x).Float(y);
         for (int k = 0; k < 6; k++)
             c.e.Float(c.t.camera[k]);
         c.e.results = 3;
         c.e.numbers = {{false, 0, static_cast<double>(x - c.t.camera[2])},
                        {false, 0, static_cast<double>(y - c.t.camera[3])}};
     }},
    {"set", "canvas",
     [](Call& c) {
         // Made at the next frame: only a refused size reaches raylib now
         const int w = low32(c.a[0].integer), h = low32(c.a[1].integer);
         if (!(w == 0 && h == 0) && (w < 1 || w > 8192 || h < 1 || h > 8192))
             c.e.Warning();
     }},
    {"set", "resizable",
     [](Call& c) { c.e.Call(c.a[0].integer ? "SetWindowState" : "ClearWindowState").Int(4); }},
    {"set", "fullscreen",
     [](Call& c) {
         c.e.Call("IsWindowFullscreen");
         if ((c.a[0].integer != 0) != c.t.fullscreen) {
             c.e.Call("ToggleFullscreen");
             c.t.fullscreen = !c.t.fullscreen;
         }
     }},
    // A screenshot asked for: nothing reaches raylib before the frame ends
    // (the target ends none); a frame holds play::max_shots of them
    {"draw", "screenshot",
     [](Call& c) {
         if (c.t.screenshots++ >= play::max_shots)
             c.e.Warning();
     }},
};

constexpr int function_count = static_cast<int>(std::size(functions));

#include "declared_rules.h"
static_assert(std::size(declared) == std::size(functions),
              "declared_rules.h is not written from this list of functions");

// Lua's own libraries in the sandboxed state: every other global table is one
// the host published
const char* const standard_tables[] = {"_G",        "string", "table", "math",  "utf8",
                                       "coroutine", "os",     "io",    "debug", "package"};

bool standard_table(const char* name) {
    for (const char* s : standard_tables)
        if (std::strcmp(s, name) == 0)
            return true;
    return false;
}

// Every function in the published tables has an entry above, and every entry
// a function: a new script function cannot go unfuzzed; and each entry's
// rules in declared_rules.h are its own
void check_function_list(lua_State* L) {
    lua_pushglobaltable(L);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        const char* table = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : nullptr;
        if (table != nullptr && lua_type(L, -1) == LUA_TTABLE && !standard_table(table)) {
            lua_pushnil(L);
            while (lua_next(L, -2) != 0) {
                if (lua_type(L, -1) == LUA_TFUNCTION) {
                    const char* field = lua_tostring(L, -2);
                    bool known = false;
                    for (const Function& f : functions)
                        known = known || (std::strcmp(f.table, table) == 0 &&
                                          std::strcmp(f.name, field) == 0);
                    if (!known)
                        fail("%s.%s is published but has no entry in the fuzzer's function list",
                             table, field);
                }
                lua_settop(L, -2);
            }
        }
        lua_settop(L, -2);
    }
    lua_settop(L, -2);
    for (int k = 0; k < function_count; k++)
        if (std::strcmp(declared[k].table, functions[k].table) != 0 ||
            std::strcmp(declared[k].name, functions[k].name) != 0)
            fail("declared_rules.h holds %s.%s where functions holds %s.%s", declared[k].table,
                 declared[k].name, functions[k].table, functions[k].name);
    for (const Function& f : functions) {
        lua_getglobal(L, f.table);
        if (lua_getfield(L, -1, f.name) != LUA_TFUNCTION)
            fail("%s.%s is not published", f.table, f.name);
        lua_settop(L, -3);
    }
}

// The serial number the double gives every loaded resource
int64_t serial_of(const Texture& v) {
    return v.id;
}
int64_t serial_of(const Font& v) {
    return v.glyphCount;
}
int64_t serial_of(const Image& v) {
    return v.mipmaps;
}
int64_t serial_of(const Model& v) {
    return v.materialCount;
}
int64_t serial_of(const Wave& v) {
    return v.sampleRate;
}
int64_t serial_of(const Voices& v) {
    return v.voice[0].stream.sampleRate;
}
int64_t serial_of(const Music& v) {
    return v.stream.sampleRate;
}

//------------------------------------------------------------------------------------
// One input
//------------------------------------------------------------------------------------

class Session {
  public:
    Session() : script(true) {
        // store's files of the input before are gone
        std::error_code ignored;
        std::filesystem::remove_all(files::store_folder(GetWorkingDirectory()), ignored);
        // A new game's settings, reset as a reload resets them: a camera,
        // a canvas or typing that the input before left on ends here
        ResetGameState();
        PublishApi(script, cache, api_level_max);
        L = script.L;
        static bool checked = false;
        if (!checked) {
            check_function_list(L);
            checked = true;
        }
        // The functions as they were published, whatever later calls do
        for (int k = 0; k < function_count; k++) {
            lua_getglobal(L, functions[k].table);
            lua_getfield(L, -1, functions[k].name);
            refs[k] = luaL_ref(L, LUA_REGISTRYINDEX);
            lua_settop(L, -2);
        }
        // The draw colour lives as long as the process: start from white
        current = Current{};
        current.what = "draw.color(255, 255, 255, 255) at the start";
        lua_rawgeti(L, LUA_REGISTRYINDEX, refs[0]);
        for (int k = 0; k < 4; k++)
            lua_pushinteger(L, 255);
        if (lua_pcall(L, 4, 0, 0) != LUA_OK)
            fail("%s", lua_tostring(L, -1));
        Probe();
    }

    void Run(Reader& in) {
        const uint8_t flags = in.Byte();
        rl::answer = flags & 1;
        rl::mouse_x = static_cast<int>(static_cast<uint32_t>(in.Bytes(4)));
        rl::mouse_y = static_cast<int>(static_cast<uint32_t>(in.Bytes(4)));
        // Level 2's queries answer from the same bytes
        rl::screen_width = rl::mouse_x;
        rl::screen_height = rl::mouse_y;
        rl::window_position = Vector2{static_cast<float>(rl::mouse_x) * 0.75f,
                                      -1.5f * static_cast<float>(rl::mouse_y)};
        rl::time = static_cast<double>(rl::mouse_x) / 7.0;
        rl::fps = rl::mouse_y;
        rl::text_extent = Vector2{static_cast<float>(rl::mouse_y) * 0.5f,
                                  static_cast<float>(rl::mouse_x) * 0.25f};
        // Music length (and half of it played), and every axis's value
        rl::seconds = 10.5f;
        rl::axis_count = 6;
        for (int n = 0; n < max_calls && !in.Empty(); n++)
            One(in);
    }

  private:
    void One(Reader& in) {
        const uint8_t pick = in.Byte();
        const int index = (pick & 0x7f) % function_count;
        const Function& fn = functions[index];
        const std::vector<Param>& params = declared[index].params;
        const bool load_fails = pick & 0x80;
        const int arity = static_cast<int>(params.size());
        const uint8_t count = in.Byte();
        int nargs = arity;
        switch (count % 4) {
        case 1:
            nargs = arity > 0 ? arity - 1 : 0;
            break;
        case 2:
            nargs = arity + 1;
            break;
        case 3:
            nargs = (count >> 2) % (arity + 4);
            break;
        default:
            break;
        }

        const int base = lua_gettop(L);
        for (int k = 0; k < nargs; k++)
            push_argument(L, in);
        const int first = base + 1;

        current = Current{fn.table, fn.name, L, first, nargs};
        if (trace)
            std::fprintf(stderr, "%s\n", current_call().c_str());

        // The expectation, from the values pushed, before the call
        std::vector<Got> got(params.size());
        int failing = 0;
        for (int k = 0; k < arity && failing == 0; k++)
            if (!read(L, k < nargs ? first + k : 0, params[k], got[k]))
                failing = k + 1;
        Expect expect;
        if (failing == 0) {
            Call call{got, tracked, load_fails, expect};
            fn.expect(call);
        }

        // The call, its arguments copies of the values above, which stay on
        // the stack (and so alive) until the checks are done
        rl::loads_fail = load_fails;
        lua_gc(L, LUA_GCSTOP);
        rl::clear_captured();
        lua_rawgeti(L, LUA_REGISTRYINDEX, refs[index]);
        for (int k = 0; k < nargs; k++)
            lua_pushvalue(L, first + k);
        const int status = lua_pcall(L, nargs, LUA_MULTRET, 0);
        const int top = lua_gettop(L);

        if (failing != 0) {
            if (status != LUA_ERRRUN)
                fail("argument %d fails its reader, but the call %s", failing,
                     status == LUA_OK ? "succeeded" : "failed otherwise");
            if (top != base + nargs + 1)
                fail("the stack holds %d values after the error, expected %d", top - base,
                     nargs + 1);
            const char* msg = lua_tostring(L, -1);
            char wanted[32];
            std::snprintf(wanted, sizeof wanted, "bad argument #%d ", failing);
            if (msg == nullptr || std::strstr(msg, wanted) == nullptr)
                fail("the error is \"%s\", expected the argument error for position %d",
                     msg ? msg : "(not a string)", failing);
            if (rl::captured_calls != 0)
                fail("raylib was called (%s) although argument %d fails", rl::captured[0].name,
                     failing);
        } else {
            if (status != LUA_OK)
                fail("the call raised \"%s\"", lua_tostring(L, -1));
            check_calls(expect.calls);
            CheckResults(expect, top - base - nargs);
        }
        // The arguments stay for the messages of the last checks
        lua_settop(L, base + nargs);
        lua_gc(L, LUA_GCRESTART);
        CheckCache();
        if (std::memcmp(&background, &tracked.background, sizeof background) != 0)
            fail("the background is {%d,%d,%d,%d}, expected {%d,%d,%d,%d}", background.r,
                 background.g, background.b, background.a, tracked.background.r,
                 tracked.background.g, tracked.background.b, tracked.background.a);
        Probe();
        if (lua_gettop(L) != base + nargs)
            fail("the probe left %d values on the stack", lua_gettop(L) - base - nargs);
        lua_settop(L, base);
        current = Current{};
    }

    void CheckResults(const Expect& e, int count) {
        const int kind = e.results;
        if (kind == 3) {
            CheckValues(e, count);
            return;
        }
        const int wanted = kind == 0 ? 0 : kind == 1 ? 1 : 2;
        if (count != wanted)
            fail("%d results, expected %d", count, wanted);
        const int top = lua_gettop(L);
        if (kind == 1 && (lua_type(L, top) != LUA_TBOOLEAN ||
                          static_cast<bool>(lua_toboolean(L, top)) != rl::answer))
            fail("the result is %s, expected the boolean %s", describe(L, top).c_str(),
                 rl::answer ? "true" : "false");
        if (kind == 2 &&
            (!lua_isinteger(L, top - 1) || !lua_isinteger(L, top) ||
             lua_tointeger(L, top - 1) != rl::mouse_x || lua_tointeger(L, top) != rl::mouse_y))
            fail("the results are %s, %s, expected the integers %d, %d",
                 describe(L, top - 1).c_str(), describe(L, top).c_str(), rl::mouse_x, rl::mouse_y);
    }

    // Results of kind 3: the values listed in the expectation
    void CheckValues(const Expect& e, int count) {
        const int wanted = static_cast<int>(e.numbers.size()) + (e.has_boolean ? 1 : 0) +
                           (e.has_text || e.nil_text ? 1 : 0);
        if (count != wanted)
            fail("%d results, expected %d", count, wanted);
        int at = lua_gettop(L) - count + 1;
        if (e.has_boolean) {
            if (lua_type(L, at) != LUA_TBOOLEAN ||
                static_cast<bool>(lua_toboolean(L, at)) != e.boolean)
                fail("result %s, expected the boolean %s", describe(L, at).c_str(),
                     e.boolean ? "true" : "false");
            ++at;
        }
        for (const Expect::Number& n : e.numbers) {
            const double d = lua_tonumber(L, at);
            const bool ok = n.integer ? lua_isinteger(L, at) && lua_tointeger(L, at) == n.i
                                      : lua_type(L, at) == LUA_TNUMBER && !lua_isinteger(L, at) &&
                                            std::memcmp(&n.d, &d, sizeof d) == 0;
            if (!ok)
                fail("result %s, expected the %s %.17g", describe(L, at).c_str(),
                     n.integer ? "integer" : "float", n.integer ? static_cast<double>(n.i) : n.d);
            ++at;
        }
        if (e.nil_text && !lua_isnil(L, at))
            fail("result %s, expected nil", describe(L, at).c_str());
        if (e.has_text) {
            size_t len = 0;
            const char* s = lua_type(L, at) == LUA_TSTRING ? lua_tolstring(L, at, &len) : nullptr;
            if (s == nullptr || std::string(s, len) != e.text)
                fail("result %s, expected the %zu bytes saved", describe(L, at).c_str(),
                     e.text.size());
        }
    }

    // Map sizes and names against the tracked ones. The serial of a name
    // that a load has just stored is read back here, and must be the newest
    // of all (an overwrite keeps the later resource); the drawing functions
    // must then pass it on
    void CheckCache() {
        check_map(cache.textures, Textures, "textures");
        check_map(cache.fonts, Fonts, "fonts");
        check_map(cache.images, Images, "images");
        check_map(cache.models, Models, "models");
        check_map(cache.waves, Waves, "waves");
        check_map(cache.sounds, Sounds, "sounds");
        check_map(cache.music, Musics, "music");
    }

    template <class T> void check_map(const NameTable<T>& map, Kind kind, const char* what) {
        auto& names = tracked.names[kind];
        if (map.size() != names.size())
            fail("the cache's %s hold %zu entries, expected %zu", what, map.size(), names.size());
        for (auto& [name, serial] : names) {
            const auto found = map.find(name);
            if (found == map.end())
                fail("the cache's %s have no entry \"%s\"", what, name.c_str());
            if (serial < 0) {
                serial = serial_of(found->second);
                if (serial <= newest_serial)
                    fail("the cache's %s entry \"%s\" holds resource %" PRId64
                         ", not the one just loaded",
                         what, name.c_str(), serial);
                newest_serial = serial;
            }
        }
    }

    void Probe() {
        current.probe = true;
        rl::clear_captured();
        lua_rawgeti(L, LUA_REGISTRYINDEX, refs[2]);
        lua_pushinteger(L, 0);
        lua_pushinteger(L, 0);
        if (lua_pcall(L, 2, 0, 0) != LUA_OK)
            fail("%s", lua_tostring(L, -1));
        Expect e;
        e.Call("DrawPixel").Int(0).Int(0).Colour(tracked.colour);
        check_calls(e.calls);
        current.probe = false;
    }

    Script script;
    Cache cache;
    // The colour that set.background writes
    const Color& background = game_state.background;
    lua_State* L = nullptr;
    int refs[function_count] = {};
    Tracked tracked;
    // Serials of the double's resources grow over the whole process
    static inline int64_t newest_serial = 0;
};

} // namespace

// A data folder of the target's own for store's files
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    static std::string dir = std::string(base) + "/luahost-fuzz-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) {
        std::perror("fuzz_api: mkdtemp");
        std::abort();
    }
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rl::reset();
    // The input layer live, without the screenshots an input before asked for
    play::finish();
    rl::recording = false;
    rl::capture = true;
    Reader in(data, size);
    {
        Session session;
        session.Run(in);
    }
    rl::capture = false;
    return 0;
}
