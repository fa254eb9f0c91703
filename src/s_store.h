// The `store` table (level 2): text that outlives the game, kept under names
// in the game's own data folder.
#pragma once

#include <string>
#include <string_view>

#include "Script.h"

// Publishes store.save and store.load. The game's data folder is worked out
// here, once, from the environment and the global _Id, or the working
// directory when _Id is nil or not a valid game name (one error line).
void s_send_store(Script& script);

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
