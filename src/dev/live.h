// Development mode's live reload (level 2): a saved file goes into the
// running game instead of starting it again.
//
// A saved .lua file runs again in the live Lua state: main.lua's top level,
// or the module's file for a module that `require` loaded (any other .lua
// file runs main.lua again, which is what runs it if anything does). The
// chunk is loaded as text and its top level runs with its globals gathered
// aside; only when it ends without an error do they go into _G, replacing
// the old values (functions, constants) and leaving every other global and
// the tables they hold as they were. A module's new fields are copied into
// the table its first load gave (package.loaded keeps that table), so every
// place that holds the module sees the new functions. A file that does not
// compile, or whose top level raises, changes no global: the error is shown
// (pinned in the band) and the old code runs on.
//
// A media file that changed is loaded again by the loads that named it, under
// the same names; the old resource is handed back once the new one is in.
#pragma once

#include <filesystem>

class Cache;
class Dev;
class Script;

namespace live {

enum class Outcome {
    done,      // the file went in
    failed,    // it did not compile or its top level raised: nothing changed
    restart,   // main.lua now asks for another API level: the game starts again
    no_module, // the file is not main.lua and no module came from it
};

// Runs main.lua (`main`) again when `file` is main, or the module that came
// from `file`; `level` is the level the game runs at
Outcome RunAgain(Script& script, const char* main, const char* file, int level);

// Makes again the load calls kept for `file`; gives how many were made
int LoadAgain(Script& script, Cache& cache, const Dev& dev, const std::filesystem::path& file);

// The saved files (dev.ChangedFiles()) taken in: the modules' files run
// again, then main.lua once (for itself and for any other .lua file, which
// only main.lua can have run), then the media files loaded again. Gives
// done when any went in, restart when main.lua now asks for another level
// (nothing after it is taken in), else failed.
Outcome TakeChanged(Script& script, Cache& cache, const Dev& dev, const char* main, int level);
// The line that names the saved files taken in, and the time it took from
// `started` (raylib's clock, in seconds)
void TellTaken(const Dev& dev, double started);

} // namespace live
