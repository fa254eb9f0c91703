// Recording test double of the raylib functions the host calls.
//
// Linked into the unit tests in place of raylib: each call is recorded as one
// line of text, "Name(arg, arg, ...)", and answers come from the settings
// below. With `recording` off every function does nothing but answer, and
// allocates nothing (benchmarks, allocation counts).
#pragma once

#include <string>
#include <vector>

#include <raylib.h>

namespace rl {

extern bool recording;
extern std::vector<std::string> calls;

// Answers
extern bool answer; // IsKey*, IsMouseButton*
extern int mouse_x, mouse_y;
extern float frame_time;
extern int frames; // WindowShouldClose gives true once this many frames ran
extern bool window_ready;
extern bool loads_fail; // every Load* returns a value that fails its test

// Forgets the calls and restores every answer
void reset();
// The recorded calls whose name starts with `prefix`
std::vector<std::string> calls_of(const std::string& prefix);

} // namespace rl
