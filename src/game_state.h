// The game's state: every setting a game can change through the tables
// (whatever the table's level and unit), in one place, with the one reset a
// new game starts from. A reload in development mode leaves nothing of the
// old game but the window, its title, size and position: those are the
// window's own and stay outside.
#pragma once

#include <raylib.h>

// set.canvas: the size of the game's own frame asked for, made at the start
// of the next frame (the canvas may be the frame's target while the script
// runs); a width of 0 draws into the window
struct CanvasSetting {
    bool pending = false;
    int width = 0;
    int height = 0;
    bool smooth = false;
};

struct GameState {
    // draw.color: every drawing function of any level draws or tints with it
    Color draw_color{255, 255, 255, 255};
    // key.set_exit
    int exit_key = KEY_ESCAPE;
    // set.background: the colour each frame is cleared to
    Color background{130, 130, 130, 255};
    // set.volume
    float volume = 1.0f;
    // mouse.hide and mouse.show
    bool cursor_hidden = false;
    // set.resizable
    bool resizable = false;
    // set.fullscreen
    bool fullscreen = false;
    // set.canvas
    CanvasSetting canvas;
    // camera.begin: the camera of the frame's drawing and of the conversions
    Camera2D camera{Vector2{0.0f, 0.0f}, Vector2{0.0f, 0.0f}, 0.0f, 1.0f};
};

// The running game's settings
extern GameState game_state;

// A new game's settings where nothing is to be undone (a new window): what
// game_state holds, the frame's typed text and the data folder forgotten
void NewGameState();
// Back to a new game's settings: what raylib and the window keep of them
// (the cursor, the window's flags, fullscreen, the exit key, the master
// volume) undone, the canvas and the camera released, the frame's typed text
// and the data folder forgotten. The window must still be open.
void ResetGameState();
