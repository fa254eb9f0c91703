// Level 2's gamepad queries (gamepad.h).
#include "level2/gamepad.h"

#include <raylib.h>

#include "args.h"
#include "play/input.h"

namespace {

// raylib keeps the state of this many pads, buttons and axes in fixed arrays
// and indexes them without a lower bound (some without any): the host checks
// every index against them before raylib sees it
constexpr int max_pads = 4;
constexpr int max_buttons = 32;
constexpr int max_axes = 8;

bool valid_pad(int pad) {
    return static_cast<unsigned>(pad) < max_pads;
}
bool valid_button(int pad, int button) {
    return valid_pad(pad) && static_cast<unsigned>(button) < max_buttons;
}

// A button query: false for a pad or button out of raylib's range
template <bool (*query)(int, int)> int button_query(lua_State* L) {
    const int pad = args::int32(L, 1);
    const int button = args::int32(L, 2);
    lua_pushboolean(L, valid_button(pad, button) && query(pad, button));
    return 1;
}

} // namespace

int level2::gamepad_available(lua_State* L) {
    const int pad = args::int32(L, 1);
    lua_pushboolean(L, valid_pad(pad) && play::pad_available(pad));
    return 1;
}

int level2::gamepad_name(lua_State* L) {
    const int pad = args::int32(L, 1);
    if (valid_pad(pad) && play::pad_available(pad))
        lua_pushstring(L, play::pad_name(pad));
    else
        lua_pushnil(L);
    return 1;
}

int level2::gamepad_pressed(lua_State* L) {
    return button_query<play::pad_pressed>(L);
}

int level2::gamepad_down(lua_State* L) {
    return button_query<play::pad_down>(L);
}

int level2::gamepad_released(lua_State* L) {
    return button_query<play::pad_released>(L);
}

int level2::gamepad_up(lua_State* L) {
    return button_query<play::pad_up>(L);
}

int level2::gamepad_axis(lua_State* L) {
    const int pad = args::int32(L, 1);
    const int axis = args::int32(L, 2);
    // raylib's answer for a pad that is not there: 0, -1 for a trigger
    float value =
        axis == GAMEPAD_AXIS_LEFT_TRIGGER || axis == GAMEPAD_AXIS_RIGHT_TRIGGER ? -1.0f : 0.0f;
    if (valid_pad(pad) && static_cast<unsigned>(axis) < max_axes)
        value = play::pad_axis(pad, axis);
    lua_pushnumber(L, static_cast<lua_Number>(value));
    return 1;
}

int level2::gamepad_axes(lua_State* L) {
    const int pad = args::int32(L, 1);
    lua_pushinteger(L, valid_pad(pad) && play::pad_available(pad) ? play::pad_axis_count(pad) : 0);
    return 1;
}
