// Recordings: writing and reading the line format of tape.h.
#include "play/tape.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "files/disk.h"

namespace play {

namespace {

// Turns frames of input into lines of text and back. TapeWriter compares each frame with the one
// before and writes the differences, plus events that belong to that frame alone. TapeReader
// applies those lines to the FrameInput it is given, so whatever a block does not mention carries
// over from the last frame. It finds the end of a block by reading the next "f " line, which stays
// in `line` for the following call. A bad line is passed over through Refuse, while bytes that are
// not text set `error` and end the reading.
const char magic[] = "luahost-recording";

// Floats are written with 9 significant digits, which read back to the same
// float; the clock, a double, with 17
void write_pad_changes(std::FILE* f, int p, const PadInput& was, const PadInput& is) {
    // The pad line goes before its buttons and axes, because the reader clears the whole PadInput
    // on "off" and would wipe changes read earlier. A new name or axis count on a pad still on
    // writes "on" again.
    if (is.on != was.on || is.axis_count != was.axis_count || std::strcmp(is.name, was.name) != 0) {
        if (is.on)
            std::fprintf(f, "pad %d on %d %s\n", p, is.axis_count, is.name);
        else
            std::fprintf(f, "pad %d off\n", p);
    }
    for (int b = 0; b < max_pad_buttons; ++b) {
        const bool held = (is.buttons >> b) & 1u;
        // Only flips are written: held bits going from 0b01 to 0b10 give "btn- p 0" and "btn+ p
        // 1".
        if (held != static_cast<bool>((was.buttons >> b) & 1u))
            std::fprintf(f, "btn%c %d %d\n", held ? '+' : '-', p, b);
    }
    for (int a = 0; a < max_pad_axes; ++a) {
        if (is.axes[a] != was.axes[a])
            std::fprintf(f, "axis %d %d %.9g\n", p, a, static_cast<double>(is.axes[a]));
    }
}

// Negative codes fail the first test, so utf8 gets only codes that fit its four forms. Surrogates
// are left out because UTF-8 has no valid form for them.
bool printable(int c) {
    return c >= 0x20 && c != 0x7f && !(c >= 0x80 && c < 0xa0) && !(c >= 0xd800 && c < 0xe000) &&
           c <= 0x10ffff;
}

// Writes up to four bytes and no closing zero; the caller checks the range first. For 0xe9 the top
// bits give 0xc0 | 3 = 0xc3 and the low six give 0x80 | 0x29 = 0xa9.
int utf8(int c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xc0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3f));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xe0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out[2] = static_cast<char>(0x80 | (c & 0x3f));
        return 3;
    }
    out[0] = static_cast<char>(0xf0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out[3] = static_cast<char>(0x80 | (c & 0x3f));
    return 4;
}

// Reads one UTF-8 character at s; gives its length, 0 on a fault
int read_utf8(const unsigned char* s, int& c) {
    if (s[0] < 0x80) {
        c = s[0];
        return 1;
    }
    // A continuation byte (0x80 to 0xbf) cannot start a character and gets length 0.
    int length = s[0] >= 0xf0 ? 4 : s[0] >= 0xe0 ? 3 : s[0] >= 0xc0 ? 2 : 0;
    if (length == 0 || s[0] > 0xf4)
        return 0;
    // Keeps the payload bits of the first byte: the mask is 0x1f for two bytes, 0x0f for three and
    // 0x07 for four.
    c = s[0] & (0x3f >> (length - 1));
    for (int i = 1; i < length; ++i) {
        // The closing zero fails this test too, so a character cut off at the end of the line is
        // never read past.
        if ((s[i] & 0xc0) != 0x80)
            return 0;
        c = (c << 6) | (s[i] & 0x3f);
    }
    return length;
}

// Whether a number read ends its word
bool word_end(const char* end) {
    // Without this "12x" would be taken as 12 and the rest left for the next word.
    return *end == ' ' || *end == '\0';
}

