// The input layer: the recording format read back as written, and fixed
// steps driven by the frame's duration.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "engine.h"
#include "play/input.h"
#include "play/tape.h"
#include "raylib_double.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

namespace {

// The name of the running test keeps the files of different tests apart. Two calls with the same
// suffix inside one test give the same path, so a later write replaces the earlier file. It works
// only while a test runs, since current_test_info() is null otherwise.
std::string TempPath(const char* suffix) {
    return ::testing::TempDir() + "luahost_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
}

// A frame with values chosen to be hard to carry through a text format. Taps stay unset here and
// have a test of their own, and pads 1 and 2 stay off so that pad 3 follows a gap.
play::FrameInput Busy() {
    play::FrameInput in;
    in.dt = 1.0f / 60.0f;
    in.keys[KEY_A] = in.keys[KEY_RIGHT] = in.keys[511] = true;
    in.repeats[KEY_RIGHT] = true;
    // One character for each way of being written: plain ASCII, the escape sign itself, UTF-8 of
    // two, three and four bytes, a newline that would break the recording's line, a lone surrogate
    // that UTF-8 cannot hold, and a blank at the end.
    const int chars[] = {'a', '\\', 0xe9, 0x20ac, 0x1f600, '\n', 0xd800, ' '};
    for (int c : chars)
        in.chars[in.char_count++] = c;
    in.buttons = 0x41;
    in.mouse = Vector2{123.25f, -4.0f};
    in.wheel = Vector2{0.0f, -1.5f};
    in.pads[0].on = true;
    in.pads[0].axis_count = 6;
    // The doubled blank would be lost if the name were read back word by word.
    std::snprintf(in.pads[0].name, sizeof in.pads[0].name, "%s", "Pad with spaces  (2)");
    // Bits 0, 7 and 31: the top bit shows that the mask survives as an unsigned number.
    in.pads[0].buttons = 0x80000081u;
    in.pads[0].axes[0] = 0.500022888f;
    in.pads[0].axes[1] = 1.52587891e-05f;
    in.pads[0].axes[4] = -1.0f;
    in.pads[3].on = true;
    in.width = 1024;
    in.height = 700;
    in.focused = true;
    in.fps = 59;
    return in;
}

// Floats are compared exactly, with no tolerance, so the recording has to keep enough digits to
// give back the same float. Taps are not compared here. A failed ASSERT leaves only this helper,
// and the calling test goes on.
void ExpectSame(const play::FrameInput& a, const play::FrameInput& b) {
    EXPECT_EQ(a.dt, b.dt);
    EXPECT_EQ(a.keys, b.keys);
    EXPECT_EQ(a.repeats, b.repeats);
    ASSERT_EQ(a.char_count, b.char_count);
    for (int i = 0; i < a.char_count; ++i)
        EXPECT_EQ(a.chars[i], b.chars[i]) << i;
    EXPECT_EQ(a.buttons, b.buttons);
    EXPECT_EQ(a.mouse.x, b.mouse.x);
    EXPECT_EQ(a.mouse.y, b.mouse.y);
    EXPECT_EQ(a.wheel.x, b.wheel.x);
    EXPECT_EQ(a.wheel.y, b.wheel.y);
    for (int p = 0; p < play::max_pads; ++p) {
        EXPECT_EQ(a.pads[p].on, b.pads[p].on) << p;
        EXPECT_EQ(a.pads[p].axis_count, b.pads[p].axis_count) << p;
        EXPECT_STREQ(a.pads[p].name, b.pads[p].name) << p;
        EXPECT_EQ(a.pads[p].buttons, b.pads[p].buttons) << p;
        for (int x = 0; x < play::max_pad_axes; ++x)
            EXPECT_EQ(a.pads[p].axes[x], b.pads[p].axes[x]) << p << " " << x;
    }
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.focused, b.focused);
    EXPECT_EQ(a.fps, b.fps);
}

} // namespace

