// The draw table against the recording double.
#include "host.h"

namespace {

const char* const white = "{255,255,255,255}";

// `code` is a Lua chunk and `call` the full text the double records for it, so a wrong argument,
// order or colour fails the comparison.
struct DrawCase {
    const char* code;
    std::string call;
};

} // namespace

// Runs Lua code through the host and compares what reached raylib. The base class must be set up
// before any code can run; the colour is then set to white, so the expected calls can end in a
// known colour.
class Draw : public Host {
  protected:
    void SetUp() override {
        Host::SetUp();
        Ok("draw.color(255, 255, 255, 255)");
    }
    // The one call that `code` makes
    std::string One(const std::string& code) {
        // Drops earlier calls, such as those of loading, so that the count below covers this code
        // alone.
        rl::calls.clear();
        Ok(code);
        EXPECT_EQ(rl::calls.size(), 1u) << code;
        // EXPECT_EQ does not stop the test, so the list can be empty here, and `front` on an empty
        // vector is undefined.
        return rl::calls.empty() ? "" : rl::calls.front();
    }
};

TEST_F(Draw, EachFunctionMakesItsRaylibCall) {
    const std::string w = white;
    // In draw.rect a nil takes its default, 0, and surplus arguments are ignored. A triangle of
    // size 10 at (100,100) has its tip at y 90 and its base at y 110. Size -10 turns it by half a
    // circle, which keeps the winding that raylib's DrawTriangle depends on. Text positions become
    // single precision first and are then cut toward zero: 2.9999999999 rounds to 3, while -2.7
    // gives -2. For pixels, -4294967295 is 1 more than -2^32, so its low 32 bits are 1.
    const DrawCase cases[] = {
        {"draw.line(0, 0, 100, 100, 3)", "DrawLineEx((0,0), (100,100), 3, " + w + ")"},
        {"draw.pixel(10.0, 3)", "DrawPixel(10, 3, " + w + ")"},
        {"draw.bezier(1, 2, 3, 4, 0.5)", "DrawLineBezier((1,2), (3,4), 0.5, " + w + ")"},
        {"draw.circle(10.5, 3, 2)", "DrawCircleV((10.5,3), 2, " + w + ")"},
        {"draw.ellipse(100, 100, 20.5, 10)", "DrawEllipse(100, 100, 20.5, 10, " + w + ")"},
        {"draw.rect(10, 20, 30, 40)", "DrawRectanglePro([10,20,30,40], (0,0), 0, " + w + ")"},
        {"draw.rect(10, 20, 30, 40, nil, 5)",
         "DrawRectanglePro([10,20,30,40], (0,5), 0, " + w + ")"},
        {"draw.rect(10, 20, 30, 40, 1, 2, 45, 'extra')",
         "DrawRectanglePro([10,20,30,40], (1,2), 45, " + w + ")"},
        {"draw.triangle(100, 100, 10)", "DrawTriangle((100,90), (90,110), (110,110), " + w + ")"},
        {"draw.triangle(100, 100, -10)", "DrawTriangle((100,110), (110,90), (90,90), " + w + ")"},
        {"draw.rawtext('hi', 2.9999999999, -2.7, 20.9)", "DrawText(hi, 3, -2, 20, " + w + ")"},
        {"draw.rawtext(42, '5', 6, 7)", "DrawText(42, 5, 6, 7, " + w + ")"},
        {"draw.rawtext('a\\0b', 0, 0, 10)", "DrawText(a, 0, 0, 10, " + w + ")"},
        {"draw.cube(1, 2, 3, 4, 5, 6)", "DrawCubeV((1,2,3), (4,5,6), " + w + ")"},
        // Numbers go through single precision
        {"draw.circle(0.1, 1e300, 16777217)",
         "DrawCircleV((0.100000001,inf), 16777216, " + w + ")"},
        // Pixel coordinates keep their low 32 bits
        {"draw.pixel(2^32 + 5, 2147483648)", "DrawPixel(5, -2147483648, " + w + ")"},
        {"draw.pixel(4294967296 + 5, -1)", "DrawPixel(5, -1, " + w + ")"},
        {"draw.ellipse(-4294967295, 7, 1, 1)", "DrawEllipse(1, 7, 1, 1, " + w + ")"},
    };
    for (const DrawCase& c : cases)
        EXPECT_EQ(One(c.code), c.call) << c.code;
}