// The next word of the line after `p` as an integer; false when there is none
bool next_int(char*& p, long long& value) {
    // strtoll skips leading spaces, so `p` may rest on the space before the word. It moves only on
    // success.
    char* end = nullptr;
    // strtoll leaves errno alone when it succeeds, so an old ERANGE would otherwise refuse a good
    // number.
    errno = 0;
    value = std::strtoll(p, &end, 10);
    if (end == p || !word_end(end) || errno == ERANGE)
        return false;
    p = end;
    return true;
}

// strtof also accepts words such as "inf" and "nan"; the bounds in next_float_in turn those away.
bool next_float(char*& p, float& value) {
    char* end = nullptr;
    value = std::strtof(p, &end);
    if (end == p || !word_end(end))
        return false;
    p = end;
    return true;
}

// A float in [lo, hi] (NaN is in no range)
bool next_float_in(char*& p, float& value, float lo, float hi) {
    return next_float(p, value) && value >= lo && value <= hi;
}

// The upper end is left out, which suits array sizes. Callers that allow the maximum itself pass
// it plus one.
bool in_range(long long v, long long lo, long long hi) {
    return v >= lo && v < hi;
}

// The ranges a recording's numbers must keep, those the host can use: a
// cursor or a wheel's move far past any screen (and within an int), a pad's
// axis as raylib gives it, a window the size of a few screens, a frame of at
// most a minute and a clock of at most a year
constexpr float max_position = 1e6f;
constexpr float max_axis = 1.0f;
constexpr long long max_side = 1 << 16;
constexpr long long max_fps = 100000;
constexpr float max_frame_time = 60.0f;
// 31,622,400 seconds.
constexpr double max_clock = 366.0 * 24 * 3600;
// 2^53 - 1: every whole number up to here is exact in a double.
constexpr std::uint64_t max_seed = (std::uint64_t{1} << 53) - 1;

// The keys and buttons of a frame's taps, written when a tap says more than
// the change of the held state
void write_taps(std::FILE* f, const FrameInput& now) {
    for (int i = 0; i < now.tap_count; ++i) {
        const Tap& t = now.taps[i];
        // A key pressed twice and released once within the frame gives "keytaps 65 2 1" for code
        // 65. The word tells the reader whether the code is a key or a mouse button.
        std::fprintf(f, "%s %d %d %d\n", t.mouse ? "mbtaps" : "keytaps", t.code, t.presses,
                     t.releases);
    }
}

} // namespace

// The length test is what makes strcpy fit, as each slot holds max_shot_name characters and a
// zero. A refused name leaves the list as it was.
bool Shots::Add(const char* name) {
    if (count >= max_shots || std::strlen(name) > static_cast<std::size_t>(max_shot_name))
        return false;
    std::strcpy(names[count++], name);
    return true;
}

// Stops before the first piece that does not fit, so the text never ends inside a character or an
// escape. `room` must be at least 1 for the closing zero.
int encode_text(const int* chars, int count, char* out, int room) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        // The longest piece is an escape with eight hex digits, 12 bytes and a zero.
        char piece[16];
        int size;
        const int c = chars[i];
        if (c == '\\') {
            size = 2;
            piece[0] = piece[1] = '\\';
        } else if (printable(c)) {
            size = utf8(c, piece);
        } else {
            size = std::snprintf(piece, sizeof piece, "\\u{%x}", static_cast<unsigned>(c));
        }
        // Equality stops as well, to keep a byte for the zero: with room 5 and n = 3, a piece of
        // one byte fits and one of two does not.
        if (n + size >= room)
            break;
        std::memcpy(out + n, piece, static_cast<std::size_t>(size));
        n += size;
    }
    out[n] = '\0';
    return n;
}

