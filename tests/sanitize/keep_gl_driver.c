// Preloaded into the end-to-end runs of the sanitizer build (LD_PRELOAD, set
// by tests/CMakeLists.txt): keeps Mesa's DRI driver (swrast_dri.so, whatever
// its name ends in _dri.so) loaded until the process exits.
//
// The driver keeps a heap of its own (two 56-byte blocks made by its memory
// manager on the first draw) reachable only from its static data. When the
// window closes, libGLX_mesa unloads the driver, its static data goes with
// it, and LeakSanitizer at exit reports the heap as leaked, allocated from an
// address in no module any more: no suppression can name it. Kept loaded,
// the driver's data still holds the heap and nothing is reported. Every other
// dlclose goes through unchanged.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <string.h>

int dlclose(void* handle) {
    static int (*next)(void*);
    if (next == NULL)
        next = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
    struct link_map* map = NULL;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != NULL && map->l_name != NULL) {
        const char* end = map->l_name + strlen(map->l_name);
        if (end - map->l_name >= 7 && strcmp(end - 7, "_dri.so") == 0)
            return 0;
    }
    return next(handle);
}
