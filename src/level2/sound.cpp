// The `sound` table: play, stop, pause, resume, playing, volume, pitch and
// pan of the sounds that load.sound cached, each a closure over the engine's
// cache. Every function reads its arguments first, then looks the name up; a
// name not in the cache gives one warning line and nothing else.

#include <raylib.h>

#include "api/fields.h"
#include "args.h"
#include "level2/level2.h"

namespace {

// The sound cached under `name`, or null after the warning line
const Sound* find(lua_State* L, std::string_view name) {
    return Cache::Find(L, &Cache::sounds, name, "Lua Audio: Sound not found '%s'");
}

// A function of one name that hands the sound to `action`
template <void (*action)(Sound)> int with_sound(lua_State* L) {
    const std::string_view name = args::name(L, 1);
    if (const Sound* sound = find(L, name))
        action(*sound);
    return 0;
}

// A function of a name and a level read by `level` that hands both to `action`
template <float (*level)(lua_State*, int), void (*action)(Sound, float)>
int with_level(lua_State* L) {
    const std::string_view name = args::name(L, 1);
    const float value = level(L, 2);
    if (const Sound* sound = find(L, name))
        action(*sound, value);
    return 0;
}

int playing(lua_State* L) {
    const std::string_view name = args::name(L, 1);
    const Sound* sound = find(L, name);
    lua_pushboolean(L, sound != nullptr && IsSoundPlaying(*sound));
    return 1;
}

} // namespace

void level2::send_sound(Script& script, Cache& cache) {
    static const Field functions[] = {
        function("play", with_sound<PlaySound>, Needs::cache),
        function("stop", with_sound<StopSound>, Needs::cache),
        function("pause", with_sound<PauseSound>, Needs::cache),
        function("resume", with_sound<ResumeSound>, Needs::cache),
        function("playing", playing, Needs::cache),
        function("volume", with_level<args::volume, SetSoundVolume>, Needs::cache),
        function("pitch", with_level<args::pitch, SetSoundPitch>, Needs::cache),
        function("pan", with_level<args::pan, SetSoundPan>, Needs::cache),
    };
    send_fields(script, "sound", functions, Upvalues{.cache = &cache});
}
