// The `store` table (level 2): store.save and store.load, text that outlives
// the game kept under names in the game's own data folder
// (files/game_folder.h). The folder is chosen here, once per publication,
// from the environment and the global _Id, or the working directory when _Id
// is nil or not a valid game name (one error line).
#pragma once

class Script;

namespace level2 {

void send_store(Script& script);

} // namespace level2
