// Heap allocations of a frame in the steady state: a frame that calls every
// drawing function (a texture and a font under 40-character names among
// them), every input query, every window setting and query (level 2's
// included) allocates nothing, neither in the host nor in Lua. Runs in the alloc_test executable,
// whose malloc and operator new count (alloc_shim.h).
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "alloc_shim.h"
#include "dev/dev.h"
#include "engine.h"
#include "host.h"
#include "level2/music.h"
#include "level2/typing.h"
#include "play/input.h"
#include "view/camera.h"
#include "view/canvas.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

const char* const frame_script = R"lua(
local hero = "characters/hero/walk_cycle/frame_0001.pn"
assert(#hero == 40)
local x, held = 0, 0

local ui = "fonts/interface/regular/dejavu_sans_24.t"
assert(#ui == 40)

function _Init()
    load.font(ui, "ui.ttf", 24)
    load.texture(hero, "hero.png")
    load.model("ship", "ship.obj")
end

function _Update(dt)
    x = (x + 60 * dt) % 800
    if key.pressed(key.A) then held = held + 1 end
    if key.down(key.LEFT_SHIFT) then held = held + 1 end
    if key.released(key.SPACE) then held = held + 1 end
    if key.up(key.ESCAPE) then held = held + 1 end
    key.set_exit(key.ESCAPE)
    if mouse.pressed(mouse.BUTTON_LEFT) then held = held + 1 end
    if mouse.down(mouse.BUTTON_RIGHT) then held = held + 1 end
    if mouse.released(mouse.BUTTON_MIDDLE) then held = held + 1 end
    if mouse.up(mouse.BUTTON_LEFT) then held = held + 1 end
    local mx, my = mouse.pos()
    x = x + mx - my
    set.title("TEST")
    set.pos(100, 100)
    set.size(800, 600)
    set.background(20, 30, 40)
    local w, h = get.size()
    local wx, wy = get.pos()
    x = x + (w - h + wx - wy + get.fps() + get.time()) * 0
end

function _Draw()
    draw.color(255, 255, 255, 255)
    draw.line(0, 0, x, 100, 2)
    draw.pixel(10, 20)
    draw.bezier(0, 0, 100, x, 3)
    draw.circle(x, 300, 16)
    draw.ellipse(400, 300, 30.5, 20)
    draw.rect(x, 40, 32, 32, 16, 16, 45)
    draw.triangle(200, x, 12)
    draw.texture(hero, x, 200, 90, 2)
    draw.rawtext("score", 10, 10, 20)
    draw.cube(0, 0, 0, 1, 2, 3)
    draw.model("ship", 0, x, 0, 0.5)
    local tw = draw.measure(ui, "score", 24)
    draw.text(ui, "score", x - tw, 10, 24)
    draw.text(nil, "score", x, 40, 20)
    draw.sprite(hero, 16, 0, -16, 16, x, 300, 32, 32, 16, 16, 45)
end
)lua";

} // namespace

class SteadyFrame : public Host {
  protected:
    void SetUp() override {
        level = 2;
        Host::SetUp();
        rl::recording = false;
        script->Run(frame_script);
        script->Call("_Init");
    }

