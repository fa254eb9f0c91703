// The input layer (input.h): raylib's answers live, or a picture of each
// frame's input taken from raylib or read from a recording.
#include "play/input.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include <rlgl.h>

#include "files/disk.h"
#include "files/game_folder.h"
#include "files/replace_file.h"
#include "play/events.h"
#include "play/fingerprint.h"
#include "play/layer.h"
#include "play/tape.h"

namespace play {

Layer layer;

namespace {

// Set once writing the recording failed or a replay met a file that is not
// text (it outlives the layer: the exit status says so)
bool run_failed = false;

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
            if (files::same_file(record, replay)) {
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
        const std::string& store = files::current_store_folder();
        const std::string folder =
            store.empty() ? files::store_folder(GetWorkingDirectory()) : store;
        files::make_folders(folder);
        Image image = LoadImageFromScreen();
        for (int i = 0; i < layer.pending.count; ++i) {
            if (!files::store_name_valid(layer.pending.names[i])) {
                TraceLog(LOG_WARNING,
                         "SCREENSHOT: '%s' is not a name for one (1 to 64 letters, "
                         "digits, '-' or '_')",
                         layer.pending.names[i]);
                continue;
            }
            const std::string path =
                folder + files::store_file_stem(layer.pending.names[i]) + ".png";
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

} // namespace play
