// The game's data folder and the names of the files in it: what the store
// table saves and draw.screenshot writes, and which folder the game uses.
#pragma once

#include <string>
#include <string_view>

namespace files {

// Whether `name` is a store name: 1 to 64 letters, digits, '-' and '_'
bool store_name_valid(std::string_view name);
// The file name (without its extension) of a valid store name in the data
// folder: each capital as '^' and the small letter, a '~' in front of a
// name Windows keeps for a device
std::string store_file_stem(std::string_view name);
// Whether `id` names a game's data folder: 1 to 64 letters, digits, '-', '_'
// and '.', not ending in '.', and no name Windows keeps for a device
bool valid_game_id(std::string_view id);
// The game's data folder, ending in a separator: <data>/luahost/<game>/,
// where <data> is %APPDATA% on Windows, else $XDG_DATA_HOME when it is an
// absolute path, else $HOME/.local/share; <game> is the base name of the
// working directory (letters, digits, '-' and '_' kept, anything else '_',
// at most 32 of them) and '-' and 16 hexadecimal digits of the FNV-1a 64-bit
// hash of the working directory's full path; <game> is `id` instead when it
// is given. Empty when there is no <data>.
std::string store_folder(const char* working_directory, const char* id = nullptr);

// The folder the running game saves in, chosen when its store table is
// published (store_folder; empty when there is none or before)
const std::string& current_store_folder();
void choose_store_folder(const char* working_directory, const char* id);
// Forgets it (a new game)
void forget_store_folder();

} // namespace files
