// Level 2's sizes unit: get.texture_size, get.image_size and
// get.line_height against the recording double.
#include "host.h"

class Sizes : public LevelTwoHost {};

TEST_F(Sizes, SizesOfTexturesImagesAndLinesOfText) {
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
    ExpectErrors({
        {"get.texture_size()", ArgError(1, "texture_size", "string expected, got no value")},
        {"get.image_size({})", ArgError(1, "image_size", "string expected, got table")},
        {"get.line_height('ui')", ArgError(2, "line_height", "number expected, got no value")},
        {"get.line_height(false, 3)", ArgError(1, "line_height", "string expected, got boolean")},
    });
}