TEST(Tape, EveryInputKindReadsBackAsWritten) {
    const std::string path = TempPath(".rec");
    // The seed is 2^53 - 1, the largest one the reader takes: a header with 9007199254740992,
    // which is 2^53, is refused in a later test. The clock has more digits than a double keeps, so
    // what comes back must equal the rounded value.
    const play::TapeHeader header{(1ull << 53) - 1, 0x0123456789abcdefull, 0.1234567890123456789};
    // Frames: nothing; everything at once; some of it let go; nothing again
    play::FrameInput frames[4];
    frames[1] = Busy();
    frames[2] = frames[1];
    frames[2].keys[KEY_A] = false;
    frames[2].repeats.reset();
    frames[2].char_count = 0;
    frames[2].wheel = Vector2{0.0f, 0.0f};
    // From 0x41 to 0x01: button 6 is let go while button 0 stays held.
    frames[2].buttons = 0x01;
    frames[2].pads[0].axes[0] = -0.25f;
    frames[2].pads[3] = play::PadInput{};
    frames[3] = frames[2];
    frames[3].dt = 0.0f;
    play::Shots shots;
    shots.Add("frame2");
    {
        // The block ends the writer's life before the reader opens the same file.
        play::TapeWriter writer(path.c_str(), header);
        ASSERT_TRUE(writer.Ok());
        play::FrameInput before;
        for (int i = 0; i < 4; ++i) {
            // The writer is given the previous frame beside the new one, so "before" has to move
            // on after each call. The first frame is set against a default one.
            writer.Frame(before, frames[i], i == 2 ? shots : play::Shots{});
            before = frames[i];
        }
        // The name given to Finish comes back as a shot of the last frame, which is why frame 3
        // reads "final" below though it was written with no shots.
        writer.Finish("final");
    }
    play::TapeReader reader(path.c_str());
    ASSERT_TRUE(reader.Ok()) << reader.Error();
    EXPECT_EQ(reader.Header().seed, header.seed);
    EXPECT_EQ(reader.Header().game, header.game);
    EXPECT_EQ(reader.Header().clock, header.clock);
    // One object is passed through all the reads: a frame's lines change what the frame before
    // left in it, so a fresh object for each frame would lose the keys still held.
    play::FrameInput now;
    for (int i = 0; i < 4; ++i) {
        play::Shots read;
        CaptureStdout();
        ASSERT_TRUE(reader.Frame(now, read)) << i;
        EXPECT_EQ(GetCapturedStdout(), "") << i; // no line passed over
        ExpectSame(now, frames[i]);
        EXPECT_EQ(read.count, i == 2 ? 1 : i == 3 ? 1 : 0) << i;
        if (read.count > 0) {
            EXPECT_STREQ(read.names[0], i == 2 ? "frame2" : "final");
        }
    }
    play::Shots read;
    // After the last frame the reader answers false, and that call does not add to the count of
    // frames.
    EXPECT_FALSE(reader.Frame(now, read));
    EXPECT_EQ(reader.Frames(), 4);
    std::remove(path.c_str());
}

