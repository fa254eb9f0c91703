// The fingerprint of a game's files (fingerprint.h).
#include "play/fingerprint.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "files/disk.h"

namespace play {

namespace {

constexpr std::uint64_t fnv_offset = 0xcbf29ce484222325u;
constexpr std::uint64_t fnv_prime = 0x100000001b3u;

void mix(std::uint64_t& hash, const unsigned char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * fnv_prime;
}

// raylib's F12 screenshots and Ctrl+F12 recordings, made in the game's folder
bool raylib_capture(const std::string& name) {
    int n = 0, used = 0;
    return (std::sscanf(name.c_str(), "screenshot%3d.png%n", &n, &used) == 1 ||
            std::sscanf(name.c_str(), "screenrec%3d.gif%n", &n, &used) == 1) &&
           static_cast<std::size_t>(used) == name.size();
}

// An entry named `name` in the folder `relative` (empty: the top) that the
// fingerprint leaves out
bool left_out(const std::string& relative, const std::string& name) {
    if (name[0] == '.')
        return true;
    return relative.empty() && (name == "tests" || raylib_capture(name));
}

// Every regular file under `root`/`relative` (each name relative to `root`,
// '/' between its folders) into `names`, the recordings' left out; false
// when a folder could not be read for another reason than its permissions
bool gather(const std::string& root, const std::string& relative,
            std::initializer_list<const char*> recordings, std::vector<std::string>& names) {
    std::vector<files::FolderEntry> entries;
    const files::Listing listing =
        files::list_folder(relative.empty() ? root : root + "/" + relative, entries);
    if (listing != files::Listing::read)
        return listing == files::Listing::denied;
    for (const files::FolderEntry& e : entries) {
        if (left_out(relative, e.name))
            continue;
        const std::string name = relative.empty() ? e.name : relative + "/" + e.name;
        if (e.folder && !gather(root, name, recordings, names))
            return false;
        if (!e.file)
            continue;
        const std::string path = root + "/" + name;
        const bool recording =
            std::any_of(recordings.begin(), recordings.end(), [&](const char* r) {
                return r != nullptr && files::same_file(r, path.c_str());
            });
        if (!recording)
            names.push_back(name);
    }
    return true;
}

} // namespace

std::uint64_t fingerprint(const char* folder, std::initializer_list<const char*> recordings) {
    const std::string root(folder);
    std::vector<std::string> names;
    if (!gather(root, "", recordings, names))
        return 0;
    std::sort(names.begin(), names.end());
    std::uint64_t hash = fnv_offset;
    std::vector<unsigned char> buffer(1 << 16);
    for (const std::string& name : names) {
        mix(hash, reinterpret_cast<const unsigned char*>(name.c_str()), name.size() + 1);
        std::FILE* f = std::fopen((root + "/" + name).c_str(), "rb");
        if (f == nullptr)
            continue;
        std::uint64_t size = 0;
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;) {
            mix(hash, buffer.data(), n);
            size += n;
        }
        std::fclose(f);
        mix(hash, reinterpret_cast<const unsigned char*>(&size), sizeof size);
    }
    return hash;
}

} // namespace play
