// Level 2's functions against the recording double: draw.text, draw.measure,
// draw.sprite, set.background, the get table; the store table against a real
// data folder in a temporary directory.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host.h"

#include "files/game_folder.h"

namespace fs = std::filesystem;

namespace {

// Checks the level 2 drawing, measuring, background and get functions by comparing the exact
// raylib calls a Lua snippet makes, then the store table by looking at real files. The fixture
// raises the level before the host is set up and fixes the draw colour, so expected calls can be
// written as plain text. Fonts and textures are loaded first, and their numbers are read back from
// the cache to build that text. The store fixture adds a directory per test and points
// XDG_DATA_HOME at it before the tables are published.
const char* const white = "{255,255,255,255}";

// A snippet with the full list of calls it should make, in order. The lists are compared whole, so
// an extra call fails as surely as a missing one.
struct Case {
    const char* code;
    std::vector<std::string> calls;
};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so the caller's comparison fails instead of an exception being thrown.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

class Level2 : public Host {
  protected:
    void SetUp() override {
        // Set before Host::SetUp so that the base set-up already sees level 2.
        level = 2;
        Host::SetUp();
        // Opaque white from here on, which is why expected calls can end in the text of `white`.
        Ok("draw.color(255, 255, 255, 255)");
    }
    // The calls that `code` makes, which raises no error
    std::vector<std::string> Calls(const std::string& code) {
        // Drops what earlier snippets recorded, so the result holds the calls of `code` alone.
        rl::calls.clear();
        Ok(code);
        return rl::calls;
    }
    // "font#N" of the font cached under `name`
    std::string FontOf(const char* name) {
        // find leaves the cache unchanged when the name is missing, where operator[] would add an
        // entry. EXPECT_NE does not stop the function, so the return below still has to guard
        // against end(). The glyph count serves as the font's number in the recorded text.
        const auto found = cache->fonts.find(name);
        EXPECT_NE(found, cache->fonts.end()) << name;
        return found == cache->fonts.end() ? ""
                                           : "font#" + std::to_string(found->second.glyphCount);
    }
    // Works as FontOf does, with the texture's id as its number.
    std::string TextureOf(const char* name) {
        const auto found = cache->textures.find(name);
        EXPECT_NE(found, cache->textures.end()) << name;
        return found == cache->textures.end() ? "" : "texture#" + std::to_string(found->second.id);
    }
};

// A named font gets the size as given and a spacing of 0 unless one is passed. With nil the
// default font is fetched first, the size is cut to a whole number of at least 10, and the spacing
// defaults to a tenth of that, also whole. So 5 becomes 10 with spacing 1, and 39.5 becomes 39
// with spacing 3.
TEST_F(Level2, TextAndMeasureUseTheNamedFontOrTheDefaultOneAsRawtextDoes) {
    Ok("load.font('ui', 'ui.ttf', 24); load.font('big', 'big.ttf', 64)");
    const std::string w = white, ui = FontOf("ui"), big = FontOf("big");
    // 1e300 is too large for a float and arrives as inf. Text ends at its first zero byte, and the
    // number 7 is accepted as text.
    const Case cases[] = {
        {"draw.text('ui', 'hi', 1.5, 2, 24)",
         {"DrawTextEx(" + ui + ", hi, (1.5,2), 24, 0, " + w + ")"}},
        {"draw.text('big', 'a\\0b', -3, 1e300, 64.5, '2')",
         {"DrawTextEx(" + big + ", a, (-3,inf), 64.5, 2, " + w + ")"}},
        {"draw.text('ui', 7, 0, 0, 10, nil, 'extra')",
         {"DrawTextEx(" + ui + ", 7, (0,0), 10, 0, " + w + ")"}},
        // No font: raylib's own, sized and spaced as draw.rawtext draws it
        {"draw.text(nil, 'hi', 3, 4, 20)",
         {"GetFontDefault()", "DrawTextEx(default font, hi, (3,4), 20, 2, " + w + ")"}},
        {"draw.text(nil, 'hi', 3, 4, 5)",
         {"GetFontDefault()", "DrawTextEx(default font, hi, (3,4), 10, 1, " + w + ")"}},
        {"draw.text(nil, 'hi', 3, 4, 25.9, 0.5)",
         {"GetFontDefault()", "DrawTextEx(default font, hi, (3,4), 25, 0.5, " + w + ")"}},
        {"draw.measure('ui', 'hello', 24)", {"MeasureTextEx(" + ui + ", hello, 24, 0)"}},
        {"draw.measure('big', 'x', 30, 3)", {"MeasureTextEx(" + big + ", x, 30, 3)"}},
        {"draw.measure(nil, 'hi', 39.5)",
         {"GetFontDefault()", "MeasureTextEx(default font, hi, 39, 3)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Calls(c.code), c.calls) << c.code;
}

TEST_F(Level2, MeasureGivesRaylibsWidthAndHeight) {
    Ok("load.font('ui', 'ui.ttf')");
    // Planted with a fraction in the width, so rounding to whole pixels would show.
    rl::text_extent = Vector2{55.5f, 24.0f};
    EXPECT_EQ(Eval("table.concat({draw.measure('ui', 'hello', 24)}, ' ')"), "55.5 24.0");
    // select counts the results, so this holds even for the built-in font and empty text: two
    // values come back, never one table or nothing.
    EXPECT_EQ(Eval("select('#', draw.measure(nil, '', 10))"), "2");
}

// The arguments after the name are the source x, y, width and height, the destination x and y,
// then the optional destination width and height, origin x and y, and rotation. A missing or nil
// destination side takes the source side's magnitude; the other options default to 0. So the tail
// nil, 48, nil, 3 gives a 16 by 48 destination with origin (0,3).
TEST_F(Level2, SpriteDrawsAPartOfTheTextureIntoItsRectangle) {
    Ok("load.texture('hero', 'hero.png')");
    const std::string w = white, hero = TextureOf("hero");
    const Case cases[] = {
        {"draw.sprite('hero', 0, 0, 16, 16, 100, 100)",
         {"DrawTexturePro(" + hero + ", [0,0,16,16], [100,100,16,16], (0,0), 0, " + w + ")"}},
        // A negative source side flips; the destination takes its magnitude
        {"draw.sprite('hero', 16, 0, -16, -8, 5.5, 6)",
         {"DrawTexturePro(" + hero + ", [16,0,-16,-8], [5.5,6,16,8], (0,0), 0, " + w + ")"}},
        {"draw.sprite('hero', 0, 0, 16, 16, 100, 100, 32, 64, 16, 32, 90)",
         {"DrawTexturePro(" + hero + ", [0,0,16,16], [100,100,32,64], (16,32), 90, " + w + ")"}},
        {"draw.sprite('hero', 0, 0, 16, 16, 1, 2, nil, 48, nil, 3)",
         {"DrawTexturePro(" + hero + ", [0,0,16,16], [1,2,16,48], (0,3), 0, " + w + ")"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Calls(c.code), c.calls) << c.code;
    // The tint is the draw colour in force at the time of the call, alpha included.
    Ok("draw.color(255, 0, 0, 128)");
    EXPECT_EQ(Calls("draw.sprite('hero', 0, 0, 1, 1, 0, 0)"),
              std::vector<std::string>{"DrawTexturePro(" + hero +
                                       ", [0,0,1,1], [0,0,1,1], (0,0), 0, {255,0,0,128})"});
}

TEST_F(Level2, NamesNotCachedLogOneWarningAndDrawNothing) {
    // A texture and a font are kept apart: neither stands for the other
    Ok("load.texture('pic', 'pic.png'); load.font('ui', 'ui.ttf')");
    // Not zero, so the 0.0 0.0 expected further down must come from the missing font and not from
    // the double's measurement.
    rl::text_extent = Vector2{9.0f, 9.0f};
    // The number 5 is taken as the name '5', so it gets a warning and not an argument error.
    const Case cases[] = {
        {"draw.text('pic', 'hi', 0, 0, 10)", {"TraceLog(WARNING, Lua Draw: Font not found 'pic')"}},
        {"draw.text(5, 'hi', 0, 0, 10)", {"TraceLog(WARNING, Lua Draw: Font not found '5')"}},
        {"draw.measure('nope', 'hi', 10)", {"TraceLog(WARNING, Lua Draw: Font not found 'nope')"}},
        {"draw.sprite('ui', 0, 0, 1, 1, 0, 0)",
         {"TraceLog(WARNING, Lua Draw: Texture not found 'ui')"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Calls(c.code), c.calls) << c.code;
    EXPECT_EQ(Eval("table.concat({draw.measure('nope', 'hi', 10)}, ' ')"), "0.0 0.0");
    // A failed lookup must not leave an empty entry behind: still one font and one texture.
    EXPECT_EQ(cache->fonts.size(), 1u);
    EXPECT_EQ(cache->textures.size(), 1u);
}

// Cases with the name 'nope' pair a missing font or texture with a bad later argument. If the
// lookup came first, its warning would be in the call list, which has to stay empty.
TEST_F(Level2, ArgumentErrorsComeBeforeAnyEffect) {
    Ok("load.font('ui', 'ui.ttf'); load.texture('hero', 'hero.png'); set.background(1, 2, 3)");
    struct Bad {
        const char* code;
        std::string message;
    } cases[] = {
        {"draw.text({}, 'hi', 0, 0, 10)", ArgError(1, "text", "string expected, got table")},
        {"draw.text('ui')", ArgError(2, "text", "string expected, got no value")},
        {"draw.text('nope', 'hi', 1, 2)", ArgError(5, "text", "number expected, got no value")},
        {"draw.text('ui', 'hi', 1, 2, 3, {})", ArgError(6, "text", "number expected, got table")},
        {"draw.measure('ui', 'hi')", ArgError(3, "measure", "number expected, got no value")},
        {"draw.measure('nope', nil, 10)", ArgError(2, "measure", "string expected, got nil")},
        {"draw.sprite('hero', 0, 0, 16, 16, 1)",
         ArgError(7, "sprite", "number expected, got no value")},
        {"draw.sprite('nope', 0, 0, 16, 16, 1, 2, 3, 4, 5, 6, 'x')",
         ArgError(12, "sprite", "number expected, got string")},
        {"draw.sprite()", ArgError(1, "sprite", "string expected, got no value")},
        {"set.background(1, 2)", ArgError(3, "background", "number expected, got no value")},
        {"set.background(1, 2, 3, 4.5)",
         ArgError(4, "background", "number has no integer representation")},
        {"set.background(0.5, 2, 3)",
         ArgError(1, "background", "number has no integer representation")},
    };
    for (const auto& c : cases) {
        rl::calls.clear();
        EXPECT_EQ(Error(c.code), "[Lua Error] " + c.message + "\n") << c.code;
        EXPECT_TRUE(rl::calls.empty()) << c.code;
    }
    // The failed calls left the background as it was
    EXPECT_EQ(background.r, 1);
    EXPECT_EQ(background.g, 2);
    EXPECT_EQ(background.b, 3);
    EXPECT_EQ(background.a, 255);
}

// Channels wrap modulo 256: 256 gives 0, -1 gives 255, 300 gives 44 and 1000 gives 1000 - 768 =
// 232. A nil alpha counts as missing and gives 255.
TEST_F(Level2, BackgroundTakesTheLowEightBitsAndOpaqueByDefault) {
    struct Bg {
        const char* code;
        Color want;
    } cases[] = {
        {"set.background(10, 20, 30)", {10, 20, 30, 255}},
        {"set.background(256, -1, 300, 1000)", {0, 255, 44, 232}},
        {"set.background('7', 8.0, 9, nil)", {7, 8, 9, 255}},
    };
    for (const Bg& c : cases) {
        // Setting the background makes no raylib call of its own; the value is just stored.
        EXPECT_TRUE(Calls(c.code).empty()) << c.code;
        // Compared as int because Color's channels are unsigned char, which a failure message
        // would print as characters.
        EXPECT_EQ((std::vector<int>{background.r, background.g, background.b, background.a}),
                  (std::vector<int>{c.want.r, c.want.g, c.want.b, c.want.a}))
            << c.code;
    }
}

TEST_F(Level2, GetGivesRaylibsAnswers) {
    rl::screen_width = 1024;
    rl::screen_height = 768;
    // raylib gives the position as floats, and get.pos hands Lua integers: 12.7 becomes 12.
    rl::window_position = Vector2{12.7f, -5.0f};
    rl::time = 1.5;
    rl::fps = 59;
    EXPECT_EQ(Eval("table.concat({get.size()}, ' ')"), "1024 768");
    EXPECT_EQ(Eval("table.concat({get.pos()}, ' ')"), "12 -5");
    EXPECT_EQ(Eval("get.time()"), "1.5");
    EXPECT_EQ(Eval("get.fps()"), "59");
    EXPECT_EQ(Eval("math.type(select(1, get.size())) .. math.type(select(2, get.pos())) .."
                   " math.type(get.time()) .. math.type(get.fps())"),
              "integerintegerfloatinteger");
    // The exact list shows that get.pos asks raylib once for both coordinates, while get.size
    // needs two calls.
    rl::calls.clear();
    Ok("get.size('extra'); get.pos(); get.time(); get.fps()");
    EXPECT_EQ(rl::calls,
              (std::vector<std::string>{"GetScreenWidth()", "GetScreenHeight()",
                                        "GetWindowPosition()", "GetTime()", "GetFPS()"}));
}

//------------------------------------------------------------------------------
// store, against files in a data folder of the test's own
//------------------------------------------------------------------------------

class Store : public Level2 {
  protected:
    // The directory carries the test's name so that two tests do not share files. Whatever an
    // earlier run left there is removed before the new one is made.
    void SetUp() override {
        root = fs::path(::testing::TempDir()) /
               ("luahost_store_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root);
        setenv("XDG_DATA_HOME", root.c_str(), 1);
        // The folder is worked out when the table is published
        Level2::SetUp();
        // The same path the published table saves under, kept so that tests can inspect or plant
        // files without going through Lua.
        folder = files::store_folder("/game");
    }
    void TearDown() override {
        Level2::TearDown();
        // Owner permissions are put back first, since the entries of a directory cannot be deleted
        // without them. This call throws if root no longer exists, so a test may empty root but
        // must leave it in place.
        fs::permissions(root, fs::perms::owner_all);
        fs::remove_all(root);
        unsetenv("XDG_DATA_HOME");
    }
    fs::path root;
    std::string folder;
};

TEST_F(Store, FolderIsTheGamesBaseNameAndAHashOfItsPath) {
    // rfind from position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(folder.rfind(root.string() + "/luahost/game-", 0), 0u) << folder;
    // After "game-" come 16 characters of hash and the closing slash, hence 16 + 1.
    EXPECT_EQ(folder.size(), root.string().size() + std::string("/luahost/game-").size() + 16 + 1);
    EXPECT_EQ(folder.back(), '/');
    // Same base name elsewhere: another folder; odd characters kept out
    EXPECT_NE(files::store_folder("/other/game"), folder);
    // The trailing slash is dropped, and the space and '!' each become '_', giving My_Game_ before
    // the dash. A path with no base name falls back to "game", and a long one is cut to 32
    // characters.
    EXPECT_EQ(files::store_folder("/x/My Game!/").find(root.string() + "/luahost/My_Game_-"), 0u);
    EXPECT_EQ(files::store_folder("/").find(root.string() + "/luahost/game-"), 0u);
    const std::string long_name = "/" + std::string(100, 'a');
    EXPECT_EQ(files::store_folder(long_name.c_str())
                  .find(root.string() + "/luahost/" + std::string(32, 'a') + "-"),
              0u);
    // A relative XDG_DATA_HOME is not used; without it and HOME, no folder
    const char* home = std::getenv("HOME");
    // Copied because setenv may change the text that getenv pointed to. Afterwards `home` is only
    // tested for null, to tell an unset HOME from an empty one.
    const std::string saved_home = home ? home : "";
    setenv("XDG_DATA_HOME", "relative/dir", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(files::store_folder("/game").rfind("/home/someone/.local/share/luahost/game-", 0),
              0u);
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_EQ(files::store_folder("/game"), "");
    if (home)
        setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(Store, SavedTextComesBackWholeAndLaterSavesReplaceIt) {
    // A name never saved gives nil, which a script can tell from a saved empty string.
    EXPECT_EQ(Eval("store.load('best')"), "nil");
    EXPECT_EQ(Eval("store.save('best', 'one')"), "true");
    EXPECT_EQ(Eval("store.load('best')"), "one");
    EXPECT_EQ(Eval("store.save('best', 42)"), "true");
    EXPECT_EQ(Eval("store.load('best')"), "42");
    // Any bytes, up to exactly 1 MiB
    Ok("big = string.rep('a\\0\\255\\n', 262144)");
    // Four bytes repeated 262144 times make 1048576, the largest text accepted. The zero bytes and
    // newlines would be cut or altered if the file were handled as text.
    EXPECT_EQ(Eval("store.save('big', big)"), "true");
    EXPECT_EQ(Eval("store.load('big') == big"), "true");
    EXPECT_EQ(Eval("store.save('empty', '') and store.load('empty')"), "");
    EXPECT_EQ(ReadFile(folder + "best.txt"), "42");
    // Only the files themselves remain: no temporary file
    std::vector<std::string> files;
    // The iteration order of a directory is unspecified, so the names are sorted before they are
    // compared.
    for (const auto& e : fs::directory_iterator(folder))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"best.txt", "big.txt", "empty.txt"}));
}

// Each capital is stored as '^' and its small letter, so Best and best stay apart on file systems
// that ignore case. Windows reserves con as a device name, so it gets a '~' in front. COM1 needs
// none, because its carets already make it ^c^o^m1.
TEST_F(Store, NamesDifferingInCaseAndDeviceNamesGetFilesOfTheirOwn) {
    Ok("assert(store.save('Best', 'capital')); assert(store.save('best', 'small'));"
       " assert(store.save('con', 'device')); assert(store.save('COM1', 'port'))");
    EXPECT_EQ(ReadFile(folder + "^best.txt"), "capital");
    EXPECT_EQ(ReadFile(folder + "best.txt"), "small");
    EXPECT_EQ(ReadFile(folder + "~con.txt"), "device");
    EXPECT_EQ(ReadFile(folder + "^c^o^m1.txt"), "port");
    EXPECT_EQ(Eval("store.load('Best') .. store.load('best') .. store.load('con')"),
              "capitalsmalldevice");
}

// The name rule works on bytes: the two bytes of an accented letter are refused, and so is a zero
// byte in the middle. 65 characters and 1048577 bytes are each one past their limit.
TEST_F(Store, BadNamesAndTooLongTextAreArgumentErrors) {
    const std::string rule = "store names are 1 to 64 letters, digits, '-' or '_'";
    struct Bad {
        std::string code;
        std::string message;
    } cases[] = {
        {"store.save('../x', 'v')", ArgError(1, "save", rule)},
        {"store.save('/etc/passwd', 'v')", ArgError(1, "save", rule)},
        {"store.save('a/b', 'v')", ArgError(1, "save", rule)},
        {"store.save('a\\\\b', 'v')", ArgError(1, "save", rule)},
        {"store.save('', 'v')", ArgError(1, "save", rule)},
        {"store.save('" + std::string(65, 'x') + "', 'v')", ArgError(1, "save", rule)},
        {"store.save('a.b', 'v')", ArgError(1, "save", rule)},
        {"store.save('a\\0b', 'v')", ArgError(1, "save", rule)},
        {"store.save('caf\\195\\169', 'v')", ArgError(1, "save", rule)},
        {"store.load('../x')", ArgError(1, "load", rule)},
        {"store.load()", ArgError(1, "load", "string expected, got no value")},
        {"store.save('ok')", ArgError(2, "save", "string expected, got no value")},
        {"store.save('ok', string.rep('x', 1048577))",
         ArgError(2, "save", "text longer than 1 MiB")},
    };
    for (const auto& c : cases) {
        rl::calls.clear();
        EXPECT_EQ(Error(c.code), "[Lua Error] " + c.message + "\n") << c.code;
        EXPECT_TRUE(rl::calls.empty()) << c.code;
    }
    // Nothing was written anywhere; 64 characters are a name
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(Eval("store.save('" + std::string(64, 'x') + "', 'v')"), "true");
}

TEST_F(Store, AFailedSaveReturnsFalseLogsWhyAndKeepsTheEarlierValue) {
    EXPECT_EQ(Eval("store.save('best', 'kept')"), "true");
    // The file's place taken by a folder with something in it: the rename fails
    fs::remove(folder + "best.txt");
    fs::create_directories(folder + "best.txt/inside");
    rl::calls.clear();
    EXPECT_EQ(Eval("store.save('best', 'new')"), "false");
    // Fatal on purpose, since the next line reads the first element.
    ASSERT_EQ(rl::calls.size(), 1u);
    // Only the beginning is matched, because the reason after the colon is worded by the system.
    EXPECT_EQ(rl::calls[0].rfind("TraceLog(WARNING, Lua Store: could not save 'best': ", 0), 0u)
        << rl::calls[0];
    EXPECT_TRUE(fs::is_directory(folder + "best.txt/inside"));
    // The one entry left is the best.txt folder, so the failed save has also cleaned up its
    // temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    // Clears the obstacle, so the next save can succeed and the second failure starts from a
    // working store.
    fs::remove_all(folder + "best.txt");

    // No folder can be made: the data folder is a file
    EXPECT_EQ(Eval("store.save('best', 'kept')"), "true");
    // A plain file now stands where the luahost folder has to be, so any path below it fails with
    // "Not a directory".
    fs::remove_all(root / "luahost");
    std::ofstream(root / "luahost") << "not a folder";
    rl::calls.clear();
    EXPECT_EQ(Eval("store.save('best', 'new')"), "false");
    EXPECT_EQ(rl::calls,
              std::vector<std::string>{
                  "TraceLog(WARNING, Lua Store: could not save 'best': Not a directory)"});
    // A load that cannot read says so, and gives nil
    rl::calls.clear();
    // A missing file gives nil as well, but here the failure has another cause and is logged.
    EXPECT_EQ(Eval("store.load('best')"), "nil");
    EXPECT_EQ(rl::calls,
              std::vector<std::string>{
                  "TraceLog(WARNING, Lua Store: could not load 'best': Not a directory)"});
}

TEST_F(Store, AFileLargerThanTheLimitIsNotLoaded) {
    // Folder and file are made by hand, because store.save refuses a text this long.
    fs::create_directories(folder);
    // 1 << 20 is 1048576, so the file is one byte over. The temporary stream closes at the end of
    // the statement, which puts the bytes on disk before the load.
    std::ofstream(folder + "huge.txt") << std::string((1 << 20) + 1, 'x');
    rl::calls.clear();
    EXPECT_EQ(Eval("store.load('huge')"), "nil");
    EXPECT_EQ(rl::calls, std::vector<std::string>{"TraceLog(WARNING, Lua Store: could not load "
                                                  "'huge': longer than 1 MiB)"});
}
