// The fingerprint of a game's files (fingerprint.h).
#include "play/fingerprint.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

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

bool left_out(const fs::path& relative) {
    const std::string first = relative.begin()->string();
    if (first == "tests")
        return true;
    for (const fs::path& part : relative) {
        if (part.string()[0] == '.')
            return true;
    }
    return std::distance(relative.begin(), relative.end()) == 1 && raylib_capture(first);
}

std::uint64_t walk(const char* folder, std::initializer_list<const char*> recordings) {
    std::error_code ec;
    const fs::path root(folder);
    std::vector<fs::path> skipped;
    for (const char* r : recordings) {
        if (r != nullptr)
            skipped.push_back(fs::weakly_canonical(r, ec));
    }
    std::vector<std::string> files;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec)
        return 0;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            return 0;
        const fs::path relative = it->path().lexically_relative(root);
        if (left_out(relative)) {
            if (it->is_directory(ec))
                it.disable_recursion_pending();
            continue;
        }
        const bool recording = std::find(skipped.begin(), skipped.end(),
                                         fs::weakly_canonical(it->path(), ec)) != skipped.end();
        if (it->is_regular_file(ec) && !recording)
            files.push_back(relative.generic_string());
    }
    std::sort(files.begin(), files.end());
    std::uint64_t hash = fnv_offset;
    std::vector<unsigned char> buffer(1 << 16);
    for (const std::string& name : files) {
        mix(hash, reinterpret_cast<const unsigned char*>(name.c_str()), name.size() + 1);
        std::FILE* f = std::fopen((root / name).string().c_str(), "rb");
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

} // namespace

std::uint64_t fingerprint(const char* folder, std::initializer_list<const char*> recordings) {
    try {
        return walk(folder, recordings);
    } catch (...) {
        return 0;
    }
}

} // namespace play
