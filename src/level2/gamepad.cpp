// Level 2's additions to `gamepad`: raylib's button and axis constants (with
// raylib's values) and the queries of pads, buttons and axes.
#include <raylib.h>

#include "api/fields.h"
#include "args.h"
#include "play/input.h"
#include "level2/level2.h"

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

// raylib's button and axis codes, under raylib's names without GAMEPAD_
const Field consts[] = {
    constant("BUTTON_LEFT_FACE_UP", GAMEPAD_BUTTON_LEFT_FACE_UP),
    constant("BUTTON_LEFT_FACE_RIGHT", GAMEPAD_BUTTON_LEFT_FACE_RIGHT),
    constant("BUTTON_LEFT_FACE_DOWN", GAMEPAD_BUTTON_LEFT_FACE_DOWN),
    constant("BUTTON_LEFT_FACE_LEFT", GAMEPAD_BUTTON_LEFT_FACE_LEFT),
    constant("BUTTON_RIGHT_FACE_UP", GAMEPAD_BUTTON_RIGHT_FACE_UP),
    constant("BUTTON_RIGHT_FACE_RIGHT", GAMEPAD_BUTTON_RIGHT_FACE_RIGHT),
    constant("BUTTON_RIGHT_FACE_DOWN", GAMEPAD_BUTTON_RIGHT_FACE_DOWN),
    constant("BUTTON_RIGHT_FACE_LEFT", GAMEPAD_BUTTON_RIGHT_FACE_LEFT),
    constant("BUTTON_LEFT_TRIGGER_1", GAMEPAD_BUTTON_LEFT_TRIGGER_1),
    constant("BUTTON_LEFT_TRIGGER_2", GAMEPAD_BUTTON_LEFT_TRIGGER_2),
    constant("BUTTON_RIGHT_TRIGGER_1", GAMEPAD_BUTTON_RIGHT_TRIGGER_1),
    constant("BUTTON_RIGHT_TRIGGER_2", GAMEPAD_BUTTON_RIGHT_TRIGGER_2),
    constant("BUTTON_MIDDLE_LEFT", GAMEPAD_BUTTON_MIDDLE_LEFT),
    constant("BUTTON_MIDDLE", GAMEPAD_BUTTON_MIDDLE),
    constant("BUTTON_MIDDLE_RIGHT", GAMEPAD_BUTTON_MIDDLE_RIGHT),
    constant("BUTTON_LEFT_THUMB", GAMEPAD_BUTTON_LEFT_THUMB),
    constant("BUTTON_RIGHT_THUMB", GAMEPAD_BUTTON_RIGHT_THUMB),
    constant("AXIS_LEFT_X", GAMEPAD_AXIS_LEFT_X),
    constant("AXIS_LEFT_Y", GAMEPAD_AXIS_LEFT_Y),
    constant("AXIS_RIGHT_X", GAMEPAD_AXIS_RIGHT_X),
    constant("AXIS_RIGHT_Y", GAMEPAD_AXIS_RIGHT_Y),
    constant("AXIS_LEFT_TRIGGER", GAMEPAD_AXIS_LEFT_TRIGGER),
    constant("AXIS_RIGHT_TRIGGER", GAMEPAD_AXIS_RIGHT_TRIGGER),
};

// A button query: false for a pad or button out of raylib's range
template <bool (*query)(int, int)> int button_query(lua_State* L) {
    const int pad = args::int32(L, 1);
    const int button = args::int32(L, 2);
    lua_pushboolean(L, valid_button(pad, button) && query(pad, button));
    return 1;
}

} // namespace

void level2::send_gamepad(Script& script) {
    static const Field functions[] = {
        function("available",
                 [](lua_State* L) {
                     const int pad = args::int32(L, 1);
                     lua_pushboolean(L, valid_pad(pad) && play::pad_available(pad));
                     return 1;
                 }),
        function("name",
                 [](lua_State* L) {
                     const int pad = args::int32(L, 1);
                     if (valid_pad(pad) && play::pad_available(pad))
                         lua_pushstring(L, play::pad_name(pad));
                     else
                         lua_pushnil(L);
                     return 1;
                 }),
        function("pressed", button_query<play::pad_pressed>),
        function("down", button_query<play::pad_down>),
        function("released", button_query<play::pad_released>),
        function("up", button_query<play::pad_up>),
        function("axis",
                 [](lua_State* L) {
                     const int pad = args::int32(L, 1);
                     const int axis = args::int32(L, 2);
                     // raylib's answer for a pad that is not there: 0, -1 for a trigger
                     float value =
                         axis == GAMEPAD_AXIS_LEFT_TRIGGER || axis == GAMEPAD_AXIS_RIGHT_TRIGGER
                             ? -1.0f
                             : 0.0f;
                     if (valid_pad(pad) && static_cast<unsigned>(axis) < max_axes)
                         value = play::pad_axis(pad, axis);
                     lua_pushnumber(L, static_cast<lua_Number>(value));
                     return 1;
                 }),
        function("axes",
                 [](lua_State* L) {
                     const int pad = args::int32(L, 1);
                     lua_pushinteger(L, valid_pad(pad) && play::pad_available(pad)
                                            ? play::pad_axis_count(pad)
                                            : 0);
                     return 1;
                 }),
    };
    send_fields(script, "gamepad", consts);
    send_fields(script, "gamepad", functions);
}
