// The debugger's message framing, its address setting and its hit counts.
#include <string>
#include <vector>

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include "debug/breakpoints.h"
#include "debug/messages.h"
#include "debug/socket.h"

namespace {

using debug::MessageReader;
using Next = MessageReader::Next;

// The length is the body's size in bytes, so `framed("{}")` gives "Content-Length: 2", a blank
// line and then the two bytes. Nothing follows the body, so two results can be joined into one
// stream as they are.
std::string framed(const std::string& body, const std::string& header = "Content-Length") {
    return header + ": " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Feeds the bytes in pieces of `piece` and takes everything after each one;
// gives what came out, one letter per result: m(essage), b(ad), x (broken)
std::string read_all(const std::string& bytes, std::size_t piece) {
    MessageReader reader;
    std::string seen;
    boost::json::value message;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        // `substr` clamps the count, so the last piece may be shorter than `piece`.
        reader.Feed(std::string_view(bytes).substr(at, piece));
        // One piece can complete several messages: fed whole, the "two messages" case gives both
        // after a single Feed. Hence Take is called until it answers `none`.
        for (Next n = reader.Take(message); n != Next::none; n = reader.Take(message)) {
            seen += n == Next::message ? 'm' : n == Next::bad ? 'b' : 'x';
            // A broken reader keeps answering `broken` and does not come back to `none`, so
            // without this return the inner loop would not end.
            if (n == Next::broken)
                return seen;
        }
    }
    return seen;
}

TEST(DebugMessages, FramingWhateverTheSocketSplits) {
    const std::string two = framed(R"({"seq":1})") + framed("[1, 2]");
    // The letters separate two kinds of failure. A body that does not parse still had a known
    // length, so the reader can go on to the next message ("bm"). A header that gives no usable
    // length leaves no way to find where the next message starts, so reading ends there ("x").
    struct Case {
        const char* name;
        std::string bytes;
        const char* expect;
    } cases[] = {
        {"two messages", two, "mm"},
        {"a body that is not JSON, then one that is", framed("{nope") + framed("{}"), "bm"},
        {"the header's name in any case, other fields ignored",
         "content-length:  2 \r\nContent-Type: x\r\n\r\n{}", "m"},
        {"no Content-Length", "Content-Type: x\r\n\r\n{}", "x"},
        {"a length that is not a number", "Content-Length: 1e3\r\n\r\n{}", "x"},
        {"a length past the most", "Content-Length: 999999999\r\n\r\n", "x"},
        {"a header line without a colon", "Content-Length 2\r\n\r\n{}", "x"},
        {"a header that never ends", std::string(2000, 'a'), "x"},
        {"an empty body", framed(""), "b"},
    };
    // Pieces of one byte split the stream at each possible place, even between \r and \n. Pieces
    // of seven cut headers and bodies at uneven places, and the full size delivers everything at
    // once. The result must be the same for the three.
    for (const Case& c : cases)
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, c.bytes.size()})
            EXPECT_EQ(c.expect, read_all(c.bytes, piece)) << c.name << ", pieces of " << piece;
}

TEST(DebugMessages, AfterBrokenFramingNothingMoreIsRead) {
    MessageReader reader;
    boost::json::value message;
    reader.Feed("Content-Length: x\r\n\r\n");
    EXPECT_EQ(Next::broken, reader.Take(message));
    // This message is well formed by itself, but it must not revive the reader: the broken state
    // stays for the reader's life.
    reader.Feed(framed("{}"));
    EXPECT_EQ(Next::broken, reader.Take(message));
}

TEST(DebugMessages, FieldsOfTheWrongTypeReadAsMissing) {
    boost::system::error_code ec;
    const boost::json::value v =
        boost::json::parse(R"({"seq": 1.5, "n": 7, "s": 3, "big": 1e300, "b": "yes"})", ec);
    // Stops here if the text did not parse, since the checks below would then read fallbacks for
    // the wrong reason.
    ASSERT_FALSE(ec);
    EXPECT_EQ(-1, debug::IntField(&v, "seq", -1));
    EXPECT_EQ(7, debug::IntField(&v, "n", -1));
    EXPECT_EQ(-1, debug::IntField(&v, "big", -1));
    EXPECT_EQ("", debug::TextField(&v, "s"));
    // The fallback is true so that a returned fallback can be told from a plain false.
    EXPECT_TRUE(debug::BoolField(&v, "b", true));
    EXPECT_EQ(nullptr, debug::ArrayField(&v, "n"));
    // A null parent reads as a missing field.
    EXPECT_EQ(nullptr, debug::Field(nullptr, "n"));
}

TEST(DebugAddress, OnlyTheLoopbackAddress) {
    // A port of -1 marks a refused setting; 0 cannot serve for that, as "0" is itself accepted.
    struct Case {
        const char* value;
        int port;
        const char* problem; // part of the message
    } cases[] = {
        {"4711", 4711, ""},
        {"0", 0, ""},
        {"127.0.0.1:4711", 4711, ""},
        {"localhost:80", 80, ""},
        {"0.0.0.0:4711", -1, "loopback address 127.0.0.1 only"},
        {"192.168.1.2:4711", -1, "loopback address 127.0.0.1 only"},
        {":4711", -1, "loopback"},
        {"65536", -1, "is not a port"},
        {"99999999999", -1, "is not a port"},
        {"-1", -1, "is not a port"},
        {"", -1, "is not a port"},
        {"12ab", -1, "is not a port"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that a message from an earlier case cannot satisfy the
        // search below.
        std::string problem;
        EXPECT_EQ(c.port, debug::parse_debug_address(c.value, problem)) << c.value;
        // Searching for "" succeeds at position 0 in whatever text there is, so for accepted
        // settings it is the port above that decides the case.
        EXPECT_NE(std::string::npos, problem.find(c.problem)) << c.value << ": " << problem;
    }
}

TEST(DebugHitRule, ReadAndCount) {
    // A bare number means that hit and the later ones, so "3" equals ">= 3", while "=3" stops at
    // the third alone. No text stops at each hit. The last case would fit in a long long and is
    // still refused, so the limit lies below the type's own.
    struct Case {
        const char* text;
        bool readable;
        std::vector<long long> stops; // the hits among 1..6 that stop
    } cases[] = {
        {"", true, {1, 2, 3, 4, 5, 6}},
        {"3", true, {3, 4, 5, 6}},
        {">= 3", true, {3, 4, 5, 6}},
        {"> 3", true, {4, 5, 6}},
        {"== 3", true, {3}},
        {"=3", true, {3}},
        {"% 2", true, {2, 4, 6}},
        {"< 3", true, {1, 2}},
        {"<= 3", true, {1, 2, 3}},
        {"% 0", false, {}},
        {"soon", false, {}},
        {">= -1", false, {}},
        {"9999999999999999", false, {}},
    };
    for (const Case& c : cases) {
        debug::HitRule rule;
        ASSERT_EQ(c.readable, rule.Read(c.text)) << c.text;
        if (!c.readable)
            continue;
        std::vector<long long> stops;
        // Hits count from 1. Six are enough to tell "% 2" (2, 4, 6) from a threshold.
        for (long long hit = 1; hit <= 6; ++hit)
            if (rule.Stops(hit))
                stops.push_back(hit);
        EXPECT_EQ(c.stops, stops) << c.text;
    }
}

} // namespace
