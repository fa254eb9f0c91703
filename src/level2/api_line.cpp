// The level line at the start of main.lua.
#include "level2/api_line.h"

#include <cstdio>
#include <string>

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_space(char c) {
    return is_blank(c) || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Past a long bracket that opens at `pos` ("[==[") and its closing "]==]";
// the end of the text when it never closes, npos when `pos` opens none
std::size_t skip_long_bracket(std::string_view text, std::size_t pos) {
    if (pos >= text.size() || text[pos] != '[')
        return std::string_view::npos;
    std::size_t level = 0, p = pos + 1;
    while (p < text.size() && text[p] == '=') {
        ++level;
        ++p;
    }
    if (p >= text.size() || text[p] != '[')
        return std::string_view::npos;
    // "]", the level's "=" and "]" (built in place: GCC 12's -O3 warns of a
    // prepend's copy that cannot overlap)
    std::string close(level + 2, '=');
    close.front() = ']';
    close.back() = ']';
    const std::size_t end = text.find(close, p + 1);
    return end == std::string_view::npos ? text.size() : end + close.size();
}

// Past a "--" comment at `pos` (which starts with "--"): a long comment, or
// the rest of the line
std::size_t skip_comment(std::string_view text, std::size_t pos) {
    const std::size_t after_long = skip_long_bracket(text, pos + 2);
    if (after_long != std::string_view::npos)
        return after_long;
    const std::size_t eol = text.find('\n', pos);
    return eol == std::string_view::npos ? text.size() : eol;
}

bool starts_with(std::string_view text, std::size_t pos, std::string_view what) {
    return text.substr(pos, what.size()) == what;
}

} // namespace

namespace level2 {

int declared_level(std::string_view text) {
    std::size_t pos = 0;
    if (starts_with(text, 0, "\xEF\xBB\xBF"))
        pos = 3;
    if (starts_with(text, pos, "#")) {
        pos = text.find('\n', pos);
        if (pos == std::string_view::npos)
            return 0;
    }
    for (;;) {
        while (pos < text.size() && is_space(text[pos]))
            ++pos;
        if (!starts_with(text, pos, "--"))
            break;
        pos = skip_comment(text, pos);
    }
    // The line must begin with the statement
    std::size_t line_start = pos;
    while (line_start > 0 && is_blank(text[line_start - 1]))
        --line_start;
    if (line_start > 0 && text[line_start - 1] != '\n')
        return 0;
    if (!starts_with(text, pos, "_Api"))
        return 0;
    pos += 4;
    while (pos < text.size() && is_blank(text[pos]))
        ++pos;
    if (!starts_with(text, pos, "="))
        return 0;
    ++pos;
    while (pos < text.size() && is_blank(text[pos]))
        ++pos;
    if (!starts_with(text, pos, "2"))
        return 0;
    ++pos;
    while (pos < text.size() && is_blank(text[pos]))
        ++pos;
    if (starts_with(text, pos, ";")) {
        ++pos;
        while (pos < text.size() && is_blank(text[pos]))
            ++pos;
    }
    if (pos == text.size() || text[pos] == '\n' || text[pos] == '\r')
        return 2;
    // A line comment to the end of the line (none that starts like a long
    // one, which could go on with code after it)
    if (starts_with(text, pos, "--") && !starts_with(text, pos + 2, "["))
        return 2;
    return 0;
}

int declared_level_of(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return 0;
    int level = 0;
    try {
        // The start of the file is enough for any header of comments
        // (cut at its last full line, whose end is then the text's)
        constexpr std::size_t room = 64 * 1024;
        std::string text(room, '\0');
        text.resize(std::fread(text.data(), 1, room, file));
        if (text.size() == room) {
            const std::size_t eol = text.rfind('\n');
            text.resize(eol == std::string::npos ? 0 : eol);
        }
        level = declared_level(text);
    } catch (...) {
        // Out of memory: the level is read after the top level, as always
    }
    std::fclose(file);
    return level;
}

} // namespace level2
