// Entry point: one engine, fixed window parameters, no arguments.
#include <cstdio>

#include "dev/dev.h"
#include "engine.h"

int main() {
    // Log lines keep their order with the script's output when piped
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    Engine engine("TEST", 800, 600, 60, "main.lua", dev_mode_requested());
    if (!engine.Ready())
        return 1;
    engine.Run();
    return 0;
}
