// The `gamepad` table: the one constant BUTTON_UNKNOWN; there is no gamepad input.
#include "s_gamepad.h"

namespace {

void send_consts(Script& script) {
    script.SendToTable("gamepad", "BUTTON_UNKNOWN", 0);
}

} // namespace

void s_send_gamepad(Script& script) {
    send_consts(script);
}
