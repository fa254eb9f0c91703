// The disk's answers (disk.h): stat, mkdir and the folder listing of POSIX,
// or Windows' wide-character calls.
#include "files/disk.h"

#include <cerrno>
#include <cstring>
#include <utility>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <direct.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace files {

namespace {

// Answers questions about paths straight from the platform, with a Windows branch and a POSIX
// branch inside the functions. On Windows a path passes through wide before each call and the
// names found in a folder come back through narrow; elsewhere the bytes go to the system
// unchanged. Nothing is kept between calls, so every answer is a fresh look at the disk. A look
// that fails reads as false, or as a Listing value from list_folder.
bool separator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

#ifdef _WIN32
std::wstring wide(const std::string& text) {
    // The length -1 makes the count include the closing null: "abc" gives n = 4, so the buffer is
    // filled with 4 units and then cut back to 3. A failed conversion gives an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

std::string narrow(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

// The C runtime's stat refuses a folder's name that ends in a separator
bool status(std::string path, struct _stat64& st) {
    // A separator after ':' stays, since "C:\" is the drive's root but "C:" its current folder. A
    // lone "/" stays too; "saves//" becomes "saves".
    while (path.size() > 1 && separator(path.back()) && path[path.size() - 2] != ':')
        path.pop_back();
    return _wstat64(wide(path).c_str(), &st) == 0;
}

bool is_folder(const std::string& path) {
    struct _stat64 st;
    return status(path, st) && (st.st_mode & _S_IFMT) == _S_IFDIR;
}

// The volume and index that name a file on Windows
bool identity(const char* path, BY_HANDLE_FILE_INFORMATION& info) {
    // Access 0 asks for the file's metadata only, the three share modes let others keep it open,
    // and without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened.
    HANDLE h =
        CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
}
#else
bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
#endif

} // namespace

bool exists_not_regular(const char* path) {
#ifdef _WIN32
    struct _stat64 st;
    return status(path, st) && (st.st_mode & _S_IFMT) != _S_IFREG;
#else
    struct stat st;
    return stat(path, &st) == 0 && !S_ISREG(st.st_mode);
#endif
}

bool same_file(const char* a, const char* b) {
#ifdef _WIN32
    BY_HANDLE_FILE_INFORMATION x, y;
    // A file index is unique only within its volume, so the serial number has to match as well.
    return identity(a, x) && identity(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
#else
    struct stat x, y;
    // Inode numbers repeat from one device to another, hence both comparisons.
    return stat(a, &x) == 0 && stat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
#endif
}

bool make_folders(const std::string& folder) {
    // Each folder from the top down; one that is there already, or that
    // cannot be made (a drive's name), leaves the answer to the last look
    for (std::size_t i = 1; i <= folder.size(); ++i) {
        // i is the length of a prefix, and only one that ends just before a separator or at the
        // end is made. For "a/b", i = 1 makes "a", i = 2 is passed over and i = 3 makes "a/b".
        if (i < folder.size() && !separator(folder[i]))
            continue;
        // A prefix ending in a separator adds no folder: the second '/' of "a//b" and the last one
        // of "a/" are skipped here.
        if (separator(folder[i - 1]))
            continue;
#ifdef _WIN32
        _wmkdir(wide(folder.substr(0, i)).c_str());
#else
        mkdir(folder.substr(0, i).c_str(), 0777);
#endif
    }
    return is_folder(folder);
}

Listing list_folder(const std::string& folder, std::vector<FolderEntry>& entries) {
    // An empty name stays empty: adding "/" would turn it into the root.
    const std::string prefix = folder.empty() || separator(folder.back()) ? folder : folder + "/";
#ifdef _WIN32
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(wide(prefix + "*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_ACCESS_DENIED ? Listing::denied : Listing::failed;
    // FindFirstFileW has already filled in the first entry, so the body runs before FindNextFileW
    // is asked.
    do {
        const std::string name = narrow(found.cFileName);
        if (name == "." || name == "..")
            continue;
        const DWORD a = found.dwFileAttributes;
        const bool dir = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
        FolderEntry e;
        e.name = name;
        // A junction or a link to a folder carries the reparse attribute and ends up neither
        // folder nor file.
        e.folder = dir && (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        e.file = !dir && (a & FILE_ATTRIBUTE_DEVICE) == 0;
        entries.push_back(std::move(e));
    } while (FindNextFileW(h, &found));
    // Read before FindClose, which may replace the last error. After a failure the entries
    // gathered so far stay in the vector.
    const bool done = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(h);
    return done ? Listing::read : Listing::failed;
#else
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return errno == EACCES ? Listing::denied : Listing::failed;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared on each round because the lstat and stat below may have set it.
        errno = 0;
        const dirent* d = readdir(dir);
        if (d == nullptr)
            break;
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
            continue;
        FolderEntry e;
        e.name = d->d_name;
        const std::string path = prefix + e.name;
        struct stat st;
        // lstat looks at a link itself, so a link to a folder does not count as one. An entry that
        // vanished since readdir is still listed, with both flags false.
        if (lstat(path.c_str(), &st) == 0) {
            e.folder = S_ISDIR(st.st_mode);
            // Only a link needs the second stat, which overwrites st; the folder flag must
            // therefore be set before it.
            e.file = S_ISREG(st.st_mode) ||
                     (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode));
        }
        entries.push_back(std::move(e));
    }
    // Saved first, because closedir may change errno.
    const int error = errno;
    closedir(dir);
    return error == 0 ? Listing::read : Listing::failed;
#endif
}

} // namespace files
