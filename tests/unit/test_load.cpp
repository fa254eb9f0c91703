// The load table and the cache against the recording double.
#include "host.h"

// Runs the Lua load functions against a raylib double that records its calls as text, then checks
// both that record and the cache's maps. Tests clear rl::calls between steps, so an assertion sees
// just what the latest script or teardown did. Setting rl::loads_fail makes the loads after it
// fail, and resetting the cache runs its teardown on demand. The table behind the cache is also
// tested alone, without a host, and a second fixture repeats the loads on a host where they return
// a boolean.
class Load : public Host {};

TEST_F(Load, EachFunctionLoadsAndStoresUnderItsName) {
    // A call inside a table constructor gives nil when it returns nothing, and the last one adds
    // no element at all, so loads without results leave a length of 0.
    Ok("local r = {load.texture('t', 'a.png'), load.font('f', 'a.ttf'), load.image('i', 'a.png'),"
       " load.model('m', 'a.obj'), load.wave('w', 'a.wav'), load.sound('s', 'a.wav'),"
       " load.music('u', 'a.ogg')}; assert(#r == 0)");
    EXPECT_EQ(rl::calls, (std::vector<std::string>{
                             "LoadTexture(a.png)",
                             "LoadFontEx(a.ttf, 32, NULL, 250)",
                             "LoadImage(a.png)",
                             "LoadModel(a.obj)",
                             "LoadWave(a.wav)",
                             "LoadSound(a.wav)",
                             "LoadMusicStream(a.ogg)",
                         }));
    // A name counts at most once in a map, so the sum reaches 7 only if each kind went into its
    // own map.
    EXPECT_EQ(cache->textures.count("t") + cache->fonts.count("f") + cache->images.count("i") +
                  cache->models.count("m") + cache->waves.count("w") + cache->sounds.count("s") +
                  cache->music.count("u"),
              7u);
}

TEST_F(Load, FontSizeIsOptionalIntegerWithItsLow32Bits) {
    // Lua converts 24.0 and '24' to the integer 24, and nil counts as no argument, giving the
    // default 32. 2^32 + 16 is a float with an exact integer value, whose low 32 bits are 16.
    Ok("load.font('a', 'f.ttf', 24.0); load.font('b', 'f.ttf', '24'); load.font('c', 'f.ttf', nil);"
       " load.font('d', 'f.ttf', 2^32 + 16)");
    EXPECT_EQ(rl::calls, (std::vector<std::string>{
                             "LoadFontEx(f.ttf, 24, NULL, 250)",
                             "LoadFontEx(f.ttf, 24, NULL, 250)",
                             "LoadFontEx(f.ttf, 32, NULL, 250)",
                             "LoadFontEx(f.ttf, 16, NULL, 250)",
                         }));
}

TEST_F(Load, ArgumentErrorsComeBeforeAnyLoad) {
    struct Case {
        const char* code;
        std::string message;
    } cases[] = {
        {"load.texture('hero')", ArgError(2, "texture", "string expected, got no value")},
        {"load.font('f', 'f.ttf', 24.5)",
         ArgError(3, "font", "number has no integer representation")},
        {"load.font('f', 'f.ttf', 'big')", ArgError(3, "font", "number expected, got string")},
        {"load.sound(nil, 'a.wav')", ArgError(1, "sound", "string expected, got nil")},
        {"load.music({}, 'a.ogg')", ArgError(1, "music", "string expected, got table")},
    };
    for (const auto& c : cases) {
        // Cleared for each case, since a failed expectation does not stop the loop and its calls
        // would otherwise count against the next case.
        rl::calls.clear();
        EXPECT_EQ(Error(c.code), "[Lua Error] " + c.message + "\n") << c.code;
        EXPECT_TRUE(rl::calls.empty()) << c.code;
    }
}

