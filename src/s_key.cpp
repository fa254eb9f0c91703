// The `key` table: raylib's key codes as constants, four queries and the
// choice of the exit key. Every code reaches raylib in its low 32 bits.
#include "s_key.h"

#include <raylib.h>

#include "api/fields.h"
#include "args.h"
#include "game_state.h"
#include "level2/typing.h"
#include "play/input.h"

namespace {

// raylib's key codes, under raylib's names without KEY_
void send_consts(Script& script) {
    // Digit keys are spelled as words, which lets a script write key.ONE: Lua's dot form takes no
    // name that starts with a digit. Lua's reserved words are in small letters, so key.END is a
    // valid name as well. Printable keys carry the code of their unshifted character on a US
    // keyboard, letters as capitals: ZERO is 48 and A is 65.
    static const Field consts[] = {
        constant("NULL", KEY_NULL),
        constant("APOSTROPHE", KEY_APOSTROPHE),
        constant("COMMA", KEY_COMMA),
        constant("MINUS", KEY_MINUS),
        constant("PERIOD", KEY_PERIOD),
        constant("SLASH", KEY_SLASH),
        constant("ZERO", KEY_ZERO),
        constant("ONE", KEY_ONE),
        constant("TWO", KEY_TWO),
        constant("THREE", KEY_THREE),
        constant("FOUR", KEY_FOUR),
        constant("FIVE", KEY_FIVE),
        constant("SIX", KEY_SIX),
        constant("SEVEN", KEY_SEVEN),
        constant("EIGHT", KEY_EIGHT),
        constant("NINE", KEY_NINE),
        constant("SEMICOLON", KEY_SEMICOLON),
        constant("EQUAL", KEY_EQUAL),
        constant("A", KEY_A),
        constant("B", KEY_B),
        constant("C", KEY_C),
        constant("D", KEY_D),
        constant("E", KEY_E),
        constant("F", KEY_F),
        constant("G", KEY_G),
        constant("H", KEY_H),
        constant("I", KEY_I),
        constant("J", KEY_J),
        constant("K", KEY_K),
        constant("L", KEY_L),
        constant("M", KEY_M),
        constant("N", KEY_N),
        constant("O", KEY_O),
        constant("P", KEY_P),
        constant("Q", KEY_Q),
        constant("R", KEY_R),
        constant("S", KEY_S),
        constant("T", KEY_T),
        constant("U", KEY_U),
        constant("V", KEY_V),
        constant("W", KEY_W),
        constant("X", KEY_X),
        constant("Y", KEY_Y),
        constant("Z", KEY_Z),
        constant("SPACE", KEY_SPACE),
        constant("ESCAPE", KEY_ESCAPE),
        constant("ENTER", KEY_ENTER),
        constant("TAB", KEY_TAB),
        constant("BACKSPACE", KEY_BACKSPACE),
        constant("INSERT", KEY_INSERT),
        constant("DELETE", KEY_DELETE),
        constant("RIGHT", KEY_RIGHT),
        constant("LEFT", KEY_LEFT),
        constant("DOWN", KEY_DOWN),
        constant("UP", KEY_UP),
        constant("PAGE_UP", KEY_PAGE_UP),
        constant("PAGE_DOWN", KEY_PAGE_DOWN),
        constant("HOME", KEY_HOME),
        constant("END", KEY_END),
        constant("CAPS_LOCK", KEY_CAPS_LOCK),
        constant("SCROLL_LOCK", KEY_SCROLL_LOCK),
        constant("NUM_LOCK", KEY_NUM_LOCK),
        constant("PRINT_SCREEN", KEY_PRINT_SCREEN),
        constant("PAUSE", KEY_PAUSE),
        constant("F1", KEY_F1),
        constant("F2", KEY_F2),
        constant("F3", KEY_F3),
        constant("F4", KEY_F4),
        constant("F5", KEY_F5),
        constant("F6", KEY_F6),
        constant("F7", KEY_F7),
        constant("F8", KEY_F8),
        constant("F9", KEY_F9),
        constant("F10", KEY_F10),
        constant("F11", KEY_F11),
        constant("F12", KEY_F12),
        constant("LEFT_SHIFT", KEY_LEFT_SHIFT),
        constant("LEFT_CONTROL", KEY_LEFT_CONTROL),
        constant("LEFT_ALT", KEY_LEFT_ALT),
        constant("LEFT_SUPER", KEY_LEFT_SUPER),
        constant("RIGHT_SHIFT", KEY_RIGHT_SHIFT),
        constant("RIGHT_CONTROL", KEY_RIGHT_CONTROL),
        constant("RIGHT_ALT", KEY_RIGHT_ALT),
        constant("RIGHT_SUPER", KEY_RIGHT_SUPER),
        constant("KB_MENU", KEY_KB_MENU),
        constant("KP_0", KEY_KP_0),
        constant("KP_1", KEY_KP_1),
        constant("KP_2", KEY_KP_2),
        constant("KP_3", KEY_KP_3),
        constant("KP_4", KEY_KP_4),
        constant("KP_5", KEY_KP_5),
        constant("KP_6", KEY_KP_6),
        constant("KP_7", KEY_KP_7),
        constant("KP_8", KEY_KP_8),
        constant("KP_9", KEY_KP_9),
        constant("KP_DECIMAL", KEY_KP_DECIMAL),
        constant("KP_DIVIDE", KEY_KP_DIVIDE),
        constant("KP_MULTIPLY", KEY_KP_MULTIPLY),
        constant("KP_SUBTRACT", KEY_KP_SUBTRACT),
        constant("KP_ADD", KEY_KP_ADD),
        constant("KP_ENTER", KEY_KP_ENTER),
        constant("KP_EQUAL", KEY_KP_EQUAL),
        constant("BACK", KEY_BACK),
        constant("MENU", KEY_MENU),
        constant("VOLUME_UP", KEY_VOLUME_UP),
        constant("VOLUME_DOWN", KEY_VOLUME_DOWN),
    };
    // Capitals keep these fields apart from the functions that s_send_key puts into the same
    // table: key.UP is a code and key.up a query, and so with key.DOWN and key.down. A constant in
    // small letters could clash with a function.
    send_fields(script, "key", consts);
}

} // namespace

