// Call costs of the script functions, each against its Lua call floor, and
// the cost of a name lookup with 1 and with 100,000 names in the cache (and
// of 64 names in turn with 65 and with 100,000).
//
// raylib is the double with recording off: every raylib call returns at
// once. A floor is a do-nothing C function published with Script::SendToTable
// like the function it stands for (with the cache as its upvalue where that
// one has it), reading the same arguments with the same luaL_check* calls and
// pushing results of the same kinds; a loader's floor also asks the media
// check, as the loader does, so that both open the file. Both run from the
// same Lua loop, timed in thread CPU time on one pinned CPU; a repetition
// gives one figure of each: the fastest of ten slices of each, run in
// alternating order.
//
//   bench_calls [--reps N] [--ms M] [--entries E] [--only table.field]
//
// --only keeps one function (and its lookup comparison), for a profiler.
// Writes one JSON object on standard output: ns per call of every
// repetition, for bench.py to reduce.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include <sched.h>
#include <vector>

#include "Script.h"
#include "cache.h"
#include "raylib_double.h"
#include "engine.h"
#include "play/input.h"
#include "media/admit.h"

namespace {

//------------------------------------------------------------------------------
// Floors: the argument reading of each kind of function, and nothing else
//------------------------------------------------------------------------------
int floor_int(lua_State* L) {
    (void)luaL_checkinteger(L, 1);
    return 0;
}
int floor_int_bool(lua_State* L) {
    (void)luaL_checkinteger(L, 1);
    lua_pushboolean(L, 0);
    return 1;
}
int floor_int_int(lua_State* L) {
    (void)luaL_checkinteger(L, 1);
    lua_pushinteger(L, 0);
    return 1;
}
int floor_int2(lua_State* L) {
    (void)luaL_checkinteger(L, 1);
    (void)luaL_checkinteger(L, 2);
    return 0;
}
int floor_num3(lua_State* L) {
    (void)luaL_checknumber(L, 1);
    (void)luaL_checknumber(L, 2);
    (void)luaL_checknumber(L, 3);
    return 0;
}
int floor_num5(lua_State* L) {
    (void)luaL_checknumber(L, 1);
    (void)luaL_checknumber(L, 2);
    (void)luaL_checknumber(L, 3);
    (void)luaL_checknumber(L, 4);
    (void)luaL_checknumber(L, 5);
    return 0;
}
int floor_num6(lua_State* L) {
    (void)luaL_checknumber(L, 1);
    (void)luaL_checknumber(L, 2);
    (void)luaL_checknumber(L, 3);
    (void)luaL_checknumber(L, 4);
    (void)luaL_checknumber(L, 5);
    (void)luaL_checknumber(L, 6);
    return 0;
}
int floor_ellipse(lua_State* L) {
    (void)luaL_checkinteger(L, 1);
    (void)luaL_checkinteger(L, 2);
    (void)luaL_checknumber(L, 3);
    (void)luaL_checknumber(L, 4);
    return 0;
}
int floor_rect(lua_State* L) {
    (void)luaL_checknumber(L, 1);
    (void)luaL_checknumber(L, 2);
    (void)luaL_checknumber(L, 3);
    (void)luaL_checknumber(L, 4);
    (void)luaL_optnumber(L, 5, 0.0);
    (void)luaL_optnumber(L, 6, 0.0);
    (void)luaL_optnumber(L, 7, 0.0);
    return 0;
}
int floor_texture(lua_State* L) {
    (void)luaL_checklstring(L, 1, nullptr);
    (void)luaL_checknumber(L, 2);
    (void)luaL_checknumber(L, 3);
    (void)luaL_optnumber(L, 4, 0.0);
    (void)luaL_optnumber(L, 5, 1.0);
    return 0;
}
int floor_rawtext(lua_State* L) {
    (void)luaL_checklstring(L, 1, nullptr);
    (void)luaL_checknumber(L, 2);
    (void)luaL_checknumber(L, 3);
    (void)luaL_checknumber(L, 4);
    return 0;
}
int floor_model(lua_State* L) {
    (void)luaL_checklstring(L, 1, nullptr);
    (void)luaL_checknumber(L, 2);
    (void)luaL_checknumber(L, 3);
    (void)luaL_checknumber(L, 4);
    (void)luaL_optnumber(L, 5, 1.0);
    return 0;
}
int floor_str(lua_State* L) {
    (void)luaL_checklstring(L, 1, nullptr);
    return 0;
}
// A loader's floor asks the media check too: it opens the file (here it
// finds none), a system call that outweighs the binding's own work many times
// over. The load rows then measure what the binding adds to that access. A
// load at level 2 answers a boolean.
int floor_load(lua_State* L) {
    (void)luaL_checklstring(L, 1, nullptr);
    (void)media_check::Admit(luaL_checklstring(L, 2, nullptr));
    lua_pushboolean(L, 0);
    return 1;
}
int floor_load_font(lua_State* L) {
    (void)luaL_checklstring(L, 1, nullptr);
    const char* path = luaL_checklstring(L, 2, nullptr);
    (void)media_check::Admit(path, static_cast<int>(luaL_optinteger(L, 3, 32)));
    lua_pushboolean(L, 0);
    return 1;
}
int floor_str_bool(lua_State* L) {
    (void)luaL_checklstring(L, 1, nullptr);
    lua_pushboolean(L, 0);
    return 1;
}
int floor_str_num(lua_State* L) {
    (void)luaL_checklstring(L, 1, nullptr);
    (void)luaL_checknumber(L, 2);
    return 0;
}
int floor_str_flag(lua_State* L) {
    (void)luaL_checklstring(L, 1, nullptr);
    luaL_checktype(L, 2, LUA_TBOOLEAN);
    (void)lua_toboolean(L, 2);
    return 0;
}
int floor_str_seconds(lua_State* L) {
    (void)luaL_checklstring(L, 1, nullptr);
    lua_pushnumber(L, 0.0);
    return 1;
}
int floor_num(lua_State* L) {
    (void)luaL_checknumber(L, 1);
    return 0;
}
int floor_int_nil(lua_State* L) {
    (void)luaL_checkinteger(L, 1);
    lua_pushnil(L);
    return 1;
}
int floor_int2_bool(lua_State* L) {
    (void)luaL_checkinteger(L, 1);
    (void)luaL_checkinteger(L, 2);
    lua_pushboolean(L, 0);
    return 1;
}
int floor_int2_num(lua_State* L) {
    (void)luaL_checkinteger(L, 1);
    (void)luaL_checkinteger(L, 2);
    lua_pushnumber(L, 0.0);
    return 1;
}
int floor_pos(lua_State* L) {
    lua_pushinteger(L, 0);
    lua_pushinteger(L, 0);
    return 2;
}
// Level 2
int floor_text(lua_State* L) {
    (void)luaL_optlstring(L, 1, nullptr, nullptr);
    (void)luaL_checklstring(L, 2, nullptr);
    (void)luaL_checknumber(L, 3);
    (void)luaL_checknumber(L, 4);
    (void)luaL_checknumber(L, 5);
    (void)luaL_optnumber(L, 6, 0.0);
    return 0;
}
int floor_measure(lua_State* L) {
    (void)luaL_optlstring(L, 1, nullptr, nullptr);
    (void)luaL_checklstring(L, 2, nullptr);
    (void)luaL_checknumber(L, 3);
    (void)luaL_optnumber(L, 4, 0.0);
    lua_pushnumber(L, 0.0);
    lua_pushnumber(L, 0.0);
    return 2;
}
int floor_sprite(lua_State* L) {
    (void)luaL_checklstring(L, 1, nullptr);
    for (int k = 2; k <= 7; k++)
        (void)luaL_checknumber(L, k);
    for (int k = 8; k <= 12; k++)
        (void)luaL_optnumber(L, k, 0.0);
    return 0;
}
// A colour of level 2, its alpha optional: set.background, and draw.color
// (the benchmark publishes level 2, whose draw.color it is)
int floor_background(lua_State* L) {
    (void)luaL_checkinteger(L, 1);
    (void)luaL_checkinteger(L, 2);
    (void)luaL_checkinteger(L, 3);
    (void)luaL_optinteger(L, 4, 255);
    return 0;
}
int floor_number(lua_State* L) {
    lua_pushnumber(L, 0.0);
    return 1;
}
int floor_integer(lua_State* L) {
    lua_pushinteger(L, 0);
    return 1;
}
// Level 2: outlines, sizes, input, camera, canvas
int floor_none(lua_State*) {
    return 0;
}
int floor_num4(lua_State* L) {
    for (int k = 1; k <= 4; k++)
        (void)luaL_checknumber(L, k);
    return 0;
}
// `required` numbers, then `optional` ones
template <int required, int optional> int floor_nums(lua_State* L) {
    for (int k = 1; k <= required; k++)
        (void)luaL_checknumber(L, k);
    for (int k = required + 1; k <= required + optional; k++)
        (void)luaL_optnumber(L, k, 0.0);
    return 0;
}
// x, y, sides, radius, then `optional` numbers
template <int optional> int floor_polygon(lua_State* L) {
    (void)luaL_checknumber(L, 1);
    (void)luaL_checknumber(L, 2);
    (void)luaL_checkinteger(L, 3);
    (void)luaL_checknumber(L, 4);
    for (int k = 5; k < 5 + optional; k++)
        (void)luaL_optnumber(L, k, 0.0);
    return 0;
}
int floor_str_size(lua_State* L) {
    (void)luaL_checklstring(L, 1, nullptr);
    lua_pushinteger(L, 0);
    lua_pushinteger(L, 0);
    return 2;
}
int floor_line_height(lua_State* L) {
    (void)luaL_optlstring(L, 1, nullptr, nullptr);
    (void)luaL_checknumber(L, 2);
    lua_pushnumber(L, 0.0);
    return 1;
}
int floor_text_typed(lua_State* L) {
    lua_pushlstring(L, "", 0);
    return 1;
}
int floor_numbers2(lua_State* L) {
    lua_pushnumber(L, 0.0);
    lua_pushnumber(L, 0.0);
    return 2;
}
int floor_num2_num2(lua_State* L) {
    (void)luaL_checknumber(L, 1);
    (void)luaL_checknumber(L, 2);
    lua_pushnumber(L, 0.0);
    lua_pushnumber(L, 0.0);
    return 2;
}
int floor_canvas(lua_State* L) {
    (void)luaL_checkinteger(L, 1);
    (void)luaL_checkinteger(L, 2);
    if (!lua_isnoneornil(L, 3)) {
        luaL_checktype(L, 3, LUA_TBOOLEAN);
        (void)lua_toboolean(L, 3);
    }
    return 0;
}
int floor_flag(lua_State* L) {
    luaL_checktype(L, 1, LUA_TBOOLEAN);
    (void)lua_toboolean(L, 1);
    return 0;
}

// The length of the names looked up (tex00000000000050000, mdl00000000000050000,
// fnt00000000000050000), which are in both caches
const int name_length = 20;

struct Case {
    const char* table;
    const char* field;
    const char* args; // the Lua argument list of every call
    lua_CFunction floor;
    bool upvalue; // published with the cache as its upvalue
    bool lookup;  // looks a name up in the cache
    // With `lookup`: also compared with 1 and with 100,000 names (the names
    // of those comparisons are textures, models and fonts)
    bool scaling = true;
};

// The sound and the stream that level 2's rows name, in every cache
#define SND "'snd00000000000050000'"
#define MUS "'mus00000000000050000'"

const Case cases[] = {
    {"draw", "color", "10, 20, 30, 255", floor_background, false, false},
    {"draw", "line", "1.5, 2.5, 300.5, 400.5, 3", floor_num5, false, false},
    {"draw", "pixel", "10, 20", floor_int2, false, false},
    {"draw", "bezier", "1.5, 2.5, 300.5, 400.5, 3", floor_num5, false, false},
    {"draw", "circle", "100.5, 200.5, 30", floor_num3, false, false},
    {"draw", "ellipse", "100, 200, 30.5, 20.5", floor_ellipse, false, false},
    {"draw", "rect", "10.5, 20.5, 30, 40, 5, 5, 45", floor_rect, false, false},
    {"draw", "triangle", "100.5, 200.5, 10", floor_num3, false, false},
    {"draw", "texture", "'tex00000000000050000', 10.5, 20.5, 45, 2", floor_texture, true, true},
    {"draw", "rawtext", "'hello', 10, 20, 20", floor_rawtext, false, false},
    {"draw", "cube", "1, 2, 3, 4, 5, 6", floor_num6, false, false},
    {"draw", "model", "'mdl00000000000050000', 1.5, 2.5, 3.5, 2", floor_model, true, true},
    {"load", "texture", "'hero', 'missing/hero.png'", floor_load, true, false},
    {"load", "font", "'ui', 'missing/ui.ttf', 24", floor_load_font, true, false},
    {"load", "image", "'map', 'missing/map.png'", floor_load, true, false},
    {"load", "model", "'ship', 'missing/ship.obj'", floor_load, true, false},
    {"load", "wave", "'beep', 'missing/beep.wav'", floor_load, true, false},
    {"load", "sound", "'beep', 'missing/beep.wav'", floor_load, true, false},
    {"load", "music", "'song', 'missing/song.ogg'", floor_load, true, false},
    {"key", "pressed", "65", floor_int_bool, false, false},
    {"key", "down", "65", floor_int_bool, false, false},
    {"key", "released", "65", floor_int_bool, false, false},
    {"key", "up", "65", floor_int_bool, false, false},
    {"key", "set_exit", "256", floor_int, false, false},
    {"mouse", "pressed", "0", floor_int_bool, false, false},
    {"mouse", "down", "0", floor_int_bool, false, false},
    {"mouse", "released", "0", floor_int_bool, false, false},
    {"mouse", "up", "0", floor_int_bool, false, false},
    {"mouse", "pos", "", floor_pos, false, false},
    {"set", "title", "'TEST'", floor_str, false, false},
    {"set", "pos", "10, 20", floor_int2, false, false},
    {"set", "size", "800, 600", floor_int2, false, false},
    // Level 2 (store's file work is not a call cost: it has no row)
    {"draw", "text", "'fnt00000000000050000', 'hello', 10.5, 20.5, 24", floor_text, true, true},
    {"draw", "measure", "'fnt00000000000050000', 'hello', 24", floor_measure, true, true},
    {"draw", "sprite", "'tex00000000000050000', 16, 0, -16, 16, 10.5, 20.5, 32, 32, 16, 16, 45",
     floor_sprite, true, true},
    {"set", "background", "10, 20, 30", floor_background, false, false},
    {"get", "size", "", floor_pos, false, false},
    {"get", "pos", "", floor_pos, false, false},
    {"get", "time", "", floor_number, false, false},
    {"get", "fps", "", floor_integer, false, false},
    // Level 2: sound, music, set.volume and gamepad
    {"sound", "play", SND, floor_str, true, true, false},
    {"sound", "stop", SND, floor_str, true, true, false},
    {"sound", "pause", SND, floor_str, true, true, false},
    {"sound", "resume", SND, floor_str, true, true, false},
    {"sound", "playing", SND, floor_str_bool, true, true, false},
    {"sound", "volume", SND ", 0.5", floor_str_num, true, true, false},
    {"sound", "pitch", SND ", 1.5", floor_str_num, true, true, false},
    {"sound", "pan", SND ", -0.25", floor_str_num, true, true, false},
    {"music", "play", MUS, floor_str, true, true, false},
    {"music", "stop", MUS, floor_str, true, true, false},
    {"music", "pause", MUS, floor_str, true, true, false},
    {"music", "resume", MUS, floor_str, true, true, false},
    {"music", "playing", MUS, floor_str_bool, true, true, false},
    {"music", "volume", MUS ", 0.5", floor_str_num, true, true, false},
    {"music", "pitch", MUS ", 1.5", floor_str_num, true, true, false},
    {"music", "pan", MUS ", -0.25", floor_str_num, true, true, false},
    {"music", "seek", MUS ", 1.5", floor_str_num, true, true, false},
    {"music", "length", MUS, floor_str_seconds, true, true, false},
    {"music", "played", MUS, floor_str_seconds, true, true, false},
    {"music", "loop", MUS ", true", floor_str_flag, true, true, false},
    {"set", "volume", "0.8", floor_num, false, false},
    {"gamepad", "available", "0", floor_int_bool, false, false},
    {"gamepad", "name", "0", floor_int_nil, false, false},
    {"gamepad", "pressed", "0, 7", floor_int2_bool, false, false},
    {"gamepad", "down", "0, 7", floor_int2_bool, false, false},
    {"gamepad", "released", "0, 7", floor_int2_bool, false, false},
    {"gamepad", "up", "0, 7", floor_int2_bool, false, false},
    {"gamepad", "axis", "0, 1", floor_int2_num, false, false},
    {"gamepad", "axes", "0", floor_int_int, false, false},
    // Level 2: outlines, sizes, typed text, wheel, cursor, camera, canvas
    {"draw", "rect_line", "10.5, 20.5, 30, 40, 2", floor_nums<4, 1>, false, false},
    {"draw", "round_rect", "10.5, 20.5, 30, 40, 0.5", floor_num5, false, false},
    {"draw", "round_rect_line", "10.5, 20.5, 30, 40, 0.5, 2", floor_nums<5, 1>, false, false},
    {"draw", "circle_line", "100.5, 200.5, 30, 2", floor_nums<3, 1>, false, false},
    {"draw", "ellipse_line", "100.5, 200.5, 30, 20", floor_num4, false, false},
    {"draw", "triangle_line", "100.5, 200.5, 10", floor_num3, false, false},
    {"draw", "polygon", "100.5, 200.5, 6, 30, 15", floor_polygon<1>, false, false},
    {"draw", "polygon_line", "100.5, 200.5, 6, 30, 15, 2", floor_polygon<2>, false, false},
    {"get", "texture_size", "'tex00000000000050000'", floor_str_size, true, true, false},
    {"get", "image_size", "'img00000000000050000'", floor_str_size, true, true, false},
    {"get", "line_height", "'fnt00000000000050000', 24", floor_line_height, true, true},
    {"key", "text", "", floor_text_typed, false, false},
    {"key", "repeated", "65", floor_int_bool, false, false},
    {"key", "presses", "65", floor_int_int, false, false},
    {"mouse", "wheel", "", floor_numbers2, false, false},
    {"mouse", "presses", "0", floor_int_int, false, false},
    {"mouse", "show", "", floor_none, false, false},
    {"mouse", "hide", "", floor_none, false, false},
    {"camera", "begin", "100.5, 200.5, 2, 45, 400, 300", floor_nums<2, 4>, false, false},
    {"camera", "finish", "", floor_none, false, false},
    {"camera", "to_world", "100.5, 200.5", floor_num2_num2, false, false},
    {"camera", "to_screen", "100.5, 200.5", floor_num2_num2, false, false},
    {"set", "canvas", "320, 180, true", floor_canvas, false, false},
    {"set", "resizable", "true", floor_flag, false, false},
    {"set", "fullscreen", "false", floor_flag, false, false},
};

//------------------------------------------------------------------------------
// One Lua state with every table published, the floors and its cache
//------------------------------------------------------------------------------
struct Host {
    Script script{true};
    Cache cache;

