// The input layer (input.h): raylib's answers live, or a picture of each
// frame's input taken from raylib or read from a recording.
#include "play/input.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include <rlgl.h>

#include "files/replace_file.h"
#include "play/fingerprint.h"
#include "play/tape.h"
#include "level2/level2.h"

namespace play {

namespace {

enum class Mode { live, pictures, replay };

// What has happened since the last frame that ran an update
struct Edges {
    std::bitset<max_keys> pressed, released, repeats;
    std::uint8_t mouse_pressed = 0, mouse_released = 0;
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
};

Layer layer;

bool on() {
    return layer.mode != Mode::live;
}

// The clock and the frame rate are the recording's while one is made or
// replayed
bool taped() {
    return layer.writer != nullptr || layer.mode == Mode::replay;
}

const char* env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

std::uint64_t random_seed() {
    std::random_device device;
    // 53 bits: the seed reads back exactly wherever it is written as a number
    const std::uint64_t high = device() & 0x1fffffu;
    return (high << 32) | device();
}

// raylib's picture of the frame
void take_picture(FrameInput& in) {
    in.dt = GetFrameTime();
    for (int k = 1; k < max_keys; ++k) {
        in.keys[static_cast<std::size_t>(k)] = IsKeyDown(k);
        in.repeats[static_cast<std::size_t>(k)] = IsKeyPressedRepeat(k);
    }
    in.char_count = 0;
    for (int c; in.char_count < max_chars && (c = GetCharPressed()) != 0;)
        in.chars[in.char_count++] = c;
    in.buttons = 0;
    for (int b = 0; b < max_mouse_buttons; ++b)
        in.buttons |= static_cast<std::uint8_t>(IsMouseButtonDown(b) ? 1u << b : 0u);
    in.mouse = GetMousePosition();
    in.wheel = GetMouseWheelMoveV();
    for (int p = 0; p < max_pads; ++p) {
        PadInput& pad = in.pads[p];
        pad.on = IsGamepadAvailable(p);
        if (!pad.on) {
            pad = PadInput{};
            continue;
        }
        pad.axis_count = GetGamepadAxisCount(p);
        const char* name = GetGamepadName(p);
        std::snprintf(pad.name, sizeof pad.name, "%s", name != nullptr ? name : "");
        // A name is one line of the recording
        for (char* c = pad.name; *c != '\0'; ++c)
            *c = *c == '\n' || *c == '\r' ? ' ' : *c;
        pad.buttons = 0;
        for (int b = 0; b < max_pad_buttons; ++b)
            pad.buttons |= IsGamepadButtonDown(p, b) ? 1u << b : 0u;
        for (int a = 0; a < max_pad_axes; ++a)
            pad.axes[a] = GetGamepadAxisMovement(p, a);
    }
    in.width = GetScreenWidth();
    in.height = GetScreenHeight();
    in.focused = IsWindowFocused();
    in.fps = GetFPS();
}

// Adds the frame's changes to what happened since the last update
void gather_edges() {
    Edges& e = layer.edges;
    layer.fresh = layer.updated;
    if (layer.updated) {
        e = Edges{};
        layer.updated = false;
    }
    const FrameInput& was = layer.before;
    const FrameInput& is = layer.now;
    e.pressed |= is.keys & ~was.keys;
    e.released |= ~is.keys & was.keys;
    e.repeats |= is.repeats;
    e.mouse_pressed |= static_cast<std::uint8_t>(is.buttons & ~was.buttons);
    e.mouse_released |= static_cast<std::uint8_t>(~is.buttons & was.buttons);
    for (int p = 0; p < max_pads; ++p) {
        e.pad_pressed[p] |= is.pads[p].buttons & ~was.pads[p].buttons;
        e.pad_released[p] |= ~is.pads[p].buttons & was.pads[p].buttons;
    }
    e.wheel.x += is.wheel.x;
    e.wheel.y += is.wheel.y;
    for (int i = 0; i < is.char_count && e.char_count < max_chars; ++i)
        e.chars[e.char_count++] = is.chars[i];
}

bool valid_button(int button) {
    return button >= 0 && button < max_mouse_buttons;
}

const PadInput* pad_of(int pad) {
    if (pad < 0 || pad >= max_pads || !layer.now.pads[pad].on)
        return nullptr;
    return &layer.now.pads[pad];
}

bool pad_bit(std::uint32_t bits, int button) {
    return button >= 0 && button < max_pad_buttons && ((bits >> button) & 1u);
}

} // namespace

bool start() {
    const char* record = env("LUAHOST_RECORD");
    const char* replay = env("LUAHOST_REPLAY");
    if (record == nullptr && replay == nullptr)
        return true;
    try {
        const std::uint64_t game = fingerprint(".", {record, replay});
        if (replay != nullptr) {
            layer.reader = std::make_unique<TapeReader>(replay);
            if (!layer.reader->Ok()) {
                std::fprintf(stderr, "luahost: cannot replay %s: %s\n", replay,
                             layer.reader->Error());
                return false;
            }
            const TapeHeader& h = layer.reader->Header();
            if (h.game != game)
                TraceLog(LOG_WARNING,
                         "REPLAY: the game's files changed since %s was recorded (fingerprint "
                         "%016" PRIx64 ", recorded %016" PRIx64 "); replaying it all the same",
                         replay, game, h.game);
            layer.mode = Mode::replay;
            layer.seed = h.seed;
            layer.clock = layer.clock_start = h.clock;
            layer.realtime = env("LUAHOST_REPLAY_REALTIME") != nullptr;
            // Recorded again while it replays: the same recording, read
            // back and written anew (a check of the format)
            if (record != nullptr) {
                layer.writer =
                    std::make_unique<TapeWriter>(record, TapeHeader{h.seed, game, h.clock});
                if (!layer.writer->Ok()) {
                    std::fprintf(stderr, "luahost: cannot write the recording %s: %s\n", record,
                                 std::strerror(errno));
                    return false;
                }
            }
            // raylib's pacing is off: a fast replay runs unpaced, a real-time
            // one follows the recorded durations
            SetTargetFPS(0);
            layer.live_start = GetTime();
            return true;
        }
        layer.seed = random_seed();
        layer.clock = GetTime();
        layer.writer =
            std::make_unique<TapeWriter>(record, TapeHeader{layer.seed, game, layer.clock});
        if (!layer.writer->Ok()) {
            std::fprintf(stderr, "luahost: cannot write the recording %s: %s\n", record,
                         std::strerror(errno));
            return false;
        }
        layer.mode = Mode::pictures;
        return true;
    } catch (...) {
        std::fputs("luahost: not enough memory for the recording\n", stderr);
        return false;
    }
}

void finish() {
    // (A recording made again from a replay has its last screenshot already)
    if (layer.writer)
        layer.writer->Finish(layer.mode == Mode::replay ? nullptr : "final");
    layer = Layer{};
}

bool replaying() {
    return layer.mode == Mode::replay;
}

bool seeding() {
    return taped();
}

std::uint64_t seed() {
    return layer.seed;
}

void use_pictures() {
    if (layer.mode == Mode::live)
        layer.mode = Mode::pictures;
}

bool next_frame() {
    if (layer.mode == Mode::live)
        return true;
    layer.before = layer.now;
    ++layer.frame;
    if (layer.mode == Mode::replay) {
        if (!layer.reader->Frame(layer.now, layer.pending))
            return false;
        layer.clock += static_cast<double>(layer.now.dt);
        if (layer.writer)
            layer.writer->Frame(layer.before, layer.now, layer.pending);
        if (layer.realtime) {
            const double due = layer.live_start + (layer.clock - layer.clock_start);
            const double now = GetTime();
            if (due > now)
                WaitTime(due - now);
        }
    } else {
        take_picture(layer.now);
        layer.clock += static_cast<double>(layer.now.dt);
        if (layer.writer) {
            layer.marks.Clear();
            if (layer.now.keys[KEY_F12] && !layer.before.keys[KEY_F12]) {
                char name[32];
                std::snprintf(name, sizeof name, "frame%ld", layer.frame);
                layer.marks.Add(name);
            }
            layer.writer->Frame(layer.before, layer.now, layer.marks);
        }
    }
    gather_edges();
    return true;
}

int steps(double step) {
    double owed = layer.accumulated + static_cast<double>(frame_time());
    if (owed > max_catch_up)
        owed = max_catch_up;
    // A frame a hair shorter than the step (the durations are floats) still
    // runs it: a 60 Hz display runs one 1/60 step a frame
    constexpr double slack = 1e-6;
    int count = 0;
    while (owed + slack >= step) {
        owed -= step;
        ++count;
    }
    layer.accumulated = owed;
    return count;
}

void later_update() {
    layer.hidden = true;
}

void updates_done(int count) {
    layer.hidden = false;
    if (count > 0)
        layer.updated = true;
}

bool later() {
    return layer.hidden;
}

bool edges_fresh() {
    // Without the layer raylib's edges are the frame's own
    return !on() || layer.fresh;
}

bool screenshot(const char* name) {
    return layer.pending.Add(name);
}

void end_draw() {
    if (layer.pending.count == 0)
        return;
    // What is batched reaches the frame first
    rlDrawRenderBatchActive();
    try {
        // The store table's folder (named by _Id, at level 2), or the one
        // of the working directory
        const std::string& store = level2::current_store_folder();
        const std::string folder =
            store.empty() ? level2::store_folder(GetWorkingDirectory()) : store;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        Image image = LoadImageFromScreen();
        for (int i = 0; i < layer.pending.count; ++i) {
            if (!level2::store_name_valid(layer.pending.names[i])) {
                TraceLog(LOG_WARNING,
                         "SCREENSHOT: '%s' is not a name for one (1 to 64 letters, "
                         "digits, '-' or '_')",
                         layer.pending.names[i]);
                continue;
            }
            const std::string path =
                folder + level2::store_file_stem(layer.pending.names[i]) + ".png";
            // Encoded here and written whole: a full disk leaves the picture
            // saved before, never part of the new one
            int size = 0;
            unsigned char* png = ExportImageToMemory(image, ".png", &size);
            const char* reason = "the picture could not be encoded";
            if (png == nullptr || !replace_file(path, png, static_cast<std::size_t>(size), reason))
                TraceLog(LOG_WARNING, "SCREENSHOT: could not save %s: %s", path.c_str(), reason);
            MemFree(png);
        }
        UnloadImage(image);
    } catch (...) {
        TraceLog(LOG_WARNING, "SCREENSHOT: not enough memory");
    }
    layer.pending.Clear();
}

bool key_pressed(int key) {
    if (!on())
        return IsKeyPressed(key);
    return valid_key(key) && !layer.hidden && layer.edges.pressed[static_cast<std::size_t>(key)];
}

bool key_down(int key) {
    if (!on())
        return IsKeyDown(key);
    return valid_key(key) && layer.now.keys[static_cast<std::size_t>(key)];
}

bool key_released(int key) {
    if (!on())
        return IsKeyReleased(key);
    return valid_key(key) && !layer.hidden && layer.edges.released[static_cast<std::size_t>(key)];
}

bool key_up(int key) {
    if (!on())
        return IsKeyUp(key);
    return valid_key(key) && !layer.now.keys[static_cast<std::size_t>(key)];
}

bool key_repeated(int key) {
    if (!on())
        return IsKeyPressedRepeat(key);
    return valid_key(key) && !layer.hidden && layer.edges.repeats[static_cast<std::size_t>(key)];
}

int char_pressed() {
    if (!on())
        return GetCharPressed();
    Edges& e = layer.edges;
    return !layer.hidden && e.char_read < e.char_count ? e.chars[e.char_read++] : 0;
}

bool mouse_pressed(int button) {
    if (!on())
        return IsMouseButtonPressed(button);
    return valid_button(button) && !layer.hidden && ((layer.edges.mouse_pressed >> button) & 1u);
}

bool mouse_down(int button) {
    if (!on())
        return IsMouseButtonDown(button);
    return valid_button(button) && ((layer.now.buttons >> button) & 1u);
}

bool mouse_released(int button) {
    if (!on())
        return IsMouseButtonReleased(button);
    return valid_button(button) && !layer.hidden && ((layer.edges.mouse_released >> button) & 1u);
}

bool mouse_up(int button) {
    if (!on())
        return IsMouseButtonUp(button);
    return valid_button(button) && !((layer.now.buttons >> button) & 1u);
}

int mouse_x() {
    return on() ? static_cast<int>(layer.now.mouse.x) : GetMouseX();
}

int mouse_y() {
    return on() ? static_cast<int>(layer.now.mouse.y) : GetMouseY();
}

Vector2 mouse_position() {
    return on() ? layer.now.mouse : GetMousePosition();
}

Vector2 mouse_wheel_v() {
    if (!on())
        return GetMouseWheelMoveV();
    return layer.hidden ? Vector2{0.0f, 0.0f} : layer.edges.wheel;
}

float mouse_wheel() {
    if (!on())
        return GetMouseWheelMove();
    // raylib's rule: the larger of the two moves
    const Vector2 v = mouse_wheel_v();
    return (v.x < 0 ? -v.x : v.x) > (v.y < 0 ? -v.y : v.y) ? v.x : v.y;
}

bool pad_available(int pad) {
    return on() ? pad_of(pad) != nullptr : IsGamepadAvailable(pad);
}

const char* pad_name(int pad) {
    if (!on())
        return GetGamepadName(pad);
    const PadInput* p = pad_of(pad);
    return p != nullptr ? p->name : "";
}

bool pad_pressed(int pad, int button) {
    if (!on())
        return IsGamepadButtonPressed(pad, button);
    return pad_of(pad) != nullptr && !layer.hidden && pad_bit(layer.edges.pad_pressed[pad], button);
}

bool pad_down(int pad, int button) {
    if (!on())
        return IsGamepadButtonDown(pad, button);
    const PadInput* p = pad_of(pad);
    return p != nullptr && pad_bit(p->buttons, button);
}

bool pad_released(int pad, int button) {
    if (!on())
        return IsGamepadButtonReleased(pad, button);
    return pad_of(pad) != nullptr && !layer.hidden &&
           pad_bit(layer.edges.pad_released[pad], button);
}

bool pad_up(int pad, int button) {
    if (!on())
        return IsGamepadButtonUp(pad, button);
    const PadInput* p = pad_of(pad);
    return p != nullptr && button >= 0 && button < max_pad_buttons && !pad_bit(p->buttons, button);
}

float pad_axis(int pad, int axis) {
    if (!on())
        return GetGamepadAxisMovement(pad, axis);
    const PadInput* p = pad_of(pad);
    if (p != nullptr && axis >= 0 && axis < max_pad_axes)
        return p->axes[axis];
    return axis == GAMEPAD_AXIS_LEFT_TRIGGER || axis == GAMEPAD_AXIS_RIGHT_TRIGGER ? -1.0f : 0.0f;
}

int pad_axis_count(int pad) {
    if (!on())
        return GetGamepadAxisCount(pad);
    const PadInput* p = pad_of(pad);
    return p != nullptr ? p->axis_count : 0;
}

int screen_width() {
    return on() ? layer.now.width : GetScreenWidth();
}

int screen_height() {
    return on() ? layer.now.height : GetScreenHeight();
}

bool window_focused() {
    return on() ? layer.now.focused : IsWindowFocused();
}

float frame_time() {
    return on() ? layer.now.dt : GetFrameTime();
}

double time() {
    return taped() ? layer.clock : GetTime();
}

int fps() {
    return taped() ? layer.now.fps : GetFPS();
}

} // namespace play
