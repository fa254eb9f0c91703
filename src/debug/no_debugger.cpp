// A build without the debugger (an exported game's): nothing listens.
#include <cstdio>
#include <cstdlib>

#include "debug/debugger.h"

namespace debug {

std::unique_ptr<Debugger> debugger_from_environment() {
    const char* value = std::getenv("LUAHOST_DEBUG");
    if (value != nullptr && *value != '\0')
        std::fputs("[debug] this build has no debugger; LUAHOST_DEBUG is ignored\n", stderr);
    return nullptr;
}

} // namespace debug
