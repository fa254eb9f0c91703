// Level 2's outlines, sizes, typed text, wheel and cursor, sound voices,
// camera, canvas, answering loads, optional alpha and game names, against the
// recording double.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "host.h"

#include "engine.h"
#include "level2/level2.h"
#include "view/camera.h"
#include "view/canvas.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

namespace {

// Checks the further level 2 functions by comparing the raylib calls that Lua snippets make, in
// order and in full. Some behaviour belongs to the frame and not to a single call, so tests also
// drive the host's own steps: typing_frame for typed text, canvas_frame, canvas_begin and
// canvas_end for the canvas, camera_close for a camera left on. One test runs a whole Engine on a
// game file to see those steps in their real order. The last fixture publishes only the store and
// looks at which folder a game's name leads to.
const std::string white = "{255,255,255,255}";

using Calls = std::vector<std::string>;

// A snippet and the complete list of calls it should make; an empty list means it must make none.
struct Case {
    const char* code;
    Calls calls;
};

// Fixture for level 2 with opaque white as the draw colour. Its helpers clear the call list before
// each snippet but keep the Lua state, the cache and the game state, so cases in one list build on
// each other.
class More : public Host {
  protected:
    void SetUp() override {
        level = 2;
        Host::SetUp();
        Ok("draw.color(255, 255, 255)");
        // Set-up records calls of its own, which a test reading rl::calls directly should not see.
        rl::calls.clear();
    }
    void TearDown() override {
        // The game state is global and would outlive the fixture, so it is reset here; otherwise a
        // canvas or camera could leak into the next test.
        ResetGameState();
        Host::TearDown();
    }
    Calls Made(const std::string& code) {
        rl::calls.clear();
        Ok(code);
        return rl::calls;
    }
    // Cases run in the order given within one state. Some lists depend on that, such as a second
    // camera.finish() that must do nothing, so do not reorder them.
    void ExpectCases(const std::vector<Case>& cases) {
        for (const Case& c : cases)
            EXPECT_EQ(Made(c.code), c.calls) << c.code;
    }
    // An argument error must come before any effect, so each case needs both the exact message and
    // an empty call list.
    void ExpectErrors(const std::vector<std::pair<const char*, std::string>>& cases) {
        for (const auto& [code, message] : cases) {
            rl::calls.clear();
            EXPECT_EQ(Error(code), "[Lua Error] " + message + "\n") << code;
            EXPECT_TRUE(rl::calls.empty()) << code;
        }
    }
};

} // namespace

