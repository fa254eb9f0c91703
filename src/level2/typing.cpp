// Level 2's input additions to `key` and `mouse` (typing.h).
//
// Typed text is raylib's queue of characters (GetCharPressed, through the
// input layer: code points after the keyboard layout, dead keys and key
// repeat), emptied once a frame into a fixed buffer as UTF-8, so that every
// key.text of the frame gives the same text and nothing is allocated. With
// fixed steps a frame may run no update: its text is kept for the next
// frame's first update, as its presses are.
#include "level2/typing.h"

#include <cstring>

#include <raylib.h>

#include "args.h"
#include "game_state.h"
#include "play/input.h"

namespace {

// raylib queues at most 16 characters a frame, each at most 4 bytes in UTF-8
char typed[16 * 4 + 1];
std::size_t typed_size = 0;

} // namespace

int level2::key_text(lua_State* L) {
    // Fixed steps: the frame's text is the first update's
    lua_pushlstring(L, typed, play::later() ? 0 : typed_size);
    return 1;
}

// How many times the key (button) went down since the last update: every
// tap inside one long frame counts
int level2::key_presses(lua_State* L) {
    lua_pushinteger(L, play::key_presses(args::int32(L, 1)));
    return 1;
}

int level2::mouse_presses(lua_State* L) {
    lua_pushinteger(L, play::mouse_presses(args::int32(L, 1)));
    return 1;
}

int level2::key_repeated(lua_State* L) {
    lua_pushboolean(L, play::key_repeated(args::int32(L, 1)));
    return 1;
}

// Vertical first (what most games read), then horizontal
int level2::mouse_wheel(lua_State* L) {
    const Vector2 move = play::mouse_wheel_v();
    lua_pushnumber(L, static_cast<lua_Number>(move.y));
    lua_pushnumber(L, static_cast<lua_Number>(move.x));
    return 2;
}

int level2::mouse_show(lua_State*) {
    game_state.cursor_hidden = false;
    ShowCursor();
    return 0;
}

int level2::mouse_hide(lua_State*) {
    game_state.cursor_hidden = true;
    HideCursor();
    return 0;
}

void level2::typing_frame() {
    if (play::edges_fresh())
        typed_size = 0;
    for (int c = play::char_pressed(); c != 0; c = play::char_pressed()) {
        int size = 0;
        const char* utf8 = CodepointToUTF8(c, &size);
        if (size > 0 && typed_size + static_cast<std::size_t>(size) < sizeof typed) {
            std::memcpy(typed + typed_size, utf8, static_cast<std::size_t>(size));
            typed_size += static_cast<std::size_t>(size);
        }
    }
}

void level2::reset_typing() {
    typed_size = 0;
}
