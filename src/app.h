// App: owner of raylib's window and audio device; clears every frame.
#pragma once

#include <raylib.h>

class App {
  public:
    App(const char* title, int width, int height, int fps);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // False when raylib could not open the window (no display, no OpenGL)
    bool WindowOpen() const { return window_open; }
    bool IsRunning() const { return !WindowShouldClose(); }
    void BeginDraw() const {
        BeginDrawing();
        ClearBackground(background);
    }
    void EndDraw() const { EndDrawing(); }

    Color background;
    static constexpr Color default_background{130, 130, 130, 255};

  private:
    bool window_open;
};