TEST_F(Draw, TextPositionsThatAreNotFiniteOrOutOfRangeSaturate) {
    const std::string w = white;
    // Not a number becomes 0, and the infinities become the ends of the int range. This differs
    // from draw.pixel, where large whole numbers wrap round.
    EXPECT_EQ(One("draw.rawtext('t', 0/0, 1/0, -1/0)"),
              "DrawText(t, 0, 2147483647, -2147483648, " + w + ")");
    // 2147483520 is the largest single precision number below 2^31, so it must pass unchanged,
    // where 3e9 is held at the limit.
    EXPECT_EQ(One("draw.rawtext('t', 3e9, -3e9, 2147483520.0)"),
              "DrawText(t, 2147483647, -2147483648, 2147483520, " + w + ")");
    EXPECT_EQ(One("draw.rawtext('t', -2147483648.0, -0.9, 0.9)"),
              "DrawText(t, -2147483648, 0, 0, " + w + ")");
}

TEST_F(Draw, ColorWrapsToLowEightBitsAndTintsEverything) {
    // Whole numbers keep their low eight bits: 256 gives 0, -1 gives 255, 300 - 256 gives 44 and
    // 1000 - 768 gives 232.
    Ok("draw.color(256, -1, 300, 1000)");
    EXPECT_EQ(One("draw.pixel(0, 0)"), "DrawPixel(0, 0, {0,255,44,232})");
    Ok("draw.color(255.0, 0, 0, '255')");
    Ok("load.texture('hero', 'hero.png'); load.model('ship', 'ship.obj')");
    // Loading records calls too; they are dropped so that the four draws have indexes 0 to 3.
    rl::calls.clear();
    Ok("draw.texture('hero', 5, 6); draw.texture('hero', 5, 6, nil, 2);"
       " draw.model('ship', 0, 0, 0); draw.model('ship', 1, 2, 3, 0.5, 'extra')");
    ASSERT_EQ(rl::calls.size(), 4u);
    // Compares from the first comma on, which leaves out how the double writes the texture or
    // model itself. The position, rotation, scale and tint remain.
    EXPECT_EQ(rl::calls[0].substr(rl::calls[0].find(',')), ", (5,6), 0, 1, {255,0,0,255})");
    EXPECT_EQ(rl::calls[1].substr(rl::calls[1].find(',')), ", (5,6), 0, 2, {255,0,0,255})");
    EXPECT_EQ(rl::calls[2].substr(rl::calls[2].find(',')), ", (0,0,0), 1, {255,0,0,255})");
    EXPECT_EQ(rl::calls[3].substr(rl::calls[3].find(',')), ", (1,2,3), 0.5, {255,0,0,255})");
}

TEST_F(Draw, ArgumentErrorsNameTheFirstFailingPositionAndDoNothing) {
    Ok("draw.color(1, 2, 3, 4)");
    struct Case {
        const char* code;
        std::string message;
    } cases[] = {
        {"draw.color(127.5, 0, 0, 255)",
         ArgError(1, "color", "number has no integer representation")},
        {"draw.color(255, 0, 0)", ArgError(4, "color", "number expected, got no value")},
        {"draw.color(0, 0, 0, 'x')", ArgError(4, "color", "number expected, got string")},
        {"draw.line(0, 0, 100, 100)", ArgError(5, "line", "number expected, got no value")},
        {"draw.line('a', {}, 100, 100)", ArgError(1, "line", "number expected, got string")},
        {"draw.pixel(10.5, 3)", ArgError(1, "pixel", "number has no integer representation")},
        {"draw.pixel(1, 2^63)", ArgError(2, "pixel", "number has no integer representation")},
        {"draw.ellipse(100.5, 100, 20, 10)",
         ArgError(1, "ellipse", "number has no integer representation")},
        {"draw.rect(1, 2, 3, 4, 'o')", ArgError(5, "rect", "number expected, got string")},
        {"draw.triangle(1, 2)", ArgError(3, "triangle", "number expected, got no value")},
        {"draw.texture('nothere', 0)", ArgError(3, "texture", "number expected, got no value")},
        {"draw.texture({}, 0, 0)", ArgError(1, "texture", "string expected, got table")},
        {"draw.rawtext(nil, 0, 0, 10)", ArgError(1, "rawtext", "string expected, got nil")},
        {"draw.cube(1, 2, 3, 4, 5)", ArgError(6, "cube", "number expected, got no value")},
        {"draw.model('ship', 0, 0)", ArgError(4, "model", "number expected, got no value")},
    };
    // The arguments are checked before the name is looked up: 'nothere' with a missing coordinate
    // gives the argument error and no "not found" warning. With two bad arguments, as in
    // draw.line('a', {}, ...), the first is the one named.
    for (const Case& c : cases) {
        rl::calls.clear();
        EXPECT_EQ(Error(c.code), "[Lua Error] " + c.message + "\n") << c.code;
        EXPECT_TRUE(rl::calls.empty()) << c.code; // nothing drawn, nothing logged
    }
    // The colour is still the one set at the start. A failing draw.color must change nothing, even
    // when three valid values come before the bad one.
    EXPECT_EQ(One("draw.pixel(0, 0)"), "DrawPixel(0, 0, {1,2,3,4})");
}

