// The sound and music tables and set.volume of level 2 against the
// recording double; the engine's feed of the music streams.
#include <fstream>

#include "engine.h"
#include "host.h"
#include "level2/music.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

namespace {

// A host at level 2 with one sound 'beep' and one stream 'song' in its cache
class Audio : public Host {
  protected:
    // The level has to be set before Host::SetUp, which publishes the API tables for it. At level
    // 1 the sound and music functions under test would be absent.
    void SetUp() override {
        level = 2;
        Host::SetUp();
        // The values are loaded through the script, so the cache holds them under the same keys
        // that the tests later look up.
        Ok("load.sound('beep', 'beep.wav') load.music('song', 'song.ogg')");
        // The double writes a handle as its kind and the number in its stream's sampleRate, so the
        // label is rebuilt from the cached value. Only the first voice gets a label: a call on
        // another voice would keep its raw handle and fail the comparison.
        beep = "sound#" +
               std::to_string(cache->sounds.find("beep")->second.voice[0].stream.sampleRate);
        song = "music#" + std::to_string(cache->music.find("song")->second.stream.sampleRate);
        // Drops the calls made by the two loads, so a test starts with an empty record.
        rl::calls.clear();
    }

    // The calls that `code` made, with "S" for the sound and "M" for the stream
    std::vector<std::string> Made(const std::string& code) {
        // Clearing here confines the result to this one piece of code. The raw calls stay in
        // rl::calls afterwards, so a test that reads that list directly has to clear it first.
        rl::calls.clear();
        Ok(code);
        std::vector<std::string> out;
        // Works on a copy, so rl::calls keeps the raw handles. With a sample rate of 7,
        // "SetSoundVolume(sound#7, 0.25)" comes out as "SetSoundVolume(S, 0.25)".
        for (std::string c : rl::calls) {
            for (const auto& [from, to] : {std::pair{beep, "S"}, std::pair{song, "M"}})
                if (const size_t at = c.find(from); at != std::string::npos)
                    c.replace(at, from.size(), to);
            out.push_back(c);
        }
        return out;
    }

    // The handles as the double writes them, filled by SetUp and replaced by "S" and "M" in Made.
    std::string beep, song;
};

using Calls = std::vector<std::string>;

} // namespace

// The ranges pinned here are 0 to 1 for a volume, 0.125 to 8 for a pitch and -1 to 1 for a pan.
// Infinities land on the nearer end. 0/0 is NaN, which has no nearer end, so it takes a fixed
// value: 0 for volume, pan and seek, 1 for pitch. The cases run in order on one host, so what one
// leaves behind is there for the next.
TEST_F(Audio, EachFunctionCallsRaylibWithTheCachedValueAndClampedLevels) {
    struct Case {
        const char* code;
        Calls calls;
    } cases[] = {
        // A play asks whether the voice is free (the double: it is)
        {"sound.play('beep')", {"IsSoundPlaying(S)", "PlaySound(S)"}},
        {"sound.stop('beep', 1)", {"StopSound(S)"}},
        {"sound.pause('beep')", {"PauseSound(S)"}},
        {"sound.resume('beep')", {"ResumeSound(S)"}},
        {"sound.volume('beep', 0.25)", {"SetSoundVolume(S, 0.25)"}},
        {"sound.volume('beep', 7)", {"SetSoundVolume(S, 1)"}},
        {"sound.volume('beep', -1)", {"SetSoundVolume(S, 0)"}},
        {"sound.volume('beep', 0/0)", {"SetSoundVolume(S, 0)"}},
        {"sound.pitch('beep', 2)", {"SetSoundPitch(S, 2)"}},
        {"sound.pitch('beep', 100)", {"SetSoundPitch(S, 8)"}},
        {"sound.pitch('beep', 0)", {"SetSoundPitch(S, 0.125)"}},
        {"sound.pitch('beep', -math.huge)", {"SetSoundPitch(S, 0.125)"}},
        {"sound.pitch('beep', 0/0)", {"SetSoundPitch(S, 1)"}},
        {"sound.pan('beep', -0.5)", {"SetSoundPan(S, -0.5)"}},
        {"sound.pan('beep', -9)", {"SetSoundPan(S, -1)"}},
        {"sound.pan('beep', math.huge)", {"SetSoundPan(S, 1)"}},
        {"sound.pan('beep', 0/0)", {"SetSoundPan(S, 0)"}},
        // play starts from the beginning: raylib's play alone keeps the decoder's place
        {"music.play('song')", {"StopMusicStream(M)", "PlayMusicStream(M)"}},
        {"music.stop('song')", {"StopMusicStream(M)"}},
        {"music.pause('song')", {"PauseMusicStream(M)"}},
        {"music.resume('song')", {"ResumeMusicStream(M)"}},
        {"music.volume('song', 2)", {"SetMusicVolume(M, 1)"}},
        {"music.pitch('song', 0.5)", {"SetMusicPitch(M, 0.5)"}},
        {"music.pan('song', 1)", {"SetMusicPan(M, 1)"}},
        // seek: into [0, length] (the double's length is 10 s)
        {"music.seek('song', 4.5)", {"GetMusicTimeLength(M)", "SeekMusicStream(M, 4.5)"}},
        {"music.seek('song', -1)", {"GetMusicTimeLength(M)", "SeekMusicStream(M, 0)"}},
        {"music.seek('song', 99)", {"GetMusicTimeLength(M)", "SeekMusicStream(M, 10)"}},
        {"music.seek('song', 0/0)", {"GetMusicTimeLength(M)", "SeekMusicStream(M, 0)"}},
        {"set.volume(0.5)", {"SetMasterVolume(0.5)"}},
        {"set.volume(3)", {"SetMasterVolume(1)"}},
        {"set.volume(-3)", {"SetMasterVolume(0)"}},
    };
    // The seek cases depend on this length: 99 is cut to 10, while 4.5 lies inside and passes
    // unchanged.
    rl::seconds = 10.0f;
    for (const Case& c : cases)
        EXPECT_EQ(Made(c.code), c.calls) << c.code;
}

