// The canvas unit (level 2): set.canvas, set.resizable and set.fullscreen,
// and the engine's frame around _Draw with a canvas and a camera, against
// the recording double.
#include <algorithm>
#include <fstream>

#include "host.h"

#include "engine.h"
#include "view/canvas.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

class Canvas : public LevelTwoHost {};

// set.canvas only stores a request, and view::canvas_frame carries it out. The steps share one
// canvas and build on each other, since a frame reports only what changed since the last one, so
// their order matters.
TEST_F(Canvas, CanvasIsMadeAtTheNextFrameAndScaledInWholeOrSmoothSteps) {
    // The calls of a frame's start, without the window size it asks for
    const auto frame = [] {
        rl::calls.clear();
        view::canvas_frame();
        Calls out;
        for (const std::string& c : rl::calls)
            if (c.rfind("GetScreen", 0) != 0)
                out.push_back(c);
        return out;
    };
    EXPECT_EQ(Made("set.canvas(320, 180)"), Calls{});
    const Calls made = frame();
    // An assertion that stops the test, because the lines below index into the list.
    ASSERT_EQ(made.size(), 4u) << ::testing::PrintToString(made);
    EXPECT_EQ(made[0], "LoadRenderTexture(320, 180)");
    // 17 is the length of "SetTextureFilter(", so the cut runs from there to the comma and leaves
    // the texture's handle.
    const std::string id = made[1].substr(17, made[1].find(',') - 17); // texture#N
    // 800x600: twice the size fits (2.5 would not be whole), centred
    EXPECT_EQ(made[2], "SetMouseOffset(-80, -120)");
    // 800/320 is 2.5 and 600/180 about 3.3; the smaller, rounded down, is 2. The picture is
    // 640x360, leaving 80 pixels at each side and 120 above and below. raylib adds the offset and
    // then scales, so the window's centre (400,300) becomes (160,90), the canvas's centre.
    EXPECT_EQ(made[3], "SetMouseScale(0.5, 0.5)");
    // The handle was cut from this very line, so what is checked is the filter: 0 is raylib's
    // point filter, which keeps pixels sharp.
    EXPECT_EQ(made[1], "SetTextureFilter(" + id + ", 0)");
    rl::calls.clear();
    // A colour other than black tells the clearing of the canvas from the clearing of the window's
    // borders.
    game_state.background = Color{1, 2, 3, 255};
    view::canvas_begin();
    view::canvas_end();
    const std::string canvas_id = id.substr(id.find('#') + 1);
    // The game's background goes into the canvas, and the window around it is cleared to black.
    // The source height is negative because OpenGL keeps a render texture bottom up, so the
    // picture has to be flipped.
    EXPECT_EQ(
        rl::calls,
        (Calls{"BeginTextureMode(canvas#" + canvas_id + "(320x180))",
               "ClearBackground({1,2,3,255})", "EndTextureMode()", "ClearBackground({0,0,0,255})",
               "DrawTexturePro(" + id + ", [0,0,320,-180], [80,120,640,360], (0,0), 0, " + white +
                   ")"}));
    // Smooth: the largest scale, 2.5; same size, so the canvas is kept
    Ok("set.canvas(320, 180, true)");
    // At 2.5 the picture is 800x450, which leaves 75 pixels above and below. The mouse scale is
    // 1/2.5, printed with a float's rounding. No load or unload appears, so the handle from before
    // stays valid.
    EXPECT_EQ(frame(), (Calls{"SetTextureFilter(" + id + ", 1)", "SetMouseOffset(0, -75)",
                              "SetMouseScale(0.400000006, 0.400000006)"}));
    // A window smaller than the canvas scales it down, also in whole steps
    Ok("set.canvas(320, 180)");
    // Returns to whole steps while the window is still 800x600, so the next frame shows only the
    // effect of the new window size.
    view::canvas_frame();
    rl::screen_width = 160;
    rl::screen_height = 120;
    // 160/320 is 0.5 and 120/180 about 0.67, so the scale is 0.5: rounding down would give 0. The
    // picture is 160x90, with 15 pixels above and below.
    EXPECT_EQ(frame(), (Calls{"SetMouseOffset(0, -15)", "SetMouseScale(2, 2)"}));
    // Off again: the canvas goes and the mouse speaks window pixels
    Ok("set.canvas(0, 0)");
    EXPECT_EQ(frame(), (Calls{"UnloadRenderTexture(canvas#" + canvas_id + "(320x180))",
                              "SetMouseOffset(0, 0)", "SetMouseScale(1, 1)"}));
    rl::calls.clear();
    // With no canvas the pair does nothing, not even a clear.
    view::canvas_begin();
    view::canvas_end();
    EXPECT_TRUE(rl::calls.empty());
}

