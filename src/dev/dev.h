// Development mode (LUAHOST_DEV=1 in the environment): help for the people
// writing a game, switched off for everyone else.
//
// Errors are written with their traceback and repeats folded into one line
// with their count (ErrorFold); the latest error is drawn in a band over the
// frame (ErrorBand); the game's files are watched, and saving one or Ctrl+R
// reloads the game (FileWatcher). The engine owns one Dev when the mode is on
// and none otherwise, so that a game run without it takes none of this path.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dev/overlay.h"
#include "dev/watchdog.h"

// Whether the environment asks for development mode: LUAHOST_DEV=1
bool dev_mode_requested();

class Dev;
// The engine's Dev, once development mode was asked for (made here, so that
// a build without the mode names none of its state's code)
std::unique_ptr<Dev> open_dev();

// Error lines on standard error, each error written once with its traceback.
// A repeat of one of the last few distinct errors (a frame's errors recur in
// turn) is counted instead; the counts not yet written come out as one line
// per error, "[repeated N more times] text", when a new error comes, the
// errors stop for a while (Forget), the game reloads or ends.
//
// The same fold serves raylib's warning lines in development mode: each
// written once as it is on standard output, its repeats counted the same way
// ("[repeated N more times] WARNING: ...").
class ErrorFold {
  public:
    static constexpr std::size_t remembered = 4;

    // Error lines on standard error, or warning lines on standard output
    enum class Lines { errors, warnings };
    explicit ErrorFold(Lines lines = Lines::errors) : lines(lines) {}

    // Writes "[Lua Error] text" and the traceback on the lines after it, or
    // counts a repeat; gives how many times the error came since it was
    // first written. Allocates only for a new error.
    long Report(std::string_view text, std::string_view traceback);
    // Writes the counts not yet written
    void Flush();
    // Flush, and no error is a repeat any more
    void Forget();

  private:
    struct Seen {
        std::string text;
        long total;  // since written
        long untold; // repeats since written or counted
    };
    std::vector<Seen> seen; // oldest first
    Lines lines;
};

// The band drawn over the bottom of the frame. It leads with the cause: the
// first error since the band was empty (a reload, a second without errors),
// wrapped to the window's width, with its count; then the latest error if it
// differs, with its count; then a line on reloading.
class ErrorBand {
  public:
    static constexpr int font_size = 20;
    static constexpr int line_height = 24;
    static constexpr int padding = 10;
    static constexpr int max_lines = 8;        // of the first error's text
    static constexpr int max_latest_lines = 3; // of the latest's

    // An error reported `count` times: the first one leads; a `cause` (a
    // main.lua that did not run) leads in its place and stays (Pinned)
    void Show(std::string_view text, long count, bool cause);
    void Hide();
    bool Shown() const { return shown; }
    bool Pinned() const { return pinned; }
    // Draws the band over the frame (inside BeginDrawing); allocates nothing
    void Draw();

  private:
    struct Line {
        std::size_t start, size;
    };
    // One error: its text, its count and its lines for a width
    struct Section {
        std::string text;
        long count = 0;
        int wrapped_width = -1; // the width the lines were made for
        int line_count = 0;
        Line lines[max_lines] = {};

        void Set(std::string_view error, long repeats);
        // Breaks the text into at most `most` lines of at most `width` pixels
        void Wrap(int width, int most);
    };
    // Draws a section's lines from y on (in the latest's colour or the
    // first's), and its count; gives the next y
    static int DrawSection(const Section& section, int y, bool is_latest);
    static int Rows(const Section& section);

    Section first, latest;
    bool has_latest = false;
    bool shown = false;
    bool pinned = false;
};

// The game's files and their modification times: main.lua, every .lua file
// under the game's folder (and the folders, to notice new ones) and each
// file the game loaded. Checked at most once every `check_interval` seconds,
// each check a stat of every entry; the entries are made when the game
// starts and loads, never during a check.
class FileWatcher {
  public:
    static constexpr std::size_t capacity = 256;
    static constexpr double check_interval = 0.25; // seconds

