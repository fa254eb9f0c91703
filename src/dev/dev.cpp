// Development mode: the error fold, the error band and the file watcher.
#include "dev/dev.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <raylib.h>

#include "Script.h"

namespace fs = std::filesystem;

namespace {

// Collects script errors and raylib warnings, counts their repeats, draws the errors over the
// frame and tells the caller when the game should reload. Dev::Error and Dev::Warning note the
// time and hand the text to an ErrorFold, and for errors the count it returns goes on to the
// ErrorBand. Dev::EndFrame uses those times to drop old messages, then draws the band and asks the
// FileWatcher for changes. Warnings come in through raylib's log callback, which finds its Dev in
// the static `logging`. The watcher compares against its own entries, so Scan has to fill them
// before Changed can report an edit.
constexpr Color band_colour{120, 16, 16, 255};
constexpr Color text_colour{255, 255, 255, 255};
constexpr Color note_colour{255, 214, 140, 255};
constexpr Color latest_colour{255, 200, 200, 255};
const char* const latest_note = "Latest error:";
const char* const reload_note = "Saving a file reloads the game (so does Ctrl+R)";

// Room for one drawn line: far wider than any window's line of 20-pixel text
constexpr std::size_t line_room = 1024;

// Pixel width of text[0, size) in the band's font
int text_width(const char* text, std::size_t size) {
    char line[line_room];
    // MeasureText needs a terminated string and the text is a slice, so it is copied to the stack,
    // which allocates nothing. At most 1023 bytes are measured.
    size = std::min(size, line_room - 1);
    std::memcpy(line, text, size);
    line[size] = '\0';
    return MeasureText(line, ErrorBand::font_size);
}

void draw_line(const char* text, std::size_t size, int y, Color colour) {
    char line[line_room];
    size = std::min(size, line_room - 1);
    std::memcpy(line, text, size);
    line[size] = '\0';
    DrawText(line, ErrorBand::padding, y, ErrorBand::font_size, colour);
}

// A byte that starts a character (not a UTF-8 continuation byte)
bool starts_character(char c) {
    // The top two bits of a continuation byte are 10. In "é", bytes C3 A9, C3 masks to C0 and
    // starts the character, while A9 masks to 80 and does not.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

bool is_lua_file(const fs::path& path) {
    // The comparison is case-sensitive, so "x.LUA" does not count.
    return path.extension() == ".lua";
}

bool is_hidden(const fs::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name[0] == '.';
}

} // namespace

bool dev_mode_requested() {
    const char* value = std::getenv("LUAHOST_DEV");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

//------------------------------------------------------------------------------
// ErrorFold
//------------------------------------------------------------------------------
long ErrorFold::Report(std::string_view text, std::string_view traceback) {
    // Only the text identifies an error; a different traceback does not make it new. For A, A, A,
    // B the calls return 1, 2, 3, 1, and "[repeated 2 more times] A" is written just before B.
    for (Seen& s : seen) {
        if (s.text == text) {
            ++s.untold;
            return ++s.total;
        }
    }
    // Flushing first keeps the output in order, and the entry erased below then has no unwritten
    // count to lose.
    Flush();
    if (seen.size() == remembered)
        seen.erase(seen.begin());
    // The entry is stored before the line is written: if the allocation throws, the fallback in
    // Dev::Error or Dev::Warning writes the line, and it does not come out twice.
    seen.push_back(Seen{std::string(text), 1, 0});
    if (lines == Lines::errors) {
        Script::WriteErrorLine(text, traceback);
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return 1;
}

void ErrorFold::Flush() {
    std::FILE* stream = lines == Lines::errors ? stderr : stdout;
    for (Seen& s : seen) {
        if (s.untold == 0)
            continue;
        std::fprintf(stream, "[repeated %ld more time%s] ", s.untold, s.untold == 1 ? "" : "s");
        std::fwrite(s.text.data(), 1, s.text.size(), stream);
        std::fputc('\n', stream);
        // Only the unwritten count is reset. `total` goes on, so the number shown in the band does
        // not restart after a flush.
        s.untold = 0;
    }
    std::fflush(stream);
}

// With the list empty, the next occurrence of an old error is written in full with its traceback
// and counts from 1 again.
void ErrorFold::Forget() {
    Flush();
    seen.clear();
}

//------------------------------------------------------------------------------
// ErrorBand
//------------------------------------------------------------------------------
void ErrorBand::Section::Set(std::string_view error, long repeats) {
    if (text != error) {
        text.assign(error);
        // The band's font has no tab
        std::replace(text.begin(), text.end(), '\t', ' ');
        // No window has this width, so the next Draw wraps the new text.
        wrapped_width = -1;
    }
    count = repeats;
}

// For errors A, B, A the band leads with A, shows B as the latest, and the third call only raises
// A's count. A cause takes the lead from an ordinary error, but once the band is pinned a
// different cause goes into the latest section.
void ErrorBand::Show(std::string_view error, long repeats, bool cause) {
    // (The section's text has its tabs replaced: compare as it would be)
    auto same = [error](const std::string& text) {
        return text.size() == error.size() &&
               std::equal(text.begin(), text.end(), error.begin(),
                          [](char a, char b) { return a == (b == '\t' ? ' ' : b); });
    };
    if (!shown || (cause && !pinned)) {
        first.Set(error, repeats);
        has_latest = false;
    } else if (same(first.text)) {
        first.count = repeats;
    } else {
        latest.Set(error, repeats);
        has_latest = true;
    }
    shown = true;
    pinned = pinned || cause;
}

// The texts and their wrapped lines stay in place; with `shown` false, the next Show refills the
// first section whatever it holds.
void ErrorBand::Hide() {
    shown = false;
    pinned = false;
    has_latest = false;
}

// `most` must not exceed max_lines, the size of the `lines` array. Lines are stored as offsets
// into `text`, so they hold only until the text changes. Each pass moves `pos` on by at least one
// byte, so the loop ends however narrow the window is.
void ErrorBand::Section::Wrap(int width, int most) {
    wrapped_width = width;
    line_count = 0;
    const int room = std::max(width - 2 * padding, font_size);
    const std::size_t size = text.size();
    std::size_t pos = 0;
    while (pos < size && line_count < most) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = size;
        // The longest start of [pos, end) that fits, and its last space
        std::size_t fit = pos, space = pos;
        // `j` is the end of a candidate line and stops only where a character ends, so a cut never
        // splits a UTF-8 sequence.
        for (std::size_t j = pos + 1; j <= end; ++j) {
            if (j < end && !starts_character(text[j]))
                continue;
            if (text_width(text.data() + pos, j - pos) > room)
                break;
            fit = j;
            if (text[j - 1] == ' ')
                space = j;
        }
        std::size_t cut = fit;
        // If only "ab c" of "ab cd" fits, `fit` is 4 and `space` is 3, so the line is "ab " and
        // the next starts at "cd". A word too long for a line has no space to cut at and is broken
        // at `fit`.
        if (fit < end && space > pos) {
            cut = space;
        } else if (fit == pos) {
            // Not even one character fits: it gets a line of its own
            cut = pos + 1;
            while (cut < end && !starts_character(text[cut]))
                ++cut;
        }
        lines[line_count++] = Line{pos, cut - pos};
        pos = cut;
        if (pos == end) {
            ++pos; // the newline
        } else {
            // Spaces at a wrap are dropped so that the next line does not start indented.
            while (pos < end && text[pos] == ' ')
                ++pos;
        }
    }
}

int ErrorBand::Rows(const Section& section) {
    // Must match the rows DrawSection draws, since Draw sizes the band from it before drawing.
    return section.line_count + (section.count > 1 ? 1 : 0);
}

int ErrorBand::DrawSection(const Section& section, int y, bool is_latest) {
    const Color colour = is_latest ? latest_colour : text_colour;
    for (int i = 0; i < section.line_count; ++i, y += line_height)
        draw_line(section.text.data() + section.lines[i].start, section.lines[i].size, y, colour);
    if (section.count > 1) {
        char line[64];
        std::snprintf(line, sizeof line, "Repeated %ld times", section.count);
        DrawText(line, padding, y, font_size, note_colour);
        y += line_height;
    }
    return y;
}

void ErrorBand::Draw() {
    const int width = GetScreenWidth();
    const int height = GetScreenHeight();
    // Wrapping measures text again and again, so it is done only when the width or the text has
    // changed.
    if (width != first.wrapped_width)
        first.Wrap(width, max_lines);
    if (has_latest && width != latest.wrapped_width)
        latest.Wrap(width, max_latest_lines);
    // The extra row is the reload note, and a latest error adds one for its heading. Two lines of
    // text with a repeat count make 4 rows, a band of 2 * 10 + 4 * 24 = 116 pixels.
    int rows = Rows(first) + 1;
    if (has_latest)
        rows += 1 + Rows(latest);
    const int band_height = 2 * padding + rows * line_height;
    int y = height - band_height;
    DrawRectangle(0, y, width, band_height, band_colour);
    y = DrawSection(first, y + padding, false);
    if (has_latest) {
        DrawText(latest_note, padding, y, font_size, note_colour);
        y = DrawSection(latest, y + line_height, true);
    }
    DrawText(reload_note, padding, y, font_size, note_colour);
}

//------------------------------------------------------------------------------
// FileWatcher
//------------------------------------------------------------------------------
void FileWatcher::Watch(const fs::path& given, bool folder) {
    // One name per file: "./x.lua" and "x.lua" are one entry
    const fs::path path = given.lexically_normal();
    // The path is normalised by its text alone, without asking the file system, so a link and its
    // target remain two entries.
    for (const Entry& e : entries) {
        if (e.path == path)
            return;
    }
    if (entries.size() == capacity) {
        if (!full_told) {
            std::fprintf(stderr, "[dev] watching the first %zu files only\n", capacity);
            full_told = true;
        }
        return;
    }
    std::error_code ec;
    const fs::file_time_type time = fs::last_write_time(path, ec);
    // A file that cannot be read is still entered, as not existing, so its later appearance counts
    // as a change.
    entries.push_back(Entry{path, time, !ec, folder});
}

void FileWatcher::Scan(const char* main) {
    entries.clear();
    full_told = false;
    // The main file goes first, so the capacity limit cannot leave it out.
    Watch(main, false);
    // The directory walk does not yield its own root, so the root is watched separately; otherwise
    // new files directly in it would go unnoticed.
    Watch(".", true);
    FindNewFiles();
}

void FileWatcher::Add(const char* path) {
    Watch(path, false);
}

bool FileWatcher::FindNewFiles() {
    // Watch only appends, so the entries from this index on are the ones added by this walk.
    const std::size_t before = entries.size();
    std::error_code ec;
    fs::recursive_directory_iterator it(".", fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        std::error_code type_ec;
        const bool folder = it->is_directory(type_ec);
        if (is_hidden(path)) {
            if (folder)
                it.disable_recursion_pending();
            continue;
        }
        if (folder)
            Watch(path, true);
        else if (is_lua_file(path))
            Watch(path, false);
    }
    bool found = false;
    for (std::size_t k = before; k < entries.size(); ++k)
        found = found || !entries[k].folder;
    return found;
}

bool FileWatcher::Changed(double now) {
    if (now < next_check)
        return false;
    // A check at 10.0 makes the next one due at 10.25. Calls in between return false and leave the
    // earlier list in `changed`.
    next_check = now + check_interval;
    changed.clear();
    bool folder_changed = false;
    for (Entry& e : entries) {
        std::error_code ec;
        const fs::file_time_type time = fs::last_write_time(e.path, ec);
        const bool exists = !ec;
        // A file missing both times is skipped whatever its time. One that vanished is recorded as
        // missing below, and counts as changed when it returns, even with its old time.
        if (exists == e.exists && (!exists || time == e.time))
            continue;
        // A file that went away reloads nothing: an editor that saves by
        // removing and writing again would otherwise reload twice
        if (exists && !e.folder)
            changed.push_back(e.path);
        if (e.folder)
            folder_changed = true;
        e.time = time;
        e.exists = exists;
    }
    // Creating a file alters its folder's time, so the tree is walked only after such a change.
    // The walk waits until the loop is over because it appends to `entries`.
    if (folder_changed) {
        const std::size_t before = entries.size();
        FindNewFiles();
        for (std::size_t k = before; k < entries.size(); ++k)
            if (!entries[k].folder)
                changed.push_back(entries[k].path);
    }
    return !changed.empty();
}

//------------------------------------------------------------------------------
// Dev
//------------------------------------------------------------------------------
Dev* Dev::logging = nullptr;

void Dev::LogLine(int level, const char* format, va_list args) {
    static const char* const prefixes[] = {
        "", "TRACE: ", "DEBUG: ", "INFO: ", "WARNING: ", "ERROR: ", "FATAL: "};
    // The table is indexed by raylib's level numbers, from LOG_ALL at 0 to LOG_FATAL at 6; other
    // levels get no prefix.
    const char* prefix = level >= 0 && level <= LOG_FATAL ? prefixes[level] : "";
    if (level == LOG_WARNING && logging != nullptr) {
        char line[1024];
        const std::size_t start = std::strlen(prefix);
        std::memcpy(line, prefix, start);
        const int n = std::vsnprintf(line + start, sizeof line - start, format, args);
        // vsnprintf returns the length the whole text would have had, or a negative number on
        // failure, so it is clamped to what the buffer holds. After the 9 bytes of "WARNING: " at
        // most 1014 remain, for a line of 1023.
        const std::size_t size =
            start + std::min(sizeof line - start - 1, static_cast<std::size_t>(std::max(n, 0)));
        logging->Warning(std::string_view(line, size));
        return;
    }
    std::fputs(prefix, stdout);
    std::vfprintf(stdout, format, args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // raylib leaves everything to the callback once one is set, including the exit on a fatal
    // message.
    if (level == LOG_FATAL)
        std::exit(EXIT_FAILURE);
}

std::unique_ptr<Dev> open_dev() {
    return std::make_unique<Dev>();
}

Dev::Dev() {
    // Set before the callback is installed, so the first warning already finds its Dev.
    logging = this;
    SetTraceLogCallback(LogLine);
}

Dev::~Dev() {
    warnings.Flush();
    // A Dev made later has taken over `logging`, and destroying the older one must not remove its
    // callback.
    if (logging == this) {
        SetTraceLogCallback(nullptr);
        logging = nullptr;
    }
}

void Dev::Warning(std::string_view line) noexcept {
    last_warning = GetTime();
    try {
        warnings.Report(line, {});
    } catch (...) {
        // Out of memory for the fold: the line as raylib writes it
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

void Dev::Error(std::string_view text, std::string_view traceback, bool cause) noexcept {
    last_error = GetTime();
    try {
        const long count = fold.Report(text, traceback);
        // While a cause is pinned, other errors are still written and counted by the fold but do
        // not reach the band.
        if (cause || !band.Pinned())
            band.Show(text, count, cause);
    } catch (...) {
        // Out of memory for the fold: the line as the host writes it always
        Script::WriteErrorLine(text);
    }
}

void Dev::Loaded(lua_State* L, lua_CFunction loader) noexcept {
    // lua_type is strict where lua_isstring also accepts numbers; lua_tostring would turn a number
    // into a string in the loader's own argument.
    if (lua_type(L, 1) != LUA_TSTRING || lua_type(L, 2) != LUA_TSTRING)
        return;
    const char* name = lua_tostring(L, 1);
    const char* path = lua_tostring(L, 2);
    const bool has_size = lua_type(L, 3) == LUA_TNUMBER;
    const lua_Number size = has_size ? lua_tonumber(L, 3) : 0;
    try {
        watcher.Add(path);
        // A repeated load updates its entry in place: the same loader and name with size 20 and
        // then 32 leaves one entry, with 32.
        for (MediaLoad& m : media) {
            if (m.loader == loader && m.name == name) {
                m.path = path;
                m.has_size = has_size;
                m.size = size;
                return;
            }
        }
        media.push_back(MediaLoad{loader, name, path, has_size, size});
    } catch (...) {
        // Out of memory: the file goes unwatched, or its load is not made again
    }
}

Dev::Reload Dev::EndFrame() {
    const double now = GetTime();
    // A negative time means nothing is waiting to expire. After an error at 12.0, the first frame
    // at 13.0 or later clears the fold, and also the band unless it is pinned.
    if (last_error >= 0.0 && now - last_error >= quiet_time) {
        fold.Forget();
        last_error = -1.0;
        if (!band.Pinned())
            band.Hide();
    }
    if (last_warning >= 0.0 && now - last_warning >= quiet_time) {
        warnings.Forget();
        last_warning = -1.0;
    }
    if (band.Shown())
        band.Draw();
    if (IsKeyPressed(KEY_F3)) {
        overlay.Toggle();
        watchdog.Counting(overlay.Shown());
    }
    if (overlay.Shown())
        overlay.Draw(GetFPS(), watchdog.LuaBytes(), watchdog.TakeCalls());
    const bool ctrl = IsKeyDown(KEY_LEFT_CONTROL) || IsKeyDown(KEY_RIGHT_CONTROL);
    // A restart takes precedence: the files are not checked in this frame, so their changes are
    // not consumed.
    if (ctrl && IsKeyPressed(KEY_R))
        return Reload::restart;
    bool changed = false;
    try {
        changed = watcher.Changed(now);
    } catch (...) {
        // Out of memory while listing a folder: the next check tries again
    }
    return changed ? Reload::files : Reload::none;
}

// The kept load calls and watched files are left alone here; Watch clears the former and rescans
// the latter. Hiding the band also unpins it, so errors after the reload can show again.
void Dev::Forget() {
    fold.Forget();
    warnings.Forget();
    last_warning = -1.0;
    band.Hide();
    last_error = -1.0;
}
