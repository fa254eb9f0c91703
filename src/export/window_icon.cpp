#include "export/window_icon.h"

#include <cstdlib>

#include <raylib.h>

#include "media/admit.h"

void SetWindowIconFromEnvironment() {
#ifdef __EMSCRIPTEN__
    // A page's window is its canvas, with no icon (the page's is its
    // favicon): none of the image code below comes into the engine
    return;
#else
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
    // At most 256 a side, as large as desktops draw one: the window
    // system takes the icon in one request, and a much larger one (a valid
    // GIF can be 65535 pixels high) is refused by an X server with an error
    // that ends the program
    constexpr int max_icon = 256;
    if (icon.width > max_icon || icon.height > max_icon) {
        const float scale = static_cast<float>(max_icon) /
                            static_cast<float>(icon.width > icon.height ? icon.width : icon.height);
        const int width = static_cast<int>(static_cast<float>(icon.width) * scale);
        const int height = static_cast<int>(static_cast<float>(icon.height) * scale);
        ImageResize(&icon, width > 0 ? width : 1, height > 0 ? height : 1);
    }
    SetWindowIcon(icon);
    UnloadImage(icon);
#endif
}
