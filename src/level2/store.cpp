// The `store` table: store.save(name, text) and store.load(name).
//
// A name is 1 to 64 letters, digits, '-' and '_': it cannot name anything
// outside the game's folder. Its file there is <name>.txt, with each capital
// letter written as '^' and the small letter, so that names that differ only
// in case stay apart on file systems that ignore case, and with a '~' in front
// of a name that Windows keeps for a device (con, nul, com1, ...).
//
// A save writes a temporary file of its own, flushes it to the disk and then
// renames it over the file: a crash, a kill or a full disk leaves the earlier
// value or the new one, never part of one (files/replace_file.h). The folder
// is files/game_folder.h's; the file writes live in write_file() and
// read_file() below.
#include "level2/store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "Script.h"
#include "api/fields.h"
#include "args.h"
#include "files/game_folder.h"
#include "files/replace_file.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#endif

namespace {

constexpr std::size_t max_text = 1 << 20;

// Reads the name argument: 1 to 64 of [A-Za-z0-9_-], else the argument error
std::string_view store_name(lua_State* L, int arg) {
    size_t len = 0;
    const char* name = luaL_checklstring(L, arg, &len);
    if (!files::store_name_valid(std::string_view(name, len)))
        luaL_argerror(L, arg, "store names are 1 to 64 letters, digits, '-' or '_'");
    return std::string_view(name, len);
}

// The file of a valid name inside the folder
std::string file_path(std::string_view name) {
    return files::current_store_folder() + files::store_file_stem(name) + ".txt";
}

// Creates the folder and the ones above it that are missing. What goes wrong
// here is not reported: opening the file in it then fails with the reason
// (a read-only folder, a file where a folder should be, ...)
void make_folders(const std::string& path) {
    std::string part;
    for (size_t i = 0; i < path.size(); ++i) {
        part += path[i];
        const bool sep = path[i] == '/' || path[i] == '\\';
        if (sep && i > 0) {
#ifdef _WIN32
            _mkdir(part.c_str());
#else
            mkdir(part.c_str(), 0700);
#endif
        }
    }
}

// Writes the text to the file atomically (see the head of this file); on
// failure `reason` says why and the file is as it was
bool write_file(const std::string& path, const char* text, size_t len, const char*& reason) {
    make_folders(files::current_store_folder());
    if (!replace_file(path, text, len, reason))
        return false;
#ifdef __EMSCRIPTEN__
    // Saved. In a browser the data folder is a file system in memory that
    // the page keeps in IndexedDB: it is written back there now (in the
    // background; a failure is logged, the game has its value either way)
    EM_ASM({
        FS.syncfs(
            false, function(err) {
                if (err)
                    out('WARNING: Lua Store: the browser storage did not take the save (' + err +
                        ')');
            });
    });
#endif
    return true;
}

enum class Read { text, missing, failed };

// Reads the whole file into `text`
Read read_file(const std::string& path, std::vector<char>& text, const char*& reason) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        if (errno == ENOENT)
            return Read::missing;
        reason = std::strerror(errno);
        return Read::failed;
    }
    char chunk[65536];
    Read result = Read::text;
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, f);
        if (text.size() + n > max_text) {
            reason = "longer than 1 MiB";
            result = Read::failed;
            break;
        }
        text.insert(text.end(), chunk, chunk + n);
        if (n < sizeof chunk) {
            if (std::ferror(f)) {
                reason = std::strerror(errno);
                result = Read::failed;
            }
            break;
        }
    }
    std::fclose(f);
    return result;
}

// save: the work between reading the arguments and pushing the result, in a
// frame of its own, so that every string is gone before Lua runs again
bool save(std::string_view name, const char* text, size_t len, const char*& reason) {
    try {
        if (files::current_store_folder().empty()) {
            reason = "no data folder (set HOME or XDG_DATA_HOME)";
            return false;
        }
        return write_file(file_path(name), text, len, reason);
    } catch (...) {
        reason = "not enough memory";
        return false;
    }
}