TEST(Tape, TypedTextEscapesWhatIsNotPrintable) {
    const int chars[] = {'a', '\\', 0xe9, 0x7f, 0xdfff, 0x110000, '\t'};
    char text[128];
    play::encode_text(chars, 7, text, sizeof text);
    EXPECT_STREQ(text, "a\\\\\xc3\xa9\\u{7f}\\u{dfff}\\u{110000}\\u{9}");
    int back[16];
    ASSERT_EQ(play::decode_text(text, back, 16), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(back[i], chars[i]);
    // In turn: an unknown escape, digits that are not hex, a missing brace, a UTF-8 sequence cut
    // short, a byte UTF-8 never uses, and three characters for a room of two. Too little room is a
    // failure and not a shorter text.
    for (const char* bad : {"\\x", "\\u{zz}", "\\u{41", "\xc3", "\xff", "abc"})
        EXPECT_EQ(play::decode_text(bad, back, 2), -1) << bad;
}

TEST(Tape, RefusesWhatIsNotARecording) {
    const std::string path = TempPath(".rec");
    for (const char* text : {"", "f 1 0.016\n", "luahost-recording 3\n", "luahost-recording 0\n"}) {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the reader opens it.
        std::ofstream(path) << text;
        play::TapeReader reader(path.c_str());
        EXPECT_FALSE(reader.Ok()) << text;
    }
    EXPECT_FALSE(play::TapeReader("/nonexistent/luahost.rec").Ok());
    std::remove(path.c_str());
}

namespace {

// What a run printed: "out" holds only the script's lines that start with "u ", "err" the whole of
// the error stream.
struct Stepped {
    std::string out, err;
};

// The engine for `frames` frames of `frame_time` seconds each; with `held`
// every key is down from the first frame on; `between` sends the window's
// events before each frame
Stepped RunStepped(const std::string& code, int frames, float frame_time, bool held = false,
                   std::vector<int> typed = {}, void (*between)(int) = nullptr) {
    // The settings of the raylib double are globals that outlive a test, so they are cleared first
    // and only then set for this run.
    rl::reset();
    rl::between_frames = between;
    rl::typed = std::move(typed);
    rl::answer = held;
    rl::frames = frames;
    rl::frame_time = frame_time;
    const std::string path = TempPath(".lua");
    std::ofstream(path) << code;
    Stepped r;
    CaptureStdout();
    CaptureStderr();
    {
        // The engine is destroyed inside the block, so what it prints while closing is captured
        // too.
        Engine engine("TEST", 800, 600, 60, path.c_str());
        engine.Run();
    }
    r.err = GetCapturedStderr();
    r.out = GetCapturedStdout();
    // Only the script's lines: the listing and the cache's lines left out
    std::string lines;
    for (std::size_t at = 0, end; at < r.out.size(); at = end + 1) {
        end = r.out.find('\n', at);
        const std::string line = r.out.substr(at, end - at);
        // rfind with position 0 tests for a prefix. A script that wants its line seen by a test
        // has to start it with "u ".
        if (line.rfind("u ", 0) == 0)
            lines += line + "\n";
    }
    r.out = lines;
    std::remove(path.c_str());
    return r;
}

// Prints the number of the update, its dt, and whether A is pressed and held. The tests put their
// _Api and _Step lines in front of it, which keeps _Api the first statement of the script.
const char* const counter = "local n = 0\n"
                            "function _Update(dt) n = n + 1 print('u ' .. n .. ' ' .. dt .. ' '"
                            " .. tostring(key.pressed(key.A)) .. ' ' .. tostring(key.down(key.A)))"
                            " end\n"
                            "function _Draw() end\n";

} // namespace

TEST(FixedSteps, UpdatesFollowTheTimeOwedAndPressesReachOneUpdate) {
    const std::string step = std::string("_Api = 2\n_Step = 1/60\n") + counter;
    // 30 frames a second: two updates a frame; the key held from the first
    // frame is pressed in the first update only
    Stepped thirty = RunStepped(step, 2, 1.0f / 30.0f, true);
    EXPECT_EQ(thirty.err, "");
    // Two frames of 1/30 second owe four steps of 1/60. The dt printed is the step as the script
    // wrote it: the frame time's float would show as 0.0166666675 and so on.
    EXPECT_EQ(thirty.out, "u 1 0.016666666666667 true true\n"
                          "u 2 0.016666666666667 false true\n"
                          "u 3 0.016666666666667 false true\n"
                          "u 4 0.016666666666667 false true\n");
    // 120 frames a second: an update every other frame
    Stepped fast = RunStepped(step, 4, 1.0f / 120.0f);
    EXPECT_EQ(fast.out, "u 1 0.016666666666667 false false\n"
                        "u 2 0.016666666666667 false false\n");
    // A frame of a second runs a quarter of a second of updates
    Stepped slow = RunStepped(step, 1, 1.0f);
    // Each update prints one line, so the newlines count the updates: 0.25 seconds at 60 steps a
    // second makes 15, not 60.
    EXPECT_EQ(std::count(slow.out.begin(), slow.out.end(), '\n'),
              static_cast<long>(std::lround(play::max_catch_up * 60)));
}

TEST(FixedSteps, TextTypedInAFrameWithoutAnUpdateReachesTheNextUpdate) {
    // 120 frames a second: the first frame runs no update; what was typed
    // in it is the first update's text, and the next update's is empty
    const std::string code = "_Api = 2\n_Step = 1/60\n"
                             "function _Update(dt) print('u [' .. key.text() .. ']') end\n"
                             "function _Draw() end\n";
    Stepped fast = RunStepped(code, 4, 1.0f / 120.0f, false, {'h', 0xe9});
    EXPECT_EQ(fast.err, "");
    // Four frames make two updates. The character 0xe9 reaches the script as two bytes of UTF-8,
    // and the second update must not see the same text again.
    EXPECT_EQ(fast.out, "u [h\xc3\xa9]\nu []\n");
}

TEST(FixedSteps, OnlyAtLevelTwoAndOnlyForAStepInRange) {
    // Level 1 keeps the frame's duration, whatever _Step says
    Stepped one = RunStepped(std::string("_Step = 1/60\n") + counter, 1, 0.25f);
    // With fixed steps this frame of 0.25 seconds would give 15 lines. A single line with dt 0.25
    // shows that _Step was left alone.
    EXPECT_EQ(one.out, "u 1 0.25 false false\n");
    EXPECT_EQ(one.err, "");
    // Below the range, above it, a string, and 0/0, which is NaN in Lua and fails every
    // comparison. Each is reported, and the script then runs on the frame's duration.
    for (const char* bad : {"0", "2", "'1/60'", "0/0"}) {
        Stepped r = RunStepped(std::string("_Api = 2\n_Step = ") + bad + "\n" + counter, 1, 0.25f);
        EXPECT_EQ(r.out, "u 1 0.25 false false\n") << bad;
        EXPECT_NE(r.err.find("[Lua Error] _Step = "), std::string::npos) << bad;
        EXPECT_NE(r.err.find("is not a step of this host (0.001 to 1.0 seconds)"),
                  std::string::npos)
            << r.err;
    }
}

TEST(FixedSteps, AStepLongerThanTheCatchUpStillRuns) {
    // A step of a second at 60 frames a second: one update a second
    Stepped r = RunStepped(std::string("_Api = 2\n_Step = 1\n") + counter, 121, 1.0f / 60.0f);
    // 121 frames last a little over two seconds, one frame more than two updates need. The step is
    // longer than the quarter second of catch-up, so a limit applied to the time owed without
    // regard to the step would never let an update run.
    EXPECT_EQ(r.out, "u 1 1.0 false false\nu 2 1.0 false false\n");
}

namespace {

// Before the first frame: three taps of A, two clicks, three wheel notches,
// all inside one poll of the window; nothing after
void taps_in_one_frame(int frames_run) {
    // The double calls this before each frame with the number of frames already run, so 0 is the
    // time before the first one.
    if (frames_run != 0)
        return;
    for (int i = 0; i < 3; ++i) {
        // Each press has its release before the frame looks at the window, so the key is up again
        // by then and only these callbacks tell of the taps.
        rl::key_callback(nullptr, KEY_A, 0, GLFW_PRESS, 0);
        rl::key_callback(nullptr, KEY_A, 0, GLFW_RELEASE, 0);
    }
    for (int i = 0; i < 2; ++i) {
        rl::button_callback(nullptr, MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
        rl::button_callback(nullptr, MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    }
    // Three notches of -1 have to add up to the -3.0 expected of the wheel.
    for (int i = 0; i < 3; ++i)
        rl::scroll_callback(nullptr, 0.0, -1.0);
}

// Prints eight values in this order: for the key A its presses, pressed, down and released, then
// for mouse button 0 its presses, down and released, and last the wheel's first value.
const char* const tap_counter =
    "function _Update(dt) print('u ' .. key.presses(key.A) .. ' ' .. tostring(key.pressed(key.A))"
    " .. ' ' .. tostring(key.down(key.A)) .. ' ' .. tostring(key.released(key.A)) .. ' '"
    " .. mouse.presses(0) .. ' ' .. tostring(mouse.down(0)) .. ' ' .. tostring(mouse.released(0))"
    " .. ' ' .. select(1, mouse.wheel())) end\n"
    "function _Draw() end\n";

} // namespace

TEST(Taps, EveryTapInsideAFrameIsCountedAndShownHeldForOneFrame) {
    // Level 2, with and without fixed steps: the taps are pressed in the
    // next frame (three of them), held there, let go in the one after
    for (const char* head : {"_Api = 2\n", "_Api = 2\n_Step = 1/60\n"}) {
        // At 1/60 second a frame, a step of 1/60 gives one update per frame, so both scripts must
        // print the same three lines.
        Stepped r = RunStepped(std::string(head) + tap_counter, 3, 1.0f / 60.0f, false, {},
                               taps_in_one_frame);
        EXPECT_EQ(r.err, "") << head;
        // In the first update the key counts three presses and shows as held, though it is up by
        // then. The second update has the release and no press, and the third is at rest.
        EXPECT_EQ(r.out, "u 3 true true false 2 true false -3.0\n"
                         "u 0 false false true 0 false true 0.0\n"
                         "u 0 false false false 0 false false 0.0\n")
            << head;
    }
}

TEST(Tape, ALineNotUnderstoodIsReportedOnceAndPassedOver) {
    // In the body, and in the header alike (where a tolerance is a comment)
    const struct {
        const char* header;
        const char* reported;
    } cases[] = {
        {"# tolerance 2 10\n", "line 7 of the recording not understood, passed over: bogus 1"},
        {"tolerance 2 10\n", "line 4 of the recording not understood, passed over: tolerance"},
    };
    for (const auto& c : cases) {
        const std::string path = TempPath(".rec");
        std::ofstream(path) << "luahost-recording 1\nseed 7\n# a comment\n"
                            << c.header
                            << "f 1 0.5\nkey+ 65\nbogus 1\nkey+ 9999\n\nf 2 0.25\nkey- 65\nend 2\n";
        rl::reset();
        rl::recording = true;
        play::TapeReader reader(path.c_str());
        ASSERT_TRUE(reader.Ok());
        EXPECT_EQ(reader.Header().seed, 7u);
        play::FrameInput now;
        play::Shots shots;
        ASSERT_TRUE(reader.Frame(now, shots));
        // "key+ 65" is KEY_A. It stays down until the "key-" line of the second frame, and the bad
        // lines between them must not disturb it.
        EXPECT_TRUE(now.keys[KEY_A]);
        EXPECT_EQ(now.dt, 0.5f);
        ASSERT_TRUE(reader.Frame(now, shots));
        EXPECT_FALSE(now.keys[KEY_A]);
        EXPECT_FALSE(reader.Frame(now, shots));
        EXPECT_TRUE(reader.Ok());
        const std::vector<std::string> warnings = rl::calls_of("TraceLog");
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(c.reported), std::string::npos) << warnings[0];
        rl::recording = false;
        std::remove(path.c_str());
    }
}

TEST(Tape, ANumberOutOfTheHostsRangeIsRefusedWithItsLine) {
    // Each bad line is refused (reported with its number and text) and the
    // frame keeps what it had: the cursor at (5, 6), a dt of 0, ...
    const char* const bad[] = {
        "mouse nan nan",    "mouse 1e30 -1e30", "mouse inf 0",  "wheel 0 nan",     "axis 0 1 nan",
        "axis 0 1 2",       "size -1 600",      "size 800 1e9", "fps -5",          "focus 7",
        "keytaps 65 300 0", "keytaps 0 1 1",    "mbtaps 7 1 1", "keytaps 65 -1 1",
    };
    for (const char* line : bad) {
        const std::string path = TempPath(".rec");
        std::ofstream(path) << "luahost-recording 2\nseed 1\nf 1 0.5\nmouse 5 6\nf 2 0.25\n"
                            << line << "\nend 2\n";
        rl::reset();
        rl::recording = true;
        play::TapeReader reader(path.c_str());
        ASSERT_TRUE(reader.Ok());
        play::FrameInput now;
        play::Shots shots;
        ASSERT_TRUE(reader.Frame(now, shots));
        // A copy of the first frame, taken because the next read changes "now" in place.
        const play::FrameInput first = now;
        ASSERT_TRUE(reader.Frame(now, shots)) << line;
        EXPECT_EQ(now.mouse.x, 5.0f) << line;
        // A line is taken whole or not at all: in "mouse inf 0" the 0 is a good number, yet y must
        // stay at 6.
        EXPECT_EQ(now.mouse.y, 6.0f) << line;
        EXPECT_EQ(now.wheel.y, 0.0f) << line;
        EXPECT_EQ(now.pads[0].axes[1], 0.0f) << line;
        EXPECT_EQ(now.width, first.width) << line;
        EXPECT_EQ(now.fps, first.fps) << line;
        EXPECT_EQ(now.tap_count, 0) << line;
        const std::vector<std::string> warnings = rl::calls_of("TraceLog");
        ASSERT_EQ(warnings.size(), 1u) << line;
        EXPECT_NE(warnings[0].find(
                      std::string("line 6 of the recording not understood, passed over: ") + line),
                  std::string::npos)
            << warnings[0];
        rl::recording = false;
        std::remove(path.c_str());
    }
    // A frame's duration: not a number, negative, longer than a minute; the
    // frame runs with none, and the replay goes on
    for (const char* dt : {"nan", "-0.5", "1e30", "100000", "inf"}) {
        const std::string path = TempPath(".rec");
        std::ofstream(path) << "luahost-recording 2\nf 1 " << dt << "\nf 2 0.25\nend 2\n";
        rl::reset();
        play::TapeReader reader(path.c_str());
        play::FrameInput now;
        play::Shots shots;
        ASSERT_TRUE(reader.Frame(now, shots)) << dt;
        // A refused duration becomes 0, and the frame still counts as one. The next frame's own
        // 0.25 then shows that nothing of the bad value is carried over.
        EXPECT_EQ(now.dt, 0.0f) << dt;
        ASSERT_TRUE(reader.Frame(now, shots)) << dt;
        EXPECT_EQ(now.dt, 0.25f) << dt;
        EXPECT_EQ(rl::calls_of("TraceLog").size(), 1u) << dt;
        std::remove(path.c_str());
    }
    // The header's numbers
    for (const char* header : {"seed -1", "seed 99999999999999999999", "seed 9007199254740992",
                               "clock nan", "clock -1", "clock 1e300", "game xyz"}) {
        const std::string path = TempPath(".rec");
        std::ofstream(path) << "luahost-recording 2\n" << header << "\nf 1 0.5\nend 1\n";
        rl::reset();
        play::TapeReader reader(path.c_str());
        // A bad header line does not refuse the recording: its field keeps 0 and one warning is
        // given. The seeds tried are a negative one, one too large for 64 bits, and 2^53, the
        // first past the limit.
        ASSERT_TRUE(reader.Ok()) << header;
        EXPECT_EQ(reader.Header().seed, 0u) << header;
        EXPECT_EQ(reader.Header().clock, 0.0) << header;
        EXPECT_EQ(rl::calls_of("TraceLog").size(), 1u) << header;
        std::remove(path.c_str());
    }
}

TEST(Tape, WhatIsNotAFileOfTextEndsTheReplayWithItsReason) {
    // A device or a pipe is refused before it is read (/dev/zero would give
    // empty lines for ever, a pipe none until someone writes)
    const std::string fifo = TempPath(".fifo");
    // mkfifo fails when the path exists, so the pipe has to be removed after the loop for the next
    // run to pass.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), fifo}) {
        play::TapeReader reader(path.c_str());
        // The refusal comes from the constructor, before Frame is ever called.
        EXPECT_FALSE(reader.Ok()) << path;
        EXPECT_STREQ(reader.Error(), "not a regular file") << path;
    }
    std::remove(fifo.c_str());
    // A zero byte, or a line too long to be one of a recording
    const std::string path = TempPath(".rec");
    // The length 12 is needed because a string built from the bare literal would end at its first
    // zero byte: 8 bytes for "f 2 0.5" and its newline, then three zeros and a newline.
    for (const std::string& body : {std::string("f 2 0.5\n\0\0\0\n", 12),
                                    std::string("f 2 0.5\n") + std::string(5000, ' ')}) {
        std::ofstream(path, std::ios::binary) << "luahost-recording 2\nf 1 0.5\n" << body;
        play::TapeReader reader(path.c_str());
        ASSERT_TRUE(reader.Ok());
        play::FrameInput now;
        play::Shots shots;
        EXPECT_TRUE(reader.Frame(now, shots));
        EXPECT_FALSE(reader.Frame(now, shots));
        ASSERT_NE(reader.Error(), nullptr);
        EXPECT_NE(std::string(reader.Error()).find("line 4 is not text"), std::string::npos)
            << reader.Error();
    }
    std::remove(path.c_str());
}

TEST(Tape, TheFuzzersSeedsAndKeptFaultsReadToTheirEnd) {
    // Every file the recording reader's fuzzer starts from or found a fault
    // with reads to its end, each frame's numbers in the host's ranges
    rl::reset();
    rl::recording = false;
    int files = 0;
    for (const char* folder : {"/tests/fuzz/tape", "/tests/fuzz/regressions/tape"}) {
        // With an error code a folder that cannot be opened gives an empty loop and throws
        // nothing. The count at the end notices when too few files were read.
        std::error_code ec;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(LUAHOST_SOURCE_DIR) + folder, ec)) {
            ++files;
            play::TapeReader reader(entry.path().c_str());
            play::FrameInput now;
            play::Shots shots;
            // The limit on frames keeps a recording that never ends from hanging the test.
            for (int frame = 0; reader.Ok() && frame < 100000 && reader.Frame(now, shots);
                 ++frame) {
                EXPECT_TRUE(std::isfinite(now.dt) && now.dt >= 0.0f && now.dt <= 60.0f);
                EXPECT_TRUE(std::isfinite(now.mouse.x) && std::fabs(now.mouse.x) <= 1e6f);
                EXPECT_TRUE(std::isfinite(now.mouse.y) && std::fabs(now.mouse.y) <= 1e6f);
                // The same object serves the whole file, so it is emptied between frames.
                shots.Clear();
            }
        }
    }
    // Without this the test would pass on empty folders, having checked nothing.
    EXPECT_GE(files, 3);
}

