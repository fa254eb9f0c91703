// The few questions the host asks the disk outside development mode, in
// plain file calls: which things are there, whether two names are one file,
// a folder's entries, and making folders. Names are UTF-8 (on Windows they
// go to the wide-character calls as UTF-16).
#pragma once

#include <string>
#include <vector>

namespace files {

// Whether `path` names something that is there and is not a regular file: a
// folder, a device, a pipe (links followed)
bool exists_not_regular(const char* path);

// Whether `a` and `b` both name one existing file (links followed; two hard
// links of a file are one file)
bool same_file(const char* a, const char* b);

// Makes `folder` and each missing folder above it ('/' separates them, and
// '\' too on Windows); true when `folder` is a folder afterwards
bool make_folders(const std::string& folder);

// An entry of a folder: `folder` when it is a folder itself (not a link to
// one), `file` when it is a regular file (links followed)
struct FolderEntry {
    std::string name;
    bool folder = false;
    bool file = false;
};
enum class Listing { read, denied, failed };
// The entries of `folder` (without "." and ".."), in no particular order,
// into `entries`; `denied` when its permissions keep it from being read
Listing list_folder(const std::string& folder, std::vector<FolderEntry>& entries);

} // namespace files
