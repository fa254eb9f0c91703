// The key, mouse, gamepad and set tables against the recording double.
#include "host.h"

#include "s_gamepad.h"
#include "s_key.h"

// Runs Lua snippets through the host fixture and checks two things about the key, mouse, gamepad
// and set tables: the value a snippet gives back, and the raylib calls the double recorded in
// rl::calls meanwhile. That list accumulates, so loops over cases clear it before each snippet.
// What raylib would answer is planted in the double first, as in rl::answer or rl::mouse_x. The
// registration test instead publishes two tables into a Script of its own.
class Input : public Host {};

// The two counts catch a constant or function added or dropped, which the sampled values between
// them would miss.
TEST_F(Input, KeyConstantsAreTheHundredAndSixCodesInOrder) {
    // Walk the table from Lua: every integer field, with its value
    EXPECT_EQ(Eval("(function() local n = 0 for k, v in pairs(key) do"
                   " if math.type(v) == 'integer' then n = n + 1 end end return n end)()"),
              "106");
    EXPECT_EQ(Eval("table.concat({key.NULL, key.APOSTROPHE, key.A, key.Z, key.SPACE, key.ESCAPE,"
                   " key.ENTER, key.RIGHT, key.CAPS_LOCK, key.F12, key.LEFT_SHIFT, key.KB_MENU,"
                   " key.KP_0, key.KP_EQUAL, key.BACK, key.MENU, key.VOLUME_UP, key.VOLUME_DOWN},"
                   " ' ')"),
              "0 39 65 90 32 256 257 262 280 301 340 348 320 336 4 5 24 25");
    EXPECT_EQ(Eval("(function() local n = 0 for k, v in pairs(key) do"
                   " if type(v) == 'function' then n = n + 1 end end return n end)()"),
              "5");
}

TEST_F(Input, MouseAndGamepadConstants) {
    EXPECT_EQ(
        Eval("table.concat({mouse.BUTTON_LEFT, mouse.BUTTON_RIGHT, mouse.BUTTON_MIDDLE,"
             " mouse.BUTTON_SIDE, mouse.BUTTON_EXTRA, mouse.BUTTON_FORWARD, mouse.BUTTON_BACK},"
             " ' ')"),
        "0 1 2 3 4 5 6");
    // Seven of the twelve fields are the buttons above, so a field added under a new name fails
    // here.
    EXPECT_EQ(
        Eval("(function() local n = 0 for k in pairs(mouse) do n = n + 1 end return n end)()"),
        "12");
    // next gives nil when no field follows BUTTON_UNKNOWN in the traversal. tostring is needed
    // because concatenating nil raises an error.
    EXPECT_EQ(Eval("math.type(gamepad.BUTTON_UNKNOWN) .. gamepad.BUTTON_UNKNOWN .."
                   " tostring(next(gamepad, 'BUTTON_UNKNOWN')) .. tostring(gamepad.pressed)"),
              "integer0nilnil");
}

// A key or button number becomes an integer and is then cut to its low 32 bits, read as signed:
// 2^32 + 65 gives 65, while 2147483648 has just the sign bit set and gives -2147483648. Whole
// floats and numeric strings convert, and extra arguments are ignored.
TEST_F(Input, QueriesPassTheLow32BitsAndReturnRaylibsAnswer) {
    struct Case {
        const char* code;
        const char* call;
    } cases[] = {
        {"key.pressed(key.A)", "IsKeyPressed(65)"},
        {"key.down(65.0, 5)", "IsKeyDown(65)"},
        {"key.released('91')", "IsKeyReleased(91)"},
        {"key.up(-1)", "IsKeyUp(-1)"},
        {"key.down(2^32 + 65)", "IsKeyDown(65)"},
        {"key.down(2147483648)", "IsKeyDown(-2147483648)"},
        {"key.pressed(1000)", "IsKeyPressed(1000)"},
        {"mouse.pressed(1.0)", "IsMouseButtonPressed(1)"},
        {"mouse.down(mouse.BUTTON_LEFT, 5)", "IsMouseButtonDown(0)"},
        {"mouse.released(7)", "IsMouseButtonReleased(7)"},
        {"mouse.up(4294967296 + 2)", "IsMouseButtonUp(2)"},
    };
    for (bool answer : {true, false}) {
        // With both answers tried, a binding that returned a constant would fail one of the
        // rounds.
        rl::answer = answer;
        for (const Case& c : cases) {
            rl::calls.clear();
            EXPECT_EQ(Eval(c.code), answer ? "true" : "false") << c.code;
            EXPECT_EQ(rl::calls, std::vector<std::string>{c.call}) << c.code;
        }
    }
}

