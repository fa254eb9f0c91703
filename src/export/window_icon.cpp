#include "export/window_icon.h"

#include <cstdlib>

#include <raylib.h>

#include "media/admit.h"

void SetWindowIconFromEnvironment() {
    const char* path = std::getenv("LUAHOST_WINDOW_ICON");
    if (path == nullptr || *path == '\0')
        return;
    // The file passes the media checks first, as every file the game loads:
    // raylib's readers trust what the file says of its own size
    if (!media_check::Admit(path)) {
        TraceLog(LOG_WARNING, "WINDOW ICON: %s is damaged; the window keeps raylib's icon", path);
        return;
    }
    // The export writes the icon as 8-bit RGBA, the one format the window
    // takes
    Image icon = LoadImage(path);
    if (icon.data == nullptr)
        return;
    SetWindowIcon(icon);
    UnloadImage(icon);
}