TEST_F(Audio, QueriesAnswerWhatRaylibAnswers) {
    rl::seconds = 10.0f;
    // Both answers are tried, so a query that gave a constant would fail one round.
    for (bool answer : {true, false}) {
        rl::answer = answer;
        const std::string want = answer ? "true" : "false";
        EXPECT_EQ(Eval("sound.playing('beep')"), want);
        EXPECT_EQ(Eval("music.playing('song')"), want);
    }
    // math.type tells a float from an integer, which a numeric comparison would not: an integer
    // length would read "integer10" here.
    EXPECT_EQ(Eval("math.type(music.length('song')) .. music.length('song')"), "float10.0");
    EXPECT_EQ(Eval("music.played('song')"), "5.0");
    // Each query makes exactly one raylib call, with no lookup or state change beside it.
    EXPECT_EQ(Made("sound.playing('beep') music.played('song')"),
              (Calls{"IsSoundPlaying(S)", "GetMusicTimePlayed(M)"}));
}

// music.loop makes no raylib call of its own: it changes the cached stream, and the change shows
// in the next call that passes that stream. The double marks a stream that does not loop with
// "(once)".
TEST_F(Audio, LoopIsKeptInTheCachedStreamThatTheFeedPasses) {
    // raylib reads `looping` from the value passed on each refill
    EXPECT_EQ(Made("music.loop('song', false) music.play('song')"),
              (Calls{"StopMusicStream(M(once))", "PlayMusicStream(M(once))"}));
    // Made leaves its calls in the record, so they go before the feed's single refill is counted.
    rl::calls.clear();
    level2::music_feed(*cache);
    EXPECT_EQ(rl::calls.size(), 1u);
    // These calls did not pass through Made, so the stream still has its raw handle and only the
    // mark is searched for.
    EXPECT_NE(rl::calls[0].find("(once)"), std::string::npos) << rl::calls[0];
    // Setting the loop again removes the mark, so the flag works in both directions.
    EXPECT_EQ(Made("music.loop('song', true) music.stop('song')"), (Calls{"StopMusicStream(M)"}));
}

// A missing name is not a Lua error: Made would fail on an error line, and the exact list shows
// that no audio call follows the warning.
TEST_F(Audio, NameNotInTheCacheGivesOneWarningLineAndNothingElse) {
    // The calls with a second parameter pass a valid one, because a bad argument would raise an
    // error before the name is looked up.
    const char* sound_calls[] = {"play('x')",      "stop('x')",     "pause('x')",  "resume('x')",
                                 "volume('x', 1)", "pitch('x', 1)", "pan('x', 0)", "playing('x')"};
    for (const char* call : sound_calls) {
        const std::string code = std::string("sound.") + call;
        EXPECT_EQ(Made(code), (Calls{"TraceLog(WARNING, Lua Audio: Sound not found 'x')"})) << code;
    }
    const char* music_calls[] = {"play('x')",   "stop('x')",      "pause('x')",
                                 "resume('x')", "volume('x', 1)", "pitch('x', 1)",
                                 "pan('x', 0)", "seek('x', 1)",   "length('x')",
                                 "played('x')", "playing('x')",   "loop('x', true)"};
    for (const char* call : music_calls) {
        const std::string code = std::string("music.") + call;
        EXPECT_EQ(Made(code), (Calls{"TraceLog(WARNING, Lua Audio: Music not found 'x')"})) << code;
    }
    // Each table looks in its own cache only
    EXPECT_EQ(Made("sound.play('song')"),
              (Calls{"TraceLog(WARNING, Lua Audio: Sound not found 'song')"}));
    EXPECT_EQ(Made("music.play('beep')"),
              (Calls{"TraceLog(WARNING, Lua Audio: Music not found 'beep')"}));
    // With the double answering true, a "false" below can only come from the missing name. The
    // lengths likewise fall back to the float 0.0, so a script can go on calculating with them.
    rl::answer = true;
    EXPECT_EQ(Eval("tostring(sound.playing('x')) .. tostring(music.playing('x')) .."
                   " music.length('x') .. music.played('x')"),
              "falsefalse0.00.0");
    // The key is the text up to its first zero byte, as load keys it
    rl::answer = false;
    // The doubled backslash leaves \0 for Lua to read, so the name passed is "beep", a zero byte
    // and "junk". The double's false answer makes the voice free, hence the plain play.
    EXPECT_EQ(Made("sound.play('beep\\0junk')"), (Calls{"IsSoundPlaying(S)", "PlaySound(S)"}));
}

