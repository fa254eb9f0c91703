// Level 2's store unit: the game's name (_Id) and its data folder, against a
// real folder.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include <gtest/gtest.h>

#include "Script.h"
#include "files/game_folder.h"
#include "level2/store.h"
#include "raylib_double.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Publishes the level 2 store for a game whose script may set _Id, then checks which folder a save
// really lands in and what a refused name reports. The data home points at a temporary root,
// removed with its contents after each test. Publish has to come before SavedIn, because it
// creates the Script whose store.save is then used.
class GameName : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep test runs side by side out of each other's folders.
        root = std::filesystem::temp_directory_path() /
               ("luahost_id_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        setenv("XDG_DATA_HOME", root.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(root);
    }
    // Publishes the store after `top` ran; gives the error lines
    std::string Publish(const std::string& top) {
        rl::reset();
        // A new Script for each call, so an _Id from an earlier Publish cannot carry over.
        script = std::make_unique<Script>(true);
        script->Run(top.c_str());
        // Starts after the script has run, so the text holds only what publishing the store
        // reports.
        CaptureStderr();
        script->Protect([](Script& s, void*) { level2::send_store(s); }, nullptr);
        return GetCapturedStderr();
    }
    bool SavedIn(const std::filesystem::path& folder) {
        script->Run("store.save('best', '42')");
        return std::filesystem::exists(folder / "best.txt");
    }
    std::filesystem::path root;
    std::unique_ptr<Script> script;
};

TEST_F(GameName, ANamedGameSavesInItsNameWhereverItLies) {
    EXPECT_EQ(Publish("_Id = 'snow-hopper'"), "");
    EXPECT_TRUE(SavedIn(root / "luahost" / "snow-hopper"));
    // With a name, the game's path plays no part, so a moved game finds its saves again.
    EXPECT_EQ(files::store_folder("/a/game", "snow-hopper"),
              files::store_folder("/b/other", "snow-hopper"));
    EXPECT_EQ(Publish("_Id = 'Snow.Hopper_2'"), "");
    EXPECT_TRUE(SavedIn(root / "luahost" / "Snow.Hopper_2"));
    // No name: the folder of the game's path, as before
    EXPECT_EQ(Publish(""), "");
    EXPECT_TRUE(SavedIn(files::store_folder(rl::working_directory)));
}

TEST_F(GameName, RefusedNamesGiveOneLineAndTheDefaultFolder) {
    // Strings are shown in quotes, other values bare. A null second entry means that only the
    // prefix and the line count are checked. The name with a zero byte is shown up to that byte,
    // and the accented letter fails because it is two non-ASCII bytes in UTF-8.
    const std::pair<const char*, const char*> refused[] = {
        {"_Id = '../up'", "_Id = \"../up\""},
        {"_Id = 'a/b'", "_Id = \"a/b\""},
        {"_Id = ''", "_Id = \"\""},
        {"_Id = '..'", "_Id = \"..\""},
        {"_Id = 'game.'", "_Id = \"game.\""},
        {"_Id = 'CON'", "_Id = \"CON\""},
        {"_Id = 'lpt1.save'", "_Id = \"lpt1.save\""},
        {"_Id = ('x'):rep(65)", nullptr},
        {"_Id = 'a\\0b'", "_Id = \"a\""},
        {"_Id = 'caf\\u{e9}'", "_Id = \"caf\xc3\xa9\""},
        {"_Id = 42", "_Id = 42"},
        {"_Id = true", "_Id = true"},
    };
    for (const auto& [top, shown] : refused) {
        const std::string err = Publish(top);
        EXPECT_EQ(err.rfind("[Lua Error] ", 0), 0u) << top;
        if (shown != nullptr) {
            EXPECT_EQ(err, std::string("[Lua Error] ") + shown +
                               " is not a game name (1 to 64 letters, digits, '-', '_' or '.'); "
                               "saving in the game folder's own data folder\n")
                << top;
        }
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << top;
        EXPECT_TRUE(SavedIn(files::store_folder(rl::working_directory))) << top;
    }
    // The accepted side of the limits: 64 characters against the 65 refused above, a number beyond
    // the reserved device names, and a dot in front where one at the end is refused.
    EXPECT_TRUE(files::valid_game_id(std::string(64, 'x')));
    EXPECT_TRUE(files::valid_game_id("com10"));
    EXPECT_TRUE(files::valid_game_id(".hidden-but-fine"));
}