// Line thickness defaults to 1 and rounded corners use 8 segments. A circle's outline is a ring
// whose inner radius is the radius less the thickness, but at least 0: radius 5 gives 4 for
// thickness 1, 3 for thickness 2 and 0 for thickness 9. At 1e30 a float cannot hold the difference
// of 1, so both radii print the same.
TEST_F(More, OutlinesAndPolygonsMakeTheirRaylibCalls) {
    const std::string w = white;
    // The triangle of size 10 at (100,100) has its top 10 above the centre and its base 10 below,
    // reaching 10 to either side. A side count of 2^31 turns negative when cut to 32 bits, so it
    // is clamped to 3 and not to 1024.
    ExpectCases({
        {"draw.rect_line(1, 2, 30, 40)", {"DrawRectangleLinesEx([1,2,30,40], 1, " + w + ")"}},
        {"draw.rect_line(1, 2, 30, 40, 4.5)",
         {"DrawRectangleLinesEx([1,2,30,40], 4.5, " + w + ")"}},
        {"draw.round_rect(1, 2, 30, 40, 0.5)",
         {"DrawRectangleRounded([1,2,30,40], 0.5, 8, " + w + ")"}},
        {"draw.round_rect_line(1, 2, 30, 40, 0.5)",
         {"DrawRectangleRoundedLinesEx([1,2,30,40], 0.5, 8, 1, " + w + ")"}},
        {"draw.round_rect_line(1, 2, 30, 40, 1, 3)",
         {"DrawRectangleRoundedLinesEx([1,2,30,40], 1, 8, 3, " + w + ")"}},
        // A ring inside the radius, never with a negative inner radius
        {"draw.circle_line(10, 20, 5)", {"DrawRing((10,20), 4, 5, 0, 360, 36, " + w + ")"}},
        {"draw.circle_line(10, 20, 5, 2)", {"DrawRing((10,20), 3, 5, 0, 360, 36, " + w + ")"}},
        {"draw.circle_line(10, 20, 5, 9)", {"DrawRing((10,20), 0, 5, 0, 360, 36, " + w + ")"}},
        {"draw.circle_line(0, 0, 1e30)",
         {"DrawRing((0,0), 1.00000002e+30, 1.00000002e+30, 0, 360, 36, " + w + ")"}},
        {"draw.ellipse_line(10.5, 20, 30, 40)",
         {"DrawEllipseLinesV((10.5,20), 30, 40, " + w + ")"}},
        // The outline of draw.triangle's triangle
        {"draw.triangle_line(100, 100, 10)",
         {"DrawTriangleLines((100,90), (90,110), (110,110), " + w + ")"}},
        {"draw.polygon(50, 60, 6, 20)", {"DrawPoly((50,60), 6, 20, 0, " + w + ")"}},
        {"draw.polygon(50, 60, '3', 20, 45)", {"DrawPoly((50,60), 3, 20, 45, " + w + ")"}},
        // Sides are clamped into 3..1024 (raylib loops once per side)
        {"draw.polygon(50, 60, 2, 20)", {"DrawPoly((50,60), 3, 20, 0, " + w + ")"}},
        {"draw.polygon(50, 60, 2^31, 20)", {"DrawPoly((50,60), 3, 20, 0, " + w + ")"}},
        {"draw.polygon_line(50, 60, 1025, 20)",
         {"DrawPolyLinesEx((50,60), 1024, 20, 0, 1, " + w + ")"}},
        {"draw.polygon_line(50, 60, 1024, 20)",
         {"DrawPolyLinesEx((50,60), 1024, 20, 0, 1, " + w + ")"}},
        {"draw.polygon_line(50, 60, 5, 20, nil, 3)",
         {"DrawPolyLinesEx((50,60), 5, 20, 0, 3, " + w + ")"}},
    });
    // Shows that the outlines follow the current colour with its alpha, and do not just happen to
    // be white.
    Ok("draw.color(1, 2, 3, 4)");
    EXPECT_EQ(Made("draw.rect_line(0, 0, 1, 1)"),
              Calls{"DrawRectangleLinesEx([0,0,1,1], 1, {1,2,3,4})"});
}

// The polygon's side count must be a whole number, so 5.5 is refused and not rounded; the other
// shape arguments accept fractions.
TEST_F(More, ShapeArgumentsAreReadFirst) {
    ExpectErrors({
        {"draw.rect_line(1, 2, 3)", ArgError(4, "rect_line", "number expected, got no value")},
        {"draw.rect_line(1, 2, 3, 4, {})", ArgError(5, "rect_line", "number expected, got table")},
        {"draw.round_rect(1, 2, 3, 4)", ArgError(5, "round_rect", "number expected, got no value")},
        {"draw.circle_line(1, 2)", ArgError(3, "circle_line", "number expected, got no value")},
        {"draw.ellipse_line('a', 2, 3, 4)",
         ArgError(1, "ellipse_line", "number expected, got string")},
        {"draw.triangle_line(1, 2)", ArgError(3, "triangle_line", "number expected, got no value")},
        {"draw.polygon(1, 2, 5.5, 10)",
         ArgError(3, "polygon", "number has no integer representation")},
        {"draw.polygon_line(1, 2, 5)",
         ArgError(4, "polygon_line", "number expected, got no value")},
    });
}

