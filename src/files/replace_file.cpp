// replace_file: a temporary file, flushed and synced, renamed over the file.
#include "files/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <process.h>
// <windows.h> clashes with raylib.h (Rectangle, CloseWindow, ...): the one
// function needed, declared as the Windows headers declare it
extern "C" __declspec(dllimport) int __stdcall MoveFileExA(const char* from, const char* to,
                                                           unsigned long flags);
#else
#include <fcntl.h>
#include <unistd.h>
#endif

bool replace_file(const std::string& path, const void* data, std::size_t size,
                  const char*& reason) {
#ifdef _WIN32
    const std::string temp = path + "." + std::to_string(_getpid()) + ".tmp";
#else
    const std::string temp = path + "." + std::to_string(getpid()) + ".tmp";
#endif
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size && std::fflush(f) == 0;
#ifdef _WIN32
    ok = ok && _commit(_fileno(f)) == 0;
#else
    ok = ok && fsync(fileno(f)) == 0;
#endif
    int error = ok ? 0 : errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        error = errno;
    }
#ifdef _WIN32
    const unsigned long replace_existing = 0x1, write_through = 0x8; // MOVEFILE_*
    if (ok && !MoveFileExA(temp.c_str(), path.c_str(), replace_existing | write_through)) {
        ok = false;
        error = EACCES;
    }
#else
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
#endif
    if (!ok) {
        std::remove(temp.c_str());
        reason = std::strerror(error != 0 ? error : EIO);
        return false;
    }
#ifndef _WIN32
    // The rename itself reaches the disk with the folder's entry
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
#endif
    return true;
}
