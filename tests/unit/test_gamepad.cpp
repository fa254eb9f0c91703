// The gamepad table of level 2 against the recording double.
#include "engine.h"
#include "host.h"

namespace {

// The host fixture at level 2, as these functions and constants belong to that level's gamepad
// table. The level must be set before Host::SetUp runs. Start-up calls are then cleared, so a test
// sees just its own.
class Gamepad : public Host {
  protected:
    void SetUp() override {
        level = 2;
        Host::SetUp();
        rl::calls.clear();
    }
};

} // namespace

// Joining the constants in raylib's order checks names and values together. The second count has
// to agree with the lists: 18 buttons and 6 axes make 24 integers.
TEST_F(Gamepad, RaylibsButtonAndAxisConstants) {
    EXPECT_EQ(Eval("table.concat({gamepad.BUTTON_UNKNOWN, gamepad.BUTTON_LEFT_FACE_UP,"
                   " gamepad.BUTTON_LEFT_FACE_RIGHT, gamepad.BUTTON_LEFT_FACE_DOWN,"
                   " gamepad.BUTTON_LEFT_FACE_LEFT, gamepad.BUTTON_RIGHT_FACE_UP,"
                   " gamepad.BUTTON_RIGHT_FACE_RIGHT, gamepad.BUTTON_RIGHT_FACE_DOWN,"
                   " gamepad.BUTTON_RIGHT_FACE_LEFT, gamepad.BUTTON_LEFT_TRIGGER_1,"
                   " gamepad.BUTTON_LEFT_TRIGGER_2, gamepad.BUTTON_RIGHT_TRIGGER_1,"
                   " gamepad.BUTTON_RIGHT_TRIGGER_2, gamepad.BUTTON_MIDDLE_LEFT,"
                   " gamepad.BUTTON_MIDDLE, gamepad.BUTTON_MIDDLE_RIGHT,"
                   " gamepad.BUTTON_LEFT_THUMB, gamepad.BUTTON_RIGHT_THUMB}, ' ')"),
              "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17");
    EXPECT_EQ(Eval("table.concat({gamepad.AXIS_LEFT_X, gamepad.AXIS_LEFT_Y, gamepad.AXIS_RIGHT_X,"
                   " gamepad.AXIS_RIGHT_Y, gamepad.AXIS_LEFT_TRIGGER, gamepad.AXIS_RIGHT_TRIGGER},"
                   " ' ')"),
              "0 1 2 3 4 5");
    // 24 integers and 8 functions, nothing else
    EXPECT_EQ(Eval("(function() local n, f = 0, 0 for k, v in pairs(gamepad) do"
                   " if math.type(v) == 'integer' then n = n + 1 elseif type(v) == 'function'"
                   " then f = f + 1 end end return n .. ' ' .. f end)()"),
              "24 8");
}

TEST_F(Gamepad, QueriesInRaylibsRangesReachRaylibOthersAnswerAsForNoPad) {
    struct Case {
        const char* code;
        const char* when_there; // the answer with raylib saying yes
        const char* when_not;   // with raylib saying no
        std::vector<std::string> calls;
    } cases[] = {
        {"gamepad.available(0)", "true", "false", {"IsGamepadAvailable(0)"}},
        {"gamepad.available(3.0)", "true", "false", {"IsGamepadAvailable(3)"}},
        {"gamepad.available(4)", "false", "false", {}},
        {"gamepad.available(-1)", "false", "false", {}},
        {"gamepad.name(1)",
         "X360 Controller",
         "nil",
         {"IsGamepadAvailable(1)", "GetGamepadName(1)"}},
        {"gamepad.name(9)", "nil", "nil", {}},
        {"gamepad.pressed(0, gamepad.BUTTON_RIGHT_FACE_DOWN)",
         "true",
         "false",
         {"IsGamepadButtonPressed(0, 7)"}},
        {"gamepad.down(2^32 + 1, 31)", "true", "false", {"IsGamepadButtonDown(1, 31)"}},
        {"gamepad.released(3, 0)", "true", "false", {"IsGamepadButtonReleased(3, 0)"}},
        {"gamepad.up(0, 17)", "true", "false", {"IsGamepadButtonUp(0, 17)"}},
        {"gamepad.down(0, 32)", "false", "false", {}},
        {"gamepad.up(0, -1)", "false", "false", {}},
        {"gamepad.pressed(-2147483648, 1)", "false", "false", {}},
        {"gamepad.axis(0, gamepad.AXIS_RIGHT_Y)", "0.5", "0.5", {"GetGamepadAxisMovement(0, 3)"}},
        {"gamepad.axis(1, 7)", "0.5", "0.5", {"GetGamepadAxisMovement(1, 7)"}},
        {"gamepad.axis(0, 8)", "0.0", "0.0", {}},
        {"gamepad.axis(4, 0)", "0.0", "0.0", {}},
        {"gamepad.axis(4, gamepad.AXIS_LEFT_TRIGGER)", "-1.0", "-1.0", {}},
        {"gamepad.axis(-1, gamepad.AXIS_RIGHT_TRIGGER)", "-1.0", "-1.0", {}},
        {"gamepad.axes(2)", "6", "0", {"IsGamepadAvailable(2)", "GetGamepadAxisCount(2)"}},
        {"gamepad.axes(4)", "0", "0", {}},
    };
    // The double returns this value as the axis position, hence the 0.5 in the axis rows. It is
    // the same in both passes because axis does not ask whether the pad is available.
    rl::seconds = 0.5f;
    rl::axis_count = 6;
    for (bool answer : {true, false}) {
        rl::answer = answer;
        for (const Case& c : cases) {
            rl::calls.clear();
            EXPECT_EQ(Eval(c.code), answer ? c.when_there : c.when_not) << c.code;
            // A copy, since the row's own list must stay complete. It is shortened in the pass
            // where raylib says no: name and axes then stop after IsGamepadAvailable.
            std::vector<std::string> calls = c.calls;
            if (!answer && calls.size() == 2 && calls[0].rfind("IsGamepadAvailable", 0) == 0)
                calls.pop_back(); // a pad that is not there is asked nothing more
            EXPECT_EQ(rl::calls, calls) << c.code;
        }
    }
}

// Arguments are checked before raylib is asked anything. A float is refused only if it has a
// fraction: 0.5 fails here, while 3.0 passes as pad 3 in the test above. A missing argument and an
// explicit nil are worded differently.
TEST_F(Gamepad, ArgumentErrorsCallNothing) {
    struct Case {
        const char* code;
        std::string message;
    } cases[] = {
        {"gamepad.available()", ArgError(1, "available", "number expected, got no value")},
        {"gamepad.name('one')", ArgError(1, "name", "number expected, got string")},
        {"gamepad.down(0)", ArgError(2, "down", "number expected, got no value")},
        {"gamepad.pressed(0.5, 1)", ArgError(1, "pressed", "number has no integer representation")},
        {"gamepad.axis(0, 1.5)", ArgError(2, "axis", "number has no integer representation")},
        {"gamepad.axes(nil)", ArgError(1, "axes", "number expected, got nil")},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so a call made by one case is not blamed on the next.
        rl::calls.clear();
        EXPECT_EQ(Error(c.code), "[Lua Error] " + c.message + "\n") << c.code;
        EXPECT_TRUE(rl::calls.empty()) << c.code;
    }
}