// Fills the table in two sends, or three from level 2. In the queries a code goes from the Lua
// stack through args::int32 to play::, and the answer goes back as a boolean. The number a lambda
// returns is how many pushed values Lua takes as results, so a push and that number have to change
// together.
void s_send_key(Script& script, int level) {
    send_consts(script);
    // These lambdas capture nothing, which lets them serve as plain C functions for Lua; what they
    // need comes from the Lua stack, play:: or game_state.
    static const Field functions[] = {
        function("pressed",
                 [](lua_State* L) {
                     // Keeping the low 32 bits means that 4294967361, which is 2 to the power of
                     // 32 plus 65, asks about key 65, the same as key.A.
                     lua_pushboolean(L, play::key_pressed(args::int32(L, 1)));
                     return 1;
                 }),
        function("down",
                 [](lua_State* L) {
                     lua_pushboolean(L, play::key_down(args::int32(L, 1)));
                     return 1;
                 }),
        function("released",
                 [](lua_State* L) {
                     lua_pushboolean(L, play::key_released(args::int32(L, 1)));
                     return 1;
                 }),
        function("up",
                 [](lua_State* L) {
                     // Asked of play:: in its own right, not worked out here as the opposite of
                     // key_down.
                     lua_pushboolean(L, play::key_up(args::int32(L, 1)));
                     return 1;
                 }),
        function("set_exit",
                 [](lua_State* L) {
                     // Converted once and kept before raylib is told, so that game_state and
                     // raylib hold the same code.
                     game_state.exit_key = args::int32(L, 1);
                     // raylib starts with ESCAPE as its exit key. key.NULL is 0, a code no key
                     // has, so key.set_exit(key.NULL) leaves no key that closes the window.
                     SetExitKey(game_state.exit_key);
                     return 0;
                 }),
    };
    // Level 2: typed text, repeats and press counts
    static const Field level2_functions[] = {
        function("text", level2::key_text),
        function("repeated", level2::key_repeated),
        function("presses", level2::key_presses),
    };
    send_fields(script, "key", functions);
    if (level >= 2)
        send_fields(script, "key", level2_functions);
}
