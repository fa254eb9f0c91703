// Argument readers of the script functions: one place for each narrowing rule.
//
// Every reader raises the Lua auxiliary library's argument error for its
// position when the check fails. Callers read all their arguments through
// these, in ascending position, before anything else happens.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <lua.hpp>
#include <raylib.h>

namespace args {

// Low 32 bits of the Lua integer, as a signed value (pixels, key and button codes)
inline int int32(lua_State* L, int arg) {
    return static_cast<int>(static_cast<std::uint32_t>(luaL_checkinteger(L, arg)));
}

// As int32; absent or nil gives `def`
inline int opt_int32(lua_State* L, int arg, int def) {
    return static_cast<int>(static_cast<std::uint32_t>(luaL_optinteger(L, arg, def)));
}

// Low 8 bits of the Lua integer (colour channels)
inline unsigned char byte(lua_State* L, int arg) {
    return static_cast<unsigned char>(luaL_checkinteger(L, arg));
}

// As byte; absent or nil gives `def`
inline unsigned char opt_byte(lua_State* L, int arg, unsigned char def) {
    return static_cast<unsigned char>(luaL_optinteger(L, arg, def));
}

// A colour from its channels at `arg` to arg + 3, each as byte reads it; the
// alpha absent or nil gives 255
inline Color color(lua_State* L, int arg) {
    const unsigned char r = byte(L, arg);
    const unsigned char g = byte(L, arg + 1);
    const unsigned char b = byte(L, arg + 2);
    const unsigned char a = opt_byte(L, arg + 3, 255);
    return Color{r, g, b, a};
}

// The number in single precision
inline float number(lua_State* L, int arg) {
    return static_cast<float>(luaL_checknumber(L, arg));
}

// The number in single precision; absent or nil gives `def`
inline float opt_number(lua_State* L, int arg, float def) {
    return static_cast<float>(luaL_optnumber(L, arg, static_cast<lua_Number>(def)));
}

// A float truncated toward zero into an int; NaN gives 0 and values beyond
// the int range saturate, so that no conversion is out of range
inline int truncate(float f) {
    if (f >= -2147483648.0f && f < 2147483648.0f) [[likely]] // false for NaN
        return static_cast<int>(f);
    if (std::isnan(f))
        return 0;
    return f > 0.0f ? INT32_MAX : INT32_MIN;
}

// Text position or font size: single precision first, then truncated
inline int whole(lua_State* L, int arg) {
    return truncate(number(L, arg));
}

// String argument as the C text up to its first zero byte
inline const char* text(lua_State* L, int arg) {
    return luaL_checklstring(L, arg, nullptr);
}

// As text; absent or nil gives nullptr
inline const char* opt_text(lua_State* L, int arg) {
    return luaL_optlstring(L, arg, nullptr, nullptr);
}

// Resource name: the key is the text up to its first zero byte
inline std::string_view name(lua_State* L, int arg) {
    return std::string_view(text(L, arg));
}

// The number in single precision, clamped into [lo, hi]; NaN gives `nan`
// (audio levels: raylib passes them on to the mixer unchecked)
inline float clamped(lua_State* L, int arg, float lo, float hi, float nan) {
    const float f = number(L, arg);
    if (f >= lo && f <= hi) [[likely]] // false for NaN
        return f;
    if (std::isnan(f))
        return nan;
    return f < lo ? lo : hi;
}

// Audio levels, clamped into the ranges of raylib's mixer: volume 0 to 1
// (NaN is silence), pitch 1/8 to 8 (NaN is 1), pan -1 (left) to 1 (right)
// (NaN is the centre)
inline float volume(lua_State* L, int arg) {
    return clamped(L, arg, 0.0f, 1.0f, 0.0f);
}
inline float pitch(lua_State* L, int arg) {
    return clamped(L, arg, 0.125f, 8.0f, 1.0f);
}
inline float pan(lua_State* L, int arg) {
    return clamped(L, arg, -1.0f, 1.0f, 0.0f);
}

// A boolean argument, strictly: true or false
inline bool flag(lua_State* L, int arg) {
    luaL_checktype(L, arg, LUA_TBOOLEAN);
    return lua_toboolean(L, arg) != 0;
}

} // namespace args
