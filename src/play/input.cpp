// The input layer (input.h): raylib's answers live, or a picture of each
// frame's input taken from raylib or read from a recording.
#include "play/input.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include <rlgl.h>

#include "play/events.h"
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

// Set once writing the recording failed or a replay met a file that is not
// text (it outlives the layer: the exit status says so)
bool run_failed = false;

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

std::uint8_t saturate(int n) {
    return static_cast<std::uint8_t>(std::clamp(n, 0, 255));
}

// One key's or button's state this frame from what raylib holds now (`real`),
// what the frame before showed and the window's presses and releases since:
// a tap begun and ended since the last frame shows held in this frame and
// let go in the next (its releases are `owed` to that frame). Gives the
// state shown, and notes a tap when the counts say more than the change of
// that state.
bool shown_state(FrameInput& in, bool mouse, int code, bool real, bool was_shown,
                 std::uint8_t& owed, int presses, int releases) {
    const bool defer = presses > 0 && !real;
    const bool shown = real || defer;
    int released = owed;
    if (defer)
        owed = saturate(std::max(releases, 1));
    else {
        released += releases;
        owed = 0;
    }
    const int implied_presses = !was_shown && shown ? 1 : 0;
    const int implied_releases = was_shown && !shown ? 1 : 0;
    presses = std::max(presses, implied_presses);
    released = std::max(released, implied_releases);
    if ((presses != implied_presses || released != implied_releases) && in.tap_count < max_taps) {
        Tap& t = in.taps[in.tap_count++];
        t.code = static_cast<std::uint16_t>(code);
        t.mouse = mouse;
        t.presses = saturate(presses);
        t.releases = saturate(released);
    }
    return shown;
}

