// Development mode's parts with the recording double: the error fold's
// lines, the band's wrapping, the file watcher's view of a folder.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dev/dev.h"
#include "raylib_double.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace fs = std::filesystem;

// Each report is an error text and its traceback ("" for none); "-" forgets
TEST(ErrorFold, WritesEachErrorOnceAndCountsItsRepeatsExactly) {
    // A report is written as "text|traceback", and `written` is the whole of stderr for the case,
    // so an extra or misplaced line fails it too.
    struct Case {
        const char* name;
        std::vector<std::string> reports;
        std::string written;
    };
    // A repeat count is held back until something makes it due. In a, a, a, b the count for a is
    // written just before b. In a, b, a, b, a no new error comes after the first two, so both
    // counts wait for Flush: 2 for a and 1 for b. With five different errors the fold has let go
    // of a, so its return is written in full again.
    const Case cases[] = {
        {"one error", {"a"}, "[Lua Error] a\n"},
        {"with its traceback, not repeated",
         {"a|stack traceback:\n\tx", "a|stack traceback:\n\tx"},
         "[Lua Error] a\nstack traceback:\n\tx\n[repeated 1 more time] a\n"},
        {"a run, then another error",
         {"a", "a", "a", "b"},
         "[Lua Error] a\n[repeated 2 more times] a\n[Lua Error] b\n"},
        {"two errors in turn fold both",
         {"a", "b", "a", "b", "a"},
         "[Lua Error] a\n[Lua Error] b\n[repeated 2 more times] a\n[repeated 1 more time] b\n"},
        {"a fifth error pushes the first out",
         {"a", "b", "c", "d", "e", "a"},
         "[Lua Error] a\n[Lua Error] b\n[Lua Error] c\n[Lua Error] d\n[Lua Error] e\n"
         "[Lua Error] a\n"},
        {"after forgetting, an error is new again",
         {"a", "a", "-", "a"},
         "[Lua Error] a\n[repeated 1 more time] a\n[Lua Error] a\n"},
        {"texts differ past a common start",
         {"ab", "a", "abc"},
         "[Lua Error] ab\n[Lua Error] a\n[Lua Error] abc\n"},
    };
    for (const Case& c : cases) {
        ErrorFold fold;
        // Google Test allows one stderr capture at a time, so each one started here must be ended
        // by GetCapturedStderr before the next case.
        CaptureStderr();
        for (const std::string& r : c.reports) {
            if (r == "-") {
                fold.Forget();
                continue;
            }
            const std::size_t bar = r.find('|');
            const std::string text = r.substr(0, bar);
            // The test for npos matters: npos + 1 wraps to 0, and `substr(0)` would pass the whole
            // report as its own traceback.
            const std::string traceback = bar == std::string::npos ? "" : r.substr(bar + 1);
            fold.Report(text, traceback);
        }
        // Writes the counts still pending; without it the traceback case would lack its "[repeated
        // 1 more time]" line.
        fold.Flush();
        EXPECT_EQ(GetCapturedStderr(), c.written) << c.name;
    }
}

TEST(ErrorFold, GivesHowOftenTheErrorCameSinceWritten) {
    ErrorFold fold;
    CaptureStderr();
    // The count includes the occurrence that was written, so a new error gives 1, not 0.
    EXPECT_EQ(fold.Report("a", ""), 1);
    EXPECT_EQ(fold.Report("a", ""), 2);
    EXPECT_EQ(fold.Report("b", ""), 1);
    // A count written does not start the error's count again
    EXPECT_EQ(fold.Report("a", ""), 3);
    // The text is not needed, but the call ends the capture and gives stderr back.
    GetCapturedStderr();
}

namespace {

// The lines of text the band draws, top to bottom
std::vector<std::string> BandLines(const std::string& text, long count, int width) {
    // Drops the calls recorded earlier, so that the lines collected below come from this band
    // alone.
    rl::reset();
    rl::screen_width = width;
    ErrorBand band;
    band.Show(text, count, false);
    band.Draw();
    std::vector<std::string> lines;
    for (const std::string& call : rl::calls_of("DrawText(")) {
        // The text starts after this prefix and ends at the x coordinate, which is 10. A test text
        // must therefore not contain ", 10, " itself.
        const std::size_t start = std::string("DrawText(").size();
        // "DrawText(text, x, y, size, colour)": the text ends before ", 10, "
        lines.push_back(call.substr(start, call.find(", 10, ") - start));
    }
    return lines;
}

} // namespace

