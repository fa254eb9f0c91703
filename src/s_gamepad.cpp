// The `gamepad` table: the one constant BUTTON_UNKNOWN; there is no gamepad
// input.
#include "s_gamepad.h"

#include <raylib.h>

#include "api/fields.h"

namespace {

void send_consts(Script& script) {
    static const Field consts[] = {
        constant("BUTTON_UNKNOWN", GAMEPAD_BUTTON_UNKNOWN),
    };
    send_fields(script, "gamepad", consts);
}

} // namespace

void s_send_gamepad(Script& script) {
    send_consts(script);
}
