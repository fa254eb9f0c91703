// What a script can see of the outside world in one frame: the keys and
// buttons held, the typed text, the mouse, the gamepads, the window and the
// frame's duration. Recordings hold a sequence of these (as changes), and
// the input layer answers the script's queries from one while it records,
// replays or runs fixed steps.
#pragma once

#include <bitset>
#include <cstdint>

#include <raylib.h>

namespace play {

// raylib's fixed tables: keys 1 to 511, mouse buttons 0 to 6, four pads of
// 32 buttons and 8 axes; a frame keeps at most 16 typed characters, as
// raylib's queue does
constexpr int max_keys = 512;
constexpr int max_mouse_buttons = 7;
constexpr int max_pads = 4;
constexpr int max_pad_buttons = 32;
constexpr int max_pad_axes = 8;
constexpr int max_chars = 16;
constexpr int max_pad_name = 64;
// Keys and buttons of one frame that went down or up more often than their
// held state shows (taps inside the frame)
constexpr int max_taps = 32;

struct PadInput {
    bool on = false; // available
    int axis_count = 0;
    std::uint32_t buttons = 0; // held, one bit per button
    float axes[max_pad_axes] = {};
    char name[max_pad_name] = {};
};

// A key (or mouse button) that went down `presses` times and up `releases`
// times in one frame, where that is more than the change of its held state
// says: a tap begun and ended between two frames reads as held for one
// frame, and each of several taps is counted
struct Tap {
    std::uint16_t code = 0; // the key, or the button
    bool mouse = false;
    std::uint8_t presses = 0, releases = 0;
};

struct FrameInput {
    float dt = 0.0f;               // the last frame's duration, as _Update gets it
    std::bitset<max_keys> keys;    // held
    std::bitset<max_keys> repeats; // auto-repeat presses in this frame
    std::uint8_t buttons = 0;      // mouse buttons held, one bit each
    Vector2 mouse{0.0f, 0.0f};
    Vector2 wheel{0.0f, 0.0f};
    Tap taps[max_taps];
    int tap_count = 0;
    int chars[max_chars] = {};
    int char_count = 0;
    PadInput pads[max_pads];
    int width = 0, height = 0;
    bool focused = false;
    int fps = 0;
};

// True for a code raylib keeps a key's state under
inline bool valid_key(int key) {
    return key > 0 && key < max_keys;
}

} // namespace play