    // A cache of `entries` names (a full one), or, with `spread` > 0, one
    // holding only the name of the one-name comparison and the 64 names that
    // a full cache of `spread` names would have in lookup_texture/_model
    explicit Host(int entries, int spread = 0) {
        PublishApi(script, cache, api_level_max);
        // As a game of that level runs: its input through the layer, which
        // counts the window's events
        play::use_events();
        for (const Case& c : cases) {
            const std::string field = std::string(c.table) + "_" + c.field;
            script.SendToTable("floor", field.c_str(), c.floor, c.upvalue ? &cache : nullptr);
        }
        // Entries through the double's loads, which succeed; the names looked
        // up are among them
        rl::loads_fail = false;
        const std::string fill =
            "local n, spread = " + std::to_string(entries) + ", " + std::to_string(spread) + R"lua(
            local function name(kind, i) return string.format('%s%017d', kind, 100000 + i) end
            load.texture('tex00000000000050000', 'x.png')
            load.model('mdl00000000000050000', 'x.obj')
            load.font('fnt00000000000050000', 'x.ttf')
            load.sound('snd00000000000050000', 'x.wav')
            load.music('mus00000000000050000', 'x.ogg')
            load.image('img00000000000050000', 'x.png')
            -- The names of the lookup comparison: 64 spread over a full cache,
            -- or its one name 64 times
            local m = spread > 0 and spread or n
            lookup_texture, lookup_model, lookup_font = {}, {}, {}
            for j = 1, 64 do
                local i = 1 + (j - 1) * ((m - 1) // 64)
                lookup_texture[j] = m == 1 and 'tex00000000000050000' or name('tex', i)
                lookup_model[j] = m == 1 and 'mdl00000000000050000' or name('mdl', i)
                lookup_font[j] = m == 1 and 'fnt00000000000050000' or name('fnt', i)
            end
            -- Level 2's lookups: sprites in textures, text in fonts
            lookup_sprite, lookup_text, lookup_measure = lookup_texture, lookup_font, lookup_font
            lookup_line_height = lookup_font
            if spread > 1 then
                for j = 1, 64 do
                    load.texture(lookup_texture[j], 'x.png')
                    load.model(lookup_model[j], 'x.obj')
                    load.font(lookup_font[j], 'x.ttf')
                end
            elseif spread == 0 then
                for i = 1, n - 1 do
                    load.texture(name('tex', i), 'x.png')
                    load.model(name('mdl', i), 'x.obj')
                    load.font(name('fnt', i), 'x.ttf')
                end
            end)lua";
        Check(luaL_dostring(script.L, fill.c_str()));
        const size_t want = spread > 1 ? 65 : spread == 1 ? 1 : static_cast<size_t>(entries);
        if (cache.textures.size() != want || cache.models.size() != want ||
            cache.fonts.size() != want) {
            std::fprintf(stderr,
                         "bench_calls: the cache holds %zu textures, %zu models, %zu fonts\n",
                         cache.textures.size(), cache.models.size(), cache.fonts.size());
            std::exit(1);
        }
        lua_settop(script.L, 0);
    }