    FileWatcher() { entries.reserve(capacity); }

    // Forgets every entry; watches `main`, and every .lua file and folder
    // under the working directory (hidden folders left out)
    void Scan(const char* main);
    // Watches a file the game loaded (once, however often it loads it)
    void Add(const char* path);
    // True when a watched file was written, replaced or made since it was
    // seen, or a new .lua file appeared; `now` in seconds, checks at most
    // every check_interval. Those files are then in ChangedFiles.
    bool Changed(double now);
    const std::vector<std::filesystem::path>& ChangedFiles() const { return changed; }
    std::size_t Watched() const { return entries.size(); }

  private:
    struct Entry {
        std::filesystem::path path;
        std::filesystem::file_time_type time;
        bool exists;
        bool folder;
    };
    void Watch(const std::filesystem::path& path, bool folder);
    // Looks for .lua files under the watched folders that are not watched
    // yet; true when there was one
    bool FindNewFiles();

    std::vector<Entry> entries;
    std::vector<std::filesystem::path> changed; // at the latest check
    double next_check = 0.0;
    bool full_told = false;
};

// What the engine holds in development mode
class Dev {
  public:
    // Takes raylib's log lines while it lives: warnings go through the
    // warning fold, every other line is written as raylib writes it
    Dev();
    ~Dev();
    Dev(const Dev&) = delete;
    Dev& operator=(const Dev&) = delete;

    // An error the script raised or the host found, with its traceback
    // (empty when there is none); `cause` for a main.lua that did not run
    void Error(std::string_view text, std::string_view traceback, bool cause) noexcept;
    // A call of a loader of the `load` table (its arguments on the stack):
    // the file is watched, and the call kept to be made again when the file
    // changes (the latest call for each loader and name)
    void Loaded(lua_State* L, lua_CFunction loader) noexcept;

    // What the end of a frame asks for: nothing, the game started again
    // (Ctrl+R), or the changed files (ChangedFiles) taken in
    enum class Reload { none, restart, files };
    // At the end of a frame, inside the drawing: forgets errors after a
    // clean second, draws the band, shows or hides the overlay on F3 and
    // draws it, looks at Ctrl+R and the files. Allocates nothing in a frame
    // without errors.
    Reload EndFrame();
    const std::vector<std::filesystem::path>& ChangedFiles() const {
        return watcher.ChangedFiles();
    }

    // A load call kept for a file: the loader, its name, and the font size
    // given (has_size false when none was)
    struct MediaLoad {
        lua_CFunction loader;
        std::string name, path;
        bool has_size;
        lua_Number size;
    };
    const std::vector<MediaLoad>& MediaLoads() const { return media; }
    // Before a reload: the counts written, the errors and the band gone
    void Forget();
    // At the end: the counts not yet written
    void Flush() {
        fold.Flush();
        warnings.Flush();
    }
    // A warning line raylib logs ("WARNING: ..."), folded like errors
    void Warning(std::string_view line) noexcept;

    // Scans the game's files (at launch and at every reload); forgets the
    // load calls of the game before
    void Watch(const char* main) {
        media.clear();
        watcher.Scan(main);
    }

    static constexpr double quiet_time = 1.0; // seconds without an error

    // Stops a call into the script that does not return; counts draw calls
    Watchdog watchdog;
    // The frame overlay (F3); the engine marks the phases of each frame
    Overlay overlay;

  private:
    ErrorFold fold;
    ErrorFold warnings{ErrorFold::Lines::warnings};
    // The one Dev whose fold takes raylib's log lines (see Dev::Dev), and
    // raylib's log line as raylib writes it without a callback, but for its
    // warnings
    static Dev* logging;
    static void LogLine(int level, const char* format, va_list args);
    ErrorBand band;
    FileWatcher watcher;
    std::vector<MediaLoad> media;
    double last_error = -1.0;   // GetTime of the latest error, or < 0
    double last_warning = -1.0; // and of the latest warning
};
