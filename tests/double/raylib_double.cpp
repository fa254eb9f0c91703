// Recording raylib double: adding a function is one RL_VOID or RL_RETURN line.
#include "raylib_double.h"

#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace rl {

// The record is text, one line a call in calls; capture keeps the arguments as values in captured
// instead. The two switches are independent, and either is enough to send a call to record().
bool recording = true;
std::vector<std::string> calls;
// One answer serves the key, mouse button, gamepad and is-playing queries, whatever they are asked
// about: set to true, IsKeyDown and IsKeyUp both say yes for every key.
bool answer = false;
int mouse_x = 0, mouse_y = 0;
float frame_time = 0.0f;
// How many times WindowShouldClose says no before it says yes; at 0 the first call already closes
// the window.
int frames = 0;
bool window_ready = true;
// Makes the load functions return a value that fails its kind's success test: id 0, null data, or
// a count or size of 0.
bool loads_fail = false;
int screen_width = 800, screen_height = 600;
Vector2 window_position = {0.0f, 0.0f};
double time = 0.0;
int fps = 0;
// Answered by MeasureTextEx alone; MeasureText works its width out from the text.
Vector2 text_extent = {0.0f, 0.0f};
char working_directory[256] = "/game";
// Takes effect in LoadModel only together with loads_fail, and only for a path with a '/' in it.
bool failed_model_moves = false;
int media_width = 1, media_height = 1;
std::vector<int> typed;
Vector2 wheel = {0.0f, 0.0f};
bool fullscreen = false;
// Three queries share this number: with 8, a song is 8 seconds long, 4 of them played, and every
// gamepad axis reads 8.
float seconds = 0.0f;
const char* gamepad_name = "X360 Controller";
int axis_count = 0;
bool capture = false;
Captured captured[max_captured];
// Goes on counting after captured is full, so it can exceed max_captured; check it against that
// limit before using it to index the array.
int captured_calls = 0;
GLFWkeyfun key_callback = nullptr;
GLFWmousebuttonfun button_callback = nullptr;
GLFWscrollfun scroll_callback = nullptr;
void (*between_frames)(int) = nullptr;

namespace {
// Raised before use, so the first loaded value gets 1 and 0 stays free to mean a failed texture or
// the default font. reset() doesn't touch it: the numbers in a test's records depend on what was
// loaded before it in the same process.
unsigned serial = 0; // distinguishes loaded resources in the records
int frames_run = 0;
} // namespace

// Puts the settings back to the defaults they are declared with, so a new setting needs its line
// here too or it leaks into the next test. The serial number and the three GLFW callbacks keep
// their values.
void reset() {
    recording = true;
    calls.clear();
    answer = false;
    mouse_x = mouse_y = 0;
    frame_time = 0.0f;
    frames = 0;
    frames_run = 0;
    between_frames = nullptr;
    window_ready = true;
    loads_fail = false;
    screen_width = 800;
    screen_height = 600;
    window_position = Vector2{0.0f, 0.0f};
    time = 0.0;
    fps = 0;
    text_extent = Vector2{0.0f, 0.0f};
    std::snprintf(working_directory, sizeof working_directory, "%s", "/game");
    failed_model_moves = false;
    media_width = media_height = 1;
    typed.clear();
    wheel = Vector2{0.0f, 0.0f};
    fullscreen = false;
    seconds = 0.0f;
    gamepad_name = "X360 Controller";
    axis_count = 0;
    capture = false;
    clear_captured();
}

// Only the counter goes back. The old entries stay in the array until keep_call overwrites them,
// so nothing past captured_calls is to be read.
void clear_captured() {
    captured_calls = 0;
}

// Copies the matching records in call order. The match is on the start of the text, so "DrawText"
// also finds DrawTextEx and DrawTexturePro; "DrawText(" finds DrawText alone. An empty prefix
// matches every record.
std::vector<std::string> calls_of(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0)
            out.push_back(c);
    return out;
}

