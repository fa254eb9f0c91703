// The game's settings and their one reset.
#include "game_state.h"

#include "files/game_folder.h"
#include "level2/typing.h"
#include "view/camera.h"
#include "view/canvas.h"

GameState game_state;

void NewGameState() {
    game_state = GameState{};
    level2::reset_typing();
    files::forget_store_folder();
}

void ResetGameState() {
    const GameState old = game_state;
    NewGameState();
    const GameState& now = game_state;
    if (old.cursor_hidden)
        ShowCursor();
    if (old.resizable)
        ClearWindowState(FLAG_WINDOW_RESIZABLE);
    // Back to the window's own size and position from before
    if (IsWindowFullscreen())
        ToggleFullscreen();
    SetExitKey(now.exit_key);
    SetMasterVolume(now.volume);
    view::release_canvas();
    view::camera_close();
}
