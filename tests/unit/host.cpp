/*
 * Runs Lua snippets in a script state and cache made anew for each test, and checks what they
 * print on standard error, return or record in rl::calls. Exec does the running; Error, Ok and
 * Eval build on it, and the level 2 fixture's table checks build on those.
 */
#include "host.h"

#include <unistd.h>

#include "engine.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

void Host::SetUp() {
    rl::reset();
    NewGameState();
    script = std::make_unique<Script>(true);
    cache = std::make_unique<Cache>();
    PublishApi(*script, *cache, level);
    rl::calls.clear();
}

void Host::TearDown() {
    // The reverse of the order in SetUp, so the state outlives the cache.
    cache.reset();
    script.reset();
}

std::string Host::Exec(const std::string& code) {
    lua_State* L = script->L;
    const int top = lua_gettop(L);
    // Cleared first, so that code that does not compile cannot run the previous snippet's
    // function.
    lua_pushnil(L);
    lua_setglobal(L, "_T");
    script->Run(("function _T() " + code + "\nend").c_str());
    EXPECT_EQ(lua_getglobal(L, "_T"), LUA_TFUNCTION) << "does not compile: " << code;
    lua_settop(L, top);
    CaptureStderr();
    script->Call("_T");
    EXPECT_EQ(lua_gettop(L), top);
    return GetCapturedStderr();
}

std::string Host::Error(const std::string& code) {
    const std::string err = Exec(code);
    const std::string chunk = "[Lua Error] [string \"";
    const size_t at = err.find("\"]:1: ");
    if (err.rfind(chunk, 0) != 0 || at == std::string::npos)
        return err;
    // Skips the six characters of "]:1: with its space, so [Lua Error] [string "..."]:1: no
    // becomes [Lua Error] no.
    return "[Lua Error] " + err.substr(at + 6);
}

void Host::Ok(const std::string& code) {
    EXPECT_EQ(Exec(code), "") << code;
}

std::string Host::Eval(const std::string& expr) {
    Ok("_R = tostring(" + expr + ")");
    lua_getglobal(script->L, "_R");
    std::string out = lua_tostring(script->L, -1);
    lua_settop(script->L, -2);
    return out;
}

void LevelTwoHost::SetUp() {
    // Set first, because Host::SetUp hands it to PublishApi.
    level = 2;
    Host::SetUp();
    Ok("draw.color(255, 255, 255)");
    rl::calls.clear();
}

void LevelTwoHost::TearDown() {
    ResetGameState();
    Host::TearDown();
}

LevelTwoHost::Calls LevelTwoHost::Made(const std::string& code) {
    rl::calls.clear();
    Ok(code);
    return rl::calls;
}

void LevelTwoHost::ExpectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(Made(c.code), c.calls) << c.code;
}

void LevelTwoHost::ExpectErrors(const std::vector<std::pair<const char*, std::string>>& cases) {
    for (const auto& [code, message] : cases) {
        rl::calls.clear();
        EXPECT_EQ(Error(code), "[Lua Error] " + message + "\n") << code;
        // A rejected call must fail before it reaches raylib.
        EXPECT_TRUE(rl::calls.empty()) << code;
    }
}

std::string ArgError(int pos, const std::string& fn, const std::string& reason) {
    return "bad argument #" + std::to_string(pos) + " to '" + fn + "' (" + reason + ")";
}

std::filesystem::path OwnTempDir(const std::string& stem) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name and process id keep parallel runs apart; the folder is only named here, not made.
    return std::filesystem::path(::testing::TempDir()) /
           (stem + "_" + (test != nullptr ? test->name() : "") + "_" + std::to_string(getpid()));
}
