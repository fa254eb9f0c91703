// Entry point: one engine, fixed window parameters, no arguments.
#include <cstdio>

#include "dev/dev.h"
#include "engine.h"
#include "play/input.h"

int main() {
    // Log lines keep their order with the script's output when piped
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    {
        Engine engine("TEST", 800, 600, 60, "main.lua", dev_mode_requested());
        if (!engine.Ready())
            return 1;
        engine.Run();
    }
    // A recording that could not be written in full, or a replay that
    // stopped on a file that is not text (one line said which)
    return play::failed() ? 1 : 0;
}