    void Check(int status) {
        if (status != LUA_OK) {
            std::fprintf(stderr, "bench_calls: %s\n", lua_tostring(script.L, -1));
            std::exit(1);
        }
    }

    // A registry reference to a loop chunk calling its first argument with `args`
    int Loop(const char* args) {
        const std::string code =
            std::string("local f, n = ... for _ = 1, n do f(") + args + ") end";
        Check(luaL_loadstring(script.L, code.c_str()));
        return luaL_ref(script.L, LUA_REGISTRYINDEX);
    }

    // A registry reference to a loop chunk calling its first argument with
    // the names of lookup_<field> in turn, then `rest`
    int LookupLoop(const char* field, const char* rest) {
        const std::string names = std::string("lookup_") + field;
        const std::string code = "local f, n = ... local names, k = " + names + ", #" + names +
                                 " for i = 1, n do f(names[i % k + 1], " + rest + ") end";
        Check(luaL_loadstring(script.L, code.c_str()));
        return luaL_ref(script.L, LUA_REGISTRYINDEX);
    }

    // A registry reference to table.field
    int Function(const char* table, const char* field) {
        lua_getglobal(script.L, table);
        lua_getfield(script.L, -1, field);
        if (!lua_isfunction(script.L, -1)) {
            std::fprintf(stderr, "bench_calls: %s.%s is not a function\n", table, field);
            std::exit(1);
        }
        const int ref = luaL_ref(script.L, LUA_REGISTRYINDEX);
        lua_settop(script.L, 0);
        return ref;
    }

