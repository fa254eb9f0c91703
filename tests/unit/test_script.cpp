// Script: listing, error lines, registration, callbacks.
#include <gtest/gtest.h>

#include "Script.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

namespace {

// Drives a Script with short Lua snippets and checks what it prints, what it reports on stderr and
// what it leaves on the Lua stack. Each test builds its own Script, so globals set in one never
// reach another. Run sets up the globals, then Call, CallIfSet, SendToTable or ShowGlobals act on
// them, and results are read back through s.L or a captured stream. lua_getglobal pushes what it
// reads, so a test has to clear the stack before it can expect Top to be 0.
std::string Listing(Script& s) {
    CaptureStdout();
    s.ShowGlobals();
    return GetCapturedStdout();
}

std::string CallErr(Script& s, const char* name) {
    CaptureStderr();
    s.Call(name);
    return GetCapturedStderr();
}

int Top(Script& s) {
    return lua_gettop(s.L);
}

} // namespace

TEST(Script, SandboxOpensOnlyBaseTableStringMath) {
    Script s(true);
    // type() of an absent global is 'nil', so a single joined string checks ten names: two
    // libraries and print are present, the other seven must be missing.
    s.Run("r = table.concat({type(string), type(math), type(print), type(require),"
          " type(io), type(os), type(coroutine), type(debug), type(utf8), type(package)}, ' ')");
    lua_getglobal(s.L, "r");
    EXPECT_STREQ(lua_tostring(s.L, -1), "table table function nil nil nil nil nil nil nil");
}

TEST(Script, ListingOfAFreshSandboxHasVersionAndLibraryTables) {
    Script s(true);
    const std::string out = Listing(s);
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(out.rfind("--- USER GLOBALS ---\n", 0), 0u) << out;
    // The type name is padded to ten columns: "string" is six letters, so four spaces follow it.
    EXPECT_NE(out.find("[string    ] _VERSION = Lua 5.4\n"), std::string::npos) << out;
    for (const char* t : {"table", "string", "math"})
        EXPECT_NE(out.find(std::string("[table     ] ") + t + " (Table)\n"), std::string::npos);
    EXPECT_EQ(out.find("_G"), std::string::npos);
    EXPECT_EQ(out.find("print"), std::string::npos);
    const std::string tail = "--------------------\n";
    // Must stop the test here: with a shorter output the unsigned subtraction below would wrap and
    // substr would throw.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    // header, _VERSION, three tables, footer
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 6) << out;
}

TEST(Script, ListingFormatsEachKindOfValue) {
    Script s(true);
    s.Run("flag = true; n = 42; x = 1.5; name = 'hero'; t = {}; function f() end");
    const std::string out = Listing(s);
    EXPECT_NE(out.find("[boolean   ] flag = true\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[number    ] n = 42\n"), std::string::npos);
    EXPECT_NE(out.find("[number    ] x = 1.5\n"), std::string::npos);
    EXPECT_NE(out.find("[string    ] name = hero\n"), std::string::npos);
    EXPECT_NE(out.find("[table     ] t (Table)\n"), std::string::npos);
    // Functions are left out of the listing. The pattern includes the closing bracket because a
    // bare "f" would also match inside "flag".
    EXPECT_EQ(out.find("] f "), std::string::npos);
}

TEST(Script, ListingLeavesOutPackageInAFullState) {
    Script s(false);
    const std::string out = Listing(s);
    EXPECT_EQ(out.find("package"), std::string::npos) << out;
    EXPECT_NE(out.find("[table     ] io (Table)\n"), std::string::npos) << out;
}

// The listing depends on the global print: once a script has set it to nil, not even the header
// appears, and the stack must still end up empty.
TEST(Script, ListingWithoutPrintIsSilent) {
    Script s(true);
    s.Run("print = nil");
    EXPECT_EQ(Listing(s), "");
    EXPECT_EQ(Top(s), 0);
}

TEST(Script, RunOfBadCodeIsSilentAndChangesNothing) {
    Script s(true);
    CaptureStderr();
    CaptureStdout();
    // This does not compile, so none of it runs, while the next chunk runs up to its error and
    // keeps what it had assigned by then.
    s.Run("x = 1 +");
    s.Run("y = 1; error('boom')");
    s.RunFile("/nonexistent/main.lua");
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(lua_getglobal(s.L, "x"), LUA_TNIL);
    EXPECT_EQ(lua_getglobal(s.L, "y"), LUA_TNUMBER); // assigned before the error
    lua_settop(s.L, 0);
    // Values returned by a chunk must be dropped, or each Run would leave the stack higher.
    s.Run("return 1, 2, 3");
    EXPECT_EQ(Top(s), 0);
}

