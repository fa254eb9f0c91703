// The `store` table (level 2): text that outlives the game, kept under names
// in the game's own data folder.
#pragma once

#include <string>
#include <string_view>

#include "Script.h"

// Publishes store.save and store.load. The game's data folder is worked out
// here, once, from the environment and the working directory.
void s_send_store(Script& script);

// The game's data folder, ending in a separator: <data>/luahost/<game>/,
// where <data> is %APPDATA% on Windows, else $XDG_DATA_HOME when it is an
// absolute path, else $HOME/.local/share; <game> is the base name of the
// working directory (letters, digits, '-' and '_' kept, anything else '_',
// at most 32 of them) and '-' and 16 hexadecimal digits of the FNV-1a 64-bit
// hash of the working directory's full path. Empty when there is no <data>.
std::string store_folder(const char* working_directory);

// Whether `name` is a store name: 1 to 64 letters, digits, '-' and '_'
bool store_name_valid(std::string_view name);

// The file name (without its extension) of a valid store name in the data
// folder: each capital as '^' and the small letter, a '~' in front of a
// name Windows keeps for a device
std::string store_file_stem(std::string_view name);
