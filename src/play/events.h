// Every press, release and wheel notch between two frames.
//
// raylib keeps only the last state of each key and mouse button a frame saw
// and the last wheel move: a key pressed and let go between two polls of the
// window leaves no trace in IsKeyPressed, ten clicks read as none, two wheel
// notches as one. These hooks sit in front of raylib's own window callbacks
// (GLFW's, on the desktop and the web alike), count each event, and hand it
// on to raylib unchanged. On the web page the wheel's notches are read from
// the browser's wheel events (emscripten's GLFW hands on raw page deltas).
#pragma once

#include <cstdint>

#include <raylib.h>

#include "play/frame_input.h"

namespace play::events {

// What the window reported since the last Take
struct Counts {
    std::uint8_t key_presses[max_keys] = {};
    std::uint8_t key_releases[max_keys] = {};
    std::uint8_t button_presses[max_mouse_buttons] = {};
    std::uint8_t button_releases[max_mouse_buttons] = {};
    Vector2 wheel{0.0f, 0.0f};
};

// Puts the hooks in front of raylib's callbacks of the open window (once);
// false where there is no GLFW window to hook
bool Install();
bool Installed();
// The counts since the last Take (the window's events arrive while raylib
// polls them, at the end of a frame), and counting afresh
const Counts& Take();

} // namespace play::events