// More than `max` characters is a fault, not a cut. On -1 the characters decoded so far are
// already in `chars`, so the caller must ignore them.
int decode_text(const char* text, int* chars, int max) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    int count = 0;
    while (*s != '\0') {
        if (count >= max)
            return -1;
        int c = 0;
        if (s[0] == '\\' && s[1] == '\\') {
            c = '\\';
            s += 2;
        } else if (s[0] == '\\' && s[1] == 'u' && s[2] == '{') {
            char* end = nullptr;
            const unsigned long v = std::strtoul(reinterpret_cast<const char*>(s + 3), &end, 16);
            // Refuses an escape without digits, without its brace, or with a value an int cannot
            // hold. On overflow strtoul gives its largest value, which the last test also catches.
            if (end == reinterpret_cast<const char*>(s + 3) || *end != '}' || v > 0x7fffffffu)
                return -1;
            c = static_cast<int>(v);
            s = reinterpret_cast<const unsigned char*>(end + 1);
        } else if (s[0] == '\\') {
            return -1;
        } else {
            const int length = read_utf8(s, c);
            if (length == 0)
                return -1;
            s += length;
        }
        chars[count++] = c;
    }
    return count;
}

// Binary mode keeps line ends as a bare newline on Windows too. When the open fails `file` stays
// null, and Frame and Finish then do nothing.
TapeWriter::TapeWriter(const char* path, const TapeHeader& header) : file(std::fopen(path, "wb")) {
    if (file == nullptr)
        return;
    std::fprintf(file, "%s %d\nseed %" PRIu64 "\ngame %016" PRIx64 "\nclock %.17g\n", magic,
                 tape_version, header.seed, header.game, header.clock);
}

// Closes a recording that never reached Finish, which therefore has no "end" line.
TapeWriter::~TapeWriter() {
    if (file != nullptr)
        std::fclose(file);
}

// The stream's error flag stays set once raised, so one look after a whole block is enough. The
// first failure is kept, and EIO stands in when errno says nothing, so that Error() always has a
// cause to name.
void TapeWriter::Check() {
    if (!failed && std::ferror(file)) {
        failed = true;
        failed_errno = errno != 0 ? errno : EIO;
    }
}

// `before` must be the state passed as `now` in the previous call. A change missing between the
// two is never written, and the replay would keep the old value from there on.
void TapeWriter::Frame(const FrameInput& before, const FrameInput& now, const Shots& shots) {
    if (file == nullptr)
        return;
    std::FILE* f = file;
    std::fprintf(f, "f %ld %.9g\n", ++frames, static_cast<double>(now.dt));
    if (now.width != before.width || now.height != before.height)
        std::fprintf(f, "size %d %d\n", now.width, now.height);
    if (now.focused != before.focused)
        std::fprintf(f, "focus %d\n", now.focused ? 1 : 0);
    if (now.fps != before.fps)
        std::fprintf(f, "fps %d\n", now.fps);
    if (now.keys != before.keys) {
        // Starts at 1 because the reader refuses key 0.
        for (int k = 1; k < max_keys; ++k) {
            if (now.keys[k] != before.keys[k])
                std::fprintf(f, "key%c %d\n", now.keys[k] ? '+' : '-', k);
        }
    }
    // Repeats last one frame and the reader clears them for each block, so they are written in
    // full, not compared with `before`.
    if (now.repeats.any()) {
        for (int k = 1; k < max_keys; ++k) {
            if (now.repeats[k])
                std::fprintf(f, "repeat %d\n", k);
        }
    }
    if (now.char_count > 0) {
        // Room for every character as the longest escape, 12 bytes, so no text is cut here.
        char text[max_chars * 12 + 1];
        encode_text(now.chars, now.char_count, text, sizeof text);
        std::fprintf(f, "text %s\n", text);
    }
    if (now.mouse.x != before.mouse.x || now.mouse.y != before.mouse.y)
        std::fprintf(f, "mouse %.9g %.9g\n", static_cast<double>(now.mouse.x),
                     static_cast<double>(now.mouse.y));
    for (int b = 0; b < max_mouse_buttons; ++b) {
        const bool held = (now.buttons >> b) & 1u;
        if (held != static_cast<bool>((before.buttons >> b) & 1u))
            std::fprintf(f, "mb%c %d\n", held ? '+' : '-', b);
    }
    write_taps(f, now);
    // No line is needed for a still wheel, since the reader starts each frame with zero.
    if (now.wheel.x != 0.0f || now.wheel.y != 0.0f)
        std::fprintf(f, "wheel %.9g %.9g\n", static_cast<double>(now.wheel.x),
                     static_cast<double>(now.wheel.y));
    for (int p = 0; p < max_pads; ++p)
        write_pad_changes(f, p, before.pads[p], now.pads[p]);
    for (int i = 0; i < shots.count; ++i)
        std::fprintf(f, "shot %s\n", shots.names[i]);
    Check();
}

