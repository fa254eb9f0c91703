// Level 2: what a game gets when main.lua sets _Api = 2, on top of the six
// tables of level 1. The tables get, store, sound and music, and additions
// to draw, set and gamepad; each publisher sets its fields in the global
// table of that name (creating it, or adding to level 1's).
#pragma once

#include <string>
#include <string_view>

class Cache;
class Script;

namespace level2 {

// raylib's built-in font at the size and spacing draw.rawtext gives it: the
// size truncated and at least 10, the spacing (unless `spaced`) a tenth of it
void rawtext_metrics(float& size, bool spaced, float& spacing);

// draw.text and draw.measure (text in a cached font or raylib's own) and
// draw.sprite (a part of a cached texture, flipped, scaled and rotated)
void send_draw(Script& script, Cache& cache);

// set.background, the colour the frame is cleared to, and set.volume(v), the
// master volume (clamped into 0 to 1)
void send_set(Script& script);

// The `get` table: the window's size and position, the time since it opened
// and the frame rate
void send_get(Script& script);

// The `store` table: store.save and store.load, text that outlives the game
// kept under names in the game's own data folder. The folder is worked out
// here, once per publication, from the environment and the global _Id, or
// the working directory when _Id is nil or not a valid game name (one error
// line).
void send_store(Script& script);
// Forgets the data folder until the next publication
void reset_store();
// The data folder the store table was published with; empty before
const std::string& current_store_folder();
// Whether `name` is a store name: 1 to 64 letters, digits, '-' and '_'
bool store_name_valid(std::string_view name);
// The file name (without its extension) of a valid store name in the data
// folder: each capital as '^' and the small letter, a '~' in front of a
// name Windows keeps for a device
std::string store_file_stem(std::string_view name);
// The game's data folder, ending in a separator: <data>/luahost/<game>/,
// where <data> is %APPDATA% on Windows, else $XDG_DATA_HOME when it is an
// absolute path, else $HOME/.local/share; <game> is the base name of the
// working directory (letters, digits, '-' and '_' kept, anything else '_',
// at most 32 of them) and '-' and 16 hexadecimal digits of the FNV-1a 64-bit
// hash of the working directory's full path; <game> is `id` instead when it
// is given. Empty when there is no <data>.
std::string store_folder(const char* working_directory, const char* id = nullptr);
// Whether `id` names a game's data folder: 1 to 64 letters, digits, '-', '_'
// and '.', not ending in '.', and no name Windows keeps for a device
bool valid_game_id(std::string_view id);

// The `sound` table: playing what load.sound cached
void send_sound(Script& script, Cache& cache);

// The `music` table: playing the streams that load.music cached
void send_music(Script& script, Cache& cache);
// Refills the buffers of every cached stream that plays (raylib passes over
// the others at once); the engine calls it once a frame, before _Update
void music_feed(const Cache& cache);

// raylib's gamepad buttons and axes as constants, and the queries of pads,
// buttons and axes
void send_gamepad(Script& script);

// draw.color with an optional alpha; outlines and polygons: draw.rect_line,
// draw.round_rect, draw.round_rect_line, draw.circle_line,
// draw.ellipse_line, draw.triangle_line, draw.polygon, draw.polygon_line
void send_shapes(Script& script);

// get.texture_size, get.image_size and get.line_height: sizes of what the
// cache holds
void send_sizes(Script& script, Cache& cache);

// key.text and key.repeated; mouse.wheel, mouse.show and mouse.hide
void send_typing(Script& script);
// Takes the characters typed since the last frame from raylib's queue, for
// key.text to give through the whole frame; the engine calls it once a
// frame, before _Update
void typing_frame();
// Nothing typed (a new game)
void reset_typing();

} // namespace level2
