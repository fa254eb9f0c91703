// App: window and audio device, opened in the constructor, closed in the
// destructor (audio first).
#include "app.h"

#include "export/window_icon.h"

App::App(const char* title, int width, int height, int fps) : window_open(false) {
    SetTraceLogLevel(LOG_INFO);
    InitWindow(width, height, title);
    window_open = IsWindowReady();
    if (window_open)
        SetWindowIconFromEnvironment();
    SetTargetFPS(fps);
    InitAudioDevice();
}

App::~App() {
    CloseAudioDevice();
    // After a failed InitWindow raylib's CloseWindow would call OpenGL
    // functions that were never loaded
    if (window_open)
        CloseWindow();
}
