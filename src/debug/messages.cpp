// The debugger's message framing and field reading.
#include "debug/messages.h"

#include <cctype>
#include <cstring>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace debug {

namespace {

// The sizes are compared first, so the loop may index b with a's positions. The casts to unsigned
// char are needed because std::tolower is undefined for negative char values.
bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

// Bytes fed after the framing is lost are dropped, so the buffer stops growing. Views that Take
// made into the buffer do not outlive this call.
void MessageReader::Feed(std::string_view bytes) {
    if (broken)
        return;
    // What was read is dropped before the buffer grows
    if (start > 0 && start == buffer.size()) {
        buffer.clear();
        start = 0;
    } else if (start > 4096 && start > buffer.size() / 2) {
        // Erasing moves the unread tail to the front, so it waits until that tail is the smaller
        // part: with 12000 bytes held, a start of 5000 stays and a start of 7000 moves 5000 bytes.
        buffer.erase(0, start);
        start = 0;
    }
    buffer.append(bytes.data(), bytes.size());
}

// Walks the lines up to the blank one, which Take has already cut off. If Content-Length comes
// twice, the last one counts.
bool MessageReader::ReadHeader(std::string_view header, std::size_t& length) {
    bool found = false;
    while (!header.empty()) {
        const std::size_t end = header.find("\r\n");
        const std::string_view line = header.substr(0, end);
        // The last line has no line break after it, so a missing one means the rest of the header
        // is used up.
        header.remove_prefix(end == std::string_view::npos ? header.size() : end + 2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            problem = "a header line without a colon";
            return false;
        }
        if (!equal_nocase(trim(line.substr(0, colon)), "Content-Length"))
            continue; // another header field (Content-Type): ignored
        const std::string_view digits = trim(line.substr(colon + 1));
        // Nine digits keep n below 1000000000, so the sum below cannot overflow even a 32-bit
        // size_t before it is compared with max_body.
        if (digits.empty() || digits.size() > 9) {
            problem = "a Content-Length that is not a number of at most 9 digits";
            return false;
        }
        std::size_t n = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                problem = "a Content-Length that is not a number";
                return false;
            }
            n = n * 10 + static_cast<std::size_t>(c - '0');
        }
        if (n > max_body) {
            problem = "a message longer than 4 MiB";
            return false;
        }
        length = n;
        found = true;
    }
    if (!found)
        problem = "a header without Content-Length";
    return found;
}

// Works on a view of the unread bytes and moves start only once a whole body is there, so a call
// that gives none can simply be repeated after the next Feed.
MessageReader::Next MessageReader::Take(boost::json::value& message) {
    if (broken)
        return Next::broken;
    const std::string_view unread = std::string_view(buffer).substr(start);
    const std::size_t end = unread.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        if (unread.size() > max_header) {
            problem = "a header longer than 1024 bytes";
            broken = true;
            return Next::broken;
        }
        return Next::none;
    }
    // An overlong header can arrive together with its blank line, in which case the check above
    // was not reached.
    if (end > max_header) {
        problem = "a header longer than 1024 bytes";
        broken = true;
        return Next::broken;
    }
    std::size_t length = 0;
    if (!ReadHeader(unread.substr(0, end), length)) {
        broken = true;
        return Next::broken;
    }
    // The blank line was found, so end + 4 is within unread and the subtraction cannot wrap. The
    // header is read again on the next call.
    if (unread.size() - end - 4 < length)
        return Next::none;
    const std::string_view body = unread.substr(end + 4, length);
    // Moved before parsing, so a body that is not JSON is skipped too. For "Content-Length: 2" and
    // the body {}, end is 17 and start moves by 17 + 4 + 2 = 23.
    start += end + 4 + length;
    boost::system::error_code ec;
    message = boost::json::parse(boost::json::string_view(body.data(), body.size()), ec);
    if (ec) {
        problem = "the message is not JSON: " + ec.message();
        message = nullptr;
        return Next::bad;
    }
    return Next::message;
}

// The length counts the bytes of the serialized text, not its characters.
std::string Framed(const boost::json::value& message) {
    const std::string body = boost::json::serialize(message);
    std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    framed += body;
    return framed;
}

// A null object gives null, so lookups can be nested without checks between them. The pointer
// leads into the message and is good only as long as that lives.
const boost::json::value* Field(const boost::json::value* object, std::string_view key) {
    if (object == nullptr)
        return nullptr;
    const boost::json::object* o = object->if_object();
    return o == nullptr ? nullptr
                        : o->if_contains(boost::json::string_view(key.data(), key.size()));
}

const boost::json::object* ObjectField(const boost::json::value* object, std::string_view key) {
    const boost::json::value* v = Field(object, key);
    return v == nullptr ? nullptr : v->if_object();
}

const boost::json::array* ArrayField(const boost::json::value* object, std::string_view key) {
    const boost::json::value* v = Field(object, key);
    return v == nullptr ? nullptr : v->if_array();
}

const boost::json::string* StringField(const boost::json::value* object, std::string_view key) {
    const boost::json::value* v = Field(object, key);
    return v == nullptr ? nullptr : v->if_string();
}

// The view points into the message's own string. An empty string and a missing field look the same
// to the caller.
std::string_view TextField(const boost::json::value* object, std::string_view key) {
    const boost::json::string* s = StringField(object, key);
    return s == nullptr ? std::string_view() : std::string_view(s->data(), s->size());
}

long long IntField(const boost::json::value* object, std::string_view key, long long fallback) {
    const boost::json::value* v = Field(object, key);
    if (v == nullptr)
        return fallback;
    if (const std::int64_t* i = v->if_int64())
        return *i;
    if (const std::uint64_t* u = v->if_uint64())
        return *u <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<long long>(*u) : fallback;
    // The range is tested before the cast, which would be undefined for a value long long cannot
    // hold. Within 9.0e15 a double still holds whole numbers exactly.
    if (const double* d = v->if_double())
        return *d >= -9.0e15 && *d <= 9.0e15 &&
                       *d == static_cast<double>(static_cast<long long>(*d))
                   ? static_cast<long long>(*d)
                   : fallback;
    return fallback;
}

bool BoolField(const boost::json::value* object, std::string_view key, bool fallback) {
    const boost::json::value* v = Field(object, key);
    if (v == nullptr)
        return fallback;
    const bool* b = v->if_bool();
    return b == nullptr ? fallback : *b;
}

} // namespace debug
