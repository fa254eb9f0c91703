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
#include <GLFW/glfw3.h>

namespace rl {

extern bool recording;
extern std::vector<std::string> calls;

// Answers
extern bool answer; // IsKey*, IsMouseButton*
extern int mouse_x, mouse_y;
extern float frame_time;
extern int frames; // WindowShouldClose gives true once this many frames ran
extern bool window_ready;
// Every Load* returns a value that fails its test
extern bool loads_fail;
extern int screen_width, screen_height; // GetScreenWidth, GetScreenHeight
extern Vector2 window_position;         // GetWindowPosition
extern double time;                     // GetTime
extern int fps;                         // GetFPS
extern Vector2 text_extent;             // MeasureTextEx
extern char working_directory[256];     // GetWorkingDirectory; ChangeDirectory sets it
extern float seconds;                   // GetMusicTimeLength; half of it GetMusicTimePlayed;
                                        // GetGamepadAxisMovement
extern const char* gamepad_name;        // GetGamepadName
extern int axis_count;                  // GetGamepadAxisCount
extern int media_width, media_height;   // sides of loaded textures and images
extern std::vector<int> typed;          // GetCharPressed's queue, first in front
extern Vector2 wheel;                   // GetMouseWheelMoveV
extern bool fullscreen;                 // IsWindowFullscreen; ToggleFullscreen flips it
// A failed LoadModel of "dir/file" moves the working directory into dir
extern bool failed_model_moves;

// Structured capture, for checks that read arguments without parsing text
// (the fuzzer): while `capture` is on, each call is also kept as its name
// and its arguments flattened into typed values, whether or not `recording`
// is on, and without allocating. A vector or rectangle gives one Float per
// component, a colour one Colour, a loaded resource its serial as an Int,
// and TraceLog its level (Int) and its format (Text).
struct Value {
    enum Kind : unsigned char { Int, Float, Text, Colour, Pointer };
    Kind kind;
    long long i;
    float f;
    const char* s; // the pointer the host passed, alive as long as its owner
    Color c;
    const void* p;
};
constexpr int max_values = 16;
struct Captured {
    const char* name;
    int count; // values kept, at most max_values
    Value values[max_values];
};
constexpr int max_captured = 8;
extern bool capture;
extern Captured captured[max_captured];
extern int captured_calls; // since clear_captured(), also those beyond max_captured
void clear_captured();

// The window: glfwGetCurrentContext gives a window of the double's, and the GLFW
// callbacks set on it are kept here, so that a test can send events as
// the window would; `between_frames` (when set) runs in WindowShouldClose
// with the number of frames run so far, where raylib polls the window
extern GLFWkeyfun key_callback;
extern GLFWmousebuttonfun button_callback;
extern GLFWscrollfun scroll_callback;
extern void (*between_frames)(int frames_run);

// Forgets the calls and restores every answer
void reset();
// The recorded calls whose name starts with `prefix`
std::vector<std::string> calls_of(const std::string& prefix);

} // namespace rl
