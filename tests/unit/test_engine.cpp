// Engine with the recording double: start-up, frame loop and teardown order.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dev/dev.h"
#include "engine.h"
#include "host.h"
#include "raylib_double.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

namespace {

// Returns the path of a Lua file in gtest's temp directory, named after the running test. A second
// call within one test gets the same path and replaces the content, which ReloadInto's tests and
// the repeated RunLevel calls depend on.
std::string WriteScript(const std::string& code) {
    // One file per test: ctest runs tests in parallel processes
    const std::string path = ::testing::TempDir() + "luahost_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             ".lua";
    // The temporary stream is destroyed at the semicolon, so the text is flushed and the file
    // closed before an engine opens it.
    std::ofstream(path) << code;
    return path;
}

// What one whole engine life printed, teardown included. Tests mostly compare err with an exact
// string, so one extra error line is enough to fail them.
struct Outcome {
    std::string out, err;
    bool ready;
};

// Builds an engine on the script, runs `frames` frames, tears it down
Outcome RunEngine(const std::string& code, int frames) {
    // The reset comes before the settings so that it cannot undo them. A test that needs another
    // setting in the double cannot make it before calling RunEngine, because this reset follows.
    rl::reset();
    rl::frames = frames;
    // A quarter is exact in binary, so the float widens to a Lua number that prints as 0.25. A
    // value like 0.1f would print as 0.10000000149012 and make the expected text awkward.
    rl::frame_time = 0.25f;
    const std::string path = WriteScript(code);
    Outcome r{};
    // Both captures start before the constructor, because the script's top level and the listing
    // of globals already print there. gtest allows one capture per stream at a time, so each must
    // be collected before the next run.
    CaptureStdout();
    CaptureStderr();
    {
        // The inner block ends the engine's life before the captures are read. Without it, what
        // _Shutdown prints would come too late for r.out.
        Engine engine("TEST", 800, 600, 60, path.c_str());
        r.ready = engine.Ready();
        engine.Run();
    }
    r.err = GetCapturedStderr();
    r.out = GetCapturedStdout();
    return r;
}

} // namespace

// Compares the complete call list, so an added, dropped or reordered raylib call fails. Two frames
// mean three WindowShouldClose calls, the third ending the loop. At the end the cache is emptied
// while the window still exists, then audio closes, then the window.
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
    // The listing of globals ends with a dashed line. The searched text is 20 dashes and a
    // newline, 21 characters, so adding 21 lands on the first character the callbacks printed.
    const size_t listing_end = r.out.find("--------------------\n");
    // Must be an ASSERT: npos + 21 wraps round to 20, and substr would then quietly compare the
    // wrong part of the output.
    ASSERT_NE(listing_end, std::string::npos);
    EXPECT_EQ(r.out.substr(listing_end + 21),
              "init\nupdate\t0.25\ndraw\nupdate\t0.25\ndraw\nshutdown\n");
}

// With no frames, the listing is all that matters here. The type name is padded to ten characters
// inside the brackets, so "table" is followed by five spaces and "number" by four.
TEST(Engine, ListingShowsApiTablesAndScriptGlobals) {
    const Outcome r = RunEngine("speed = 3\n", 0);
    for (const char* t : {"draw", "load", "key", "mouse", "gamepad", "set"})
        EXPECT_NE(r.out.find(std::string("[table     ] ") + t + " (Table)\n"), std::string::npos)
            << t;
    EXPECT_NE(r.out.find("[number    ] speed = 3\n"), std::string::npos);
}

// The file exists but is not valid Lua, so no callback gets defined. Each of the three frames
// reports _Update and then _Draw, six lines in all. The exact comparison also shows that an absent
// _Init or _Shutdown is passed over in silence.
TEST(Engine, MissingScriptGivesTwoLinesPerFrame) {
    rl::reset();
    const Outcome r = RunEngine("this does not compile", 3);
    std::string expected;
    for (int i = 0; i < 3; ++i)
        expected += "[Lua Error] '_Update' is not a function or not found.\n"
                    "[Lua Error] '_Draw' is not a function or not found.\n";
    EXPECT_EQ(r.err, expected);
}