TEST(Tape, TapsOfAFrameAreWrittenAndReadBack) {
    const std::string path = TempPath(".rec");
    play::FrameInput before, now;
    now.keys[KEY_A] = true;
    // The fields are the code, whether it is a mouse button, the presses and the releases. Ten
    // presses and nine releases leave the key down, in step with keys[KEY_A] above. The button's
    // three of each leave it up, so no button is set in the frame.
    now.taps[0] = play::Tap{KEY_A, false, 10, 9};
    now.taps[1] = play::Tap{MOUSE_BUTTON_LEFT, true, 3, 3};
    now.tap_count = 2;
    {
        play::TapeWriter writer(path.c_str(), play::TapeHeader{});
        writer.Frame(before, now, play::Shots{});
        // With a null name Finish asks for no last shot, and true means the file was written.
        ASSERT_TRUE(writer.Finish(nullptr));
    }
    std::ifstream in(path);
    // The extra parentheses keep this from being read as the declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("luahost-recording 2\n", 0), 0u) << text;
    // Order matters in this check: the change of the key comes first, then the taps of keys, then
    // those of mouse buttons, with presses before releases.
    EXPECT_NE(text.find("key+ 65\nkeytaps 65 10 9\nmbtaps 0 3 3\n"), std::string::npos) << text;
    play::TapeReader reader(path.c_str());
    play::FrameInput back;
    play::Shots shots;
    ASSERT_TRUE(reader.Frame(back, shots));
    ASSERT_EQ(back.tap_count, 2);
    EXPECT_EQ(back.taps[0].code, KEY_A);
    EXPECT_EQ(back.taps[0].presses, 10);
    EXPECT_EQ(back.taps[0].releases, 9);
    EXPECT_TRUE(back.taps[1].mouse);
    EXPECT_EQ(back.taps[1].presses, 3);
    std::remove(path.c_str());
}

TEST(Tape, AFileThatCannotBeWrittenSaysSo) {
    // /dev/full takes the file but no byte of it
    play::FrameInput before, now;
    play::TapeWriter writer("/dev/full", play::TapeHeader{});
    // Opening succeeds, so the failure can only show once bytes are written.
    ASSERT_TRUE(writer.Ok());
    for (int i = 0; i < 100; ++i)
        writer.Frame(before, now, play::Shots{});
    // The frames are written with no check of their own, so Finish is where the caller learns that
    // the recording is not complete. The reason is kept as the system's own text for ENOSPC.
    EXPECT_FALSE(writer.Finish("final"));
    ASSERT_NE(writer.Error(), nullptr);
    EXPECT_STREQ(writer.Error(), std::strerror(ENOSPC));
}
