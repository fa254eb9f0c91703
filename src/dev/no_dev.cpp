// A build without development mode (an exported game's: LUAHOST_DEV=OFF):
// LUAHOST_DEV=1 is ignored, so the engine never makes a Dev and the script
// never has one. What the rest of the host names of development mode is
// defined here only to link; none of it is ever reached, and a call would
// end the program rather than run on without the mode's state.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dev/dev.h"
#include "dev/hookless.h"
#include "dev/live.h"

bool dev_mode_requested() {
    const char* value = std::getenv("LUAHOST_DEV");
    if (value != nullptr && std::strcmp(value, "1") == 0)
        std::fputs("[dev] this build has no development mode; LUAHOST_DEV is ignored\n", stderr);
    return false;
}

namespace {
[[noreturn]] void unreachable() noexcept {
    std::fputs("[dev] development mode was reached in a build without it\n", stderr);
    std::abort();
}
} // namespace

// Neither makes nor ends the state of the mode (its file watcher's paths
// would bring the C++ library's path and locale code into the program)
std::unique_ptr<Dev> open_dev() {
    unreachable();
}
Dev::~Dev() {
    unreachable();
}
void Dev::Error(std::string_view, std::string_view, bool) noexcept {
    unreachable();
}
void Dev::Loaded(lua_State*, lua_CFunction) noexcept {
    unreachable();
}
Dev::Reload Dev::EndFrame() {
    unreachable();
}
void Dev::Forget() {
    unreachable();
}
void ErrorFold::Flush() {
    unreachable();
}
void FileWatcher::Scan(const char*) {
    unreachable();
}
void Overlay::FrameStart() {
    unreachable();
}
Watchdog::~Watchdog() = default;
void Watchdog::Install(lua_State*) {
    unreachable();
}
void Watchdog::Detach() {
    unreachable();
}
void Watchdog::Arm() noexcept {
    unreachable();
}
void Watchdog::Disarm() noexcept {
    unreachable();
}
void Watchdog::CountFunctionsOf(const char*) {
    unreachable();
}
void watch_hookless_code(lua_State*, Watchdog&) {
    unreachable();
}

namespace live {
Outcome TakeChanged(Script&, Cache&, const Dev&, const char*, int) {
    unreachable();
}
void TellTaken(const Dev&, double) {
    unreachable();
}
} // namespace live
