// The input layer's state, shared by the units of the layer (input.cpp, which
// takes each frame's picture, and queries.cpp, which answers from it); no
// unit outside play/ includes it.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>

#include <raylib.h>

#include "play/frame_input.h"
#include "play/tape.h"

namespace play {

enum class Mode { live, pictures, replay };

// What has happened since the last frame that ran an update
struct Edges {
    std::bitset<max_keys> pressed, released, repeats;
    std::uint8_t mouse_pressed = 0, mouse_released = 0;
    // How many times each went down (at most 255)
    std::uint8_t key_presses[max_keys] = {};
    std::uint8_t mouse_presses[max_mouse_buttons] = {};
    std::uint32_t pad_pressed[max_pads] = {}, pad_released[max_pads] = {};
    Vector2 wheel{0.0f, 0.0f};
    int chars[max_chars] = {};
    int char_count = 0;
    int char_read = 0;
};

struct Layer {
    Mode mode = Mode::live;
    std::unique_ptr<TapeWriter> writer;
    std::unique_ptr<TapeReader> reader;
    bool realtime = false;
    std::uint64_t seed = 0;
    FrameInput before, now;
    Edges edges;
    bool hidden = false;  // a later update of a frame: no edges
    bool updated = false; // the last frame ran an update
    bool fresh = false;   // this frame's edges start afresh (the last frame ran an update)
    long frame = 0;
    double clock = 0.0;       // the frame's get.time
    double clock_start = 0.0; // the recording's clock at the start
    double live_start = 0.0;  // GetTime at the start of a replay
    double accumulated = 0.0; // fixed steps: game time owed
    Shots marks;              // recording: the screenshots F12 asked for
    Shots pending;            // this frame's screenshots to take
    // The window's events counted (level 2): taps inside a frame are seen
    bool events = false;
    // The releases of taps shown held in the last frame, for this one
    std::uint8_t owed_keys[max_keys] = {};
    std::uint8_t owed_buttons[max_mouse_buttons] = {};
};

extern Layer layer;

// Whether the layer answers from its picture (else raylib answers live);
// inline, as every query asks it first
inline bool on() {
    return layer.mode != Mode::live;
}
// The clock and the frame rate are the recording's while one is made or
// replayed
inline bool taped() {
    return layer.writer != nullptr || layer.mode == Mode::replay;
}

} // namespace play