TEST_F(More, ColourAlphaIsOptionalAtLevelTwoOnly) {
    // draw.color makes no call itself, so a pixel is drawn to reveal the colour that was stored.
    EXPECT_EQ(Made("draw.color(10, 20, 30) draw.pixel(0, 0)"),
              Calls{"DrawPixel(0, 0, {10,20,30,255})"});
    EXPECT_EQ(Made("draw.color(10, 20, 30, nil) draw.pixel(0, 0)"),
              Calls{"DrawPixel(0, 0, {10,20,30,255})"});
    // 263 keeps its low eight bits, 7.
    EXPECT_EQ(Made("draw.color(10, 20, 30, 256 + 7) draw.pixel(0, 0)"),
              Calls{"DrawPixel(0, 0, {10,20,30,7})"});
    EXPECT_EQ(Error("draw.color(10, 20, 30, 0.5)"),
              "[Lua Error] " + ArgError(4, "color", "number has no integer representation") + "\n");

    // Level 1 keeps alpha required, and its loads answer nothing
    Script one(true);
    Cache cache1;
    PublishApi(one, cache1, 1);
    CaptureStdout();
    // pcall keeps the script running after the error. It also leaves Lua no name for the function,
    // so the message says '?' instead of 'color'.
    one.Run("_ok, _msg = pcall(draw.color, 1, 2, 3) _n = select('#', load.texture('t', 'x.png'))");
    GetCapturedStdout();
    lua_getglobal(one.L, "_msg");
    EXPECT_STREQ(lua_tostring(one.L, -1),
                 ("bad argument #4 to '?' (number expected, got no value)"));
    lua_getglobal(one.L, "_n");
    // select('#') tells no result, which counts 0, from a nil result, which would count 1.
    EXPECT_EQ(lua_tointeger(one.L, -1), 0);
    lua_settop(one.L, 0);
}

TEST_F(More, LoadsAnswerWhetherTheValueIsCached) {
    // tostring turns each boolean into text, since table.concat accepts only strings and numbers.
    EXPECT_EQ(Eval("table.concat({tostring(load.texture('t', 't.png')), "
                   "tostring(load.font('f', 'f.ttf')), tostring(load.image('i', 'i.png')), "
                   "tostring(load.model('m', 'm.obj')), tostring(load.wave('w', 'w.wav')), "
                   "tostring(load.sound('s', 's.wav')), tostring(load.music('u', 'u.ogg'))}, ' ')"),
              "true true true true true true true");
    // The same names are loaded again on purpose: they are still cached from the first round, yet
    // the answer must report this load and be false.
    rl::loads_fail = true;
    EXPECT_EQ(Eval("table.concat({tostring(load.texture('t', 't.png')), "
                   "tostring(load.font('f', 'f.ttf')), tostring(load.image('i', 'i.png')), "
                   "tostring(load.model('m', 'm.obj')), tostring(load.wave('w', 'w.wav')), "
                   "tostring(load.sound('s', 's.wav')), tostring(load.music('u', 'u.ogg'))}, ' ')"),
              "false false false false false false false");
    // The failure lines stay as they are; the earlier value stays cached
    rl::calls.clear();
    EXPECT_EQ(Eval("load.texture('t', 'gone.png')"), "false");
    EXPECT_EQ(rl::calls_of("TraceLog"), Calls{"TraceLog(WARNING, TEXTURE FAIL: gone.png)"});
    // A failed load must not evict what the name already held, or a game would lose a working
    // texture.
    EXPECT_EQ(cache->textures.count("t"), 1u);
    // A failure still gives exactly one value, false, and not an empty result.
    EXPECT_EQ(Eval("select('#', load.sound('s', 'missing.wav'))"), "1");
}

TEST_F(More, SizesOfTexturesImagesAndLinesOfText) {
    // Sides that differ, so a swapped width and height would show.
    rl::media_width = 48;
    rl::media_height = 16;
    Ok("load.texture('sheet', 'sheet.png') load.image('map', 'map.png') "
       "load.font('ui', 'ui.ttf', 24)");
    EXPECT_EQ(Eval("table.concat({get.texture_size('sheet')}, ' ')"), "48 16");
    EXPECT_EQ(Eval("table.concat({get.image_size('map')}, ' ')"), "48 16");
    EXPECT_EQ(Eval("math.type(get.texture_size('sheet'))"), "integer");
    // Lines are the size apart plus raylib's spacing of 2; the built-in
    // font's size as draw.rawtext takes it
    EXPECT_EQ(Eval("get.line_height('ui', 24)"), "26.0");
    EXPECT_EQ(Eval("get.line_height('ui', 10.5)"), "12.5");
    EXPECT_EQ(Eval("get.line_height(nil, 20.9)"), "22.0");
    EXPECT_EQ(Eval("get.line_height(nil, 4)"), "12.0");
    // A texture is not an image, nor a font; names not cached warn once
    rl::calls.clear();
    EXPECT_EQ(Eval("table.concat({get.texture_size('map')}, ' ')"), "0 0");
    EXPECT_EQ(Eval("table.concat({get.image_size('sheet')}, ' ')"), "0 0");
    EXPECT_EQ(Eval("get.line_height('sheet', 10)"), "0.0");
    EXPECT_EQ(rl::calls, (Calls{"TraceLog(WARNING, Lua Get: Texture not found 'map')",
                                "TraceLog(WARNING, Lua Get: Image not found 'sheet')",
                                "TraceLog(WARNING, Lua Get: Font not found 'sheet')"}));
    // Only nil selects the built-in font; false is a type error.
    ExpectErrors({
        {"get.texture_size()", ArgError(1, "texture_size", "string expected, got no value")},
        {"get.image_size({})", ArgError(1, "image_size", "string expected, got table")},
        {"get.line_height('ui')", ArgError(2, "line_height", "number expected, got no value")},
        {"get.line_height(false, 3)", ArgError(1, "line_height", "string expected, got boolean")},
    });
}

