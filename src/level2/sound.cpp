// The `sound` table: play, stop, pause, resume, playing, volume, pitch and
// pan of the sounds that load.sound cached, each a closure over the engine's
// cache. Every function reads its arguments first, then looks the name up; a
// name not in the cache gives one warning line and nothing else.
//
// A sound plays over itself in up to Voices::max voices: a play takes a voice
// that is silent, else makes one more (an alias of the sound's samples), else
// restarts the oldest. The other functions act on every voice.
#include "level2/sound.h"

#include <raylib.h>

#include "api/fields.h"
#include "args.h"
#include "cache.h"

namespace {

// The voices cached under `name`, or null after the warning line
Voices* find(lua_State* L, std::string_view name) {
    return Cache::Find(L, &Cache::sounds, name, "Lua Audio: Sound not found '%s'");
}

// A function of one name that hands every voice of the sound to `action`
template <void (*action)(Sound)> int with_sound(lua_State* L) {
    const std::string_view name = args::name(L, 1);
    if (const Voices* voices = find(L, name))
        for (int i = 0; i < voices->count; ++i)
            action(voices->voice[i]);
    return 0;
}

// A function of a name and a level read by `level` that keeps the level for
// the voices to come and hands it to every voice through `action`
template <float (*level)(lua_State*, int), float Voices::*kept, void (*action)(Sound, float)>
int with_level(lua_State* L) {
    const std::string_view name = args::name(L, 1);
    const float value = level(L, 2);
    if (Voices* voices = find(L, name)) {
        voices->*kept = value;
        for (int i = 0; i < voices->count; ++i)
            action(voices->voice[i], value);
    }
    return 0;
}

// The voice a play takes: the first silent one, else a new alias while
// there is room (raylib gives an alias its own defaults: the sound's levels
// are set on it), else the one started longest ago
int free_voice(Voices& v) {
    for (int i = 0; i < v.count; ++i)
        if (!IsSoundPlaying(v.voice[i]))
            return i;
    if (v.count < Voices::max) {
        const Sound alias = LoadSoundAlias(v.voice[0]);
        if (alias.stream.buffer != nullptr) {
            SetSoundVolume(alias, v.volume);
            SetSoundPitch(alias, v.pitch);
            SetSoundPan(alias, v.pan);
            v.voice[v.count] = alias;
            return v.count++;
        }
    }
    int oldest = 0;
    for (int i = 1; i < v.count; ++i)
        if (v.started[i] < v.started[oldest])
            oldest = i;
    return oldest;
}

int play(lua_State* L) {
    const std::string_view name = args::name(L, 1);
    if (Voices* voices = find(L, name)) {
        const int i = free_voice(*voices);
        voices->started[i] = ++voices->plays;
        PlaySound(voices->voice[i]);
    }
    return 0;
}

int playing(lua_State* L) {
    const std::string_view name = args::name(L, 1);
    const Voices* voices = find(L, name);
    bool any = false;
    for (int i = 0; voices != nullptr && i < voices->count && !any; ++i)
        any = IsSoundPlaying(voices->voice[i]);
    lua_pushboolean(L, any);
    return 1;
}

} // namespace

void level2::send_sound(Script& script, Cache& cache) {
    static const Field functions[] = {
        function("play", play, Needs::cache),
        function("stop", with_sound<StopSound>, Needs::cache),
        function("pause", with_sound<PauseSound>, Needs::cache),
        function("resume", with_sound<ResumeSound>, Needs::cache),
        function("playing", playing, Needs::cache),
        function("volume", with_level<args::volume, &Voices::volume, SetSoundVolume>, Needs::cache),
        function("pitch", with_level<args::pitch, &Voices::pitch, SetSoundPitch>, Needs::cache),
        function("pan", with_level<args::pan, &Voices::pan, SetSoundPan>, Needs::cache),
    };
    send_fields(script, "sound", functions, Upvalues{.cache = &cache});
}