    // Thread CPU time per call of `n` calls of fn through the loop, in ns
    double Time(int loop, int fn, long n) {
        lua_State* L = script.L;
        lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        lua_pushinteger(L, n);
        timespec t0{}, t1{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
        const int status = lua_pcall(L, 2, 0, 0);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
        Check(status);
        const double ns = static_cast<double>(t1.tv_sec - t0.tv_sec) * 1e9 +
                          static_cast<double>(t1.tv_nsec - t0.tv_nsec);
        return ns / static_cast<double>(n);
    }
};

// Calls per repetition so that `fn` runs for about `ms` in it
long Calibrate(Host& host, int loop, int fn, double ms) {
    long n = 1000;
    for (;;) {
        const double ns = host.Time(loop, fn, n);
        if (ns * static_cast<double>(n) >= ms * 1e6 / 8 || n > (1L << 40))
            return static_cast<long>(ms * 1e6 / ns) + 1;
        n *= 4;
    }
}

// One repetition of a comparison of fn_a (through loop_a in a) with fn_b:
// `slices` slices of each in alternating order; each side's figure is its
// fastest slice, the one least disturbed by the rest of the machine. Gives
// the ns per call of each.
std::pair<double, double> Compare(Host& a, int loop_a, int fn_a, Host& b, int loop_b, int fn_b,
                                  long n, int slices) {
    const long per = std::max(1L, n / slices);
    double ns_a = 1e300, ns_b = 1e300;
    for (int s = 0; s < slices; ++s) {
        if (s % 2 == 0) {
            ns_a = std::min(ns_a, a.Time(loop_a, fn_a, per));
            ns_b = std::min(ns_b, b.Time(loop_b, fn_b, per));
        } else {
            ns_b = std::min(ns_b, b.Time(loop_b, fn_b, per));
            ns_a = std::min(ns_a, a.Time(loop_a, fn_a, per));
        }
    }
    return {ns_a, ns_b};
}

void PrintSeries(const char* key, const std::vector<double>& v) {
    std::printf("\"%s\": [", key);
    for (size_t i = 0; i < v.size(); ++i)
        std::printf("%s%.3f", i ? ", " : "", v[i]);
    std::printf("]");
}

} // namespace

int main(int argc, char** argv) {
    int reps = 11;
    double ms = 15.0;
    int entries = 100000;
    std::string only;
    const int slices = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--reps") == 0)
            reps = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--ms") == 0)
            ms = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--entries") == 0)
            entries = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--only") == 0)
            only = argv[i + 1];
    }
    if (reps < 1 || ms <= 0 || entries < 1) {
        std::fputs("usage: bench_calls [--reps N] [--ms M] [--entries E] [--only table.field]\n",
                   stderr);
        return 2;
    }

