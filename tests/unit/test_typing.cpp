// Level 2's typing unit: key.text, key.repeated, mouse.wheel, mouse.show and
// mouse.hide against the recording double.
#include "host.h"

#include "level2/typing.h"

class Typing : public LevelTwoHost {};

TEST_F(Typing, TypedTextIsTheFramesCharactersInUtf8) {
    EXPECT_EQ(Eval("key.text()"), "");
    rl::typed = {'N', 'a', 0xe9, 0x20ac, 0x1f600, ' '};
    level2::typing_frame();
    // The same text for every query of the frame
    EXPECT_EQ(Eval("key.text()"), "Na\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 ");
    EXPECT_EQ(Eval("#key.text()"), "12");
    level2::typing_frame();
    EXPECT_EQ(Eval("key.text()"), "");
    // raylib queues 16 characters a frame; more than that is kept to 16
    rl::typed = std::vector<int>(20, 0x1f600);
    level2::typing_frame();
    EXPECT_EQ(Eval("#key.text()"), "64");
    EXPECT_TRUE(rl::typed.empty());
}

TEST_F(Typing, RepeatWheelAndCursorAskRaylib) {
    rl::wheel = Vector2{-0.5f, 2.0f};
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