// Only 0 x 0 switches the canvas off; a single zero side is refused like one that is too large.
TEST_F(Canvas, CanvasSizesOutOfRangeAreRefusedWithOneLine) {
    ExpectCases({
        {"set.canvas(0, 180)",
         {"TraceLog(WARNING, Lua Set: canvas size 0 x 180 ignored (sides are 1 to 8192))"}},
        {"set.canvas(320, 8193)",
         {"TraceLog(WARNING, Lua Set: canvas size 320 x 8193 ignored (sides are 1 to 8192))"}},
        {"set.canvas(0, 1)",
         {"TraceLog(WARNING, Lua Set: canvas size 0 x 1 ignored (sides are 1 to 8192))"}},
    });
    // A refused size must leave no request behind, which would only show at the next frame.
    view::canvas_frame();
    EXPECT_TRUE(rl::calls_of("LoadRenderTexture").empty());
    ExpectErrors({
        {"set.canvas(320)", ArgError(2, "canvas", "number expected, got no value")},
        {"set.canvas()", ArgError(1, "canvas", "number expected, got no value")},
        {"set.canvas(nil, nil, true)", ArgError(1, "canvas", "number expected, got nil")},
        {"set.canvas(320, 180, 1)", ArgError(3, "canvas", "boolean expected, got number")},
        {"set.fullscreen()", ArgError(1, "fullscreen", "boolean expected, got no value")},
        {"set.resizable('yes')", ArgError(1, "resizable", "boolean expected, got string")},
    });
}

// 4 is raylib's flag for a resizable window. ToggleFullscreen merely flips the state, so the
// current one is asked first and a repeated request toggles nothing. The double remembers the
// toggles, so the order of the cases counts.
TEST_F(Canvas, WindowResizableAndFullscreen) {
    ExpectCases({
        {"set.resizable(true)", {"SetWindowState(4)"}},
        {"set.resizable(false)", {"ClearWindowState(4)"}},
        {"set.fullscreen(false)", {"IsWindowFullscreen()"}},
        {"set.fullscreen(true)", {"IsWindowFullscreen()", "ToggleFullscreen()"}},
        {"set.fullscreen(true)", {"IsWindowFullscreen()"}},
        {"set.fullscreen(false)", {"IsWindowFullscreen()", "ToggleFullscreen()"}},
    });
}

namespace {

std::string WriteGame(const std::string& code) {
    const std::string path = ::testing::TempDir() + "luahost_canvas_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             ".lua";
    // The unnamed stream is closed at the end of the statement, so the file is complete when its
    // path is returned.
    std::ofstream(path) << code;
    return path;
}

} // namespace

// _Draw leaves its camera on deliberately, so the EndMode2D in the frame has to come from the
// engine.
TEST(CanvasFrame, TheEngineClosesTheCameraAndDrawsTheCanvasAroundDraw) {
    rl::reset();
    rl::frames = 2;
    const std::string path = WriteGame(R"lua(
_Api = 2
function _Init() set.canvas(400, 300) end
function _Update() end
function _Draw() camera.begin(5, 5) draw.pixel(1, 1) end
)lua");
    CaptureStdout();
    CaptureStderr();
    {
        Engine engine("TEST", 800, 600, 60, path.c_str());
        engine.Run();
    }
    EXPECT_EQ(GetCapturedStderr(), "");
    GetCapturedStdout();
    std::vector<std::string> frame;
    bool in = false;
    // Collects the first frame only, from BeginDrawing to EndDrawing with both included. Log lines
    // are left out and arguments cut off, as only the order is compared.
    for (const std::string& c : rl::calls) {
        if (c == "BeginDrawing()")
            in = true;
        if (in && c.rfind("TraceLog", 0) != 0)
            frame.push_back(c.substr(0, c.find('(')));
        if (c == "EndDrawing()")
            break;
    }
    // The camera has to end before the canvas does, as it was begun inside it. The three clears
    // are the window's, the canvas's and the black one under the scaled picture.
    EXPECT_EQ(frame, (std::vector<std::string>{"BeginDrawing", "ClearBackground",
                                               "BeginTextureMode", "ClearBackground", "BeginMode2D",
                                               "DrawPixel", "EndMode2D", "EndTextureMode",
                                               "ClearBackground", "DrawTexturePro", "EndDrawing"}));
    // The canvas went back to raylib before the window closed
    const std::vector<std::string> unloads = rl::calls_of("UnloadRenderTexture");
    EXPECT_EQ(unloads.size(), 1u);
    const auto unload = std::find(rl::calls.begin(), rl::calls.end(), unloads[0]);
    const auto close = std::find(rl::calls.begin(), rl::calls.end(), "CloseWindow()");
    // CloseWindow ends the graphics context that the canvas lives in, so the unload has to stand
    // earlier in the record.
    EXPECT_LT(unload, close);
}