TEST_F(Load, FailedLoadLogsThePathAndKeepsTheEarlierEntry) {
    Ok("load.texture('hero', 'first.png')");
    ASSERT_EQ(cache->textures.count("hero"), 1u);
    // The id is copied now, while the first texture is known to be cached, to compare with the
    // entry after the failed load.
    const unsigned first = cache->textures.find("hero")->second.id;
    rl::loads_fail = true;
    rl::calls.clear();
    // The empty music path is still a string, so it passes the argument check and fails as a load,
    // leaving nothing after the colon in its log line.
    Ok("load.texture('hero', 'missing.png'); load.font('f', 'x.ttf'); load.image('i', 'x');"
       " load.model('m', 'x'); load.wave('w', 'x'); load.sound('s', 'x'); load.music('u', '')");
    EXPECT_EQ(rl::calls_of("TraceLog"), (std::vector<std::string>{
                                            "TraceLog(WARNING, TEXTURE FAIL: missing.png)",
                                            "TraceLog(WARNING, FONT FAIL: x.ttf)",
                                            "TraceLog(WARNING, IMAGE FAIL: x)",
                                            "TraceLog(WARNING, MODEL FAIL: x)",
                                            "TraceLog(WARNING, WAVE FAIL: x)",
                                            "TraceLog(WARNING, SOUND FAIL: x)",
                                            "TraceLog(WARNING, MUSIC FAIL: )",
                                        }));
    EXPECT_EQ(cache->textures.find("hero")->second.id, first);
    EXPECT_EQ(cache->textures.size(), 1u);
    EXPECT_TRUE(cache->fonts.empty() && cache->images.empty() && cache->models.empty() &&
                cache->waves.empty() && cache->sounds.empty() && cache->music.empty());
    rl::calls.clear();
    // Drawing by name must still reach the first texture, even while loads are set to fail.
    Ok("draw.texture('hero', 0, 0)");
    EXPECT_EQ(rl::calls, std::vector<std::string>{"DrawTextureEx(texture#" + std::to_string(first) +
                                                  ", (0,0), 0, 1, {255,255,255,255})"});
}

// raylib's LoadModel gives a model that failed to load a default material
// all the same: the host hands it back at once, and only that model
TEST_F(Load, FailedModelLoadHandsBackWhatRaylibAllocated) {
    rl::loads_fail = true;
    Ok("load.model('m', 'missing.obj')");
    // An assertion rather than an expectation, because the lines below index three entries.
    ASSERT_EQ(rl::calls.size(), 3u) << ::testing::PrintToString(rl::calls);
    EXPECT_EQ(rl::calls[0], "LoadModel(missing.obj)");
    EXPECT_EQ(rl::calls[1], "TraceLog(WARNING, MODEL FAIL: missing.obj)");
    // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
    // model's id open.
    EXPECT_EQ(rl::calls[2].rfind("UnloadModel(model#", 0), 0u) << rl::calls[2];
    EXPECT_TRUE(cache->models.empty());
    rl::calls.clear();
    // The failed model was already unloaded above and never entered the map, so teardown must not
    // unload it a second time.
    cache.reset();
    EXPECT_TRUE(rl::calls_of("UnloadModel").empty());
}

TEST_F(Load, SecondLoadReplacesWithoutUnloadingTheFirst) {
    // Lua turns the number 7 into the string "7", which is the key looked up below.
    Ok("load.texture('a', '1.png'); load.texture('a', '2.png'); load.texture(7, '3.png')");
    ASSERT_EQ(cache->textures.count("a"), 1u);
    const unsigned second = cache->textures.find("a")->second.id;
    EXPECT_EQ(cache->textures.count("7"), 1u);
    rl::calls.clear();
    Ok("draw.texture('a', 0, 0)");
    // "DrawTextureEx(" is 14 characters long, so the texture must be the first argument.
    EXPECT_EQ(rl::calls_of("DrawTextureEx").at(0).find("texture#" + std::to_string(second)), 14u);
    EXPECT_TRUE(rl::calls_of("Unload").empty());
    rl::calls.clear();
    cache.reset(); // teardown unloads what the maps hold, once each
    const auto unloads = rl::calls_of("UnloadTexture");
    // Three loads under two names leave two entries; the replaced texture is no longer in the map
    // to be unloaded.
    EXPECT_EQ(unloads.size(), 2u);
    EXPECT_NE(std::find(unloads.begin(), unloads.end(),
                        "UnloadTexture(texture#" + std::to_string(second) + ")"),
              unloads.end());
}

TEST_F(Load, TeardownUnloadsEveryKindInOrderBetweenItsTwoLines) {
    // Loaded in the reverse of the teardown order, so an unload order that merely followed the
    // loads would fail.
    Ok("load.music('x', 'a.ogg'); load.sound('x', 'a.wav'); load.wave('x', 'a.wav');"
       " load.model('x', 'a.obj'); load.image('x', 'a.png'); load.font('x', 'a.ttf');"
       " load.texture('x', 'a.png')");
    rl::calls.clear();
    cache.reset();
    // Seven unloads and two log lines; the indexing below relies on this count.
    ASSERT_EQ(rl::calls.size(), 9u);
    EXPECT_EQ(rl::calls.front(), "TraceLog(INFO, CACHE: Tum kaynaklar temizleniyor...)");
    const char* order[] = {"UnloadTexture(", "UnloadFont(",  "UnloadImage(",      "UnloadModel(",
                           "UnloadWave(",    "UnloadSound(", "UnloadMusicStream("};
    // Entry 0 is the opening log line, so unload i is at i + 1.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(rl::calls[i + 1].rfind(order[i], 0), 0u) << rl::calls[i + 1];
    EXPECT_EQ(rl::calls.back(), "TraceLog(INFO, CACHE: Temizleme tamamlandi.)");
}

