// Recordings: a line-oriented text file, one block of lines per frame, each
// line one change of the input since the frame before (docs/testing.md
// describes every line). TapeWriter writes one while a game runs; TapeReader
// reads it back frame by frame. Neither allocates after it is open.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "play/frame_input.h"

namespace play {

// Version 2 adds the taps of a frame (keytaps, mbtaps); version 1's
// recordings read as they always did
constexpr int tape_version = 2;
constexpr int tape_oldest_version = 1;
constexpr int max_shot_name = 64;
constexpr int max_shots = 8;

// The screenshots a frame asks for, by name
struct Shots {
    char names[max_shots][max_shot_name + 1] = {};
    int count = 0;
    // False when the list is full or the name too long
    bool Add(const char* name);
    void Clear() { count = 0; }
};

// What a recording says about the run it was made in
struct TapeHeader {
    std::uint64_t seed = 0; // of math.random
    std::uint64_t game = 0; // fingerprint of the game's files
    double clock = 0.0;     // get.time at the first frame, less its dt
};

class TapeWriter {
  public:
    // Opens (truncates) the file and writes the header; Ok() says whether it could
    TapeWriter(const char* path, const TapeHeader& header);
    ~TapeWriter();
    TapeWriter(const TapeWriter&) = delete;
    TapeWriter& operator=(const TapeWriter&) = delete;
    bool Ok() const { return file != nullptr && !failed; }
    // Why writing failed (errno's text), null while it did not
    const char* Error() const { return failed ? std::strerror(failed_errno) : nullptr; }

    // One frame: its number and dt, then what changed since `before`, then
    // the screenshots asked for in it
    void Frame(const FrameInput& before, const FrameInput& now, const Shots& shots);
    // After the last frame: a screenshot of it named `last_shot` (unless
    // null) and the frame count, and the file closed; false (Error() says
    // why) when any of it could not be written
    bool Finish(const char* last_shot);

  private:
    // After a frame's lines: notes the first failure to write
    void Check();

    std::FILE* file;
    long frames = 0;
    bool failed = false;
    int failed_errno = 0;
};

class TapeReader {
  public:
    // Opens the file (a regular file: not a device or a pipe) and reads the
    // header; Ok() says whether it could, and Error() why not
    explicit TapeReader(const char* path);
    ~TapeReader();
    TapeReader(const TapeReader&) = delete;
    TapeReader& operator=(const TapeReader&) = delete;
    bool Ok() const { return error == nullptr; }
    const char* Error() const { return error; }
    const TapeHeader& Header() const { return header; }

    // Applies the next frame's changes to `now` (repeats, wheel and typed
    // text are the frame's own) and gives its screenshots; false after the
    // last frame or when the file turns out not to be text (Error() then
    // says why). A line it does not understand, or whose numbers are out
    // of the range the host can use, is reported once (as a warning, with
    // its number and text) and passed over; so is a frame's duration.
    bool Frame(FrameInput& now, Shots& shots);
    long Frames() const { return frames; }

  private:
    bool ReadLine();
    void Apply(FrameInput& now, Shots& shots);
    void HeaderLine();
    void Refuse();

    std::FILE* file = nullptr;
    const char* error = nullptr;
    TapeHeader header;
    char line[4096] = {};
    char reason[96] = {};
    bool have_line = false; // `line` holds a line read but not yet used
    long line_number = 0;
    long frames = 0;
    bool told = false; // a bad line was reported
};

// Typed text as the line writes it: UTF-8, with '\' as "\\" and characters
// that are not printable (controls, surrogates, beyond Unicode) as \u{hex};
// gives the bytes written (at most `room` - 1, then a zero)
int encode_text(const int* chars, int count, char* out, int room);
// The reverse: at most `max` characters; gives their count, -1 on a fault
int decode_text(const char* text, int* chars, int max);

} // namespace play
