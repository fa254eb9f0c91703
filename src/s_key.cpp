// The `key` table: raylib's key codes as constants, four queries and the
// choice of the exit key. Every code reaches raylib in its low 32 bits.
#include "s_key.h"

#include <raylib.h>

#include "args.h"
#include "play/input.h"

namespace {

struct Constant {
    const char* name;
    int value;
};

const Constant keys[] = {
    {"NULL", 0},
    {"APOSTROPHE", 39},
    {"COMMA", 44},
    {"MINUS", 45},
    {"PERIOD", 46},
    {"SLASH", 47},
    {"ZERO", 48},
    {"ONE", 49},
    {"TWO", 50},
    {"THREE", 51},
    {"FOUR", 52},
    {"FIVE", 53},
    {"SIX", 54},
    {"SEVEN", 55},
    {"EIGHT", 56},
    {"NINE", 57},
    {"SEMICOLON", 59},
    {"EQUAL", 61},
    {"A", 65},
    {"B", 66},
    {"C", 67},
    {"D", 68},
    {"E", 69},
    {"F", 70},
    {"G", 71},
    {"H", 72},
    {"I", 73},
    {"J", 74},
    {"K", 75},
    {"L", 76},
    {"M", 77},
    {"N", 78},
    {"O", 79},
    {"P", 80},
    {"Q", 81},
    {"R", 82},
    {"S", 83},
    {"T", 84},
    {"U", 85},
    {"V", 86},
    {"W", 87},
    {"X", 88},
    {"Y", 89},
    {"Z", 90},
    {"SPACE", 32},
    {"ESCAPE", 256},
    {"ENTER", 257},
    {"TAB", 258},
    {"BACKSPACE", 259},
    {"INSERT", 260},
    {"DELETE", 261},
    {"RIGHT", 262},
    {"LEFT", 263},
    {"DOWN", 264},
    {"UP", 265},
    {"PAGE_UP", 266},
    {"PAGE_DOWN", 267},
    {"HOME", 268},
    {"END", 269},
    {"CAPS_LOCK", 280},
    {"SCROLL_LOCK", 281},
    {"NUM_LOCK", 282},
    {"PRINT_SCREEN", 283},
    {"PAUSE", 284},
    {"F1", 290},
    {"F2", 291},
    {"F3", 292},
    {"F4", 293},
    {"F5", 294},
    {"F6", 295},
    {"F7", 296},
    {"F8", 297},
    {"F9", 298},
    {"F10", 299},
    {"F11", 300},
    {"F12", 301},
    {"LEFT_SHIFT", 340},
    {"LEFT_CONTROL", 341},
    {"LEFT_ALT", 342},
    {"LEFT_SUPER", 343},
    {"RIGHT_SHIFT", 344},
    {"RIGHT_CONTROL", 345},
    {"RIGHT_ALT", 346},
    {"RIGHT_SUPER", 347},
    {"KB_MENU", 348},
    {"KP_0", 320},
    {"KP_1", 321},
    {"KP_2", 322},
    {"KP_3", 323},
    {"KP_4", 324},
    {"KP_5", 325},
    {"KP_6", 326},
    {"KP_7", 327},
    {"KP_8", 328},
    {"KP_9", 329},
    {"KP_DECIMAL", 330},
    {"KP_DIVIDE", 331},
    {"KP_MULTIPLY", 332},
    {"KP_SUBTRACT", 333},
    {"KP_ADD", 334},
    {"KP_ENTER", 335},
    {"KP_EQUAL", 336},
    {"BACK", 4},
    {"MENU", 5},
    {"VOLUME_UP", 24},
    {"VOLUME_DOWN", 25},
};

void send_consts(Script& script) {
    for (const Constant& k : keys)
        script.SendToTable("key", k.name, k.value);
}

} // namespace

void s_send_key(Script& script) {
    send_consts(script);
    script.SendToTable("key", "pressed", [](lua_State* L) {
        lua_pushboolean(L, play::key_pressed(args::int32(L, 1)));
        return 1;
    });
    script.SendToTable("key", "down", [](lua_State* L) {
        lua_pushboolean(L, play::key_down(args::int32(L, 1)));
        return 1;
    });
    script.SendToTable("key", "released", [](lua_State* L) {
        lua_pushboolean(L, play::key_released(args::int32(L, 1)));
        return 1;
    });
    script.SendToTable("key", "up", [](lua_State* L) {
        lua_pushboolean(L, play::key_up(args::int32(L, 1)));
        return 1;
    });
    script.SendToTable("key", "set_exit", [](lua_State* L) {
        SetExitKey(args::int32(L, 1));
        return 0;
    });
}
