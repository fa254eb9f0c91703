// The API level a game declares in the text of main.lua, known before any of
// it runs: the first statement of the file, on a line of its own, is
//
//     _Api = 2
//
// with spaces or tabs around '=' or none, and after the 2 only spaces or
// tabs, an optional ';' and an optional "--" comment. Before it only blank
// lines and comments (line comments and long comments), after an optional
// UTF-8 byte order mark and an optional first line starting with '#', which
// Lua skips too. Any other start of the file declares nothing here; the level
// is then read from the global _Api after the top level has run.
#pragma once

#include <string_view>

namespace level2 {

// 2 when `text` starts as above, otherwise 0
int declared_level(std::string_view text);

// declared_level of the file's text (0 when it cannot be read)
int declared_level_of(const char* path);

} // namespace level2