// The counterpart of an absent callback: _Init and _Shutdown may be missing, but a value that is
// set and is not a function gets reported. _Update and _Draw are defined so that the one frame
// adds no lines of its own.
TEST(Engine, NonFunctionInitAndShutdownGetOneLineEach) {
    const Outcome r =
        RunEngine("_Init = 1; _Shutdown = 'x'; function _Update() end; function _Draw() end", 1);
    EXPECT_EQ(r.err, "[Lua Error] '_Init' is not a function or not found.\n"
                     "[Lua Error] '_Shutdown' is not a function or not found.\n");
}

// A failing _Update neither skips _Draw nor leaves the frame open: two frames give two pixels and
// two EndDrawing calls. The error is printed again in each frame. Level 0 in error() keeps the
// file position out of the message, so the text can be matched exactly.
TEST(Engine, ErrorInUpdateStillDrawsTheFrame) {
    const Outcome r = RunEngine("function _Update() error('up', 0) end\n"
                                "function _Draw() draw.pixel(0, 0) end\n",
                                2);
    EXPECT_EQ(r.err, "[Lua Error] up\n[Lua Error] up\n");
    EXPECT_EQ(rl::calls_of("DrawPixel").size(), 2u);
    EXPECT_EQ(rl::calls_of("EndDrawing").size(), 2u);
}