// raylib's picture of the frame
void take_picture(FrameInput& in) {
    in.dt = GetFrameTime();
    in.tap_count = 0;
    const events::Counts* counted = layer.events && events::Installed() ? &events::Take() : nullptr;
    for (int k = 1; k < max_keys; ++k) {
        const auto at = static_cast<std::size_t>(k);
        const bool real = IsKeyDown(k);
        in.keys[at] = counted == nullptr ? real
                                         : shown_state(in, false, k, real, layer.before.keys[at],
                                                       layer.owed_keys[k], counted->key_presses[k],
                                                       counted->key_releases[k]);
        in.repeats[at] = IsKeyPressedRepeat(k);
    }
    in.char_count = 0;
    for (int c; in.char_count < max_chars && (c = GetCharPressed()) != 0;)
        in.chars[in.char_count++] = c;
    in.buttons = 0;
    for (int b = 0; b < max_mouse_buttons; ++b) {
        const auto bit = static_cast<std::uint8_t>(1u << b);
        const bool real = IsMouseButtonDown(b);
        const bool shown =
            counted == nullptr
                ? real
                : shown_state(in, true, b, real, layer.before.buttons & bit, layer.owed_buttons[b],
                              counted->button_presses[b], counted->button_releases[b]);
        in.buttons |= shown ? bit : 0;
    }
    in.mouse = GetMousePosition();
    // raylib keeps the last wheel event of a frame; the hooks add them up
    in.wheel = counted != nullptr ? counted->wheel : GetMouseWheelMoveV();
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
    const std::bitset<max_keys> rising = is.keys & ~was.keys;
    e.pressed |= rising;
    e.released |= ~is.keys & was.keys;
    if (rising.any()) {
        for (int k = 1; k < max_keys; ++k)
            if (rising[static_cast<std::size_t>(k)])
                e.key_presses[k] = saturate(e.key_presses[k] + 1);
    }
    const auto mouse_rising = static_cast<std::uint8_t>(is.buttons & ~was.buttons);
    for (int b = 0; b < max_mouse_buttons; ++b)
        if ((mouse_rising >> b) & 1u)
            e.mouse_presses[b] = saturate(e.mouse_presses[b] + 1);
    // Taps: the counts beyond the change of the held state
    for (int i = 0; i < is.tap_count; ++i) {
        const Tap& t = is.taps[i];
        if (t.mouse) {
            const int implied = (mouse_rising >> t.code) & 1u;
            e.mouse_presses[t.code] = saturate(e.mouse_presses[t.code] + t.presses - implied);
            e.mouse_pressed |= static_cast<std::uint8_t>(t.presses > 0 ? 1u << t.code : 0u);
            e.mouse_released |= static_cast<std::uint8_t>(t.releases > 0 ? 1u << t.code : 0u);
        } else {
            const int implied = rising[t.code] ? 1 : 0;
            e.key_presses[t.code] = saturate(e.key_presses[t.code] + t.presses - implied);
            if (t.presses > 0)
                e.pressed[t.code] = true;
            if (t.releases > 0)
                e.released[t.code] = true;
        }
    }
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
        if (replay != nullptr && record != nullptr) {
            // Writing the one would cut the other while it is read
            std::error_code ec;
            if (std::filesystem::equivalent(record, replay, ec)) {
                std::fprintf(stderr,
                             "luahost: cannot replay %s: LUAHOST_RECORD names the same file, which "
                             "would be overwritten while it is read\n",
                             replay);
                return false;
            }
        }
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

namespace {

// Says once that the recording could not be written
void writing_failed() {
    if (run_failed)
        return;
    run_failed = true;
    const char* why = layer.writer->Error();
    std::fprintf(stderr, "luahost: the recording %s could not be written (%s); it is incomplete\n",
                 env("LUAHOST_RECORD"), why != nullptr ? why : "an error of the file");
}

// A replay that stopped on a file that is not text says so
void replay_failed() {
    if (layer.reader->Error() == nullptr)
        return;
    std::fprintf(stderr, "luahost: cannot replay %s: %s\n", env("LUAHOST_REPLAY"),
                 layer.reader->Error());
    run_failed = true;
}

} // namespace

void finish() {
    // (A recording made again from a replay has its last screenshot already)
    if (layer.writer && !layer.writer->Finish(layer.mode == Mode::replay ? nullptr : "final"))
        writing_failed();
    layer = Layer{};
}

bool failed() {
    return run_failed;
}

void use_events() {
    if (!events::Install())
        return;
    layer.events = true;
    if (layer.mode == Mode::live)
        layer.mode = Mode::pictures;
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
        if (!layer.reader->Frame(layer.now, layer.pending)) {
            replay_failed();
            return false;
        }
        layer.clock += static_cast<double>(layer.now.dt);
        if (layer.writer) {
            layer.writer->Frame(layer.before, layer.now, layer.pending);
            if (!layer.writer->Ok())
                writing_failed();
        }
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
            if (!layer.writer->Ok())
                writing_failed();
        }
    }
    gather_edges();
    return true;
}

int steps(double step) {
    double owed = layer.accumulated + static_cast<double>(frame_time());
    // At most a quarter of a second of updates, or one step when a step is
    // longer; a duration that is not one (no clock gives it) owes nothing
    const double most = std::max(max_catch_up, step);
    if (!(owed >= 0.0))
        owed = 0.0;
    if (owed > most)
        owed = most;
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

void skip_steps() {
    layer.accumulated = 0.0;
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

int key_presses(int key) {
    if (!on())
        return IsKeyPressed(key) ? 1 : 0;
    return valid_key(key) && !layer.hidden ? layer.edges.key_presses[key] : 0;
}

int mouse_presses(int button) {
    if (!on())
        return IsMouseButtonPressed(button) ? 1 : 0;
    return valid_button(button) && !layer.hidden ? layer.edges.mouse_presses[button] : 0;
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

Point mouse_pos() {
    if (!on())
        return {GetMouseX(), GetMouseY()};
    return {static_cast<int>(layer.now.mouse.x), static_cast<int>(layer.now.mouse.y)};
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

Size screen_size() {
    if (!on())
        return {GetScreenWidth(), GetScreenHeight()};
    return {layer.now.width, layer.now.height};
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
