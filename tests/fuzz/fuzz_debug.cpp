// libFuzzer target: the debugger's message reader and every request it
// answers, fed bytes as if they came from the editor's socket.
//
// Each input gets a fresh debug server (no socket: the replies are framed
// and dropped) attached to one sandboxed state that holds a few functions
// and tables for breakpoints to be checked against and evaluations to read.
// The input is fed in pieces, cut where the first byte says, so that headers
// and bodies arrive split as a socket splits them. Evaluations run Lua from
// the input: the state has no string methods and a cap on its memory, so
// that an evaluation can only fail, never take the machine. ASan and UBSan
// reports abort on their own; an exception that left the server would too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Script.h"
#include "debug/server.h"

namespace {

constexpr std::size_t memory_cap = 64 * 1024 * 1024;
std::size_t in_use = 0;

void* capped(void*, void* block, std::size_t old_size, std::size_t new_size) {
    if (block == nullptr)
        old_size = 0;
    if (new_size == 0) {
        std::free(block);
        in_use -= old_size;
        return nullptr;
    }
    if (new_size > old_size && in_use + (new_size - old_size) > memory_cap)
        return nullptr;
    void* moved = std::realloc(block, new_size);
    if (moved != nullptr)
        in_use = in_use - old_size + new_size;
    return moved;
}

const char* const game = R"lua(
count = 0
local step = 2
local t = setmetatable({1, 2, 3, name = "x", nested = {deep = {}}}, {__index = function() error("no") end})
function _Update(dt)
  count = count + step
  local doubled = count * 2
  if t.name then return doubled end
end
function _Draw(...) return t end
)lua";

Script* script() {
    static Script* s = [] {
        Script* made = new Script(true);
        lua_setallocf(made->L, capped, nullptr);
        luaL_dostring(made->L, game);
        // No string methods: ("x"):rep(n) cannot ask for a huge block
        lua_pushliteral(made->L, "");
        lua_pushnil(made->L);
        lua_setmetatable(made->L, -2);
        lua_settop(made->L, 0);
        return made;
    }();
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Script* s = script();
    {
        debug::Server server(-1);
        server.Attach(*s);
        const std::string_view bytes(reinterpret_cast<const char*>(data), size);
        const std::size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            server.Receive(bytes.substr(at, piece));
        server.Detach();
    }
    lua_settop(s->L, 0);
    lua_gc(s->L, LUA_GCCOLLECT);
    return 0;
}