TEST_F(Load, EmptyCacheTeardownLogsOnlyItsTwoLines) {
    cache.reset();
    EXPECT_EQ(rl::calls, (std::vector<std::string>{
                             "TraceLog(INFO, CACHE: Tum kaynaklar temizleniyor...)",
                             "TraceLog(INFO, CACHE: Temizleme tamamlandi.)",
                         }));
}

TEST_F(Load, ModelThatFailsInAFolderLeavesTheWorkingDirectoryAsItWas) {
    rl::loads_fail = true;
    rl::failed_model_moves = true;
    Ok("load.model('m', 'sub/broken.obj')");
    EXPECT_STREQ(rl::working_directory, "/game");
    // The single entry is the host's return to /game; a move made by the failing load itself does
    // not show up as a ChangeDirectory call.
    EXPECT_EQ(rl::calls_of("ChangeDirectory"), std::vector<std::string>{"ChangeDirectory(/game)"});
    rl::calls.clear();
    Ok("load.model('m', 'broken.obj')"); // nothing changed, nothing to restore
    EXPECT_TRUE(rl::calls_of("ChangeDirectory").empty());
}

// The cache's table on its own, looked up by string_view as the draw
// functions do: through many growths every name stays found with its latest
// value, names that are not there (prefixes, longer names, the empty name)
// are missed, and iteration visits every entry once
TEST(NameTable, FindsEveryNameThroughGrowthAndMissesTheRest) {
    NameTable<int> map;
    EXPECT_EQ(map.find("a"), map.end());
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        map.insert_or_assign("name" + std::to_string(i), i);
    // Even numbers change sign and odd ones stay: name4 now holds -4, name5 still 5.
    for (int i = 0; i < n; i += 2)
        map.insert_or_assign("name" + std::to_string(i), -i); // overwrite
    // Overwriting must not add entries, so the size is n and not n plus the 10000 overwrites.
    ASSERT_EQ(map.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::string name = "name" + std::to_string(i);
        const auto found = map.find(std::string_view(name));
        ASSERT_NE(found, map.end()) << i;
        EXPECT_EQ(found->second, i % 2 == 0 ? -i : i) << i;
    }
    // name20000 is one past the last name stored, and the empty name must be missed here because
    // it is inserted only at the end.
    for (const char* missing : {"", "name", "name20000", "name1x", "nam", "ame1"})
        EXPECT_EQ(map.count(std::string_view(missing)), 0u) << missing;
    std::vector<bool> seen(n, false);
    for (const auto& entry : map) {
        // Dropping the four letters of "name" gives back the number, so name123 marks seen[123].
        const int i = std::stoi(entry.first.substr(4));
        EXPECT_FALSE(seen[i]) << i;
        seen[i] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), n);
    // Inserted after the iteration, because substr(4) throws on a name shorter than four
    // characters.
    map.insert_or_assign("", 7);
    EXPECT_EQ(map.find("")->second, 7);
}

class LoadLevelTwo : public LevelTwoHost {};

TEST_F(LoadLevelTwo, LoadsAnswerWhetherTheValueIsCached) {
    // table.concat does not accept booleans, hence tostring, which itself raises an error if a
    // load returns no value.
    EXPECT_EQ(Eval("table.concat({tostring(load.texture('t', 't.png')), "
                   "tostring(load.font('f', 'f.ttf')), tostring(load.image('i', 'i.png')), "
                   "tostring(load.model('m', 'm.obj')), tostring(load.wave('w', 'w.wav')), "
                   "tostring(load.sound('s', 's.wav')), tostring(load.music('u', 'u.ogg'))}, ' ')"),
              "true true true true true true true");
    rl::loads_fail = true;
    // The same names are still cached from the first round, so false reports this load's failure,
    // not the absence of an entry.
    EXPECT_EQ(Eval("table.concat({tostring(load.texture('t', 't.png')), "
                   "tostring(load.font('f', 'f.ttf')), tostring(load.image('i', 'i.png')), "
                   "tostring(load.model('m', 'm.obj')), tostring(load.wave('w', 'w.wav')), "
                   "tostring(load.sound('s', 's.wav')), tostring(load.music('u', 'u.ogg'))}, ' ')"),
              "false false false false false false false");
    // The failure lines stay as they are; the earlier value stays cached
    rl::calls.clear();
    EXPECT_EQ(Eval("load.texture('t', 'gone.png')"), "false");
    EXPECT_EQ(rl::calls_of("TraceLog"), Calls{"TraceLog(WARNING, TEXTURE FAIL: gone.png)"});
    EXPECT_EQ(cache->textures.count("t"), 1u);
    // select('#') counts results, so a failed load returns exactly one value, not false followed
    // by a message.
    EXPECT_EQ(Eval("select('#', load.sound('s', 'missing.wav'))"), "1");
}