int push_text(lua_State* L) {
    const auto* text = static_cast<const std::vector<char>*>(lua_touserdata(L, 1));
    lua_pushlstring(L, text->data(), text->size());
    return 1;
}

// load: pushes the text or nil. False when Lua ran out of memory for it.
bool load(lua_State* L, std::string_view name) {
    const char* reason = "";
    Read result = Read::missing;
    std::vector<char> text;
    try {
        if (!files::current_store_folder().empty())
            result = read_file(file_path(name), text, reason);
    } catch (...) {
        reason = "not enough memory";
        result = Read::failed;
    }
    if (result == Read::failed)
        TraceLog(LOG_WARNING, "Lua Store: could not load '%.*s': %s", static_cast<int>(name.size()),
                 name.data(), reason);
    if (result != Read::text) {
        lua_pushnil(L);
        return true;
    }
    // Pushed inside a protected call: a memory error must not skip `text`
    lua_pushcfunction(L, push_text);
    lua_pushlightuserdata(L, &text);
    if (lua_pcall(L, 1, 1, 0) == LUA_OK)
        return true;
    lua_settop(L, -2);
    return false;
}

} // namespace

namespace {

// The game's name: the global _Id, read raw, when it is a valid name; null
// when it is nil, and after one error line when it is anything else
const char* game_id(Script& script) {
    lua_State* L = script.L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushliteral(L, "_Id");
    const int type = lua_rawget(L, -2);
    lua_replace(L, -2);
    size_t len = 0;
    if (type == LUA_TSTRING) {
        const char* id = lua_tolstring(L, -1, &len);
        // The global table keeps the string alive
        if (std::strlen(id) == len && files::valid_game_id(std::string_view(id, len))) {
            lua_settop(L, -2);
            return id;
        }
    }
    if (type != LUA_TNIL) {
        // The value's text first, protected: its __tostring may raise, and
        // the game still gets its store. A string is quoted.
        const char* quote = type == LUA_TSTRING ? "\"" : "";
        lua_pushcfunction(L, [](lua_State* L) {
            luaL_tolstring(L, 1, nullptr);
            return 1;
        });
        lua_pushvalue(L, -2);
        const char* text = lua_pcall(L, 1, 1, 0) == LUA_OK ? lua_tostring(L, -1) : nullptr;
        if (text == nullptr) {
            lua_settop(L, -2);
            text = lua_pushfstring(L, "(a %s whose __tostring failed)", luaL_typename(L, -1));
        }
        lua_pushfstring(L,
                        "_Id = %s%s%s is not a game name (1 to 64 letters, digits, '-', '_' or "
                        "'.'); saving in the game folder's own data folder",
                        quote, text, quote);
        const char* line = lua_tolstring(L, -1, &len);
        script.Error(std::string_view(line, len));
        lua_settop(L, -3);
    }
    lua_settop(L, -2);
    return nullptr;
}

} // namespace

void level2::send_store(Script& script) {
    const char* id = game_id(script);
    files::choose_store_folder(GetWorkingDirectory(), id);
    static const Field functions[] = {
        function("save",
                 [](lua_State* L) {
                     const std::string_view name = store_name(L, 1);
                     size_t len = 0;
                     const char* text = luaL_checklstring(L, 2, &len);
                     if (len > max_text)
                         luaL_argerror(L, 2, "text longer than 1 MiB");
                     const char* reason = "";
                     const bool saved = save(name, text, len, reason);
                     if (!saved)
                         TraceLog(LOG_WARNING, "Lua Store: could not save '%s': %s", name.data(),
                                  reason);
                     lua_pushboolean(L, saved);
                     return 1;
                 }),
        function("load",
                 [](lua_State* L) {
                     const std::string_view name = store_name(L, 1);
                     if (!load(L, name))
                         return luaL_error(L, "not enough memory");
                     return 1;
                 }),
    };
    send_fields(script, "store", functions);
}