    // One CPU for the whole run: no migration empties the caches mid-slice
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &cpus);
    sched_setaffinity(0, sizeof cpus, &cpus);

    rl::recording = false;
    Host one(1);
    Host many(entries);
    Host few(1, entries);
    // Every load from here on fails, as for a file that does not exist
    rl::loads_fail = true;

    struct Series {
        const Case* c;
        int loop, host_fn, floor_fn;
        long n;
        std::vector<double> host, floor;
    };
    std::vector<Series> series;
    // Name lookup: one name, in the cache of that one entry and in the full
    // one; and 64 names in turn, in a cache of just those (and the one) and
    // in the full one, where they lie spread over all the entries
    struct Lookup {
        const Case* c;
        int names; // looked up in turn in the full cache
        Host* few; // the cache of 1 name, or of the 64 names (and that one)
        int loop_one, fn_one, loop_many, fn_many;
        long n;
        std::vector<double> small, large;
    };
    std::vector<Lookup> lookups;
    for (const Case& c : cases) {
        const std::string name = std::string(c.table) + "." + c.field;
        if (!only.empty() && only != name)
            continue;
        const std::string floor_field = std::string(c.table) + "_" + c.field;
        Series s{&c,
                 one.Loop(c.args),
                 one.Function(c.table, c.field),
                 one.Function("floor", floor_field.c_str()),
                 0,
                 {},
                 {}};
        s.n = Calibrate(one, s.loop, s.floor_fn, ms);
        series.push_back(s);
        if (c.lookup && c.scaling) {
            const char* rest = std::strchr(c.args, ',') + 2;
            const int many_fn = many.Function(c.table, c.field);
            lookups.push_back(
                Lookup{&c, 1, &one, s.loop, s.host_fn, many.Loop(c.args), many_fn, s.n, {}, {}});
            lookups.push_back(Lookup{&c,
                                     64,
                                     &few,
                                     few.LookupLoop(c.field, rest),
                                     few.Function(c.table, c.field),
                                     many.LookupLoop(c.field, rest),
                                     many_fn,
                                     s.n,
                                     {},
                                     {}});
        }
    }
    if (series.empty()) {
        std::fprintf(stderr, "bench_calls: no function %s\n", only.c_str());
        return 2;
    }

    for (int rep = 0; rep < reps; ++rep) {
        for (Series& s : series) {
            const auto [host, floor] =
                Compare(one, s.loop, s.host_fn, one, s.loop, s.floor_fn, s.n, slices);
            s.host.push_back(host);
            s.floor.push_back(floor);
        }
        for (Lookup& l : lookups) {
            const auto [large, small] =
                Compare(many, l.loop_many, l.fn_many, *l.few, l.loop_one, l.fn_one, l.n, slices);
            l.large.push_back(large);
            l.small.push_back(small);
        }
    }

    std::printf("{\"reps\": %d, \"entries\": %d, \"name_length\": %d,\n\"calls\": [\n", reps,
                entries, name_length);
    for (size_t i = 0; i < series.size(); ++i) {
        const Case& c = *series[i].c;
        std::printf("{\"name\": \"%s.%s\", \"args\": \"%s\", \"lookup\": %s, \"calls\": %ld, ",
                    c.table, c.field, c.args, c.lookup ? "true" : "false", series[i].n);
        PrintSeries("host_ns", series[i].host);
        std::printf(", ");
        PrintSeries("floor_ns", series[i].floor);
        std::printf("}%s\n", i + 1 < series.size() ? "," : "");
    }
    std::printf("],\n\"lookups\": [\n");
    for (size_t i = 0; i < lookups.size(); ++i) {
        const Case& c = *lookups[i].c;
        std::printf("{\"name\": \"%s.%s\", \"names\": %d, \"calls\": %ld, ", c.table, c.field,
                    lookups[i].names, lookups[i].n);
        PrintSeries("one_ns", lookups[i].small);
        std::printf(", ");
        PrintSeries("many_ns", lookups[i].large);
        std::printf("}%s\n", i + 1 < lookups.size() ? "," : "");
    }
    std::printf("]}\n");
    return 0;
}
