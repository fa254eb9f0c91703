#include "export/window_icon.h"

#include <cstdlib>

#include <raylib.h>

void SetWindowIconFromEnvironment() {
    const char* path = std::getenv("LUAHOST_WINDOW_ICON");
    if (path == nullptr || *path == '\0')
        return;
    // The export writes the icon as 8-bit RGBA, the one format the window
    // takes
    Image icon = LoadImage(path);
    if (icon.data == nullptr)
        return;
    SetWindowIcon(icon);
    UnloadImage(icon);
}
