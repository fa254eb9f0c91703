// App: owner of raylib's window and audio device; clears every frame.
#pragma once

#include <raylib.h>

#include "game_state.h"

class App {
  public:
    App(const char* title, int width, int height, int fps);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // False when raylib could not open the window (no display, no OpenGL)
    bool WindowOpen() const { return window_open; }
    bool IsRunning() const { return !WindowShouldClose(); }
    // Cleared to the game's background (set.background)
    void BeginDraw() const {
        BeginDrawing();
        ClearBackground(game_state.background);
    }
    void EndDraw() const { EndDrawing(); }

  private:
    bool window_open;
};
