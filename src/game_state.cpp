// The game's settings and their one reset.
#include "game_state.h"

#include "level2/level2.h"
#include "view/camera.h"
#include "view/canvas.h"

GameState game_state;

void ResetGameState() {
    const GameState old = game_state;
    game_state = GameState{};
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
    level2::reset_typing();
    level2::reset_store();
}