    // Runs `frames` frames as the engine's loop does, `step` seconds apart;
    // gives the number of allocations made meanwhile. No frame may report an
    // error.
    long Allocations(int frames, double step = 1.0 / 60.0) {
        CaptureStderr();
        alloc_shim::start();
        for (int i = 0; i < frames; ++i) {
            if (taps) {
                // Two taps of a key, a click and a notch between two frames
                for (int t = 0; t < 2; ++t) {
                    rl::key_callback(nullptr, KEY_SPACE, 0, GLFW_PRESS, 0);
                    rl::key_callback(nullptr, KEY_SPACE, 0, GLFW_RELEASE, 0);
                }
                rl::button_callback(nullptr, MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
                rl::button_callback(nullptr, MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
                rl::scroll_callback(nullptr, 0.0, 1.0);
            }
            if (layer) {
                EXPECT_TRUE(play::next_frame());
                play::steps(1.0 / 60.0);
            }
            if (dev)
                dev->overlay.FrameStart();
            script->Call("_Update", 1.0f / 60.0f);
            if (layer)
                play::updates_done(1);
            if (dev) {
                dev->overlay.UpdateDone();
                dev->overlay.DrawStart();
            }
            script->Call("_Draw");
            if (dev) {
                dev->overlay.DrawDone();
                dev->EndFrame();
            }
            rl::time += step;
        }
        const long n = alloc_shim::stop();
        EXPECT_EQ(GetCapturedStderr(), "");
        return n;
    }

    std::unique_ptr<Dev> dev;
    // The input layer's frame runs too
    bool layer = false;
    // The window sends taps before each frame (the layer counts them)
    bool taps = false;
};

// The same frame through the input layer: its pictures (fixed steps), a
// recording written, the recording replayed
class PlaySteadyFrame : public SteadyFrame {
  protected:
    void SetUp() override {
        home = std::filesystem::current_path();
        dir = OwnTempDir("luahost_alloc_play");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        std::ofstream("main.lua") << "x";
        SteadyFrame::SetUp();
        layer = true;
    }
    void TearDown() override {
        play::finish();
        unsetenv("LUAHOST_RECORD");
        unsetenv("LUAHOST_REPLAY");
        Host::TearDown();
        std::filesystem::current_path(home);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path home, dir;
};

// The same frame in development mode, in a game folder of a few files, the
// watchdog's hook on the state: the watcher's checks, the band and the frame
// overlay over the frame allocate nothing either
class DevSteadyFrame : public SteadyFrame {
  protected:
    void SetUp() override {
        home = std::filesystem::current_path();
        dir = OwnTempDir("luahost_alloc_dev");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "levels");
        std::filesystem::current_path(dir);
        for (const char* name : {"main.lua", "levels/one.lua", "levels/two.lua", "hero.png"})
            std::ofstream(name) << "x";
        Host::SetUp();
        rl::recording = false;
        dev = std::make_unique<Dev>();
        script->dev = dev.get();
        dev->Watch("main.lua");
        dev->watchdog.Install(script->L);
        // The loaders that tell the watcher
        PublishApi(*script, *cache, api_level_max);
        script->Protect(
            [](Script&, void* w) { static_cast<Watchdog*>(w)->CountFunctionsOf("draw"); },
            &dev->watchdog);
        script->Run(frame_script);
        script->Call("_Init");
    }
    void TearDown() override {
        Host::TearDown();
        std::filesystem::current_path(home);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path home, dir;
};

TEST_F(SteadyFrame, AllocatesNothing) {
    Allocations(5); // warm-up: Lua's call records and stack reach their size
    const int frames = 50;
    const long n = Allocations(frames);
    EXPECT_EQ(n, 0) << "run with LUAHOST_ALLOC_TRACE=1 to see where they come from";
    RecordProperty("frames", frames);
    RecordProperty("allocations", static_cast<int>(n));

    // The frame measured is the whole one: every call reached raylib
    rl::recording = true;
    rl::calls.clear();
    Allocations(1);
    std::set<std::string> names;
    for (const std::string& call : rl::calls)
        names.insert(call.substr(0, call.find('(')));
    const std::set<std::string> expected = {"IsKeyPressed",      "IsKeyDown",
                                            "IsKeyReleased",     "IsKeyUp",
                                            "SetExitKey",        "IsMouseButtonPressed",
                                            "IsMouseButtonDown", "IsMouseButtonReleased",
                                            "IsMouseButtonUp",   "GetMouseX",
                                            "GetMouseY",         "SetWindowTitle",
                                            "SetWindowPosition", "SetWindowSize",
                                            "DrawLineEx",        "DrawPixel",
                                            "DrawLineBezier",    "DrawCircleV",
                                            "DrawEllipse",       "DrawRectanglePro",
                                            "DrawTriangle",      "DrawTextureEx",
                                            "DrawText",          "DrawCubeV",
                                            "DrawModel",         "SetWindowSize",
                                            "GetScreenWidth",    "GetScreenHeight",
                                            "GetWindowPosition", "GetFPS",
                                            "GetTime",           "MeasureTextEx",
                                            "DrawTextEx",        "GetFontDefault",
                                            "DrawTexturePro"};
    EXPECT_EQ(names, expected);
}

TEST_F(DevSteadyFrame, AllocatesNothing) {
    Allocations(5);
    // A check of the files every frame
    EXPECT_EQ(Allocations(50, FileWatcher::check_interval), 0);
    // The band over the frames of the second after an error, then gone
    CaptureStderr();
    dev->Error("main.lua:1: an error", "stack traceback:", false);
    GetCapturedStderr();
    Allocations(1, 0.0);
    EXPECT_EQ(Allocations(100, Dev::quiet_time / 50), 0);
}

TEST_F(DevSteadyFrame, WithTheOverlayShownAllocatesNothing) {
    dev->overlay.Toggle();
    dev->watchdog.Counting(true);
    // More frames than the graph holds: its ring goes round
    Allocations(5);
    EXPECT_EQ(Allocations(Overlay::samples + 50), 0);
    // The overlay is drawn, and it counted the draw table's calls: the 16
    // of _Draw, none of its own
    rl::recording = true;
    rl::calls.clear();
    Allocations(1);
    EXPECT_FALSE(rl::calls_of("DrawRectangle(").empty());
    EXPECT_EQ(rl::calls_of("DrawText(").size(), 1u + 7u); // draw.rawtext, the overlay's lines
    script->Call("_Draw");
    EXPECT_EQ(dev->watchdog.TakeCalls(), 16);
}

TEST_F(PlaySteadyFrame, AllocatesNothing) {
    play::use_pictures();
    Allocations(5);
    EXPECT_EQ(Allocations(50), 0) << "fixed steps";
    // Level 2's counted events, taps in every frame
    play::use_events();
    taps = true;
    Allocations(5);
    EXPECT_EQ(Allocations(50), 0) << "taps counted";
    play::finish();

    setenv("LUAHOST_RECORD", "play.rec", 1);
    ASSERT_TRUE(play::start());
    Allocations(5);
    EXPECT_EQ(Allocations(50), 0) << "recording";
    play::finish();
    unsetenv("LUAHOST_RECORD");

    setenv("LUAHOST_REPLAY", "play.rec", 1);
    ASSERT_TRUE(play::start());
    Allocations(5);
    EXPECT_EQ(Allocations(50), 0) << "replaying";
}

// Level 2's view and input: a frame drawn through a camera left on into a
// canvas of the game's own, with outlines, sizes, the wheel, the cursor and
// the window's switches, allocates nothing either (nothing typed: a typed
// character is a new Lua string)
TEST_F(SteadyFrame, LevelTwoCanvasCameraAndInputAllocateNothing) {
    script->Run(R"lua(
        load.image("map", "map.png")
        set.canvas(320, 180)
        function _Update()
            local t = key.text()
            local r = key.repeated(key.BACKSPACE)
            local dy, dx = mouse.wheel()
            mouse.hide() mouse.show()
            local wx, wy = camera.to_world(mouse.pos())
            local sx, sy = camera.to_screen(wx, wy)
            local w, h = get.texture_size("characters/hero/walk_cycle/frame_0001.pn")
            local iw, ih = get.image_size("map")
            local lh = get.line_height(nil, 20)
            set.canvas(320, 180)
            set.resizable(true)
            set.fullscreen(false)
        end
        function _Draw()
            camera.begin(10, 20, 2, 45, 160, 90)
            draw.color(10, 20, 30)
            draw.rect_line(1, 2, 30, 40, 2)
            draw.round_rect(1, 2, 30, 40, 0.5)
            draw.round_rect_line(1, 2, 30, 40, 0.5, 2)
            draw.circle_line(50, 50, 20, 3)
            draw.ellipse_line(50, 50, 20, 10)
            draw.triangle_line(50, 50, 10)
            draw.polygon(50, 50, 6, 20)
            draw.polygon_line(50, 50, 6, 20, 15, 2)
            camera.finish()
            camera.begin(0, 0) -- left on: the host ends it
        end)lua");
    const auto frame = [this] {
        level2::typing_frame();
        view::canvas_frame();
        script->Call("_Update", 1.0f / 60.0f);
        view::canvas_begin();
        script->Call("_Draw");
        view::camera_close();
        view::canvas_end();
    };
    CaptureStderr();
    for (int i = 0; i < 5; ++i)
        frame();
    alloc_shim::start();
    for (int i = 0; i < 50; ++i)
        frame();
    const long n = alloc_shim::stop();
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(n, 0) << "run with LUAHOST_ALLOC_TRACE=1 to see where they come from";
    // The canvas and the camera were in use
    rl::recording = true;
    rl::calls.clear();
    frame();
    std::multiset<std::string> names;
    for (const std::string& call : rl::calls)
        names.insert(call.substr(0, call.find('(')));
    for (const char* name : {"BeginTextureMode", "EndTextureMode", "DrawTexturePro"})
        EXPECT_EQ(names.count(name), 1u) << name;
    EXPECT_EQ(names.count("BeginMode2D"), 2u);
    EXPECT_EQ(names.count("EndMode2D"), 2u);
    view::release_canvas();
}

// The counter sees what Lua allocates (through realloc) and operator new
TEST_F(SteadyFrame, CountsLuaAndCxxAllocations) {
    script->Run("function _Draw() local t = {} end");
    Allocations(2);
    EXPECT_GE(Allocations(10), 10);

    alloc_shim::start();
    void* p = ::operator new(24);
    const long n = alloc_shim::stop();
    ::operator delete(p);
    EXPECT_EQ(n, 1);
}

// Level 2's sound, music and gamepad functions and the engine's music feed
// allocate nothing in a steady frame either
TEST_F(SteadyFrame, LevelTwoAudioAndGamepadAllocateNothing) {
    PublishApi(*script, *cache, 2);
    script->Run(R"lua(
        load.sound("characters/hero/footstep_on_gravel_01", "step.wav")
        load.music("theme", "theme.ogg")
        function _Update()
            local step = "characters/hero/footstep_on_gravel_01"
            sound.play(step) sound.stop(step) sound.pause(step) sound.resume(step)
            sound.volume(step, 0.5) sound.pitch(step, 1.5) sound.pan(step, -0.5)
            held = sound.playing(step)
            music.play("theme") music.stop("theme") music.pause("theme") music.resume("theme")
            music.volume("theme", 2) music.pitch("theme", 0) music.pan("theme", 0)
            music.seek("theme", 1) music.loop("theme", true)
            local x = music.length("theme") + music.played("theme")
            held = music.playing("theme")
            set.volume(0.8)
            local a, b, c = gamepad.available(0), gamepad.name(0), gamepad.pressed(0, 7)
            local d, e, f = gamepad.down(0, 7), gamepad.released(0, 7), gamepad.up(0, 7)
            local g, h = gamepad.axis(0, gamepad.AXIS_LEFT_X), gamepad.axes(0)
        end
        function _Draw() end)lua");
    CaptureStderr();
    level2::music_feed(*cache);
    GetCapturedStderr();
    rl::answer = true;
    Allocations(5);
    alloc_shim::start();
    for (int i = 0; i < 50; ++i) {
        level2::music_feed(*cache);
        script->Call("_Update", 1.0f / 60.0f);
    }
    EXPECT_EQ(alloc_shim::stop(), 0);
    rl::recording = true;
    rl::calls.clear();
    Allocations(1);
    // Every call reached raylib; the sound's calls reach its four voices (all
    // busy: a play asks each of them, then restarts the oldest)
    EXPECT_EQ(rl::calls.size(), 54u);
}