// The double's characters are 10 pixels wide at the band's size; a window
// 200 pixels wide leaves 180, 18 characters
TEST(ErrorBand, WrapsTheErrorToTheWindowsWidth) {
    const std::string note = "Saving a file reloads the game (so does Ctrl+R)";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    // In the second case "main.lua:3: " takes 12 characters and "attempt" would make 19, so the
    // line breaks there and keeps its trailing space; "attempt to call a " then fills exactly 18.
    // In the accent case the two-byte character does not fit after 17 letters, so it moves whole
    // to the next line. The 180 letters would need ten lines, of which the last two are dropped.
    const Case cases[] = {
        {"fits", "main.lua:3: boom", {"main.lua:3: boom"}},
        {"breaks after the last space that fits",
         "main.lua:3: attempt to call a nil value",
         {"main.lua:3: ", "attempt to call a ", "nil value"}},
        {"a word longer than a line is cut",
         std::string(40, 'x'),
         {std::string(18, 'x'), std::string(18, 'x'), std::string(4, 'x')}},
        {"a newline starts a line", "one\ntwo", {"one", "two"}},
        {"tabs become spaces", "a\tb", {"a b"}},
        {"a character is never cut",
         std::string(17, 'x') + "\xc3\xa9\xc3\xa9",
         {std::string(17, 'x'), "\xc3\xa9\xc3\xa9"}},
        {"at most eight lines", std::string(18 * 10, 'y'),
         std::vector<std::string>(8, std::string(18, 'y'))},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected = c.lines;
        // The note comes after the wrapped text and is not wrapped itself: its 47 characters stay
        // on one line here. It also comes on top of the eight lines allowed to the error.
        expected.push_back(note);
        // A count of 1 adds no "Repeated" line, which is why the expected lines hold just the text
        // and the note.
        EXPECT_EQ(BandLines(c.text, 1, 200), expected) << c.name;
    }
}

TEST(ErrorBand, LeadsWithTheFirstErrorThenTheLatestEachWithItsCount) {
    rl::reset();
    ErrorBand band;
    band.Show("main.lua:3: bad argument #3 to 'font'", 1, false);
    // Show takes the running total, as Report returns it, not an increment: after the last call
    // the band says 169, not a sum.
    for (long n = 1; n <= 169; ++n)
        band.Show("main.lua:237: attempt to index a nil value", n, false);
    // The first error comes again after the other one. It must update its own count to 2 and must
    // not become the latest error.
    band.Show("main.lua:3: bad argument #3 to 'font'", 2, false);
    band.Draw();
    std::vector<std::string> lines;
    // 9 is the length of "DrawText(".
    for (const std::string& call : rl::calls_of("DrawText("))
        lines.push_back(call.substr(9, call.find(", 10, ") - 9));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "main.lua:3: bad argument #3 to 'font'", "Repeated 2 times",
                         "Latest error:", "main.lua:237: attempt to index a nil value",
                         "Repeated 169 times", "Saving a file reloads the game (so does Ctrl+R)"}));
    // A cause (main.lua did not run) takes the lead and keeps it
    band.Show("main.lua:1: syntax", 1, true);
    band.Show("'_Update' is not a function or not found.", 1, false);
    // A second cause does not replace the first one either.
    band.Show("main.lua:1: syntax again", 1, true);
    // Clears the calls of the first Draw, which did contain main.lua:3 and would fail the check
    // for its absence.
    rl::reset();
    band.Draw();
    // The comma closes the text, so "main.lua:1: syntax again" does not match.
    EXPECT_NE(rl::calls_of("DrawText(main.lua:1: syntax,").size(), 0u);
    EXPECT_EQ(rl::calls_of("DrawText(main.lua:3:").size(), 0u);
    EXPECT_TRUE(band.Pinned());
}

TEST(ErrorBand, ShowsTheCountOverTheFrameAtTheBottom) {
    EXPECT_EQ(BandLines("boom", 7, 800),
              (std::vector<std::string>{"boom", "Repeated 7 times",
                                        "Saving a file reloads the game (so does Ctrl+R)"}));
    // One rectangle across the window, as high as its three lines
    const std::vector<std::string> rect = rl::calls_of("DrawRectangle(");
    // BandLines leaves its calls recorded, so the rectangle is read from the same drawing as the
    // lines above.
    ASSERT_EQ(rect.size(), 1u);
    // Padding above and below, plus one line each for the error, its count and the note.
    const int height = 2 * ErrorBand::padding + 3 * ErrorBand::line_height;
    EXPECT_EQ(rect[0], "DrawRectangle(0, " + std::to_string(600 - height) + ", 800, " +
                           std::to_string(height) + ", {120,16,16,255})");
}

