// Level 2's sound unit: voices that overlap, against the recording double.
#include "host.h"

class SoundVoices : public LevelTwoHost {};

TEST_F(SoundVoices, SoundsOverlapInFourVoicesTheOldestRestarted) {
    Ok("load.sound('hit', 'hit.wav')");
    const Voices& v = cache->sounds.find("hit")->second;
    const std::string s0 = "sound#" + std::to_string(v.voice[0].stream.sampleRate);
    // Levels set before the voices exist reach them when they are made
    Ok("sound.volume('hit', 0.5) sound.pitch('hit', 2) sound.pan('hit', -1)");
    Made("sound.play('hit')");
    rl::answer = true; // from here every voice is busy
    Made("sound.play('hit') sound.play('hit') sound.play('hit')");
    ASSERT_EQ(v.count, 4);
    std::vector<std::string> s;
    for (int i = 0; i < 4; ++i)
        s.push_back("sound#" + std::to_string(v.voice[i].stream.sampleRate));
    EXPECT_EQ(rl::calls_of("SetSound"),
              (Calls{"SetSoundVolume(" + s[1] + ", 0.5)", "SetSoundPitch(" + s[1] + ", 2)",
                     "SetSoundPan(" + s[1] + ", -1)", "SetSoundVolume(" + s[2] + ", 0.5)",
                     "SetSoundPitch(" + s[2] + ", 2)", "SetSoundPan(" + s[2] + ", -1)",
                     "SetSoundVolume(" + s[3] + ", 0.5)", "SetSoundPitch(" + s[3] + ", 2)",
                     "SetSoundPan(" + s[3] + ", -1)"}));
    EXPECT_EQ(
        rl::calls_of("PlaySound"),
        (Calls{"PlaySound(" + s[1] + ")", "PlaySound(" + s[2] + ")", "PlaySound(" + s[3] + ")"}));
    // All four busy: the fifth and sixth plays restart the two oldest
    Made("sound.play('hit') sound.play('hit')");
    EXPECT_EQ(rl::calls_of("PlaySound"),
              (Calls{"PlaySound(" + s[0] + ")", "PlaySound(" + s[1] + ")"}));
    EXPECT_TRUE(rl::calls_of("LoadSoundAlias").empty());
    // The others act on every voice
    EXPECT_EQ(Made("sound.stop('hit')"),
              (Calls{"StopSound(" + s[0] + ")", "StopSound(" + s[1] + ")",
                     "StopSound(" + s[2] + ")", "StopSound(" + s[3] + ")"}));
    EXPECT_EQ(Made("sound.pan('hit', 0.25)").size(), 4u);
    // A free voice is taken first, without a new one
    rl::answer = false;
    EXPECT_EQ(Made("sound.play('hit')"),
              (Calls{"IsSoundPlaying(" + s[0] + ")", "PlaySound(" + s[0] + ")"}));
    EXPECT_EQ(Eval("sound.playing('hit')"), "false");
    // The aliases go back before their sound
    rl::calls.clear();
    cache->Clear();
    EXPECT_EQ(rl::calls_of("Unload"),
              (Calls{"UnloadSoundAlias(" + s[1] + ")", "UnloadSoundAlias(" + s[2] + ")",
                     "UnloadSoundAlias(" + s[3] + ")", "UnloadSound(" + s0 + ")"}));
}
