// Test fixture: a sandboxed Script with every API table published against a
// Cache, raylib replaced by the recording double, standard error captured.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Script.h"
#include "cache.h"
#include "game_state.h"
#include "raylib_double.h"

class Host : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs `code` as the body of a callback through Script::Call; gives what
    // it wrote on standard error
    std::string Exec(const std::string& code);
    // Runs `code` as above and gives its error line without Lua's position
    // prefix of the calling line ("[Lua Error] bad argument ...\n")
    std::string Error(const std::string& code);
    // Runs `code` as above and expects no error line
    void Ok(const std::string& code);
    // Evaluates a Lua expression inside a callback and gives tostring of it
    std::string Eval(const std::string& expr);

    // The API level SetUp publishes; a fixture of level 2 sets it first
    int level = 1;
    std::unique_ptr<Script> script;
    std::unique_ptr<Cache> cache;
    // The colour that set.background writes (the game's settings)
    Color& background = game_state.background;
};

// Level 2 published, the draw colour opaque white and no call recorded; the
// game's settings back to a new game's at the end
class LevelTwoHost : public Host {
  protected:
    using Calls = std::vector<std::string>;
    // A line of Lua and the raylib calls it makes
    struct Case {
        const char* code;
        Calls calls;
    };
    // Opaque white as the double writes a colour
    static inline const std::string white = "{255,255,255,255}";

    void SetUp() override;
    void TearDown() override;
    // The raylib calls `code` makes (and no error line)
    Calls Made(const std::string& code);
    void ExpectCases(const std::vector<Case>& cases);
    // Each line's error, with no raylib call made
    void ExpectErrors(const std::vector<std::pair<const char*, std::string>>& cases);
};

// "bad argument #N to 'fn' (reason)" as Lua words it, inside an error line
std::string ArgError(int pos, const std::string& fn, const std::string& reason);

// A folder of the test's own under the temporary folder: the stem, the test's
// name and the process, so tests run side by side (ctest -j, two checkouts)
// never share one
std::filesystem::path OwnTempDir(const std::string& stem);
