// Test fixture: a sandboxed Script with every API table published against a
// Cache, raylib replaced by the recording double, standard error captured.
#pragma once

#include <memory>
#include <string>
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

// "bad argument #N to 'fn' (reason)" as Lua words it, inside an error line
std::string ArgError(int pos, const std::string& fn, const std::string& reason);
