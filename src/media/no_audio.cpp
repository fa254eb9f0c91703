// A program built without sound (LUAHOST_AUDIO=OFF: a silent game's export,
// whose raylib is built without its audio module): raylib's audio functions
// that the host calls, as raylib answers them when it has no audio device.
// The media checks refuse every sound file in such a build (media/admit.cpp),
// so a load never gets here with one: it fails with the usual line
// ("SOUND FAIL: <path>"), and with no sound loaded nothing ever plays.
#include <raylib.h>

void InitAudioDevice(void) {
    TraceLog(LOG_INFO, "AUDIO: Not built in (a game without sound files)");
}
void CloseAudioDevice(void) {}
void SetMasterVolume(float) {}

Wave LoadWave(const char*) {
    return Wave{};
}
void UnloadWave(Wave) {}

Sound LoadSound(const char*) {
    return Sound{};
}
Sound LoadSoundAlias(Sound) {
    return Sound{};
}
void UnloadSound(Sound) {}
void UnloadSoundAlias(Sound) {}
void PlaySound(Sound) {}
void StopSound(Sound) {}
void PauseSound(Sound) {}
void ResumeSound(Sound) {}
bool IsSoundPlaying(Sound) {
    return false;
}
void SetSoundVolume(Sound, float) {}
void SetSoundPitch(Sound, float) {}
void SetSoundPan(Sound, float) {}

Music LoadMusicStream(const char*) {
    return Music{};
}
Music LoadMusicStreamFromMemory(const char*, const unsigned char*, int) {
    return Music{};
}
void UnloadMusicStream(Music) {}
void PlayMusicStream(Music) {}
bool IsMusicStreamPlaying(Music) {
    return false;
}
void UpdateMusicStream(Music) {}
void StopMusicStream(Music) {}
void PauseMusicStream(Music) {}
void ResumeMusicStream(Music) {}
void SeekMusicStream(Music, float) {}
void SetMusicVolume(Music, float) {}
void SetMusicPitch(Music, float) {}
void SetMusicPan(Music, float) {}
float GetMusicTimeLength(Music) {
    return 0.0f;
}
float GetMusicTimePlayed(Music) {
    return 0.0f;
}