// Each test runs inside a folder of its own, made the current directory, so that files can be
// named as a game names them. The current directory belongs to the whole process, so these tests
// cannot share a process with others running at the same time. Time is not waited for: `tick`
// dates the files and `now` is the clock given to the watcher.
class Watcher : public ::testing::Test {
  protected:
    void SetUp() override {
        home = fs::current_path();
        dir = fs::path(::testing::TempDir()) /
              ("luahost_watch_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir / "levels");
        fs::current_path(dir);
        Write("main.lua");
        Write("levels/one.lua");
        Write("hero.png");
        // The files must exist before the scan, which takes their present dates as the state to
        // compare with.
        watcher.Scan("main.lua");
        EXPECT_FALSE(Check()) << "nothing changed yet";
    }
    void TearDown() override {
        // Leaves the folder before it is removed, as it is still the process's current directory.
        fs::current_path(home);
        fs::remove_all(dir);
    }

    // Writes the file and dates it and the folders it is in a second after
    // the last date given, so that no change falls within a step of the file
    // system's clock
    void Write(const fs::path& path) {
        // The unnamed stream is closed at the end of this statement. It has to be closed before
        // Date runs, as a later write on closing would replace the date set there. The content is
        // the same "x" each time, so a rewrite shows by its date, not by its text or size.
        std::ofstream(path) << "x";
        Date(path);
    }
    void Date(fs::path path) {
        const auto date = base + std::chrono::seconds(++tick);
        // For levels/deep/two.lua this dates the file, levels/deep and levels. A relative path has
        // no parent after its first part, so the folder itself is dated after the loop as ".".
        for (;;) {
            fs::last_write_time(path, date);
            if (!path.has_parent_path())
                break;
            path = path.parent_path();
        }
        fs::last_write_time(".", date);
    }
    // A check a quarter second after the last
    bool Check() {
        // The step is a full interval because an earlier call would be answered false whatever had
        // changed.
        now += FileWatcher::check_interval;
        return watcher.Changed(now);
    }

    fs::path home, dir;
    // Google Test builds a new fixture for each test, so the base date and the tick start over
    // each time.
    fs::file_time_type base = fs::file_time_type::clock::now();
    int tick = 0;
    FileWatcher watcher;
    double now = 0.0;
};

TEST_F(Watcher, SeesEveryKindOfSave) {
    const char* const cases[] = {"main.lua", "levels/one.lua"};
    for (const char* path : cases) {
        Write(path);
        EXPECT_TRUE(Check()) << path;
        EXPECT_FALSE(Check()) << path << ": seen once";
    }
    // Replaced by a new file renamed over it
    Write("new.tmp");
    // The renamed file brings its own date along, later than the one main.lua had, and Date is not
    // called again.
    fs::rename("new.tmp", "main.lua");
    EXPECT_TRUE(Check());
}

TEST_F(Watcher, NewLuaFilesCountAndOtherFilesDoNot) {
    // This also gives the folder a new date, so a changed folder date must not count as a change
    // by itself.
    Write("notes.txt");
    fs::create_directories(".git");
    // A .lua file, but in a folder whose name starts with a dot, which the watcher leaves out.
    Write(".git/hook.lua");
    EXPECT_FALSE(Check());
    fs::create_directories("levels/deep");
    Write("levels/deep/two.lua");
    EXPECT_TRUE(Check());
    Write("levels/deep/two.lua");
    EXPECT_TRUE(Check()) << "a new file is watched from then on";
}

TEST_F(Watcher, LoadedFilesAreWatchedAndRemovalAloneReloadsNothing) {
    Write("hero.png");
    EXPECT_FALSE(Check()) << "not loaded yet";
    // Add takes the file as it is now: the rewrite just above came earlier and is not reported by
    // the next check.
    watcher.Add("hero.png");
    // Adding a file twice must do no harm, and neither must adding one that does not exist.
    watcher.Add("hero.png");
    watcher.Add("missing.png");
    EXPECT_FALSE(Check());
    Write("hero.png");
    EXPECT_TRUE(Check());
    // A file that is gone gives no reload, but it stays watched, so its return counts as a change.
    fs::remove("hero.png");
    EXPECT_FALSE(Check());
    Write("hero.png");
    EXPECT_TRUE(Check()) << "back again";
    Write("missing.png");
    EXPECT_TRUE(Check()) << "a file that failed to load, made";
}

TEST_F(Watcher, ChecksAtMostFourTimesASecond) {
    Write("main.lua");
    now += FileWatcher::check_interval;
    EXPECT_TRUE(watcher.Changed(now));
    Write("main.lua");
    // The early call must not use up the change: the call after it, a full interval from the last
    // real check, still has to report it. `now` is left as it is, so both times count from the
    // same check.
    EXPECT_FALSE(watcher.Changed(now + FileWatcher::check_interval / 2));
    EXPECT_TRUE(watcher.Changed(now + FileWatcher::check_interval));
}

TEST_F(Watcher, AScanForgetsTheLoadedFiles) {
    watcher.Add("hero.png");
    // The new scan starts the watched set afresh, and hero.png would have to be added again to
    // count.
    watcher.Scan("main.lua");
    Write("hero.png");
    EXPECT_FALSE(Check());
}
