// The libFuzzer target over the recording reader: any bytes as a recording
// file, read frame by frame as a replay reads it. Whatever the file holds,
// each frame's numbers must be in the ranges the host uses (a duration, a
// cursor, a wheel, axes, taps), and nothing may read or write out of bounds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "play/tape.h"
#include "raylib_double.h"

namespace {

void check(bool ok) {
    if (!ok)
        __builtin_trap();
}

bool finite_within(float v, float most) {
    return std::isfinite(v) && std::fabs(v) <= most;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rl::recording = false;
    static const std::string path = "/tmp/luahost-fuzz-tape-" + std::to_string(getpid()) + ".rec";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    play::TapeReader reader(path.c_str());
    if (!reader.Ok())
        return 0;
    check(std::isfinite(reader.Header().clock) && reader.Header().clock >= 0.0);
    play::FrameInput now;
    play::Shots shots;
    for (int frame = 0; frame < 100000 && reader.Frame(now, shots); ++frame) {
        check(std::isfinite(now.dt) && now.dt >= 0.0f && now.dt <= 60.0f);
        check(finite_within(now.mouse.x, 1e6f) && finite_within(now.mouse.y, 1e6f));
        check(finite_within(now.wheel.x, 1e6f) && finite_within(now.wheel.y, 1e6f));
        check(now.width >= 0 && now.height >= 0 && now.fps >= 0);
        check(now.char_count >= 0 && now.char_count <= play::max_chars);
        check(now.tap_count >= 0 && now.tap_count <= play::max_taps);
        for (int i = 0; i < now.tap_count; ++i)
            check(now.taps[i].mouse ? now.taps[i].code < play::max_mouse_buttons
                                    : play::valid_key(now.taps[i].code));
        for (const play::PadInput& pad : now.pads) {
            check(pad.axis_count >= 0 && pad.axis_count <= play::max_pad_axes);
            for (float axis : pad.axes)
                check(finite_within(axis, 1.0f));
        }
        check(shots.count >= 0 && shots.count <= play::max_shots);
        shots.Clear();
    }
    return 0;
}
