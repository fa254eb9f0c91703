// The `gamepad` table: the one constant BUTTON_UNKNOWN; there is no gamepad
// input. Level 2 adds raylib's button and axis constants (with raylib's
// values) and the queries of pads, buttons and axes (level2/gamepad.h).
#include "s_gamepad.h"

#include <raylib.h>

#include "api/fields.h"
#include "level2/gamepad.h"

namespace {

// Publishes gamepad codes and pad queries to scripts in steps: s_send_gamepad first has
// send_consts send the constants, then sends the query functions itself. The same level is tested
// in both places, so a script gets the further codes and the functions that take them together or
// not at all. The sends all name one table, whose fields add up.
void send_consts(Script& script, int level) {
    static const Field consts[] = {
        constant("BUTTON_UNKNOWN", GAMEPAD_BUTTON_UNKNOWN),
    };
    // raylib's button and axis codes, under raylib's names without GAMEPAD_
    static const Field level2_consts[] = {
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
    send_fields(script, "gamepad", consts);
    // Buttons and axes are numbered separately in raylib, so their codes overlap: AXIS_LEFT_X is 0
    // like BUTTON_UNKNOWN, and AXIS_LEFT_Y is 1 like BUTTON_LEFT_FACE_UP. Only the name tells a
    // script which query a code belongs to.
    if (level >= 2)
        send_fields(script, "gamepad", level2_consts);
}

} // namespace

void s_send_gamepad(Script& script, int level) {
    send_consts(script, level);
    // The array does not depend on `level`: it exists at level 1 too, and only the test below
    // keeps it from the script.
    static const Field level2_functions[] = {
        function("available", level2::gamepad_available), function("name", level2::gamepad_name),
        function("pressed", level2::gamepad_pressed),     function("down", level2::gamepad_down),
        function("released", level2::gamepad_released),   function("up", level2::gamepad_up),
        function("axis", level2::gamepad_axis),           function("axes", level2::gamepad_axes),
    };
    // Has to stay in step with the test in send_consts; otherwise scripts would get queries
    // without their codes, or codes without queries.
    if (level >= 2)
        send_fields(script, "gamepad", level2_functions);
}