TEST_F(More, TypedTextIsTheFramesCharactersInUtf8) {
    EXPECT_EQ(Eval("key.text()"), "");
    // In UTF-8 these take 1, 1, 2, 3, 4 and 1 bytes, which is the 12 that #key.text() gives below.
    rl::typed = {'N', 'a', 0xe9, 0x20ac, 0x1f600, ' '};
    // Moves the queued characters into the frame's text. Queries afterwards read that text and do
    // not consume it.
    level2::typing_frame();
    // The same text for every query of the frame
    EXPECT_EQ(Eval("key.text()"), "Na\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 ");
    EXPECT_EQ(Eval("#key.text()"), "12");
    // The queue is empty now, so the old text is replaced by an empty one and not carried over.
    level2::typing_frame();
    EXPECT_EQ(Eval("key.text()"), "");
    // raylib queues 16 characters a frame; more than that is kept to 16
    rl::typed = std::vector<int>(20, 0x1f600);
    level2::typing_frame();
    // 16 characters of 4 bytes each make 64.
    EXPECT_EQ(Eval("#key.text()"), "64");
    // The four characters past the limit are taken off the queue as well, so they cannot turn up
    // in the next frame.
    EXPECT_TRUE(rl::typed.empty());
}

TEST_F(More, RepeatWheelAndCursorAskRaylib) {
    rl::wheel = Vector2{-0.5f, 2.0f};
    // The vertical movement comes first, the reverse of the order in raylib's vector, so scripts
    // that need one value can take the first.
    EXPECT_EQ(Eval("table.concat({mouse.wheel()}, ' ')"), "2.0 -0.5");
    ExpectCases({
        {"key.repeated(key.A)", {"IsKeyPressedRepeat(65)"}},
        {"key.repeated(2^32 + 32)", {"IsKeyPressedRepeat(32)"}},
        {"mouse.show()", {"ShowCursor()"}},
        {"mouse.hide()", {"HideCursor()"}},
    });
    rl::answer = true;
    EXPECT_EQ(Eval("key.repeated(key.SPACE)"), "true");
    ExpectErrors({{"key.repeated()", ArgError(1, "repeated", "number expected, got no value")}});
}