// _Draw does not exist until the first _Update assigns it. The empty stderr therefore shows that
// the global is looked up when it is due to be called, after _Update, and not once at start-up.
TEST(Engine, UpdateCanReplaceDrawForTheSameFrame) {
    const Outcome r =
        RunEngine("function _Update() _Draw = function() draw.pixel(9, 9) end end\n", 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(rl::calls_of("DrawPixel"),
              std::vector<std::string>{"DrawPixel(9, 9, {255,255,255,255})"});
}

// The API tables are published between the top level and _Init. Until then `load` is Lua's own
// function and `draw` is nil, so the pcall fails; by _Init the host's table has replaced `load`.
// The T marks the line to search for.
TEST(Engine, TopLevelSeesNoApiAndBaseLoad) {
    const Outcome r = RunEngine("before = type(load)\nok = pcall(function() draw.pixel(0, 0) end)\n"
                                "function _Init() print('T', before, ok, type(load)) end\n",
                                0);
    EXPECT_NE(r.out.find("T\tfunction\tfalse\ttable\n"), std::string::npos) << r.out;
}

// _Shutdown runs before the cache is emptied, so a texture loaded there is still released. The
// order is read from the last six calls, and the size check must stop the test first, since end()
// - 6 would otherwise point before the start.
TEST(Engine, ShutdownMayLoadAndTheCacheStillUnloadsIt) {
    RunEngine("function _Shutdown() load.texture('late', 'a.png') end", 0);
    ASSERT_GE(rl::calls.size(), 6u);
    const std::vector<std::string> tail(rl::calls.end() - 6, rl::calls.end());
    EXPECT_EQ(tail[0], "LoadTexture(a.png)");
    EXPECT_EQ(tail[1], "TraceLog(INFO, CACHE: Tum kaynaklar temizleniyor...)");
    // rfind with position 0 tests for a prefix. The number after the # is left open, so the test
    // does not depend on how many textures were handed out before.
    EXPECT_EQ(tail[2].rfind("UnloadTexture(texture#", 0), 0u) << tail[2];
    EXPECT_EQ(tail[3], "TraceLog(INFO, CACHE: Temizleme tamamlandi.)");
    EXPECT_EQ(tail[4], "CloseAudioDevice()");
    EXPECT_EQ(tail[5], "CloseWindow()");
}

// Written out instead of using RunEngine, whose reset would come after window_ready is set. The
// empty stdout shows that neither the script's top level nor the listing ran, although Run is
// called. Audio is still closed once, while CloseWindow is left out.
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

// __newindex fires for keys that _G lacks, so publishing `draw` raises while rawset lets the other
// tables in. One table's failure costs one error line and does not stop the rest: `key` is still
// there when _Init runs.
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

//------------------------------------------------------------------------------
// The API level: _Api, read after main.lua's top level
//------------------------------------------------------------------------------
namespace {

// Every field of every global table but the standard libraries, one line
// each, "table.field type value" (functions as "function"), sorted
const char* const inventory = R"lua(
-- (Level 2's libraries are Lua's own, not tables of the host)
local two = _Api == 2
local std = { _G = true, string = true, table = true, math = true, _Api = true,
              coroutine = two, utf8 = two, package = two }
function _Init()
  local lines = {}
  for name, t in pairs(_G) do
    if type(t) == "table" and not std[name] then
      lines[#lines + 1] = name
      for field, v in pairs(t) do
        local kind = math.type(v) or type(v)
        lines[#lines + 1] = name .. "." .. field .. " " .. kind ..
          (kind == "function" and "" or " " .. tostring(v))
      end
    end
  end
  table.sort(lines)
  print(table.concat(lines, "\n"))
  print("level")
end
)lua";

// The result of one run with the inventory script. The lines stay in the order table.sort gave
// them, which std::set_difference and std::includes need.
struct Level {
    int level;
    std::vector<std::string> lines; // what the inventory printed
    std::string err;
    std::vector<std::string> clears; // ClearBackground calls
};

// Puts `top` ahead of the inventory, so that _Api is already set when the inventory tests it. The
// inventory defines _Init alone; a caller asking for frames has to define _Update and _Draw in
// `top`, or each frame adds two error lines to err.
Level RunLevel(const std::string& top, int frames = 0) {
    rl::reset();
    rl::frames = frames;
    const std::string path = WriteScript(top + "\n" + inventory);
    Level r{};
    CaptureStdout();
    CaptureStderr();
    {
        Engine engine("TEST", 800, 600, 60, path.c_str());
        // Read before Run: the constructor has already executed the top level and settled the
        // level by then.
        r.level = engine.ApiLevel();
        engine.Run();
    }
    r.err = GetCapturedStderr();
    const std::string out = GetCapturedStdout();
    // If the dashed line is absent, reading starts at 0 instead of past the end, so substr does
    // not throw and the comparison in the test shows what was printed.
    const size_t start = out.find("--------------------\n");
    std::istringstream in(out.substr(start == std::string::npos ? 0 : start + 21));
    // Stops at the "level" line that the inventory prints last, which keeps later output out of
    // the list. It is a prefix test, so no table name may begin with "level".
    for (std::string line; std::getline(in, line) && line.rfind("level", 0) != 0;)
        r.lines.push_back(line);
    r.clears = rl::calls_of("ClearBackground");
    return r;
}

// " function" is nine characters long, so "draw.rect function" becomes "draw.rect". The size test
// comes first because size() - 9 is unsigned and would wrap on a shorter line. The input order is
// kept.
std::vector<std::string> FunctionsOf(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.size() > 9 && l.compare(l.size() - 9, 9, " function") == 0)
            out.push_back(l.substr(0, l.size() - 9));
    return out;
}

// The tables, functions and constants that types/luahost.lua declares after
// its line "-- Level 2 ---...", as the inventory prints them ("name",
// "table.name function", "table.NAME integer value"), sorted
std::vector<std::string> DeclaredAtLevelTwo() {
    std::ifstream in(std::string(LUAHOST_SOURCE_DIR) + "/types/luahost.lua");
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns a vector.
    EXPECT_TRUE(in) << "types/luahost.lua";
    // regex_match has to match the whole line. After the marker, a line fitting none of the three
    // forms is dropped without notice, so a declaration written differently, such as one spread
    // over several lines, would show up as a difference in the test that compares the lists.
    const std::regex level2("^-- Level 2 -+$");
    const std::regex table("^([a-z]+) = \\{\\}$");
    const std::regex function("^function ([a-z]+\\.[a-z_]+)\\(.*\\) end$");
    const std::regex constant("^([a-z]+\\.[A-Z0-9_]+) = (-?[0-9]+)$");
    std::vector<std::string> out;
    bool after = false;
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_match(line, level2))
            after = true;
        else if (!after)
            continue;
        else if (std::regex_match(line, m, table))
            out.push_back(m[1]);
        else if (std::regex_match(line, m, function))
            out.push_back(m[1].str() + " function");
        else if (std::regex_match(line, m, constant))
            out.push_back(m[1].str() + " integer " + m[2].str());
    }
    EXPECT_TRUE(after) << "no level-2 line in types/luahost.lua";
    // Sorts by byte value, which is also table.sort's order for strings in the C locale. The two
    // lists are compared element by element, so they have to agree on order.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Pins level 1 by name and level 2 by difference. A function added to level 1 must be added to
// this list; one added to level 2 must be declared in types/luahost.lua below its level-2 line.
TEST(ApiLevel, LevelOneIsExactlyTheSixTablesAndLevelTwoOnlyAdds) {
    const Level one = RunLevel("");
    EXPECT_EQ(one.level, 1);
    EXPECT_EQ(one.err, "");
    const std::vector<std::string> level1_functions = {
        "draw.bezier",  "draw.circle",   "draw.color",     "draw.cube",    "draw.ellipse",
        "draw.line",    "draw.model",    "draw.pixel",     "draw.rawtext", "draw.rect",
        "draw.texture", "draw.triangle", "key.down",       "key.pressed",  "key.released",
        "key.set_exit", "key.up",        "load.font",      "load.image",   "load.model",
        "load.music",   "load.sound",    "load.texture",   "load.wave",    "mouse.down",
        "mouse.pos",    "mouse.pressed", "mouse.released", "mouse.up",     "set.pos",
        "set.size",     "set.title",
    };
    EXPECT_EQ(FunctionsOf(one.lines), level1_functions);
    std::vector<std::string> tables;
    // A field's line always has a space before its type, so a line without one is a bare table
    // name.
    for (const std::string& l : one.lines)
        if (l.find(' ') == std::string::npos)
            tables.push_back(l);
    EXPECT_EQ(tables, (std::vector<std::string>{"draw", "gamepad", "key", "load", "mouse", "set"}));

    // Level 2: the same lines, constants and their values included, and
    // exactly the additions
    const Level two = RunLevel("_Api = 2");
    EXPECT_EQ(two.level, 2);
    EXPECT_EQ(two.err, "");
    std::vector<std::string> added;
    // Both inputs must be sorted. Lines include the constants' values, so a constant whose value
    // differs at level 2 would appear here as added, and its level 1 line would be missed by
    // std::includes below.
    std::set_difference(two.lines.begin(), two.lines.end(), one.lines.begin(), one.lines.end(),
                        std::back_inserter(added));
    // What the editor definitions declare after their level-2 line, in the
    // inventory's words (the reference says the same: tests/e2e/test_reference.py)
    EXPECT_EQ(added, DeclaredAtLevelTwo());
    EXPECT_TRUE(
        std::includes(two.lines.begin(), two.lines.end(), one.lines.begin(), one.lines.end()));
    // _Api = 1 and 2.0 are levels too
    EXPECT_EQ(RunLevel("_Api = 1").lines, one.lines);
    EXPECT_EQ(RunLevel("_Api = 2.0").level, 2);
}

// Every function of the tables that reads the cache carries it as its
// closure's one upvalue; every other function has none
TEST(ApiLevel, OnlyTheCacheReadersCarryTheCacheAsTheirOneUpvalue) {
    const std::vector<std::string> standard = {"_G",        "string", "table",  "math",
                                               "coroutine", "utf8",   "package"};
    const std::vector<std::string> level1_readers = {
        "draw.model", "draw.texture", "load.font",    "load.image", "load.model",
        "load.music", "load.sound",   "load.texture", "load.wave",
    };
    for (const int level : {1, 2}) {
        SCOPED_TRACE(level);
        rl::reset();
        NewGameState();
        Script script(true);
        Cache cache;
        PublishApi(script, cache, level);
        lua_State* L = script.L;
        std::vector<std::string> readers;
        lua_pushglobaltable(L);
        // Walks _G on the Lua stack: the key sits at -2 and the value at -1. lua_settop(L, -2)
        // pops the value and leaves the key for lua_next, and it runs after `continue` too. The
        // keys must be strings, since lua_tostring converts a number key in place and that
        // confuses lua_next.
        for (lua_pushnil(L); lua_next(L, -2) != 0; lua_settop(L, -2)) {
            const std::string table = lua_tostring(L, -2);
            if (!lua_istable(L, -1) ||
                std::find(standard.begin(), standard.end(), table) != standard.end())
                continue;
            for (lua_pushnil(L); lua_next(L, -2) != 0; lua_settop(L, -2)) {
                if (!lua_iscfunction(L, -1))
                    continue;
                const std::string name = table + "." + lua_tostring(L, -2);
                // Pushes nothing when there is no such upvalue, so `continue` leaves the stack as
                // the loop expects. Otherwise the upvalue is on top and the function moves to -2,
                // which is why the next query uses -2 and the settop after it pops the upvalue.
                if (lua_getupvalue(L, -1, 1) == nullptr)
                    continue;
                readers.push_back(name);
                EXPECT_EQ(lua_touserdata(L, -1), &cache) << name;
                EXPECT_EQ(lua_getupvalue(L, -2, 2), nullptr) << name;
                lua_settop(L, -2);
            }
        }
        lua_settop(L, 0);
        std::sort(readers.begin(), readers.end());
        std::vector<std::string> expected = level1_readers;
        if (level == 2) {
            for (const char* name : {"draw.measure", "draw.sprite", "draw.text", "get.image_size",
                                     "get.line_height", "get.texture_size"})
                expected.push_back(name);
            // Every function of sound and music reads the cache
            for (const char* table : {"sound", "music"}) {
                // Takes every field of the two tables as expected, whatever its type. A function
                // without the upvalue, or a constant, would be missing from `readers` and fail the
                // comparison.
                lua_getglobal(L, table);
                for (lua_pushnil(L); lua_next(L, -2) != 0; lua_settop(L, -2))
                    expected.push_back(std::string(table) + "." + lua_tostring(L, -2));
                lua_settop(L, 0);
            }
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(readers, expected);
    }
}

// A rejected value costs one line on stderr, and the game then gets level 1's complete inventory,
// not a mixture. 1.5 and 2^53 are numbers and still rejected, while 2.0 is accepted in the test
// further up.
TEST(ApiLevel, OtherValuesAreReportedOnceAndGiveLevelOne) {
    const Level one = RunLevel("");
    const struct {
        const char* top;
        // The value as the message prints it. Strings are quoted, so '2' can be told from the
        // number 2. 2^53 is a float and Lua prints 14 significant digits: 9007199254740992 rounds
        // to 9.0071992547410e+15, and the trailing zero is dropped.
        const char* shown;
    } cases[] = {
        {"_Api = 3", "3"},
        {"_Api = 0", "0"},
        {"_Api = -2", "-2"},
        {"_Api = 1.5", "1.5"},
        {"_Api = '2'", "\"2\""},
        {"_Api = true", "true"},
        {"_Api = 2^53", "9.007199254741e+15"},
        {"_Api = setmetatable({}, {__tostring = function() return 'two' end})", "two"},
    };
    for (const auto& c : cases) {
        const Level r = RunLevel(c.top);
        EXPECT_EQ(r.level, 1) << c.top;
        EXPECT_EQ(r.err, std::string("[Lua Error] _Api = ") + c.shown +
                             " is not an API level of this host (1 to 2); running at level 1\n")
            << c.top;
        EXPECT_EQ(r.lines, one.lines) << c.top;
    }
}

// When __tostring raises, its error replaces the usual message instead of adding to it. A value
// reachable through __index alone counts as unset, which gives level 1 without any error line.
TEST(ApiLevel, ReadsTheGlobalRawAndReportsARaisingValue) {
    const Level one = RunLevel("");
    // A value whose __tostring raises: that error, once, and level 1
    const Level raising =
        RunLevel("_Api = setmetatable({}, {__tostring = function() error('no text', 0) end})");
    EXPECT_EQ(raising.level, 1);
    EXPECT_EQ(raising.err, "[Lua Error] no text\n");
    EXPECT_EQ(raising.lines, one.lines);
    // _Api offered only through _G's __index is not set; a raising __index
    // is not run by the read
    const Level indexed = RunLevel("setmetatable(_G, {__index = function(t, k)"
                                   " if k == '_Api' then return 2 end end})");
    EXPECT_EQ(indexed.level, 1);
    EXPECT_EQ(indexed.err, "");
    const Level guarded = RunLevel("_Api = 2\nsetmetatable(_G, {__index = function(t, k)"
                                   " if k == '_Api' then error('read me raw', 0) end end})");
    EXPECT_EQ(guarded.level, 2);
    EXPECT_EQ(guarded.err, "");
}

TEST(ApiLevel, BackgroundIsGreyAtLevelOneAndTheSetColourFromTheNextFrame) {
    const std::string grey = "ClearBackground({130,130,130,255})";
    const Level one = RunLevel("function _Update() end function _Draw() end", 2);
    EXPECT_EQ(one.clears, (std::vector<std::string>{grey, grey}));
    // The colour is set in the second frame's _Draw, after that frame has already been cleared, so
    // frames 1 and 2 are grey and frames 3 and 4 have the new colour.
    const Level two = RunLevel("_Api = 2\nlocal n = 0\nfunction _Update() end\n"
                               "function _Draw() n = n + 1 if n == 2 then"
                               " set.background(10, 20, 30) end end",
                               4);
    EXPECT_EQ(two.err, "");
    const std::string set = "ClearBackground({10,20,30,255})";
    EXPECT_EQ(two.clears, (std::vector<std::string>{grey, grey, set, set}));
}

namespace {

// What the frame after a reload shows: the recorded calls whose name starts
// with `prefix`, and the error lines of the reload and that frame
struct AfterReload {
    std::vector<std::string> calls;
    std::string err;
};

// Runs `first` for a frame, reloads into `second` (the same file, rewritten)
// and runs one frame of it
AfterReload ReloadInto(const std::string& first, const std::string& second,
                       const std::string& prefix) {
    // Steps the engine by hand with Start, Frame and Reload instead of Run, so the reload falls
    // exactly between two frames. The 100 leaves ample room for the two that are used.
    rl::reset();
    rl::frames = 100;
    const std::string path = WriteScript(first);
    AfterReload r;
    CaptureStdout();
    CaptureStderr();
    {
        Engine engine("TEST", 800, 600, 60, path.c_str());
        engine.Start();
        engine.Frame();
        // Same path, new content, closed at the semicolon and so complete when Reload reads it.
        // Clearing the calls next drops the first game's, leaving those of the reload and the
        // frame after it.
        std::ofstream(path) << second;
        rl::calls.clear();
        engine.Reload();
        engine.Frame();
        // Collected while the engine is alive, which keeps the calls made by its teardown out of
        // the result.
        r.calls = rl::calls_of(prefix);
    }
    // This capture spans the engine's whole life, so an empty string means that the first game and
    // the teardown raised nothing either.
    r.err = GetCapturedStderr();
    GetCapturedStdout();
    return r;
}

} // namespace

// Each row changes one setting in a first game; the second game sets nothing
// and must find the default, as a game launched fresh does
TEST(Reload, TakesBackEverythingTheOldGameSet) {
    const struct {
        const char* setting;
        const char* first;  // body of the first game's _Init
        const char* second; // body of the second game's _Draw
        // "DrawText(" includes the bracket because a bare DrawText would also match DrawTexture.
        // "DrawTexture" goes without one, so longer names starting that way count too.
        const char* prefix; // the calls looked at after the reload
        // An empty list means that no such call may happen: the window keeps its title, size and
        // position, the canvas is gone, and the old texture is no longer cached, so nothing is
        // drawn for it.
        std::vector<std::string> expected;
        // The camera row asks for 2 because it calls camera.to_world. With the old camera
        // forgotten, screen position 0 maps to 0.0.
        int second_level = 1; // the API level the second game asks for
    } cases[] = {
        {"draw colour",
         "draw.color(255, 0, 0, 255)",
         "draw.rect(1, 2, 3, 4)",
         "DrawRectanglePro",
         {"DrawRectanglePro([1,2,3,4], (0,0), 0, {255,255,255,255})"}},
        {"exit key", "key.set_exit(key.Q)", "", "SetExitKey", {"SetExitKey(256)"}},
        {"background",
         "set.background(1, 2, 3)",
         "",
         "ClearBackground",
         {"ClearBackground({130,130,130,255})"}},
        {"master volume", "set.volume(0.25)", "", "SetMasterVolume", {"SetMasterVolume(1)"}},
        {"draw colour of level 2",
         "draw.color(1, 2, 3)",
         "draw.rect(1, 2, 3, 4)",
         "DrawRectanglePro",
         {"DrawRectanglePro([1,2,3,4], (0,0), 0, {255,255,255,255})"}},
        {"hidden cursor", "mouse.hide()", "", "ShowCursor", {"ShowCursor()"}},
        {"resizable window",
         "set.resizable(true)",
         "",
         "ClearWindowState",
         {"ClearWindowState(" + std::to_string(FLAG_WINDOW_RESIZABLE) + ")"}},
        {"fullscreen", "set.fullscreen(true)", "", "ToggleFullscreen", {"ToggleFullscreen()"}},
        {"canvas", "set.canvas(320, 180)", "draw.rect(1, 2, 3, 4)", "BeginTextureMode", {}},
        {"camera",
         "camera.begin(10, 20, 2)",
         "draw.rawtext(tostring(camera.to_world(0, 0)), 0, 0, 10)",
         "DrawText(",
         {"DrawText(0.0, 0, 0, 10, {255,255,255,255})"},
         2},
        // The window's own: its title, size and position stay
        {"title", "set.title('old')", "", "SetWindowTitle", {}},
        {"size", "set.size(640, 480)", "", "SetWindowSize", {}},
        {"position", "set.pos(5, 6)", "", "SetWindowPosition", {}},
        {"cached texture",
         "load.texture('t', 'a.png')",
         "draw.texture('t', 0, 0)",
         "DrawTexture",
         {}},
        {"level 2's tables",
         "",
         "draw.rawtext(tostring(get), 0, 0, 10)",
         "DrawText(",
         {"DrawText(nil, 0, 0, 10, {255,255,255,255})"}},
        {"globals",
         "kept = 'old'",
         "draw.rawtext(tostring(kept), 0, 0, 10)",
         "DrawText(",
         {"DrawText(nil, 0, 0, 10, {255,255,255,255})"}},
    };
    for (const auto& c : cases) {
        // The first game runs at level 2 so that each setter exists, and sets its value in _Init,
        // before its frame. The second mostly runs at level 1, so the reload must also read _Api
        // afresh.
        const std::string first = std::string("_Api = 2\nfunction _Init() ") + c.first + " end\n" +
                                  "function _Update() end\nfunction _Draw() end\n";
        const std::string second = "_Api = " + std::to_string(c.second_level) +
                                   "\nfunction _Update() end\nfunction _Draw() " + c.second +
                                   " end\n";
        const AfterReload r = ReloadInto(first, second, c.prefix);
        EXPECT_EQ(r.calls, c.expected) << c.setting;
        EXPECT_EQ(r.err, "") << c.setting;
    }
}

// In development mode the _Api error goes through the same fold and band as
// a script's errors, and stays in the band after errors would have faded
TEST(ApiLevel, DevelopmentModeShowsTheApiErrorInTheBand) {
    rl::reset();
    rl::frames = 100;
    const std::filesystem::path game = OwnTempDir("luahost_dev_api_band");
    std::filesystem::create_directories(game);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(game); // the watcher scans the working directory
    std::ofstream("main.lua") << "_Api = 3\nfunction _Update() end\nfunction _Draw() end\n";
    std::vector<std::string> shown;
    CaptureStdout();
    CaptureStderr();
    {
        Engine engine("TEST", 800, 600, 60, "main.lua", true);
        engine.Start();
        engine.Frame();
        // Moves the double's clock well past quiet_time. The message is drawn once in each frame,
        // so a total of 2 proves that it was still shown after the wait, while stderr has it once.
        rl::time += 2 * Dev::quiet_time;
        engine.Frame();
        shown = rl::calls_of("DrawText(_Api = 3 is not an API level of this host");
    }
    const std::string err = GetCapturedStderr();
    GetCapturedStdout();
    // Goes back before deleting, since some platforms refuse to remove the current directory. The
    // engine is already gone by then.
    std::filesystem::current_path(before);
    std::filesystem::remove_all(game);
    EXPECT_EQ(err, "[Lua Error] _Api = 3 is not an API level of this host (1 to 2); running at "
                   "level 1\n");
    EXPECT_EQ(shown.size(), 2u);
}

// The engine without development mode is built but not run, because its _Update would never
// return. The other one really loops until the watchdog steps in, so this test takes more than a
// second.
TEST(Engine, OnlyDevelopmentModesWatchdogStopsAnEndlessLoopAndNoHookIsSetBefore) {
    rl::reset();
    rl::frames = 1;
    const std::string path = WriteScript("function _Update() while true do end end\n"
                                         "function _Draw() print('drawn') end\n");
    CaptureStdout();
    CaptureStderr();
    {
        Engine off("TEST", 800, 600, 60, path.c_str());
        EXPECT_EQ(lua_gethook(off.script.L), nullptr);
    }
    {
        // Development mode sets a hook only once a call has run too long
        Engine on("TEST", 800, 600, 60, path.c_str(), true);
        EXPECT_EQ(lua_gethook(on.script.L), nullptr);
        on.Run();
    }
    const std::string err = GetCapturedStderr();
    const std::string out = GetCapturedStdout();
    // The script's path comes before ":1:" and varies by machine, so matching begins at the line
    // number, 1, where the loop stands.
    EXPECT_NE(err.find(":1: stopped: ran for more than a second without returning"),
              std::string::npos)
        << err;
    // The frame went on past the stopped callback
    EXPECT_NE(out.find("drawn\n"), std::string::npos) << out;
}