TEST(Script, ErrorLinesForEveryKindOfErrorValue) {
    // Each body becomes the second line of cb, hence ":2:" in the first case. Lua adds a position
    // only to string messages, and not at level 0. A table is shown through __tostring if that
    // yields a string or a number, such as 7; if it raises, returns a table or recurses until Lua
    // stops it, the line names the type instead.
    struct Case {
        const char* body;
        const char* line;
    } cases[] = {
        {"error('boom')", "[Lua Error] [string \"function cb()...\"]:2: boom\n"},
        {"error('plain', 0)", "[Lua Error] plain\n"},
        {"error(42)", "[Lua Error] 42\n"},
        {"error(1.5)", "[Lua Error] 1.5\n"},
        {"error({})", "[Lua Error] (error object is a table value)\n"},
        {"error(nil)", "[Lua Error] (error object is a nil value)\n"},
        {"error(true)", "[Lua Error] (error object is a boolean value)\n"},
        {"error(setmetatable({}, {__tostring = function() return 'custom' end}))",
         "[Lua Error] custom\n"},
        {"error(setmetatable({}, {__tostring = function() error('again') end}))",
         "[Lua Error] (error object is a table value)\n"},
        {"error(setmetatable({}, {__tostring = function() return 7 end}))", "[Lua Error] 7\n"},
        {"error(setmetatable({}, {__tostring = function() return {} end}))",
         "[Lua Error] (error object is a table value)\n"},
        {"local t = setmetatable({}, {}); getmetatable(t).__tostring = function(o) return "
         "tostring(o) end; error(t)",
         "[Lua Error] (error object is a table value)\n"},
        {"error('with\\0zero', 0)", "[Lua Error] with"},
    };
    for (const Case& c : cases) {
        Script s(true);
        s.Run((std::string("function cb()\n") + c.body + "\nend").c_str());
        const std::string err = CallErr(s, "cb");
        // A const char* comparison would end at the zero byte, so this case needs an explicit
        // length: 12 for the prefix, 4 for "with", 1 for the zero, 4 for "zero" and 1 for the
        // newline make 22.
        if (std::string(c.body).find("zero") != std::string::npos)
            EXPECT_EQ(err, std::string("[Lua Error] with\0zero\n", 22)) << c.body;
        else
            EXPECT_EQ(err, c.line) << c.body;
        EXPECT_EQ(Top(s), 0) << c.body;
    }
}

TEST(Script, NotAFunctionLineForNilAndNonFunctions) {
    for (const char* value : {"nil", "1", "'text'", "false", "{}",
                              "setmetatable({}, {__call = function() called = true end})"}) {
        // The last value is a table that Lua itself could call, yet Call accepts real functions
        // only; "called" staying nil shows that __call never ran.
        Script s(true);
        s.Run((std::string("cb = ") + value).c_str());
        EXPECT_EQ(CallErr(s, "cb"), "[Lua Error] 'cb' is not a function or not found.\n") << value;
        EXPECT_EQ(lua_getglobal(s.L, "called"), LUA_TNIL);
        lua_settop(s.L, 0);
    }
}

TEST(Script, CallIfSetPassesOverNilOnly) {
    Script s(true);
    // The comma operator runs its parts from left to right, so the capture starts before the call
    // and its text becomes the value compared.
    EXPECT_EQ((CaptureStderr(), s.CallIfSet("_Init"), GetCapturedStderr()), "");
    s.Run("_Init = 5");
    EXPECT_EQ((CaptureStderr(), s.CallIfSet("_Init"), GetCapturedStderr()),
              "[Lua Error] '_Init' is not a function or not found.\n");
    s.Run("_Init = function() ran = true end");
    s.CallIfSet("_Init");
    EXPECT_EQ(lua_getglobal(s.L, "ran"), LUA_TBOOLEAN);
}

TEST(Script, CallPassesAFloatAndFindsReplacedCallbacks) {
    Script s(true);
    // The first call replaces _Update from within. Only a fresh lookup by name on the next call
    // reaches the new function and sets "second".
    s.Run("function _Update(dt) kind = math.type(dt); got = dt;"
          " _Update = function() second = true end end");
    s.Call("_Update", 0.1f);
    s.Run("assert(kind == 'float' and got == 0.1f)"); // no-op
    lua_getglobal(s.L, "kind");
    EXPECT_STREQ(lua_tostring(s.L, -1), "float");
    lua_getglobal(s.L, "got");
    // 0.1f widened to double is about 0.10000000149, not 0.1, so the expected value must go
    // through float too.
    EXPECT_EQ(lua_tonumber(s.L, -1), static_cast<double>(0.1f));
    lua_settop(s.L, 0);
    s.Call("_Update", 0.5f);
    EXPECT_EQ(lua_getglobal(s.L, "second"), LUA_TBOOLEAN);
    lua_settop(s.L, 0);
}