// The first voice is the loaded sound itself, and up to three aliases are added when a play finds
// the existing voices busy. With four busy, the one started longest ago is restarted.
TEST_F(More, SoundsOverlapInFourVoicesTheOldestRestarted) {
    Ok("load.sound('hit', 'hit.wav')");
    // A reference into the cache, so it shows voices as they are added. It must not be used once
    // the cache is cleared at the end.
    const Voices& v = cache->sounds.find("hit")->second;
    // The sample rate serves as the sound's number in the recorded text. It is taken now, while
    // only the first voice exists.
    const std::string s0 = "sound#" + std::to_string(v.voice[0].stream.sampleRate);
    // Levels set before the voices exist reach them when they are made
    Ok("sound.volume('hit', 0.5) sound.pitch('hit', 2) sound.pan('hit', -1)");
    // The double reports the voice as free here, so this play uses the first voice and makes no
    // alias.
    Made("sound.play('hit')");
    rl::answer = true; // from here every voice is busy
    Made("sound.play('hit') sound.play('hit') sound.play('hit')");
    ASSERT_EQ(v.count, 4);
    std::vector<std::string> s;
    for (int i = 0; i < 4; ++i)
        s.push_back("sound#" + std::to_string(v.voice[i].stream.sampleRate));
    // The first voice is absent because it got its levels before the list was cleared. Without
    // these calls an alias would sound at raylib's default levels.
    EXPECT_EQ(rl::calls_of("SetSound"),
              (Calls{"SetSoundVolume(" + s[1] + ", 0.5)", "SetSoundPitch(" + s[1] + ", 2)",
                     "SetSoundPan(" + s[1] + ", -1)", "SetSoundVolume(" + s[2] + ", 0.5)",
                     "SetSoundPitch(" + s[2] + ", 2)", "SetSoundPan(" + s[2] + ", -1)",
                     "SetSoundVolume(" + s[3] + ", 0.5)", "SetSoundPitch(" + s[3] + ", 2)",
                     "SetSoundPan(" + s[3] + ", -1)"}));
    EXPECT_EQ(
        rl::calls_of("PlaySound"),
        (Calls{"PlaySound(" + s[1] + ")", "PlaySound(" + s[2] + ")", "PlaySound(" + s[3] + ")"}));
    // All four busy: the fifth and sixth plays restart the two oldest
    Made("sound.play('hit') sound.play('hit')");
    EXPECT_EQ(rl::calls_of("PlaySound"),
              (Calls{"PlaySound(" + s[0] + ")", "PlaySound(" + s[1] + ")"}));
    // At the limit of four no further alias is made, however often the sound is played.
    EXPECT_TRUE(rl::calls_of("LoadSoundAlias").empty());
    // The others act on every voice
    EXPECT_EQ(Made("sound.stop('hit')"),
              (Calls{"StopSound(" + s[0] + ")", "StopSound(" + s[1] + ")",
                     "StopSound(" + s[2] + ")", "StopSound(" + s[3] + ")"}));
    EXPECT_EQ(Made("sound.pan('hit', 0.25)").size(), 4u);
    // A free voice is taken first, without a new one
    rl::answer = false;
    // The search asks about the first voice, finds it free and stops, so the other three are not
    // queried.
    EXPECT_EQ(Made("sound.play('hit')"),
              (Calls{"IsSoundPlaying(" + s[0] + ")", "PlaySound(" + s[0] + ")"}));
    EXPECT_EQ(Eval("sound.playing('hit')"), "false");
    // The aliases go back before their sound
    rl::calls.clear();
    cache->Clear();
    // An alias shares the sample data of its sound, so unloading the sound first would leave the
    // aliases pointing at freed memory.
    EXPECT_EQ(rl::calls_of("Unload"),
              (Calls{"UnloadSoundAlias(" + s[1] + ")", "UnloadSoundAlias(" + s[2] + ")",
                     "UnloadSoundAlias(" + s[3] + ")", "UnloadSound(" + s0 + ")"}));
}

// The arguments are the target x and y, then the optional zoom, rotation and offset x and y. The
// recorded text has another order: offset, target, rotation, zoom. Left out or nil, the zoom is 1
// and the rest are 0.
TEST_F(More, CameraBeginsFinishesAndConverts) {
    ExpectCases({
        {"camera.begin(10, 20)", {"BeginMode2D(camera{(0,0), (10,20), 0, 1})"}},
        {"camera.begin(10, 20, 2, 45, 400, 300)",
         {"BeginMode2D(camera{(400,300), (10,20), 45, 2})"}},
        {"camera.begin(1, 2, nil, nil, nil, 5)", {"BeginMode2D(camera{(0,5), (1,2), 0, 1})"}},
        {"camera.finish()", {"EndMode2D()"}},
        // Nothing to finish: no call
        {"camera.finish()", {}},
    });
    // The conversions use the camera last begun, also after it finished
    EXPECT_EQ(Eval("table.concat({camera.to_world(5, 6)}, ' ')"), "6.0 8.0");
    EXPECT_EQ(Made("camera.to_screen(5, 6)"),
              Calls{"GetWorldToScreen2D((5,6), camera{(0,5), (1,2), 0, 1})"});
    ExpectErrors({
        {"camera.begin(1)", ArgError(2, "begin", "number expected, got no value")},
        {"camera.begin(1, 2, 3, 4, 5, 'x')", ArgError(6, "begin", "number expected, got string")},
        {"camera.to_world(1)", ArgError(2, "to_world", "number expected, got no value")},
    });
    // A camera left on is closed by the host, once
    Ok("camera.begin(0, 0)");
    rl::calls.clear();
    // The second call finds no camera open and must do nothing, since an EndMode2D without its
    // BeginMode2D would be unbalanced.
    view::camera_close();
    view::camera_close();
    EXPECT_EQ(rl::calls, Calls{"EndMode2D()"});
}