// Several cases name 'x', which is not in the cache, and still report the argument. So the
// arguments are checked before the lookup, and no warning is logged, since the double records
// TraceLog calls too.
TEST_F(Audio, ArgumentErrorsComeFirstAndCallNothing) {
    struct Case {
        const char* code;
        std::string message;
    } cases[] = {
        {"sound.play()", ArgError(1, "play", "string expected, got no value")},
        {"sound.playing({})", ArgError(1, "playing", "string expected, got table")},
        {"sound.volume('x')", ArgError(2, "volume", "number expected, got no value")},
        {"sound.pitch('beep', 'high')", ArgError(2, "pitch", "number expected, got string")},
        {"sound.pan(nil, 0)", ArgError(1, "pan", "string expected, got nil")},
        {"music.seek('x', nil)", ArgError(2, "seek", "number expected, got nil")},
        {"music.loop('song', 1)", ArgError(2, "loop", "boolean expected, got number")},
        {"music.loop('x')", ArgError(2, "loop", "boolean expected, got no value")},
        {"music.length()", ArgError(1, "length", "string expected, got no value")},
        {"set.volume()", ArgError(1, "volume", "number expected, got no value")},
    };
    for (const auto& c : cases) {
        rl::calls.clear();
        EXPECT_EQ(Error(c.code), "[Lua Error] " + c.message + "\n") << c.code;
        EXPECT_TRUE(rl::calls.empty()) << c.code;
    }
}

TEST_F(Audio, LevelOneHasNoneOfIt) {
    // A Script and Cache of its own are needed, because the fixture's script already has the level
    // 2 tables.
    Script s(true);
    Cache c;
    PublishApi(s, c);
    // set and gamepad exist at level 1 and lack only these fields. Were either table missing,
    // indexing it would raise an error and r would never be set.
    s.Run("r = tostring(sound) .. tostring(music) .. tostring(set.volume) .. tostring(gamepad.down)"
          " .. tostring(gamepad.BUTTON_LEFT_FACE_UP)");
    lua_getglobal(s.L, "r");
    EXPECT_STREQ(lua_tostring(s.L, -1), "nilnilnilnilnil");
}

namespace {

// Runs an engine on `code` for two frames; gives the double's calls from
// UpdateMusicStream and the script's markers, in order
std::vector<std::string> FeedAndUpdate(const std::string& code) {
    // The tests that use this have no fixture, so the double is reset here, before the frame limit
    // is set.
    rl::reset();
    rl::frames = 2;
    const std::string path = ::testing::TempDir() + "luahost_feed_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             ".lua";
    // The unnamed stream closes at the end of this statement, so the script is complete on disk
    // before the engine opens it. A second run in the same test overwrites the file.
    std::ofstream(path) << code;
    CaptureStdout();
    CaptureStderr();
    {
        // The block ends the engine's life before the captured output is collected, so an error
        // written during shutdown is noticed too.
        Engine engine("TEST", 800, 600, 60, path.c_str());
        engine.Run();
    }
    GetCapturedStdout();
    EXPECT_EQ(GetCapturedStderr(), "");
    std::vector<std::string> out;
    // The refills are shortened to "Update" because their handles vary from run to run, while the
    // title keeps its argument. "Update" therefore stands for the feed, not for the script's
    // _Update.
    for (const std::string& c : rl::calls)
        if (c.rfind("UpdateMusicStream", 0) == 0 || c.rfind("SetWindowTitle", 0) == 0)
            out.push_back(c.substr(0, c.find('(')) == "SetWindowTitle" ? c : "Update");
    return out;
}

} // namespace

TEST(MusicFeed, EveryCachedStreamOnceAFrameBeforeUpdateOnlyAtLevelTwo) {
    const std::string game = "function _Init() load.music('a', 'a.ogg') load.music('b', 'b.ogg')"
                             " load.sound('s', 's.wav') end\n"
                             "function _Update() set.title('update') end\nfunction _Draw() end\n";
    // Two frames, each with two refills and then one title, give six entries. The sound 's' adds
    // none, as the feed takes streams only.
    EXPECT_EQ(FeedAndUpdate("_Api = 2\n" + game),
              (std::vector<std::string>{"Update", "Update", "SetWindowTitle(update)", "Update",
                                        "Update", "SetWindowTitle(update)"}));
    // Without the _Api line the same game runs at level 1: its streams load without an error but
    // are not fed.
    EXPECT_EQ(FeedAndUpdate(game),
              (std::vector<std::string>{"SetWindowTitle(update)", "SetWindowTitle(update)"}));
}
