// The debugger's messages on the wire: each a JSON body after a header
// "Content-Length: N" and an empty line, as the Debug Adapter Protocol frames
// them.
//
// MessageReader takes the bytes as they come off the socket and gives back
// the bodies one by one, parsed (Boost.JSON, through its error-code calls: no
// exception leaves it). A body that is not JSON is one bad message and the
// next one reads on; a header that cannot be read (no length, a length past
// max_body, a header line past max_header) loses the framing, so the reader
// stops for good and the connection is to be closed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

namespace debug {

class MessageReader {
  public:
    static constexpr std::size_t max_header = 1024;
    static constexpr std::size_t max_body = 4 * 1024 * 1024;

    enum class Next {
        none,    // no whole message yet
        message, // `message` holds the next body
        bad,     // the next body is not JSON (`problem` says why); read on
        broken,  // the framing is lost (`problem` says why); nothing more comes
    };

    // Appends bytes read from the socket
    void Feed(std::string_view bytes);
    // Takes the next message out of what was fed
    Next Take(boost::json::value& message);
    const std::string& Problem() const { return problem; }
    bool Broken() const { return broken; }

  private:
    // The header at the front of `buffer`, complete: its body's length, or
    // false (and `problem` set) when it cannot be read
    bool ReadHeader(std::string_view header, std::size_t& length);

    std::string buffer;
    std::size_t start = 0; // of the unread bytes in buffer
    std::string problem;
    bool broken = false;
};

// The framed bytes of one message
std::string Framed(const boost::json::value& message);

// Reading a message's fields without exceptions: the field, or null when it
// is missing or of another type
const boost::json::value* Field(const boost::json::value* object, std::string_view key);
const boost::json::object* ObjectField(const boost::json::value* object, std::string_view key);
const boost::json::array* ArrayField(const boost::json::value* object, std::string_view key);
const boost::json::string* StringField(const boost::json::value* object, std::string_view key);
// An integer field (a whole number in range), or `fallback`
long long IntField(const boost::json::value* object, std::string_view key, long long fallback);
bool BoolField(const boost::json::value* object, std::string_view key, bool fallback);
// The string field as a view, empty when missing
std::string_view TextField(const boost::json::value* object, std::string_view key);

} // namespace debug