// Call it once: it closes the file and sets it to null, so a second call gives false. Ok() is
// false afterwards even on success; the return value is what counts.
bool TapeWriter::Finish(const char* last_shot) {
    if (file == nullptr)
        return false;
    // Written before "end", the line still falls in the last frame's block. Without frames there
    // is no block to hold it.
    if (last_shot != nullptr && frames > 0)
        std::fprintf(file, "shot %s\n", last_shot);
    std::fprintf(file, "end %ld\n", frames);
    // Cleared so that an old errno is not recorded as the cause of a failed flush.
    errno = 0;
    if (std::fflush(file) != 0)
        Check();
    Check();
    errno = 0;
    // Closing can still fail on the last buffered bytes, so its result counts. The pointer is
    // dropped either way, or the destructor would close the file twice.
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (!closed && !failed) {
        failed = true;
        failed_errno = errno != 0 ? errno : EIO;
    }
    return !failed;
}

TapeReader::TapeReader(const char* path) {
    // A device or a pipe could give lines for ever, or none until someone
    // writes: a recording is a file
    if (files::exists_not_regular(path)) {
        error = "not a regular file";
        return;
    }
    file = std::fopen(path, "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return;
    }
    long long version = 0;
    // The size less one leaves out the zero, so 17 characters are compared and the version is read
    // right after them.
    if (!ReadLine() || std::strncmp(line, magic, sizeof magic - 1) != 0 ||
        std::sscanf(line + sizeof magic - 1, "%lld", &version) != 1) {
        // ReadLine may already have given a more exact reason, which must not be overwritten.
        if (error == nullptr)
            error = "not a recording of this host (its first line is not \"luahost-recording N\")";
        return;
    }
    if (version < tape_oldest_version || version > tape_version) {
        error = "a recording of another version of the format";
        return;
    }
    have_line = false;
    // Stops with the first "f " line unused and have_line still true, so the first call of Frame
    // finds it. A recording without frames also passes.
    while (ReadLine() && !(line[0] == 'f' && line[1] == ' ')) {
        have_line = false;
        HeaderLine();
    }
}

// A line that is unknown or out of range leaves the field at its default, and the rest of the
// header is still read.
void TapeReader::HeaderLine() {
    const char* p = std::strchr(line, ' ');
    bool ok = p != nullptr;
    if (ok) {
        ++p;
        char* end = nullptr;
        errno = 0;
        if (std::strncmp(line, "seed ", 5) == 0) {
            const unsigned long long seed = std::strtoull(p, &end, 10);
            // strtoull accepts a minus sign and wraps the value round, so the sign is refused by
            // hand.
            ok = end != p && *end == '\0' && errno == 0 && *p != '-' && seed <= max_seed;
            if (ok)
                header.seed = seed;
        } else if (std::strncmp(line, "game ", 5) == 0) {
            const unsigned long long game = std::strtoull(p, &end, 16);
            ok = end != p && *end == '\0' && errno == 0 && *p != '-';
            if (ok)
                header.game = game;
        } else if (std::strncmp(line, "clock ", 6) == 0) {
            const double clock = std::strtod(p, &end);
            ok = end != p && *end == '\0' && clock >= 0.0 && clock <= max_clock;
            if (ok)
                header.clock = clock;
        } else {
            ok = false;
        }
    }
    if (!ok)
        Refuse();
}

TapeReader::~TapeReader() {
    if (file != nullptr)
        std::fclose(file);
}