TEST_F(Draw, MissingNamesWarnAndNeverCreateEntries) {
    EXPECT_EQ(One("draw.texture('nothere', 0, 0)"),
              "TraceLog(WARNING, Lua Draw: Texture not found 'nothere')");
    // The same call again: the warning comes each time, not once per name.
    EXPECT_EQ(One("draw.texture('nothere', 0, 0)"),
              "TraceLog(WARNING, Lua Draw: Texture not found 'nothere')");
    EXPECT_EQ(One("draw.model('nothere', 0, 0, 0)"),
              "TraceLog(WARNING, Lua Draw: Model not found 'nothere')");
    // A number is accepted as a name and becomes its text, '5'.
    EXPECT_EQ(One("draw.texture(5, 0, 0)"), "TraceLog(WARNING, Lua Draw: Texture not found '5')");
    // Looking a name up must not insert it, as `operator[]` on a standard map would.
    EXPECT_TRUE(cache->textures.empty());
    EXPECT_TRUE(cache->models.empty());
    // A texture does not satisfy draw.model, nor a model draw.texture
    Ok("load.texture('ship', 't.png'); load.model('hero', 'm.obj')");
    EXPECT_EQ(One("draw.model('ship', 0, 0, 0)"),
              "TraceLog(WARNING, Lua Draw: Model not found 'ship')");
    EXPECT_EQ(One("draw.texture('hero', 0, 0)"),
              "TraceLog(WARNING, Lua Draw: Texture not found 'hero')");
    EXPECT_EQ(cache->textures.size(), 1u);
    EXPECT_EQ(cache->models.size(), 1u);
}

TEST_F(Draw, NamesAreCutAtTheFirstZeroByteAndCaseSensitive) {
    Ok("load.texture('a\\0junk', 'a.png'); load.texture('', 'e.png')");
    EXPECT_EQ(cache->textures.count("a"), 1u);
    // `rfind` with position 0 can match only at the start, so 0 means that the call begins with
    // this text. 'a\0other' finds the texture loaded as 'a\0junk', because both names end at "a".
    EXPECT_EQ(One("draw.texture('a\\0other', 1, 2)").rfind("DrawTextureEx(", 0), 0u);
    // The empty string is a name like others: it was loaded above and is found.
    EXPECT_EQ(One("draw.texture('', 1, 2)").rfind("DrawTextureEx(", 0), 0u);
    EXPECT_EQ(One("draw.texture('A', 1, 2)"), "TraceLog(WARNING, Lua Draw: Texture not found 'A')");
}

TEST_F(Draw, CallsOutsideDrawMakeTheSameCall) {
    // The host does not track the drawing phase: any callback may draw
    script->Run("function _Update() draw.rect(0, 0, 10, 10) end");
    // Drawing from _Update gives the same call as drawing from a plain chunk. The list was not
    // cleared first, so the comparison below also shows that the setup and draw.color left no
    // recorded call behind.
    script->Call("_Update", 0.0f);
    EXPECT_EQ(rl::calls, std::vector<std::string>{
                             "DrawRectanglePro([0,0,10,10], (0,0), 0, {255,255,255,255})"});
}
