// The level line read from main.lua's text, and module names to files.
#include <string>

#include <gtest/gtest.h>

#include "level2/api_line.h"
#include "modules/modules.h"

// declared_level answers 2 only when "_Api = 2" is a whole statement that starts its line, with
// nothing before it but a byte order mark, a #! line, blanks or finished comments. Whatever else
// the text holds gives 0, "_Api = 1" included, so 0 means "level 2 not declared" and is not an
// error.
TEST(ApiLine, OnlyTheFirstStatementOnALineOfItsOwnDeclaresLevel2) {
    struct Case {
        const char* text;
        int level;
    } cases[] = {
        {"_Api = 2\n", 2},
        {"_Api=2", 2},
        {"  _Api\t=  2 ;  -- level two\r\nprint(1)", 2},
        {"\xEF\xBB\xBF#!/usr/bin/lua\n_Api = 2\n", 2},
        {"-- a game\n\n--[==[ header\n]] still ]==]\n_Api = 2\n", 2},
        {"--[[ a ]] --[[ b ]]\n_Api = 2\n", 2},
        {"", 0},
        {"_Api = 1\n", 0},
        {"_Api = 2.0\n", 0},
        {"_Api = 20\n", 0},
        {"_Api = 2 + 1\n", 0},
        {"_Api = 2 --[[ x ]] + 1\n", 0},
        {"_Api = 2; x = 1\n", 0},
        {"_API = 2\n", 0},
        {"local _Api = 2\n", 0},
        {"x = 1\n_Api = 2\n", 0},
        {"--[[ a ]] _Api = 2\n", 0},
        {"--[[ never closed\n_Api = 2\n", 0},
        {"_Api = \"2\"\n", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(level2::declared_level(c.text), c.level) << c.text;
}

// Dots part the folders, so "lib.vector" becomes lib/vector.lua, or lib/vector/init.lua when the
// second argument is true. An empty part, as in "a..b" or "x.", is refused, and so are slashes,
// colons and blanks.
TEST(Modules, NamesMapToFilesInsideTheFolderOnly) {
    struct Case {
        const char* name;
        const char* file; // null: refused
        const char* init;
    } cases[] = {
        {"player", "player.lua", "player/init.lua"},
        {"lib.vector", "lib/vector.lua", "lib/vector/init.lua"},
        {"a-b.c_d.E9", "a-b/c_d/E9.lua", "a-b/c_d/E9/init.lua"},
        {"", nullptr, nullptr},
        {"..", nullptr, nullptr},
        {"../x", nullptr, nullptr},
        {".x", nullptr, nullptr},
        {"x.", nullptr, nullptr},
        {"a..b", nullptr, nullptr},
        {"/etc/passwd", nullptr, nullptr},
        {"a\\b", nullptr, nullptr},
        {"c:x", nullptr, nullptr},
        {"a b", nullptr, nullptr},
        {"a/b", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        char file[modules::max_name], init[modules::max_name];
        const bool ok = modules::file_of(c.name, false, file, sizeof file);
        const bool ok_init = modules::file_of(c.name, true, init, sizeof init);
        // Both forms must agree, since a refusal here comes from the name and not from the form
        // asked for.
        EXPECT_EQ(ok, c.file != nullptr) << c.name;
        EXPECT_EQ(ok_init, c.file != nullptr) << c.name;
        // The buffers start uninitialized, so they are compared only after a success.
        if (ok && c.file != nullptr) {
            EXPECT_STREQ(file, c.file);
            EXPECT_STREQ(init, c.init);
        }
    }
    // A name too long for the room is refused, not cut
    const std::string longest(modules::max_name - sizeof "/init.lua", 'a');
    char file[modules::max_name];
    // sizeof "/init.lua" is 10 with its closing zero, so this name fills the buffer to its last
    // byte, and one letter more has no room.
    EXPECT_TRUE(modules::file_of(longest.c_str(), true, file, sizeof file));
    EXPECT_FALSE(modules::file_of((longest + "a").c_str(), true, file, sizeof file));
}