TEST_F(More, CanvasIsMadeAtTheNextFrameAndScaledInWholeOrSmoothSteps) {
    // The calls of a frame's start, without the window size it asks for
    const auto frame = [] {
        // Runs the start of one frame and returns its calls, leaving out those that begin with
        // GetScreen.
        rl::calls.clear();
        view::canvas_frame();
        Calls out;
        for (const std::string& c : rl::calls)
            if (c.rfind("GetScreen", 0) != 0)
                out.push_back(c);
        return out;
    };
    // The script's call only notes the request. The texture is made by the next canvas_frame, so
    // nothing is recorded yet.
    EXPECT_EQ(Made("set.canvas(320, 180)"), Calls{});
    const Calls made = frame();
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(made.size(), 4u) << ::testing::PrintToString(made);
    EXPECT_EQ(made[0], "LoadRenderTexture(320, 180)");
    // "SetTextureFilter(" is 17 characters long, so this cuts out what lies between the bracket
    // and the first comma.
    const std::string id = made[1].substr(17, made[1].find(',') - 17); // texture#N
    // 800x600: twice the size fits (2.5 would not be whole), centred
    EXPECT_EQ(made[2], "SetMouseOffset(-80, -120)");
    EXPECT_EQ(made[3], "SetMouseScale(0.5, 0.5)");
    EXPECT_EQ(made[1], "SetTextureFilter(" + id + ", 0)");
    rl::calls.clear();
    game_state.background = Color{1, 2, 3, 255};
    view::canvas_begin();
    view::canvas_end();
    // The render texture is recorded under the same number as its colour texture.
    const std::string canvas_id = id.substr(id.find('#') + 1);
    // The canvas is cleared with the game's background, then the window with black, which becomes
    // the bars around the picture. The source height is negative because a render texture is
    // stored bottom row first and would otherwise appear upside down.
    EXPECT_EQ(
        rl::calls,
        (Calls{"BeginTextureMode(canvas#" + canvas_id + "(320x180))",
               "ClearBackground({1,2,3,255})", "EndTextureMode()", "ClearBackground({0,0,0,255})",
               "DrawTexturePro(" + id + ", [0,0,320,-180], [80,120,640,360], (0,0), 0, " + white +
                   ")"}));
    // Smooth: the largest scale, 2.5; same size, so the canvas is kept
    Ok("set.canvas(320, 180, true)");
    // At 2.5 the canvas is 800x450: no margin at the sides and (600 - 450) / 2 = 75 above and
    // below. The mouse scale is 1 / 2.5 = 0.4, printed as the nearest float.
    EXPECT_EQ(frame(), (Calls{"SetTextureFilter(" + id + ", 1)", "SetMouseOffset(0, -75)",
                              "SetMouseScale(0.400000006, 0.400000006)"}));
    // A window smaller than the canvas scales it down, also in whole steps
    Ok("set.canvas(320, 180)");
    // Takes in the change back to whole steps, so the frame below shows just the effect of the new
    // window size.
    view::canvas_frame();
    rl::screen_width = 160;
    rl::screen_height = 120;
    // The width allows 160 / 320 = 0.5 and the height more, so the canvas is drawn at 160x90 with
    // (120 - 90) / 2 = 15 above and below. The mouse scale is the inverse, 2.
    EXPECT_EQ(frame(), (Calls{"SetMouseOffset(0, -15)", "SetMouseScale(2, 2)"}));
    // Off again: the canvas goes and the mouse speaks window pixels
    Ok("set.canvas(0, 0)");
    EXPECT_EQ(frame(), (Calls{"UnloadRenderTexture(canvas#" + canvas_id + "(320x180))",
                              "SetMouseOffset(0, 0)", "SetMouseScale(1, 1)"}));
    rl::calls.clear();
    // With the canvas off, both steps must make no call, so that drawing goes straight to the
    // window.
    view::canvas_begin();
    view::canvas_end();
    EXPECT_TRUE(rl::calls.empty());
}

