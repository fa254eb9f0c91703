// The input layer: every question the script's functions ask about input,
// the window's size and focus, the frame's duration and the clock goes
// through here.
//
// Live (the default) each question is the raylib call itself, so a game run
// without the switches below sees exactly what raylib says. Otherwise the
// layer answers from a picture of the frame's input (FrameInput) taken once
// at the start of the frame:
// - LUAHOST_RECORD=path: the picture is raylib's, and its changes are
//   written to the recording, with the seed of math.random and the game's
//   fingerprint; F12 marks a screenshot of that frame in the recording;
// - LUAHOST_REPLAY=path: the picture comes from the recording and live input
//   is ignored; the clock and the frame rate are the recording's; as fast as
//   the machine goes, or at the recorded pace with LUAHOST_REPLAY_REALTIME=1;
//   the replay ends after the recording's last frame; with LUAHOST_RECORD
//   too, what it replays is written again into that file;
// - fixed steps (the game's _Step): the picture is raylib's, so that the
//   presses since the last update reach exactly one update.
// Presses, releases, auto-repeats, typed text and the wheel count from the
// last frame that ran an update, so none is lost in a frame without one,
// and they are seen by the first update of a frame only.
#pragma once

#include <cstdint>

#include <raylib.h>

namespace play {

// Reads the switches above. False (one line on standard error said why)
// when the recording cannot be written or read. A replay of a game whose
// files changed since the recording says so in one warning, and runs.
bool start();
// The recording's end (its last frame screenshotted), and the layer live
// again; at the end of the run
void finish();
// True when the recording could not be written (in full) or the replay
// stopped on a file that is not text; one line on standard error said so.
// The run's exit status is then 1.
bool failed();
// Level 2: the window's presses, releases and wheel notches are counted as
// they come, so that a tap shorter than a frame is seen (pressed in the
// next frame, let go in the one after) and each of several taps is
// counted; the layer takes its picture of each frame. Level 1 keeps
// raylib's own answers.
void use_events();
bool replaying();
// Whether a recording is made or replayed: math.random is then seeded
bool seeding();
// The seed math.random gets when a recording is made or replayed; 0 in a
// live run, which keeps Lua's own seed
std::uint64_t seed();
// The game runs fixed steps: the layer takes its picture of each frame
void use_pictures();

// At the start of each frame, after raylib polled the input: takes the
// frame's picture (and writes it) or reads it from the recording. False
// when a replay has no frame left: the run ends.
bool next_frame();

// Fixed steps of `step` seconds: how many updates this frame runs, from the
// frame's duration; at most max_catch_up seconds of game time a frame, or
// one step when the step is longer (a machine that falls behind slows the
// game down rather than freezing it)
constexpr double max_catch_up = 0.25;
int steps(double step);
// After the watchdog stopped an update: the frame's other steps are not
// run, and the time owed is dropped (the next frame starts afresh)
void skip_steps();
// Before the updates of a frame after its first: no presses, releases,
// repeats, text or wheel (they belong to the first)
void later_update();
// After the frame's updates (none, one or more)
void updates_done(int count);
// True inside the updates of a frame after its first
bool later();
// True when this frame's presses, text and wheel start afresh: the last
// frame ran an update. Otherwise they add to the last frame's (fixed steps
// at a frame rate above the steps': an update then sees both frames')
bool edges_fresh();

// Asks for a screenshot of this frame named `name` (a store name) in the
// game's data folder, taken once the frame is drawn; false when the frame
// already asked for as many as it can hold
bool screenshot(const char* name);
// At the end of the frame's drawing, before it is shown: the screenshots
void end_draw();

// The questions
bool key_pressed(int key);
bool key_down(int key);
bool key_released(int key);
bool key_up(int key);
bool key_repeated(int key);
int char_pressed(); // the next typed character, 0 when none is left
// How many times the key (button) went down since the last update; 0 or 1
// without the counted events
int key_presses(int key);
int mouse_presses(int button);
bool mouse_pressed(int button);
bool mouse_down(int button);
bool mouse_released(int button);
bool mouse_up(int button);
// The cursor (GetMouseX, GetMouseY) and the window's size in one call each:
// their functions are among the most called of a frame
struct Point {
    int x, y;
};
struct Size {
    int width, height;
};
Point mouse_pos();
Vector2 mouse_position();
float mouse_wheel();
Vector2 mouse_wheel_v();
// Pads and their buttons and axes as raylib counts them; the callers check
// the ranges, as they do for raylib
bool pad_available(int pad);
const char* pad_name(int pad);
bool pad_pressed(int pad, int button);
bool pad_down(int pad, int button);
bool pad_released(int pad, int button);
bool pad_up(int pad, int button);
float pad_axis(int pad, int axis);
int pad_axis_count(int pad);
Size screen_size();
bool window_focused();
float frame_time();
double time();
int fps();

} // namespace play
