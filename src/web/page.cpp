// What the page around a web build's canvas is told (see page.h).
#include "web/page.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

void web::canvas_changed(int width, int height, bool smooth) {
#ifdef __EMSCRIPTEN__
    // The page's function, when it has one (quoted: the names survive
    // minification)
    EM_ASM(
        {
            if (Module["luahostCanvas"])
                Module["luahostCanvas"]($0, $1, !!$2);
        },
        width, height, smooth ? 1 : 0);
#else
    (void)width, (void)height, (void)smooth;
#endif
}
