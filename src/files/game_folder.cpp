// The game's data folder and its file names (game_folder.h).
#include "files/game_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Works out where a game keeps its data and how its files are named there. store_folder joins the
// user's data folder, "luahost" and either the given id or a name made from the working directory;
// choose_store_folder keeps that path in the one shared string, which current_store_folder hands
// out until it is chosen anew or forgotten. The two validity checks stand apart: store_file_stem
// and store_folder do not call them, so they rely on names and ids checked beforehand. This limit
// serves both checks.
constexpr std::size_t max_name = 64;

// The folder chosen for the running game
std::string folder;

// Base name of the working directory, kept to [A-Za-z0-9_-] and 32 characters
std::string base_name(std::string_view dir) {
    // "/games/pong/" loses its last separator and gives "pong"; the root "/" ends up empty and
    // becomes "game" below.
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\'))
        dir.remove_suffix(1);
    const size_t cut = dir.find_last_of("/\\");
    if (cut != std::string_view::npos)
        dir.remove_prefix(cut + 1);
    std::string out;
    // The cut and the replacement go by bytes, so a letter of two UTF-8 bytes gives two '_'.
    for (const char c : dir.substr(0, 32)) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        out += ok ? c : '_';
    }
    return out.empty() ? "game" : out;
}

// The user's data folder, without a separator at the end; empty when none
std::string data_folder() {
#if defined(__EMSCRIPTEN__)
    // The web page mounts the browser's storage (IndexedDB) there
    return "/data";
#elif defined(_WIN32)
    const char* appdata = std::getenv("APPDATA");
    return appdata != nullptr ? appdata : "";
#else
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative value is passed over for HOME: it would make the folder depend on the working
    // directory.
    if (xdg != nullptr && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return "";
    return std::string(home) + "/.local/share";
#endif
}

} // namespace

bool files::store_name_valid(std::string_view name) {
    // Neither '.' nor a separator gets through, so a valid name cannot point outside the folder.
    if (name.empty() || name.size() > max_name)
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

std::string files::store_file_stem(std::string_view name) {
    std::string stem;
    for (const char c : name) {
        // On a disk that ignores case "Save" and "save" would be one file. "Save" becomes "^save",
        // and as '^' is not allowed in a valid name, no two valid names share a stem.
        if (c >= 'A' && c <= 'Z') {
            stem += '^';
            stem += static_cast<char>(c - 'A' + 'a');
        } else {
            stem += c;
        }
    }
    static const char* const devices[] = {"con", "prn", "aux", "nul"};
    bool device = false;
    // The comparison uses the converted stem: "con" becomes "~con", while "CON" is already
    // "^c^o^n" and needs no mark.
    for (const char* d : devices)
        device = device || stem == d;
    if (stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
        stem[3] >= '0' && stem[3] <= '9')
        device = true;
    return (device ? "~" : "") + stem;
}

bool files::valid_game_id(std::string_view id) {
    // Windows drops a final dot, so "pong." and "pong" would be the same folder there; the rule
    // also keeps out "." and "..".
    if (id.empty() || id.size() > max_name || id.back() == '.' ||
        id.find_first_not_of('.') == std::string_view::npos)
        return false;
    for (const char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok)
            return false;
    }
    // Names Windows keeps for devices, also before an extension ("con.x")
    std::string_view stem = id.substr(0, id.find('.'));
    // Room for the longest device name, 4 characters. "COM1.save" has the stem "COM1", lowered to
    // "com1" and refused; "comet" has 5 and skips the test.
    char low[5] = {};
    if (stem.size() == 3 || stem.size() == 4) {
        for (std::size_t i = 0; i < stem.size(); ++i)
            low[i] =
                static_cast<char>(stem[i] >= 'A' && stem[i] <= 'Z' ? stem[i] - 'A' + 'a' : stem[i]);
        const std::string_view l(low, stem.size());
        if (l == "con" || l == "prn" || l == "aux" || l == "nul")
            return false;
        if (l.size() == 4 && (l.substr(0, 3) == "com" || l.substr(0, 3) == "lpt") && l[3] >= '0' &&
            l[3] <= '9')
            return false;
    }
    return true;
}

std::string files::store_folder(const char* working_directory, const char* id) {
    std::string data = data_folder();
    if (data.empty())
        return data;
#ifdef _WIN32
    const char sep = '\\';
#else
    const char sep = '/';
#endif
    if (id != nullptr)
        return data + sep + "luahost" + sep + id + sep;
    // The hash keeps apart games whose directories share a base name. The same path must go on
    // giving the same digits, or a game would no longer find what it saved.
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char* p = working_directory; *p != '\0'; ++p)
        hash = (hash ^ static_cast<unsigned char>(*p)) * 0x100000001b3u;
    // 16 digits, padded with zeros, and the closing null.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return data + sep + "luahost" + sep + base_name(working_directory) + "-" + hex + sep;
}

const std::string& files::current_store_folder() {
    return folder;
}

void files::choose_store_folder(const char* working_directory, const char* id) {
    try {
        // Building the path may throw for lack of memory; the folder is then empty, as when the
        // user has no data folder.
        folder = store_folder(working_directory, id);
    } catch (...) {
        folder.clear();
    }
}

void files::forget_store_folder() {
    folder.clear();
}