// Reads the next line that is neither empty nor a comment into `line`,
// without its end; false at the end of the file, or when the file is not
// text (a zero byte, a line longer than `line` holds: `error` says which)
bool TapeReader::ReadLine() {
    // Gives the same line again until a caller clears have_line, which is how one block's reader
    // can stop at the start of the next.
    if (have_line)
        return true;
    if (error != nullptr)
        return false;
    for (;;) {
        std::size_t n = 0;
        int c = 0;
        while ((c = std::getc(file)) != EOF && c != '\n') {
            if (c == '\0' || n + 1 >= sizeof line) {
                std::snprintf(reason, sizeof reason, "line %ld is not text (%s)", line_number + 1,
                              c == '\0' ? "a zero byte" : "longer than 4,095 bytes");
                error = reason;
                return false;
            }
            line[n++] = static_cast<char>(c);
        }
        // A last line without a line end still counts; only an empty remainder is the end.
        if (c == EOF && n == 0)
            return false;
        // Comments and empty lines are counted too, so the number in a warning matches the one an
        // editor shows.
        ++line_number;
        while (n > 0 && line[n - 1] == '\r')
            --n;
        line[n] = '\0';
        if (n == 0 || line[0] == '#')
            continue;
        have_line = true;
        return true;
    }
}

// Pass the same `now` each time, as a block holds only changes. Screenshots are added to `shots`,
// which is not cleared here: left uncleared, it is full after eight names and further "shot" lines
// are refused.
bool TapeReader::Frame(FrameInput& now, Shots& shots) {
    if (error != nullptr || !ReadLine() || !(line[0] == 'f' && line[1] == ' '))
        return false;
    have_line = false;
    char* p = line + 2;
    long long number = 0;
    // The number must be readable but is not compared with `frames`, which keeps its own count.
    if (!next_int(p, number)) {
        Refuse();
        return false;
    }
    // A duration the host cannot use (negative, not a number, longer than
    // any frame) is refused: the frame runs with none
    float dt = 0.0f;
    if (!next_float_in(p, dt, 0.0f, max_frame_time)) {
        Refuse();
        dt = 0.0f;
    }
    ++frames;
    now.dt = dt;
    // These belong to one frame and start empty. Keys, buttons, cursor and pads are left alone,
    // since they hold until a line changes them.
    now.repeats.reset();
    now.wheel = Vector2{0.0f, 0.0f};
    now.char_count = 0;
    now.tap_count = 0;
    while (ReadLine() && !(line[0] == 'f' && line[1] == ' ')) {
        have_line = false;
        // The count after "end" is not checked against the frames read.
        if (std::strncmp(line, "end ", 4) == 0)
            continue;
        Apply(now, shots);
    }
    // (A block cut by what is not text is not run)
    return error == nullptr;
}

