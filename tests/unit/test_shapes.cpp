// Level 2's shapes unit: draw.color with its optional alpha, outlines and
// polygons, against the recording double.
#include "host.h"

#include "engine.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Runs the level 2 shape functions from Lua and compares the raylib calls that the double records
// as text, so nothing is really drawn. ExpectCases pairs a snippet with its calls, ExpectErrors
// pairs one with its argument error, and Made returns the calls of a single snippet. The drawing
// colour is state that outlives a snippet, so shapes are expected in white until draw.color runs.
// The last test sets level 1 up beside level 2 to compare the two.
class Shapes : public LevelTwoHost {};

TEST_F(Shapes, OutlinesAndPolygonsMakeTheirRaylibCalls) {
    const std::string w = white;
    // Arguments left out or nil take defaults: thickness 1, rotation 0. A ring's inner radius is
    // radius minus thickness, held at 0: 5 - 2 gives 3, 5 - 9 gives 0. At 1e30 a float cannot
    // register the subtraction, so both radii are equal. A triangle of size 10 at (100,100) has
    // its top 10 above and its base 10 below, reaching 10 to each side. '3' passes because Lua
    // converts numeric strings, and 2^31 sides end at the lower limit of 3, not the upper one.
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
    // Set in a snippet of its own, to show that the colour carries over to the next one.
    Ok("draw.color(1, 2, 3, 4)");
    EXPECT_EQ(Made("draw.rect_line(0, 0, 1, 1)"),
              Calls{"DrawRectangleLinesEx([0,0,1,1], 1, {1,2,3,4})"});
}

TEST_F(Shapes, ShapeArgumentsAreReadFirst) {
    // Only nil or a missing value selects a default, so a table as the optional thickness is still
    // an error. A side count must be a whole number: 5.5 is refused, not rounded.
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

TEST_F(Shapes, ColourAlphaIsOptionalAtLevelTwoOnly) {
    EXPECT_EQ(Made("draw.color(10, 20, 30) draw.pixel(0, 0)"),
              Calls{"DrawPixel(0, 0, {10,20,30,255})"});
    EXPECT_EQ(Made("draw.color(10, 20, 30, nil) draw.pixel(0, 0)"),
              Calls{"DrawPixel(0, 0, {10,20,30,255})"});
    // Alpha keeps its low eight bits and is not capped at 255: 263 - 256 = 7.
    EXPECT_EQ(Made("draw.color(10, 20, 30, 256 + 7) draw.pixel(0, 0)"),
              Calls{"DrawPixel(0, 0, {10,20,30,7})"});
    // Alpha is a whole number like the other channels, so a fraction such as 0.5 is an error and
    // not half opacity.
    EXPECT_EQ(Error("draw.color(10, 20, 30, 0.5)"),
              "[Lua Error] " + ArgError(4, "color", "number has no integer representation") + "\n");

    // Level 1 keeps alpha required, and its loads answer nothing
    Script one(true);
    Cache cache1;
    PublishApi(one, cache1, 1);
    CaptureStdout();
    // Called straight from pcall the function has no name Lua could find, hence the '?' in the
    // message. select('#') counts results, which tells returning nothing (0) from returning nil
    // (1).
    one.Run("_ok, _msg = pcall(draw.color, 1, 2, 3) _n = select('#', load.texture('t', 'x.png'))");
    GetCapturedStdout();
    lua_getglobal(one.L, "_msg");
    EXPECT_STREQ(lua_tostring(one.L, -1),
                 ("bad argument #4 to '?' (number expected, got no value)"));
    lua_getglobal(one.L, "_n");
    EXPECT_EQ(lua_tointeger(one.L, -1), 0);
    lua_settop(one.L, 0);
}