// set.size cuts to 32 bits before it checks the range, so 2^32 + 640 passes as 640 and 2147483648
// is refused as a negative side. A refused size logs one warning and makes no SetWindowSize call.
// A title ends at its first zero byte.
TEST_F(Input, SetExitKeyAndWindowSettings) {
    Ok("key.set_exit(key.ENTER); key.set_exit(0); set.title('hello'); set.title(42);"
       " set.title('a\\0b'); set.pos(100, 50.0); set.size(2^32 + 640, 480, 'x');"
       " set.size(2147483648, 1); set.size(0, 480); set.size(640, 32768); set.size(32767, 1)");
    EXPECT_EQ(rl::calls,
              (std::vector<std::string>{
                  "SetExitKey(257)",
                  "SetExitKey(0)",
                  "SetWindowTitle(hello)",
                  "SetWindowTitle(42)",
                  "SetWindowTitle(a)",
                  "SetWindowPosition(100, 50)",
                  "SetWindowSize(640, 480)",
                  "TraceLog(WARNING, Lua Set: window size -2147483648 x 1 ignored (sides "
                  "are 1 to 32767))",
                  "TraceLog(WARNING, Lua Set: window size 0 x 480 ignored (sides are 1 to "
                  "32767))",
                  "TraceLog(WARNING, Lua Set: window size 640 x 32768 ignored (sides are 1 "
                  "to 32767))",
                  "SetWindowSize(32767, 1)",
              }));
}

TEST_F(Input, MousePosGivesTwoIntegers) {
    rl::mouse_x = -5;
    rl::mouse_y = 900;
    // math.type is checked because a float would satisfy a numeric comparison but print as -5.0.
    EXPECT_EQ(Eval("(function() local x, y = mouse.pos(1, 2) return math.type(x) .. x .. ' ' .."
                   " math.type(y) .. y end)()"),
              "integer-5 integer900");
    EXPECT_EQ(rl::calls_of("GetMouse"), (std::vector<std::string>{"GetMouseX()", "GetMouseY()"}));
}

TEST_F(Input, ArgumentErrorsCallNothing) {
    struct Case {
        const char* code;
        std::string message;
    } cases[] = {
        {"key.down()", ArgError(1, "down", "number expected, got no value")},
        {"key.down(nil)", ArgError(1, "down", "number expected, got nil")},
        {"key.down(65.5)", ArgError(1, "down", "number has no integer representation")},
        {"key.down('A')", ArgError(1, "down", "number expected, got string")},
        {"key.set_exit(1.5)", ArgError(1, "set_exit", "number has no integer representation")},
        {"key.set_exit()", ArgError(1, "set_exit", "number expected, got no value")},
        {"mouse.pressed(1.5)", ArgError(1, "pressed", "number has no integer representation")},
        {"mouse.up()", ArgError(1, "up", "number expected, got no value")},
        {"set.title()", ArgError(1, "title", "string expected, got no value")},
        {"set.pos(100.5, 50)", ArgError(1, "pos", "number has no integer representation")},
        {"set.size(640)", ArgError(2, "size", "number expected, got no value")},
    };
    for (const auto& c : cases) {
        // Cleared first, so an empty list afterwards shows that the argument was refused before
        // raylib was reached.
        rl::calls.clear();
        EXPECT_EQ(Error(c.code), "[Lua Error] " + c.message + "\n") << c.code;
        EXPECT_TRUE(rl::calls.empty()) << c.code;
    }
}

TEST_F(Input, RegistrationKeepsTheScriptsOwnFields) {
    // A fresh state whose top level left its own tables under the API names
    Script s(true);
    s.Run("key = {mine = 'kept', A = 'overwritten'}; gamepad = 'not a table'");
    s_send_key(s);
    s_send_gamepad(s);
    // An existing table is added to, with the API's own names winning: mine stays and A becomes
    // 65. The string under gamepad is replaced by a new table.
    s.Run("r = key.mine .. key.A .. type(key.down) .. type(gamepad) .. gamepad.BUTTON_UNKNOWN");
    lua_getglobal(s.L, "r");
    EXPECT_STREQ(lua_tostring(s.L, -1), "kept65functiontable0");
}