namespace {

// Cuts what it formats at 255 characters, which is enough for the numbers passed here. Text of any
// length goes through arg's const char* overload, which appends it directly.
void put(std::string& s, const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    s += buf;
}

// An argument type needs an overload here and one of keep, both declared above the templates that
// call them. raylib's structs live in the global namespace, so lookup by argument type would not
// find an overload in rl that came later.
void arg(std::string& s, int v) {
    put(s, "%d", v);
}
void arg(std::string& s, float v) {
    // Nine significant digits tell any two floats apart: 0.1f is written 0.100000001. A whole
    // number has no decimal point, so 2.0f reads the same as the integer 2.
    put(s, "%.9g", static_cast<double>(v));
}
void arg(std::string& s, const char* v) {
    // Appending a null pointer to a std::string is undefined, hence the test.
    s += v ? v : "(null)";
}
void arg(std::string& s, const int* v) {
    // Says only whether a list was passed; its contents don't reach the record.
    s += v ? "codepoints" : "NULL";
}
void arg(std::string& s, Color c) {
    put(s, "{%d,%d,%d,%d}", c.r, c.g, c.b, c.a);
}
void arg(std::string& s, Vector2 v) {
    put(s, "(%.9g,%.9g)", static_cast<double>(v.x), static_cast<double>(v.y));
}
void arg(std::string& s, Vector3 v) {
    put(s, "(%.9g,%.9g,%.9g)", static_cast<double>(v.x), static_cast<double>(v.y),
        static_cast<double>(v.z));
}
void arg(std::string& s, Rectangle r) {
    put(s, "[%.9g,%.9g,%.9g,%.9g]", static_cast<double>(r.x), static_cast<double>(r.y),
        static_cast<double>(r.width), static_cast<double>(r.height));
}
void arg(std::string& s, Texture t) {
    put(s, "texture#%u", t.id);
}
void arg(std::string& s, Font f) {
    // GetFontDefault returns an empty Font, while font() gives every font a serial number of at
    // least 1, even when the load fails.
    if (f.glyphCount == 0)
        s += "default font";
    else
        put(s, "font#%d", f.glyphCount);
}
void arg(std::string& s, Image i) {
    // mipmaps holds the serial number image() put there. Models, waves, sounds and music likewise
    // use a field of their own, and the functions that make them must fill the same one.
    put(s, "image#%d", i.mipmaps);
}
void arg(std::string& s, Model m) {
    put(s, "model#%d", m.materialCount);
}
void arg(std::string& s, Wave w) {
    put(s, "wave#%u", w.sampleRate);
}
void arg(std::string& s, Sound w) {
    // An alias prints another number than its source, because alias() gives it a new one.
    put(s, "sound#%u", w.stream.sampleRate);
}
void arg(std::string& s, Camera2D c) {
    put(s, "camera{(%.9g,%.9g), (%.9g,%.9g), %.9g, %.9g}", static_cast<double>(c.offset.x),
        static_cast<double>(c.offset.y), static_cast<double>(c.target.x),
        static_cast<double>(c.target.y), static_cast<double>(c.rotation),
        static_cast<double>(c.zoom));
}
void arg(std::string& s, RenderTexture t) {
    // The size comes from the texture inside, so a failed 320 by 180 canvas reads
    // canvas#0(320x180).
    put(s, "canvas#%u(%dx%d)", t.id, t.texture.width, t.texture.height);
}
void arg(std::string& s, Music m) {
    // music() sets looping, so "(once)" shows that the flag was cleared after loading.
    put(s, m.looping ? "music#%u" : "music#%u(once)", m.stream.sampleRate);
}

// Hands out the call's next free slot. Once max_values are taken, further values all land in the
// shared spare and are lost, so callers can write through the reference without a check. The slot
// is emptied first because it may hold a value of an earlier call.
Value& next(Captured& c, Value::Kind kind) {
    static Value spare;
    Value& v = c.count < max_values ? c.values[c.count++] : spare;
    v = Value{};
    v.kind = kind;
    return v;
}
void keep(Captured& c, int v) {
    next(c, Value::Int).i = v;
}
void keep(Captured& c, float v) {
    next(c, Value::Float).f = v;
}
void keep(Captured& c, const char* v) {
    next(c, Value::Text).s = v;
}
void keep(Captured& c, const int* v) {
    next(c, Value::Pointer).p = v;
}
void keep(Captured& c, Color v) {
    next(c, Value::Colour).c = v;
}
// A struct of floats is spread over several slots, so positions in values are not argument
// positions: DrawCircleV keeps x, y, radius and colour, four values for three arguments.
void keep(Captured& c, Vector2 v) {
    keep(c, v.x);
    keep(c, v.y);
}
void keep(Captured& c, Vector3 v) {
    keep(c, v.x);
    keep(c, v.y);
    keep(c, v.z);
}
// Four slots. DrawTexturePro thus takes 13: texture 1, two rectangles 8, origin 2, rotation 1,
// colour 1.
void keep(Captured& c, Rectangle r) {
    keep(c, r.x);
    keep(c, r.y);
    keep(c, r.width);
    keep(c, r.height);
}
// Resources are kept as plain integers, their serial numbers; unlike the text record, the value
// doesn't say which kind of resource it was.
void keep(Captured& c, Texture t) {
    next(c, Value::Int).i = t.id;
}
void keep(Captured& c, Font f) {
    next(c, Value::Int).i = f.glyphCount;
}
void keep(Captured& c, Image i) {
    next(c, Value::Int).i = i.mipmaps;
}
void keep(Captured& c, Model m) {
    next(c, Value::Int).i = m.materialCount;
}
void keep(Captured& c, Wave w) {
    next(c, Value::Int).i = w.sampleRate;
}
void keep(Captured& c, Sound s) {
    next(c, Value::Int).i = s.stream.sampleRate;
}
// Six slots: offset x and y, target x and y, rotation, zoom.
void keep(Captured& c, Camera2D v) {
    keep(c, v.offset);
    keep(c, v.target);
    keep(c, v.rotation);
    keep(c, v.zoom);
}
void keep(Captured& c, RenderTexture t) {
    next(c, Value::Int).i = t.id;
}
void keep(Captured& c, Music m) {
    next(c, Value::Int).i = m.stream.sampleRate;
}

template <class... A> void keep_call(const char* name, A... a) {
    // The call is counted even when there is no room to keep it. The first call compares 0, leaves
    // the counter at 1 and so uses slot 0 below.
    if (captured_calls++ >= max_captured)
        return;
    Captured& c = captured[captured_calls - 1];
    c.name = name;
    // The slot may have been used before clear_captured(), so its count must be 0 before the
    // arguments are added.
    c.count = 0;
    (keep(c, a), ...);
}

// Out of line, so that a function of the double switched off is two tests
// and a return, with no frame to build
template <class... A> [[gnu::noinline]] void record(const char* name, A... a) {
    // Comes before the recording test, so that capture works with recording off, without building
    // any string.
    if (capture)
        keep_call(name, a...);
    if (!recording)
        return;
    // Builds the text from left to right: a circle at (1,2) of radius 3 in opaque red gives
    // "DrawCircleV((1,2), 3, {255,0,0,255})". Tests compare this text, so a change of format
    // reaches all of them.
    std::string s = name;
    s += '(';
    // Empty before the first argument and a comma from then on. For a call without arguments the
    // fold is empty and the variable goes unused, hence the attribute.
    [[maybe_unused]] const char* sep = "";
    ((s += sep, arg(s, a), sep = ", "), ...);
    s += ')';
    calls.push_back(std::move(s));
}

// Loaded values carry a serial number in a field that the host never reads,
// and pass (or fail) their kind's success test
Texture texture() {
    // A failed load takes no serial number here, whereas fonts, images, models, waves, sounds and
    // music use one up even when they fail.
    return Texture{loads_fail ? 0u : ++serial, media_width, media_height, 1, 7};
}
// The texture shares the canvas's id and has the size asked for, also when the load fails.
RenderTexture render_texture(int w, int h) {
    RenderTexture t{};
    t.id = loads_fail ? 0u : ++serial;
    t.texture = Texture{t.id, w, h, 1, 7};
    return t;
}
// An alias shares its sound's samples; it has a buffer of its own
Sound alias(Sound source) {
    // Its address serves only as a buffer pointer that is not null. All aliases share it, so they
    // are told apart by serial number, not by buffer.
    static char buffer;
    Sound s = source;
    s.stream.buffer = reinterpret_cast<rAudioBuffer*>(&buffer);
    s.stream.sampleRate = ++serial;
    return s;
}
// Takes the oldest code point off typed. 0 means the queue is empty, as in raylib, so a 0 put into
// typed would end a reader's loop early.
int next_char() {
    if (typed.empty())
        return 0;
    const int c = typed.front();
    typed.erase(typed.begin());
    return c;
}
// Success is a baseSize other than 0, so a font asked for at size 0 looks like a failed one.
Font font(int size) {
    Font f{};
    f.baseSize = loads_fail ? 0 : size;
    f.glyphCount = static_cast<int>(++serial);
    return f;
}
Image image() {
    // Stands for pixel data that is not null. It stays four bytes whatever media_width and
    // media_height say, so the pixels must not be read by the image's size.
    static unsigned char pixel[4];
    Image i{};
    i.data = loads_fail ? nullptr : pixel;
    i.mipmaps = static_cast<int>(++serial);
    i.width = media_width;
    i.height = media_height;
    return i;
}
Model model() {
    Model m{};
    m.meshCount = loads_fail ? 0 : 1;
    m.materialCount = static_cast<int>(++serial);
    return m;
}
Wave wave() {
    // Like the image's pixel, only there to make data not null.
    static short sample[2];
    Wave w{};
    w.data = loads_fail ? nullptr : sample;
    w.sampleRate = ++serial;
    return w;
}
Sound sound() {
    Sound s{};
    s.frameCount = loads_fail ? 0 : 1;
    s.stream.sampleRate = ++serial;
    return s;
}
Music music() {
    Music m{};
    m.frameCount = loads_fail ? 0 : 1;
    m.looping = true; // as raylib loads every stream
    m.stream.sampleRate = ++serial;
    return m;
}

// Levels other than these three, LOG_DEBUG for one, share the name OTHER in the records.
const char* level_name(int level) {
    switch (level) {
    case LOG_INFO:
        return "INFO";
    case LOG_WARNING:
        return "WARNING";
    case LOG_ERROR:
        return "ERROR";
    default:
        return "OTHER";
    }
}

// TraceLog's work, out of line: switched off, TraceLog itself is a test
[[gnu::noinline]] void trace(int level, const char* fmt, va_list ap) {
    // Keeps the format string as it was passed, not the finished message; the values that go into
    // it are not captured.
    if (capture)
        keep_call("TraceLog", level, fmt);
    if (!recording)
        return;
    // A message longer than 1023 characters is cut in the record.
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, ap);
    record("TraceLog", level_name(level), static_cast<const char*>(text));
}

} // namespace
} // namespace rl