TEST(Script, StateStaysUsableAfterErrors) {
    Script s(true);
    // n goes up before the error, so n == 3 together with three lines proves that every call
    // entered the function and failed on its own.
    s.Run("n = 0; function cb() n = n + 1; error('x') end");
    CaptureStderr();
    for (int i = 0; i < 3; ++i)
        s.Call("cb");
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3);
    lua_getglobal(s.L, "n");
    EXPECT_EQ(lua_tointeger(s.L, -1), 3);
}

TEST(Script, RaisingGlobalMetamethodsAreReportedNotFatal) {
    Script s(true);
    // With this metatable, just looking up an undefined global raises an error, so the lookup
    // needs protection as much as the call does. Level 0 keeps the position out of the message.
    s.Run("setmetatable(_G, {__index = function(_, k) error('no global ' .. k, 0) end,"
          " __newindex = function(_, k) error({}) end})");
    EXPECT_EQ(CallErr(s, "_Draw"), "[Lua Error] no global _Draw\n");
    CaptureStderr();
    s.CallIfSet("_Init");
    EXPECT_EQ(GetCapturedStderr(), "[Lua Error] no global _Init\n");
    CaptureStderr();
    // SendToTable lets the Lua error through, and Protect turns it into false and one line. The
    // lookup of "key" fails first, so the __newindex error is never reached.
    const bool ok = s.Protect([](Script& sc, void*) { sc.SendToTable("key", "A", 65); }, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetCapturedStderr(), "[Lua Error] no global key\n");
    EXPECT_EQ(Top(s), 0);
}

TEST(Script, PrepareTableReusesTablesAndReplacesOtherValues) {
    Script s(true);
    // One name of each kind: a table that must keep "mine" while A is overwritten, and a number
    // and a function that must give way to new tables.
    s.Run("key = {mine = 1, A = 'old'}; mouse = 5; set = print");
    s.SendToTable("key", "A", 65);
    s.SendToTable("mouse", "BUTTON_LEFT", 0);
    s.SendToTable("set", "x", 1);
    s.SendToTable("set", "x", 2); // the second registration wins
    s.Run("r = key.mine .. ' ' .. math.type(key.A) .. key.A .. ' ' .. type(mouse) .."
          " mouse.BUTTON_LEFT .. ' ' .. set.x");
    lua_getglobal(s.L, "r");
    EXPECT_STREQ(lua_tostring(s.L, -1), "1 integer65 table0 2");
    lua_settop(s.L, 0);
    // PrepareTable leaves the table on the stack for its caller to fill and pop.
    s.PrepareTable("fresh");
    EXPECT_EQ(Top(s), 1);
    EXPECT_TRUE(lua_istable(s.L, -1));
}

TEST(Script, SendToTableClosuresAndUpvalues) {
    Script s(true);
    // Static, so the lambda below can name it without a capture; a capturing lambda would not
    // convert to lua_CFunction. Only its address matters.
    static int marker;
    lua_CFunction upvalue_is_marker = [](lua_State* L) {
        lua_pushboolean(L, lua_touserdata(L, lua_upvalueindex(1)) == &marker);
        return 1;
    };
    lua_CFunction count_upvalues = [](lua_State* L) {
        // Looks at the function passed as the argument. lua_getupvalue also pushes the upvalue
        // when there is one, but returning 1 hands back only the boolean above it.
        lua_pushboolean(L, lua_getupvalue(L, -1, 1) != nullptr);
        return 1;
    };
    s.SendToTable("t", "with", upvalue_is_marker, &marker);
    // A null pointer gives a plain function with no upvalue, the same as leaving the argument out.
    s.SendToTable("t", "without", upvalue_is_marker, nullptr);
    s.SendToTable("t", "lambda", [](lua_State* L) {
        lua_pushinteger(L, 7);
        return 1;
    });
    s.SendToTable("t", "has_upvalue", count_upvalues, nullptr);
    s.Run("r = tostring(t.with()) .. tostring(t.has_upvalue(t.with)) .."
          " tostring(t.has_upvalue(t.without)) .. tostring(t.has_upvalue(t.lambda)) .. t.lambda()");
    lua_getglobal(s.L, "r");
    EXPECT_STREQ(lua_tostring(s.L, -1), "truetruefalsefalse7");
    lua_settop(s.L, 0);
    EXPECT_EQ(Top(s), 0);
}
