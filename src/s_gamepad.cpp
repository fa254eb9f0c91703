// The `gamepad` table: the one constant BUTTON_UNKNOWN; there is no gamepad
// input. Level 2 adds raylib's button and axis constants (with raylib's
// values) and the queries of pads, buttons and axes.
#include "s_gamepad.h"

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

void send_consts(Script& script) {
    script.SendToTable("gamepad", "BUTTON_UNKNOWN", 0);
}

void send_level2_consts(Script& script) {
    static const struct {
        const char* name;
        int value;
    } consts[] = {
        {"BUTTON_LEFT_FACE_UP", GAMEPAD_BUTTON_LEFT_FACE_UP},
        {"BUTTON_LEFT_FACE_RIGHT", GAMEPAD_BUTTON_LEFT_FACE_RIGHT},
        {"BUTTON_LEFT_FACE_DOWN", GAMEPAD_BUTTON_LEFT_FACE_DOWN},
        {"BUTTON_LEFT_FACE_LEFT", GAMEPAD_BUTTON_LEFT_FACE_LEFT},
        {"BUTTON_RIGHT_FACE_UP", GAMEPAD_BUTTON_RIGHT_FACE_UP},
        {"BUTTON_RIGHT_FACE_RIGHT", GAMEPAD_BUTTON_RIGHT_FACE_RIGHT},
        {"BUTTON_RIGHT_FACE_DOWN", GAMEPAD_BUTTON_RIGHT_FACE_DOWN},
        {"BUTTON_RIGHT_FACE_LEFT", GAMEPAD_BUTTON_RIGHT_FACE_LEFT},
        {"BUTTON_LEFT_TRIGGER_1", GAMEPAD_BUTTON_LEFT_TRIGGER_1},
        {"BUTTON_LEFT_TRIGGER_2", GAMEPAD_BUTTON_LEFT_TRIGGER_2},
        {"BUTTON_RIGHT_TRIGGER_1", GAMEPAD_BUTTON_RIGHT_TRIGGER_1},
        {"BUTTON_RIGHT_TRIGGER_2", GAMEPAD_BUTTON_RIGHT_TRIGGER_2},
        {"BUTTON_MIDDLE_LEFT", GAMEPAD_BUTTON_MIDDLE_LEFT},
        {"BUTTON_MIDDLE", GAMEPAD_BUTTON_MIDDLE},
        {"BUTTON_MIDDLE_RIGHT", GAMEPAD_BUTTON_MIDDLE_RIGHT},
        {"BUTTON_LEFT_THUMB", GAMEPAD_BUTTON_LEFT_THUMB},
        {"BUTTON_RIGHT_THUMB", GAMEPAD_BUTTON_RIGHT_THUMB},
        {"AXIS_LEFT_X", GAMEPAD_AXIS_LEFT_X},
        {"AXIS_LEFT_Y", GAMEPAD_AXIS_LEFT_Y},
        {"AXIS_RIGHT_X", GAMEPAD_AXIS_RIGHT_X},
        {"AXIS_RIGHT_Y", GAMEPAD_AXIS_RIGHT_Y},
        {"AXIS_LEFT_TRIGGER", GAMEPAD_AXIS_LEFT_TRIGGER},
        {"AXIS_RIGHT_TRIGGER", GAMEPAD_AXIS_RIGHT_TRIGGER},
    };
    for (const auto& c : consts)
        script.SendToTable("gamepad", c.name, c.value);
}

// A button query: false for a pad or button out of raylib's range
template <bool (*query)(int, int)> int button_query(lua_State* L) {
    const int pad = args::int32(L, 1);
    const int button = args::int32(L, 2);
    lua_pushboolean(L, valid_button(pad, button) && query(pad, button));
    return 1;
}

} // namespace

void s_send_gamepad(Script& script) {
    send_consts(script);
}

void s_send_gamepad_level2(Script& script) {
    send_level2_consts(script);
    script.SendToTable("gamepad", "available", [](lua_State* L) {
        const int pad = args::int32(L, 1);
        lua_pushboolean(L, valid_pad(pad) && play::pad_available(pad));
        return 1;
    });
    script.SendToTable("gamepad", "name", [](lua_State* L) {
        const int pad = args::int32(L, 1);
        if (valid_pad(pad) && play::pad_available(pad))
            lua_pushstring(L, play::pad_name(pad));
        else
            lua_pushnil(L);
        return 1;
    });
    script.SendToTable("gamepad", "pressed", button_query<play::pad_pressed>);
    script.SendToTable("gamepad", "down", button_query<play::pad_down>);
    script.SendToTable("gamepad", "released", button_query<play::pad_released>);
    script.SendToTable("gamepad", "up", button_query<play::pad_up>);
    script.SendToTable("gamepad", "axis", [](lua_State* L) {
        const int pad = args::int32(L, 1);
        const int axis = args::int32(L, 2);
        // raylib's answer for a pad that is not there: 0, -1 for a trigger
        float value =
            axis == GAMEPAD_AXIS_LEFT_TRIGGER || axis == GAMEPAD_AXIS_RIGHT_TRIGGER ? -1.0f : 0.0f;
        if (valid_pad(pad) && static_cast<unsigned>(axis) < max_axes)
            value = play::pad_axis(pad, axis);
        lua_pushnumber(L, static_cast<lua_Number>(value));
        return 1;
    });
    script.SendToTable("gamepad", "axes", [](lua_State* L) {
        const int pad = args::int32(L, 1);
        lua_pushinteger(L,
                        valid_pad(pad) && play::pad_available(pad) ? play::pad_axis_count(pad) : 0);
        return 1;
    });
}