using rl::record;

// Both flags are tested here, inline: switched off, a function costs the
// benchmarks (bench/calls.cpp) one test and no call
#define RL_VOID(name, params, ...)                                                                 \
    void name params {                                                                             \
        if (rl::recording || rl::capture)                                                          \
            record(#name, ##__VA_ARGS__);                                                          \
    }
// The result is evaluated after the call is recorded and may use the parameters, as LoadFontEx
// does with size. One with commas outside parentheses, such as a braced Vector2, needs a pair
// around it, since braces don't keep the preprocessor from splitting it. The ## drops the comma
// before an empty argument list.
#define RL_RETURN(type, name, params, result, ...)                                                 \
    type name params {                                                                             \
        if (rl::recording || rl::capture)                                                          \
            record(#name, ##__VA_ARGS__);                                                          \
        return result;                                                                             \
    }

extern "C" {
// Window and frame
RL_VOID(InitWindow, (int w, int h, const char* title), w, h, title)
RL_VOID(CloseWindow, ())
RL_RETURN(bool, IsWindowReady, (), rl::window_ready)
bool WindowShouldClose() {
    if (rl::recording || rl::capture)
        record("WindowShouldClose");
    // The hook gets the number of the frame about to run and is skipped on the call that ends the
    // loop. With frames at 2 it runs with 0 and 1, and the third call answers true without it.
    if (rl::between_frames != nullptr && rl::frames_run < rl::frames)
        rl::between_frames(rl::frames_run);
    // Reads frames after the hook has run, so a hook can shorten or lengthen the run by changing
    // it.
    return rl::frames_run++ >= rl::frames;
}
// raylib's window for GLFW: the callbacks set on it are the test's to call
GLFWwindow* glfwGetCurrentContext() {
    // Only a handle that is not null: there is no GLFW window behind it, so it must not reach the
    // real library.
    static int window;
    return reinterpret_cast<GLFWwindow*>(&window);
}
// Returns the callback it replaces, as GLFW does, or null when there was none. The other two
// setters work the same way.
GLFWkeyfun glfwSetKeyCallback(GLFWwindow*, GLFWkeyfun f) {
    const GLFWkeyfun old = rl::key_callback;
    rl::key_callback = f;
    return old;
}
GLFWmousebuttonfun glfwSetMouseButtonCallback(GLFWwindow*, GLFWmousebuttonfun f) {
    const GLFWmousebuttonfun old = rl::button_callback;
    rl::button_callback = f;
    return old;
}
GLFWscrollfun glfwSetScrollCallback(GLFWwindow*, GLFWscrollfun f) {
    const GLFWscrollfun old = rl::scroll_callback;
    rl::scroll_callback = f;
    return old;
}
RL_VOID(PollInputEvents, ())
RL_VOID(SetWindowTitle, (const char* title), title)
RL_VOID(SetWindowIcon, (Image i), i)
RL_VOID(ImageResize, (Image*, int w, int h), w, h)
RL_VOID(SetWindowPosition, (int x, int y), x, y)
RL_VOID(SetWindowSize, (int w, int h), w, h)
RL_VOID(SetTargetFPS, (int fps), fps)
RL_VOID(BeginDrawing, ())
RL_VOID(ClearBackground, (Color c), c)
RL_VOID(EndDrawing, ())
RL_RETURN(float, GetFrameTime, (), rl::frame_time)
RL_RETURN(double, GetTime, (), rl::time)
RL_RETURN(int, GetScreenWidth, (), rl::screen_width)
RL_RETURN(int, GetScreenHeight, (), rl::screen_height)
RL_RETURN(Vector2, GetWindowPosition, (), rl::window_position)
RL_RETURN(int, GetFPS, (), rl::fps)
// Input
RL_RETURN(bool, IsKeyPressed, (int k), rl::answer, k)
RL_RETURN(bool, IsKeyDown, (int k), rl::answer, k)
RL_RETURN(bool, IsKeyReleased, (int k), rl::answer, k)
RL_RETURN(bool, IsKeyUp, (int k), rl::answer, k)
RL_VOID(SetExitKey, (int k), k)
RL_RETURN(bool, IsKeyPressedRepeat, (int k), rl::answer, k)
// Not recorded: the engine drains the queue every frame
int GetCharPressed(void) {
    return rl::next_char();
}
// raylib's encoder, for the code points the tests type
const char* CodepointToUTF8(int cp, int* size) {
    // Static, so the next call overwrites the result. Bytes of a longer earlier character may
    // remain after a shorter one, so callers must go by *size and not look for a terminating zero.
    static char out[5];
    // A negative code point becomes a huge number here and ends in the last branch, with size 0.
    unsigned u = static_cast<unsigned>(cp);
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        *size = 1;
    } else if (u < 0x800) {
        // U+00E9: the top bits give 0xc3, the low six give 0xa9.
        out[0] = static_cast<char>(0xc0 | (u >> 6));
        out[1] = static_cast<char>(0x80 | (u & 0x3f));
        *size = 2;
    } else if (u < 0x10000) {
        // U+20AC becomes e2 82 ac.
        out[0] = static_cast<char>(0xe0 | (u >> 12));
        out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
        out[2] = static_cast<char>(0x80 | (u & 0x3f));
        *size = 3;
    } else if (u < 0x110000) {
        // U+1F600 becomes f0 9f 98 80.
        out[0] = static_cast<char>(0xf0 | (u >> 18));
        out[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3f));
        out[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
        out[3] = static_cast<char>(0x80 | (u & 0x3f));
        *size = 4;
    } else {
        *size = 0;
    }
    return out;
}
// Follows rl::wheel on both axes; GetMouseWheelMove below answers 0 whatever wheel holds.
RL_RETURN(Vector2, GetMouseWheelMoveV, (), rl::wheel)
RL_VOID(ShowCursor, ())
RL_VOID(HideCursor, ())
RL_RETURN(bool, IsMouseButtonPressed, (int b), rl::answer, b)
RL_RETURN(bool, IsMouseButtonDown, (int b), rl::answer, b)
RL_RETURN(bool, IsMouseButtonReleased, (int b), rl::answer, b)
RL_RETURN(bool, IsMouseButtonUp, (int b), rl::answer, b)
RL_RETURN(int, GetMouseX, (), rl::mouse_x)
RL_RETURN(int, GetMouseY, (), rl::mouse_y)
RL_RETURN(Vector2, GetMousePosition, (),
          (Vector2{static_cast<float>(rl::mouse_x), static_cast<float>(rl::mouse_y)}))
RL_RETURN(float, GetMouseWheelMove, (), 0.0f)
RL_RETURN(bool, IsWindowFocused, (), true)
RL_VOID(WaitTime, (double seconds), static_cast<float>(seconds))
RL_RETURN(Image, LoadImageFromScreen, (), rl::image())
RL_RETURN(bool, ExportImage, (Image i, const char* path), true, i, path)
RL_RETURN(unsigned char*, ExportImageToMemory, (Image i, const char* type, int* size),
          (*size = 0, nullptr), i, type)
void MemFree(void* p) {
    // Really frees, where the Unload functions only record, so the pointer must come from malloc
    // or be null, as the one from ExportImageToMemory is.
    std::free(p);
}
RL_VOID(rlDrawRenderBatchActive, ())
// Drawing
RL_VOID(DrawPixel, (int x, int y, Color c), x, y, c)
RL_VOID(DrawLineEx, (Vector2 a, Vector2 b, float t, Color c), a, b, t, c)
RL_VOID(DrawLineBezier, (Vector2 a, Vector2 b, float t, Color c), a, b, t, c)
RL_VOID(DrawCircleV, (Vector2 p, float r, Color c), p, r, c)
RL_VOID(DrawEllipse, (int x, int y, float rh, float rv, Color c), x, y, rh, rv, c)
RL_VOID(DrawRectanglePro, (Rectangle r, Vector2 o, float rot, Color c), r, o, rot, c)
RL_VOID(DrawTriangle, (Vector2 a, Vector2 b, Vector2 d, Color c), a, b, d, c)
RL_VOID(DrawText, (const char* t, int x, int y, int s, Color c), t, x, y, s, c)
RL_VOID(DrawRectangle, (int x, int y, int w, int h, Color c), x, y, w, h, c)
// Not recorded (a query the band makes for every character it wraps); every
// character half the font size wide
int MeasureText(const char* t, int s) {
    // strlen counts bytes, so a two-byte UTF-8 character is as wide as two letters. The division
    // comes last and rounds down: three letters at size 15 give 45 / 2 = 22.
    return static_cast<int>(std::strlen(t)) * s / 2;
}
RL_VOID(DrawTextureEx, (Texture t, Vector2 p, float rot, float s, Color c), t, p, rot, s, c)
RL_VOID(DrawTextEx, (Font f, const char* t, Vector2 p, float s, float sp, Color c), f, t, p, s, sp,
        c)
RL_RETURN(Vector2, MeasureTextEx, (Font f, const char* t, float s, float sp), rl::text_extent, f, t,
          s, sp)
RL_VOID(DrawTexturePro, (Texture t, Rectangle s, Rectangle d, Vector2 o, float r, Color c), t, s, d,
        o, r, c)
RL_RETURN(Font, GetFontDefault, (), Font{})
RL_VOID(DrawRectangleLinesEx, (Rectangle r, float t, Color c), r, t, c)
RL_VOID(DrawRectangleRounded, (Rectangle r, float rd, int n, Color c), r, rd, n, c)
RL_VOID(DrawRectangleRoundedLinesEx, (Rectangle r, float rd, int n, float t, Color c), r, rd, n, t,
        c)
RL_VOID(DrawRing, (Vector2 p, float ri, float ro, float a0, float a1, int n, Color c), p, ri, ro,
        a0, a1, n, c)
RL_VOID(DrawEllipseLinesV, (Vector2 p, float rh, float rv, Color c), p, rh, rv, c)
RL_VOID(DrawTriangleLines, (Vector2 a, Vector2 b, Vector2 d, Color c), a, b, d, c)
RL_VOID(DrawPoly, (Vector2 p, int n, float r, float rot, Color c), p, n, r, rot, c)
RL_VOID(DrawPolyLinesEx, (Vector2 p, int n, float r, float rot, float t, Color c), p, n, r, rot, t,
        c)
// Camera and canvas
RL_VOID(BeginMode2D, (Camera2D cam), cam)
RL_VOID(EndMode2D, ())
// The conversions answer the point they were given, shifted by the target
RL_RETURN(Vector2, GetScreenToWorld2D, (Vector2 p, Camera2D cam),
          (Vector2{p.x + cam.target.x, p.y + cam.target.y}), p, cam)
RL_RETURN(Vector2, GetWorldToScreen2D, (Vector2 p, Camera2D cam),
          (Vector2{p.x - cam.target.x, p.y - cam.target.y}), p, cam)
RL_RETURN(RenderTexture, LoadRenderTexture, (int w, int h), rl::render_texture(w, h), w, h)
RL_VOID(UnloadRenderTexture, (RenderTexture t), t)
RL_VOID(BeginTextureMode, (RenderTexture t), t)
RL_VOID(EndTextureMode, ())
RL_VOID(SetTextureFilter, (Texture t, int f), t, f)
RL_VOID(SetMouseOffset, (int x, int y), x, y)
RL_VOID(SetMouseScale, (float x, float y), x, y)
RL_VOID(SetWindowState, (unsigned int f), static_cast<int>(f))
RL_VOID(ClearWindowState, (unsigned int f), static_cast<int>(f))
RL_RETURN(bool, IsWindowFullscreen, (), rl::fullscreen)
void ToggleFullscreen(void) {
    if (rl::recording || rl::capture)
        record("ToggleFullscreen");
    // IsWindowFullscreen reports the new state at once.
    rl::fullscreen = !rl::fullscreen;
}
RL_VOID(DrawCubeV, (Vector3 p, Vector3 s, Color c), p, s, c)
RL_VOID(DrawModel, (Model m, Vector3 p, float s, Color c), m, p, s, c)
// Media
RL_RETURN(Texture, LoadTexture, (const char* path), rl::texture(), path)
RL_RETURN(Font, LoadFontEx, (const char* path, int size, const int* cps, int n), rl::font(size),
          path, size, cps, n)
RL_RETURN(Image, LoadImage, (const char* path), rl::image(), path)
Model LoadModel(const char* path) {
    if (rl::recording || rl::capture)
        record("LoadModel", path);
    // Like raylib's OBJ reader, a model file it cannot parse leaves the
    // working directory in the file's folder
    if (rl::failed_model_moves && rl::loads_fail && std::strchr(path, '/') != nullptr)
        std::snprintf(rl::working_directory, sizeof rl::working_directory, "%s", "/game/sub");
    return rl::model();
}
// Returns the buffer itself, which LoadModel and ChangeDirectory rewrite. A caller that wants to
// go back to this folder must copy the text before loading.
const char* GetWorkingDirectory(void) {
    return rl::working_directory;
}
bool ChangeDirectory(const char* dir) {
    if (rl::recording || rl::capture)
        record("ChangeDirectory", dir);
    std::snprintf(rl::working_directory, sizeof rl::working_directory, "%s", dir);
    // Succeeds for any name, as no real folder is looked up or entered.
    return true;
}
// The loaders here don't open the path; it only goes into the record, and loads_fail alone decides
// the outcome.
RL_RETURN(Wave, LoadWave, (const char* path), rl::wave(), path)
RL_RETURN(Sound, LoadSound, (const char* path), rl::sound(), path)
RL_RETURN(Music, LoadMusicStream, (const char* path), rl::music(), path)
RL_RETURN(Music, LoadMusicStreamFromMemory, (const char* type, const unsigned char*, int size),
          rl::music(), type, size)
RL_VOID(UnloadTexture, (Texture t), t)
RL_VOID(UnloadFont, (Font f), f)
RL_VOID(UnloadImage, (Image i), i)
RL_VOID(UnloadModel, (Model m), m)
RL_VOID(UnloadWave, (Wave w), w)
RL_VOID(UnloadSound, (Sound s), s)
RL_VOID(UnloadMusicStream, (Music m), m)
// Audio device and log
RL_VOID(InitAudioDevice, ())
RL_VOID(CloseAudioDevice, ())
RL_VOID(SetMasterVolume, (float v), v)
// Playing sounds and music
RL_RETURN(Sound, LoadSoundAlias, (Sound s), rl::alias(s), s)
RL_VOID(UnloadSoundAlias, (Sound s), s)
RL_VOID(PlaySound, (Sound s), s)
RL_VOID(StopSound, (Sound s), s)
RL_VOID(PauseSound, (Sound s), s)
RL_VOID(ResumeSound, (Sound s), s)
RL_RETURN(bool, IsSoundPlaying, (Sound s), rl::answer, s)
RL_VOID(SetSoundVolume, (Sound s, float v), s, v)
RL_VOID(SetSoundPitch, (Sound s, float p), s, p)
RL_VOID(SetSoundPan, (Sound s, float p), s, p)
RL_VOID(PlayMusicStream, (Music m), m)
RL_VOID(StopMusicStream, (Music m), m)
RL_VOID(PauseMusicStream, (Music m), m)
RL_VOID(ResumeMusicStream, (Music m), m)
RL_VOID(UpdateMusicStream, (Music m), m)
RL_RETURN(bool, IsMusicStreamPlaying, (Music m), rl::answer, m)
RL_VOID(SetMusicVolume, (Music m, float v), m, v)
RL_VOID(SetMusicPitch, (Music m, float p), m, p)
RL_VOID(SetMusicPan, (Music m, float p), m, p)
RL_VOID(SeekMusicStream, (Music m, float s), m, s)
RL_RETURN(float, GetMusicTimeLength, (Music m), rl::seconds, m)
RL_RETURN(float, GetMusicTimePlayed, (Music m), rl::seconds / 2, m)
// Gamepads
RL_RETURN(bool, IsGamepadAvailable, (int pad), rl::answer, pad)
RL_RETURN(const char*, GetGamepadName, (int pad), rl::gamepad_name, pad)
RL_RETURN(bool, IsGamepadButtonPressed, (int pad, int b), rl::answer, pad, b)
RL_RETURN(bool, IsGamepadButtonDown, (int pad, int b), rl::answer, pad, b)
RL_RETURN(bool, IsGamepadButtonReleased, (int pad, int b), rl::answer, pad, b)
RL_RETURN(bool, IsGamepadButtonUp, (int pad, int b), rl::answer, pad, b)
RL_RETURN(float, GetGamepadAxisMovement, (int pad, int axis), rl::seconds, pad, axis)
RL_RETURN(int, GetGamepadAxisCount, (int pad), rl::axis_count, pad)
RL_VOID(SetTraceLogLevel, (int level), level)
// Development mode takes the log lines; the double's TraceLog records them
void SetTraceLogCallback(TraceLogCallback) {}

// Written out because a variable argument list can't pass through RL_VOID. The list is started and
// ended here, around trace(), which reads it at most once.
void TraceLog(int level, const char* fmt, ...) {
    if (!rl::recording && !rl::capture)
        return;
    va_list ap;
    va_start(ap, fmt);
    rl::trace(level, fmt, ap);
    va_end(ap);
}
}