// 0 by 0 switches the canvas off, but a single zero side is an error in the size and is refused.
TEST_F(More, CanvasSizesOutOfRangeAreRefusedWithOneLine) {
    ExpectCases({
        {"set.canvas(0, 180)",
         {"TraceLog(WARNING, Lua Set: canvas size 0 x 180 ignored (sides are 1 to 8192))"}},
        {"set.canvas(320, 8193)",
         {"TraceLog(WARNING, Lua Set: canvas size 320 x 8193 ignored (sides are 1 to 8192))"}},
        {"set.canvas(0, 1)",
         {"TraceLog(WARNING, Lua Set: canvas size 0 x 1 ignored (sides are 1 to 8192))"}},
    });
    // A refused request must not stay pending, or the next frame would make the canvas after all.
    view::canvas_frame();
    EXPECT_TRUE(rl::calls_of("LoadRenderTexture").empty());
    // The flags need a real boolean: 1 and 'yes' are refused, although Lua itself would treat both
    // as true.
    ExpectErrors({
        {"set.canvas(320)", ArgError(2, "canvas", "number expected, got no value")},
        {"set.canvas()", ArgError(1, "canvas", "number expected, got no value")},
        {"set.canvas(nil, nil, true)", ArgError(1, "canvas", "number expected, got nil")},
        {"set.canvas(320, 180, 1)", ArgError(3, "canvas", "boolean expected, got number")},
        {"set.fullscreen()", ArgError(1, "fullscreen", "boolean expected, got no value")},
        {"set.resizable('yes')", ArgError(1, "resizable", "boolean expected, got string")},
    });
}

// raylib can only toggle fullscreen, so the current state is asked first and the toggle made just
// when it differs. The double remembers the state between cases, which is why repeating true makes
// no second toggle.
TEST_F(More, WindowResizableAndFullscreen) {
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

// The file name carries the test's name, so tests do not overwrite each other's games. The
// temporary stream is closed before the path is returned, so the engine can read the whole file.
std::string WriteGame(const std::string& code) {
    const std::string path = ::testing::TempDir() + "luahost_more_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             ".lua";
    std::ofstream(path) << code;
    return path;
}

} // namespace

TEST(MoreFrame, TheEngineClosesTheCameraAndDrawsTheCanvasAroundDraw) {
    rl::reset();
    rl::frames = 2;
    // The script begins a camera and never finishes it, which leaves the closing to the engine.
    const std::string path = WriteGame(R"lua(
_Api = 2
function _Init() set.canvas(400, 300) end
function _Update() end
function _Draw() camera.begin(5, 5) draw.pixel(1, 1) end
)lua");
    CaptureStdout();
    CaptureStderr();
    {
        // The inner scope destroys the engine before the checks, so the calls made at shutdown are
        // recorded too.
        Engine engine("TEST", 800, 600, 60, path.c_str());
        engine.Run();
    }
    EXPECT_EQ(GetCapturedStderr(), "");
    GetCapturedStdout();
    std::vector<std::string> frame;
    bool in = false;
    // Collects the calls of the first drawn frame by name alone, without arguments, and leaves out
    // log lines.
    for (const std::string& c : rl::calls) {
        if (c == "BeginDrawing()")
            in = true;
        if (in && c.rfind("TraceLog", 0) != 0)
            frame.push_back(c.substr(0, c.find('(')));
        if (c == "EndDrawing()")
            break;
    }
    // EndMode2D has to come before EndTextureMode, so that the camera does not affect how the
    // canvas is drawn to the window. The clears are, in order, the window's, the canvas's and the
    // one behind the scaled picture.
    EXPECT_EQ(frame, (Calls{"BeginDrawing", "ClearBackground", "BeginTextureMode",
                            "ClearBackground", "BeginMode2D", "DrawPixel", "EndMode2D",
                            "EndTextureMode", "ClearBackground", "DrawTexturePro", "EndDrawing"}));
    // The canvas went back to raylib before the window closed
    const Calls unloads = rl::calls_of("UnloadRenderTexture");
    EXPECT_EQ(unloads.size(), 1u);
    // The canvas lives in the graphics context, which goes away with the window, so it must be
    // unloaded earlier.
    const auto unload = std::find(rl::calls.begin(), rl::calls.end(), unloads[0]);
    const auto close = std::find(rl::calls.begin(), rl::calls.end(), "CloseWindow()");
    EXPECT_LT(unload, close);
}

