// The `music` table: play, stop, pause, resume, playing, volume, pitch, pan,
// seek, length, played and loop of the streams that load.music cached, each
// a closure over the engine's cache. Every function reads its arguments
// first, then looks the name up; a name not in the cache gives one warning
// line and nothing else (length and played answer 0, playing false).
#include "level2/music.h"

#include <raylib.h>

#include "api/fields.h"
#include "args.h"
#include "cache.h"

namespace {

// The stream cached under `name`, or null after the warning line. loop
// writes the cached value itself: raylib reads its `looping` on every refill.
Music* find(lua_State* L, std::string_view name) {
    return Cache::Find(L, &Cache::music, name, "Lua Audio: Music not found '%s'");
}

// A function of one name that hands the stream to `action`
template <void (*action)(Music)> int with_music(lua_State* L) {
    const std::string_view name = args::name(L, 1);
    if (const Music* music = find(L, name))
        action(*music);
    return 0;
}

// A function of a name and a level read by `level` that hands both to `action`
template <float (*level)(lua_State*, int), void (*action)(Music, float)>
int with_level(lua_State* L) {
    const std::string_view name = args::name(L, 1);
    const float value = level(L, 2);
    if (const Music* music = find(L, name))
        action(*music, value);
    return 0;
}

// A function of one name answering `query` of the stream in seconds, 0 for
// a name not in the cache
template <float (*query)(Music)> int seconds(lua_State* L) {
    const std::string_view name = args::name(L, 1);
    const Music* music = find(L, name);
    lua_pushnumber(L, music != nullptr ? static_cast<lua_Number>(query(*music)) : 0.0);
    return 1;
}

int playing(lua_State* L) {
    const std::string_view name = args::name(L, 1);
    const Music* music = find(L, name);
    lua_pushboolean(L, music != nullptr && IsMusicStreamPlaying(*music));
    return 1;
}

// Seeks within a playing or paused stream (play starts from the beginning):
// the position is clamped into [0, length] (NaN is the start), as raylib
// converts it to a frame number unchecked
int seek(lua_State* L) {
    const std::string_view name = args::name(L, 1);
    const float position = args::number(L, 2);
    const Music* music = find(L, name);
    if (music == nullptr)
        return 0;
    const float length = GetMusicTimeLength(*music);
    SeekMusicStream(*music, position > 0.0f ? (position < length ? position : length) : 0.0f);
    return 0;
}

int loop(lua_State* L) {
    const std::string_view name = args::name(L, 1);
    const bool looping = args::flag(L, 2);
    if (Music* music = find(L, name))
        music->looping = looping;
    return 0;
}

// Plays from the start. raylib's own play restarts the stream's buffers but
// not its decoder: after a stop the decoder is at the start, but a stream
// that plays, or that was sought while stopped, would go on from where the
// decoder stands, wrap round and end a whole length later. Stopping first
// rewinds both.
void play_from_start(Music music) {
    StopMusicStream(music);
    PlayMusicStream(music);
}

} // namespace

void level2::send_music(Script& script, Cache& cache) {
    static const Field functions[] = {
        function("play", with_music<play_from_start>, Needs::cache),
        function("stop", with_music<StopMusicStream>, Needs::cache),
        function("pause", with_music<PauseMusicStream>, Needs::cache),
        function("resume", with_music<ResumeMusicStream>, Needs::cache),
        function("playing", playing, Needs::cache),
        function("volume", with_level<args::volume, SetMusicVolume>, Needs::cache),
        function("pitch", with_level<args::pitch, SetMusicPitch>, Needs::cache),
        function("pan", with_level<args::pan, SetMusicPan>, Needs::cache),
        function("seek", seek, Needs::cache),
        function("length", seconds<GetMusicTimeLength>, Needs::cache),
        function("played", seconds<GetMusicTimePlayed>, Needs::cache),
        function("loop", loop, Needs::cache),
    };
    send_fields(script, "music", functions, Upvalues{.cache = &cache});
}

void level2::music_feed(const Cache& cache) {
    for (const auto& entry : cache.music)
        UpdateMusicStream(entry.second);
}
