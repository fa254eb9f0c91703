// Engine with the recording double: start-up, frame loop and teardown order.
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine.h"
#include "raylib_double.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

namespace {

std::string WriteScript(const std::string& code) {
    // One file per test: ctest runs tests in parallel processes
    const std::string path = ::testing::TempDir() + "luahost_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             ".lua";
    std::ofstream(path) << code;
    return path;
}

struct Outcome {
    std::string out, err;
    bool ready;
};

// Builds an engine on the script, runs `frames` frames, tears it down
Outcome RunEngine(const std::string& code, int frames) {
    rl::reset();
    rl::frames = frames;
    rl::frame_time = 0.25f;
    const std::string path = WriteScript(code);
    Outcome r{};
    CaptureStdout();
    CaptureStderr();
    {
        Engine engine("TEST", 800, 600, 60, path.c_str());
        r.ready = engine.Ready();
        engine.Run();
    }
    r.err = GetCapturedStderr();
    r.out = GetCapturedStdout();
    return r;
}

} // namespace

TEST(Engine, StartFramesAndTeardownInOrder) {
    const Outcome r = RunEngine("function _Init() print('init') end\n"
                                "function _Update(dt) print('update', dt) end\n"
                                "function _Draw() print('draw') draw.pixel(1, 2) end\n"
                                "function _Shutdown() print('shutdown') end\n",
                                2);
    EXPECT_TRUE(r.ready);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> expected = {
        "SetTraceLogLevel(3)",
        "InitWindow(800, 600, TEST)",
        "IsWindowReady()",
        "SetTargetFPS(60)",
        "InitAudioDevice()",
        "WindowShouldClose()",
        "GetFrameTime()",
        "BeginDrawing()",
        "ClearBackground({130,130,130,255})",
        "DrawPixel(1, 2, {255,255,255,255})",
        "EndDrawing()",
        "WindowShouldClose()",
        "GetFrameTime()",
        "BeginDrawing()",
        "ClearBackground({130,130,130,255})",
        "DrawPixel(1, 2, {255,255,255,255})",
        "EndDrawing()",
        "WindowShouldClose()",
        "TraceLog(INFO, CACHE: Tum kaynaklar temizleniyor...)",
        "TraceLog(INFO, CACHE: Temizleme tamamlandi.)",
        "CloseAudioDevice()",
        "CloseWindow()",
    };
    EXPECT_EQ(rl::calls, expected);
    const size_t listing_end = r.out.find("--------------------\n");
    ASSERT_NE(listing_end, std::string::npos);
    EXPECT_EQ(r.out.substr(listing_end + 21),
              "init\nupdate\t0.25\ndraw\nupdate\t0.25\ndraw\nshutdown\n");
}

TEST(Engine, ListingShowsApiTablesAndScriptGlobals) {
    const Outcome r = RunEngine("speed = 3\n", 0);
    for (const char* t : {"draw", "load", "key", "mouse", "gamepad", "set"})
        EXPECT_NE(r.out.find(std::string("[table     ] ") + t + " (Table)\n"), std::string::npos)
            << t;
    EXPECT_NE(r.out.find("[number    ] speed = 3\n"), std::string::npos);
}

TEST(Engine, MissingScriptGivesTwoLinesPerFrame) {
    rl::reset();
    const Outcome r = RunEngine("this does not compile", 3);
    std::string expected;
    for (int i = 0; i < 3; ++i)
        expected += "[Lua Error] '_Update' is not a function or not found.\n"
                    "[Lua Error] '_Draw' is not a function or not found.\n";
    EXPECT_EQ(r.err, expected);
}

TEST(Engine, NonFunctionInitAndShutdownGetOneLineEach) {
    const Outcome r =
        RunEngine("_Init = 1; _Shutdown = 'x'; function _Update() end; function _Draw() end", 1);
    EXPECT_EQ(r.err, "[Lua Error] '_Init' is not a function or not found.\n"
                     "[Lua Error] '_Shutdown' is not a function or not found.\n");
}

TEST(Engine, ErrorInUpdateStillDrawsTheFrame) {
    const Outcome r = RunEngine("function _Update() error('up', 0) end\n"
                                "function _Draw() draw.pixel(0, 0) end\n",
                                2);
    EXPECT_EQ(r.err, "[Lua Error] up\n[Lua Error] up\n");
    EXPECT_EQ(rl::calls_of("DrawPixel").size(), 2u);
    EXPECT_EQ(rl::calls_of("EndDrawing").size(), 2u);
}

TEST(Engine, UpdateCanReplaceDrawForTheSameFrame) {
    const Outcome r =
        RunEngine("function _Update() _Draw = function() draw.pixel(9, 9) end end\n", 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(rl::calls_of("DrawPixel"),
              std::vector<std::string>{"DrawPixel(9, 9, {255,255,255,255})"});
}

TEST(Engine, TopLevelSeesNoApiAndBaseLoad) {
    const Outcome r = RunEngine("before = type(load)\nok = pcall(function() draw.pixel(0, 0) end)\n"
                                "function _Init() print('T', before, ok, type(load)) end\n",
                                0);
    EXPECT_NE(r.out.find("T\tfunction\tfalse\ttable\n"), std::string::npos) << r.out;
}

TEST(Engine, ShutdownMayLoadAndTheCacheStillUnloadsIt) {
    RunEngine("function _Shutdown() load.texture('late', 'a.png') end", 0);
    ASSERT_GE(rl::calls.size(), 6u);
    const std::vector<std::string> tail(rl::calls.end() - 6, rl::calls.end());
    EXPECT_EQ(tail[0], "LoadTexture(a.png)");
    EXPECT_EQ(tail[1], "TraceLog(INFO, CACHE: Tum kaynaklar temizleniyor...)");
    EXPECT_EQ(tail[2].rfind("UnloadTexture(texture#", 0), 0u) << tail[2];
    EXPECT_EQ(tail[3], "TraceLog(INFO, CACHE: Temizleme tamamlandi.)");
    EXPECT_EQ(tail[4], "CloseAudioDevice()");
    EXPECT_EQ(tail[5], "CloseWindow()");
}

TEST(Engine, WindowThatDoesNotOpenRunsNothingAndSkipsCloseWindow) {
    rl::reset();
    rl::window_ready = false;
    const std::string path =
        WriteScript("print('top level ran')\nfunction _Init() print('init') end");
    CaptureStdout();
    CaptureStderr();
    bool ready;
    {
        Engine engine("TEST", 800, 600, 60, path.c_str());
        ready = engine.Ready();
        engine.Run();
    }
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_FALSE(ready);
    EXPECT_NE(err.find("could not open the window"), std::string::npos) << err;
    EXPECT_TRUE(rl::calls_of("CloseWindow").empty());
    EXPECT_EQ(rl::calls_of("CloseAudioDevice").size(), 1u);
    EXPECT_TRUE(rl::calls_of("WindowShouldClose").empty());
}

TEST(Engine, RaisingGlobalsMetatableDoesNotAbortStartUp) {
    const Outcome r =
        RunEngine("setmetatable(_G, {__newindex = function(t, k, v)"
                  " if k == 'draw' then error('no draw', 0) end rawset(t, k, v) end})\n"
                  "function _Update() end function _Draw() end\n"
                  "function _Init() print('has key', type(key)) end",
                  1);
    EXPECT_EQ(r.err, "[Lua Error] no draw\n");
    EXPECT_NE(r.out.find("has key\ttable\n"), std::string::npos);
}