// Fields are set only after all the numbers of a line have passed, so a refused line changes
// nothing, except that a refused text leaves the frame without characters.
void TapeReader::Apply(FrameInput& now, Shots& shots) {
    char* space = std::strchr(line, ' ');
    char* p = space != nullptr ? space + 1 : line + std::strlen(line);
    // The length of the first word without its space: for "key+ 65" `p` is 5 bytes in, so 4.
    // Without a space `p` sits on the closing zero, and a number asked for there fails.
    const std::size_t word = static_cast<std::size_t>(p - line) - (space != nullptr ? 1 : 0);
    auto is = [&](const char* w) {
        return word == std::strlen(w) && std::strncmp(line, w, word) == 0;
    };
    long long a = 0, b = 0;
    float x = 0.0f, y = 0.0f;
    bool ok = false;
    if (is("key+") || is("key-") || is("repeat")) {
        // in_range sees the uncut number: 4294967361 becomes 65 in the usual 32-bit int and would
        // pass for a key.
        ok = next_int(p, a) && valid_key(static_cast<int>(a)) && in_range(a, 1, max_keys);
        if (ok && is("repeat"))
            now.repeats[static_cast<std::size_t>(a)] = true;
        else if (ok)
            now.keys[static_cast<std::size_t>(a)] = line[3] == '+';
    } else if (is("mb+") || is("mb-")) {
        ok = next_int(p, a) && in_range(a, 0, max_mouse_buttons);
        if (ok) {
            const auto bit = static_cast<std::uint8_t>(1u << a);
            now.buttons = line[2] == '+' ? now.buttons | bit : now.buttons & ~bit;
        }
    } else if (is("mouse") || is("wheel")) {
        ok = next_float_in(p, x, -max_position, max_position) &&
             next_float_in(p, y, -max_position, max_position);
        if (ok)
            (is("mouse") ? now.mouse : now.wheel) = Vector2{x, y};
    } else if (is("keytaps") || is("mbtaps")) {
        const bool mouse = is("mbtaps");
        long long presses = 0, releases = 0;
        // The counts go into single bytes, hence the limit of 255. A tap beyond max_taps is
        // refused like a bad number.
        ok = next_int(p, a) &&
             (mouse ? in_range(a, 0, max_mouse_buttons) : in_range(a, 1, max_keys)) &&
             next_int(p, presses) && in_range(presses, 0, 256) && next_int(p, releases) &&
             in_range(releases, 0, 256) && now.tap_count < max_taps;
        if (ok) {
            Tap& t = now.taps[now.tap_count++];
            t.code = static_cast<std::uint16_t>(a);
            t.mouse = mouse;
            t.presses = static_cast<std::uint8_t>(presses);
            t.releases = static_cast<std::uint8_t>(releases);
        }
    } else if (is("text")) {
        const int count = decode_text(p, now.chars, max_chars);
        ok = count >= 0;
        now.char_count = ok ? count : 0;
    } else if (is("pad")) {
        ok = next_int(p, a) && in_range(a, 0, max_pads);
        if (ok) {
            PadInput& pad = now.pads[a];
            while (*p == ' ')
                ++p;
            if (std::strcmp(p, "off") == 0) {
                // Also lets go of its buttons and resets its axes, as the whole struct is
                // replaced.
                pad = PadInput{};
            } else if (std::strncmp(p, "on ", 3) == 0) {
                p += 3;
                ok = next_int(p, b) && in_range(b, 0, max_pad_axes + 1);
                if (ok) {
                    pad.on = true;
                    pad.axis_count = static_cast<int>(b);
                    // Skips just the separator, so a name that itself begins with a space keeps
                    // it. A name too long for the field is cut.
                    if (*p == ' ')
                        ++p;
                    std::snprintf(pad.name, sizeof pad.name, "%s", p);
                }
            } else {
                ok = false;
            }
        }
    } else if (is("btn+") || is("btn-")) {
        ok = next_int(p, a) && in_range(a, 0, max_pads) && next_int(p, b) &&
             in_range(b, 0, max_pad_buttons);
        if (ok) {
            const std::uint32_t bit = 1u << b;
            std::uint32_t& held = now.pads[a].buttons;
            held = line[3] == '+' ? held | bit : held & ~bit;
        }
    } else if (is("axis")) {
        ok = next_int(p, a) && in_range(a, 0, max_pads) && next_int(p, b) &&
             in_range(b, 0, max_pad_axes) && next_float_in(p, x, -max_axis, max_axis);
        if (ok)
            now.pads[a].axes[b] = x;
    } else if (is("size")) {
        ok = next_int(p, a) && in_range(a, 0, max_side + 1) && next_int(p, b) &&
             in_range(b, 0, max_side + 1);
        if (ok) {
            now.width = static_cast<int>(a);
            now.height = static_cast<int>(b);
        }
    } else if (is("focus")) {
        ok = next_int(p, a) && in_range(a, 0, 2);
        if (ok)
            now.focused = a != 0;
    } else if (is("fps")) {
        ok = next_int(p, a) && in_range(a, 0, max_fps + 1);
        if (ok)
            now.fps = static_cast<int>(a);
    } else if (is("shot")) {
        ok = shots.Add(p);
    }
    if (!ok)
        Refuse();
}

// One warning for the whole recording, header included; later bad lines are passed over silently.
void TapeReader::Refuse() {
    if (told)
        return;
    told = true;
    TraceLog(LOG_WARNING, "REPLAY: line %ld of the recording not understood, passed over: %s",
             line_number, line);
}

} // namespace play