// Publishes only the store table, into a Script made afresh by each Publish call, with the data
// folder under a temporary root. Publish has to run before SavedIn, which uses the script it
// leaves behind.
class GameName : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test runs that overlap in time out of each other's folders.
        root = std::filesystem::temp_directory_path() /
               ("luahost_id_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        setenv("XDG_DATA_HOME", root.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(root);
    }
    // Publishes the store after `top` ran; gives the error lines
    std::string Publish(const std::string& top) {
        // The top-level code runs before the store is published, because that is when _Id is read.
        // Standard error is captured only around the publishing, so errors of `top` itself are not
        // in the result.
        rl::reset();
        script = std::make_unique<Script>(true);
        script->Run(top.c_str());
        CaptureStderr();
        script->Protect([](Script& s, void*) { level2::send_store(s); }, nullptr);
        return GetCapturedStderr();
    }
    // Saves through Lua and then looks for the file on disk, which shows the folder really in use
    // and not merely the one computed.
    bool SavedIn(const std::filesystem::path& folder) {
        script->Run("store.save('best', '42')");
        return std::filesystem::exists(folder / "best.txt");
    }
    std::filesystem::path root;
    std::unique_ptr<Script> script;
};

TEST_F(GameName, ANamedGameSavesInItsNameWhereverItLies) {
    EXPECT_EQ(Publish("_Id = 'snow-hopper'"), "");
    EXPECT_TRUE(SavedIn(root / "luahost" / "snow-hopper"));
    // With a valid name the game's path plays no part, so a game that is moved keeps its saves.
    EXPECT_EQ(level2::store_folder("/a/game", "snow-hopper"),
              level2::store_folder("/b/other", "snow-hopper"));
    // Capitals and dots stay as they are in the folder's name, unlike capitals in store names,
    // which are rewritten.
    EXPECT_EQ(Publish("_Id = 'Snow.Hopper_2'"), "");
    EXPECT_TRUE(SavedIn(root / "luahost" / "Snow.Hopper_2"));
    // No name: the folder of the game's path, as before
    EXPECT_EQ(Publish(""), "");
    EXPECT_TRUE(SavedIn(level2::store_folder(rl::working_directory)));
}

// A refused name does not stop the game: one line is logged and saves go to the folder worked out
// from the path. A Windows device name is refused also with an extension, as in lpt1.save, and so
// is a dot at the end.
TEST_F(GameName, RefusedNamesGiveOneLineAndTheDefaultFolder) {
    const std::pair<const char*, const char*> refused[] = {
        {"_Id = '../up'", "_Id = \"../up\""},
        {"_Id = 'a/b'", "_Id = \"a/b\""},
        {"_Id = ''", "_Id = \"\""},
        {"_Id = '..'", "_Id = \"..\""},
        {"_Id = 'game.'", "_Id = \"game.\""},
        {"_Id = 'CON'", "_Id = \"CON\""},
        {"_Id = 'lpt1.save'", "_Id = \"lpt1.save\""},
        {"_Id = ('x'):rep(65)", nullptr},
        {"_Id = 'a\\0b'", "_Id = \"a\""},
        {"_Id = 'caf\\u{e9}'", "_Id = \"caf\xc3\xa9\""},
        {"_Id = 42", "_Id = 42"},
        {"_Id = true", "_Id = true"},
    };
    // Where `shown` is null, only the start of the message is checked. The name with a zero byte
    // is shown as "a" because the message stops there, and values that are not strings appear
    // without quotes.
    for (const auto& [top, shown] : refused) {
        const std::string err = Publish(top);
        EXPECT_EQ(err.rfind("[Lua Error] ", 0), 0u) << top;
        if (shown != nullptr) {
            EXPECT_EQ(err, std::string("[Lua Error] ") + shown +
                               " is not a game name (1 to 64 letters, digits, '-', '_' or '.'); "
                               "saving in the game folder's own data folder\n")
                << top;
        }
        // A single newline means one line per refusal.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << top;
        EXPECT_TRUE(SavedIn(level2::store_folder(rl::working_directory))) << top;
    }
    // Just inside the rules: 64 characters is the longest name, com10 is not a device as com1 to
    // com9 are, and a dot is allowed at the start.
    EXPECT_TRUE(level2::valid_game_id(std::string(64, 'x')));
    EXPECT_TRUE(level2::valid_game_id("com10"));
    EXPECT_TRUE(level2::valid_game_id(".hidden-but-fine"));
}
