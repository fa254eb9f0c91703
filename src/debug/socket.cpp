// The debugger's socket on the loopback address (POSIX sockets).
#include "debug/socket.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace debug {

namespace {

// Reads the flags first, so that F_SETFL adds O_NONBLOCK to those already set; false when either
// call fails, with errno left for the caller to report.
bool set_nonblocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

Socket::~Socket() {
    Close();
}

// Takes over the descriptor and leaves -1 behind, so that just one Socket closes it. Without the
// self check a self-move would close the descriptor and lose it.
Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Close();
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

void Socket::Close() {
    if (fd >= 0)
        ::close(fd);
    // A second Close must do nothing: by then the system may have given the same number to another
    // file.
    fd = -1;
}

Listener::Listener(int asked) {
    if (asked < 0)
        return;
    // Built in a local Socket: an early return closes it, after errno was read into `problem`, and
    // the member opens only once the port listens.
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.Open()) {
        problem = std::strerror(errno);
        return;
    }
    const int yes = 1;
    // Lets a restarted game bind the port while old connections on it are still in TIME_WAIT.
    setsockopt(s.Fd(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(asked));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s.Fd(), 4) != 0 || !set_nonblocking(s.Fd())) {
        problem = std::strerror(errno);
        return;
    }
    // With port 0 asked for, only the system knows the number it bound, so it is read back.
    socklen_t size = sizeof address;
    if (::getsockname(s.Fd(), reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    socket = std::move(s);
}

Socket Listener::Accept() {
    if (!socket.Open())
        return Socket();
    // With nobody waiting accept4 returns -1 at once, which makes a closed Socket.
    Socket s(::accept4(socket.Fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (s.Open()) {
        const int yes = 1;
        setsockopt(s.Fd(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }
    return s;
}

void Listener::Wait(int ms) const {
    if (!socket.Open())
        return;
    pollfd p{socket.Fd(), POLLIN, 0};
    ::poll(&p, 1, ms);
}

void Connection::Close() {
    socket.Close();
    queued.clear();
    sent = 0;
}

// Reads until the socket has no more to give. A result of 0, the editor's end closed, falls
// through to Close, but bytes appended before it stay in `into`.
bool Connection::Read(std::string& into) {
    if (!socket.Open())
        return false;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::recv(socket.Fd(), chunk, sizeof chunk, 0);
        if (n > 0) {
            into.append(chunk, static_cast<std::size_t>(n));
            if (into.size() > 1024 * 1024)
                return true; // the rest on the next read, after these are handled
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        Close();
        return false;
    }
}

void Connection::Write(std::string_view bytes) {
    if (!socket.Open())
        return;
    // Queued even when the socket could take them now, so that the rest of an earlier message goes
    // out first.
    queued.append(bytes.data(), bytes.size());
    Flush();
}

void Connection::Flush() {
    while (socket.Open() && sent < queued.size()) {
        // Without MSG_NOSIGNAL, writing to an editor that has gone would raise SIGPIPE and end the
        // game. After 600 of 1000 bytes `sent` is 600, and the next call goes on from there.
        const ssize_t n =
            ::send(socket.Fd(), queued.data() + sent, queued.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        Close();
        return;
    }
    if (sent == queued.size()) {
        queued.clear();
        sent = 0;
    }
}

void Connection::Wait(int ms) const {
    if (!socket.Open())
        return;
    // POLLOUT is asked for only with bytes queued: an idle socket is nearly always writable, so
    // poll would return at once and a waiting loop would spin.
    pollfd p{socket.Fd(), static_cast<short>(POLLIN | (sent < queued.size() ? POLLOUT : 0)), 0};
    ::poll(&p, 1, ms);
}

int parse_debug_address(std::string_view value, std::string& problem) {
    std::string_view port = value;
    const std::size_t colon = value.rfind(':');
    if (colon != std::string_view::npos) {
        const std::string_view host = value.substr(0, colon);
        if (host != "127.0.0.1" && host != "localhost") {
            problem = "the debugger listens on the loopback address 127.0.0.1 only; \"" +
                      std::string(host) + "\" is refused (give LUAHOST_DEBUG=PORT)";
            return -1;
        }
        port = value.substr(colon + 1);
    }
    int n = 0;
    for (char c : port) {
        // The size test comes before the multiplication, so `n` cannot overflow: "999999" stops at
        // its sixth digit, with n at 99999. "70000" runs out of digits first and is caught by the
        // range test below.
        if (c < '0' || c > '9' || n > 65535) {
            n = -1;
            break;
        }
        n = n * 10 + (c - '0');
    }
    if (port.empty() || n < 0 || n > 65535) {
        problem = "LUAHOST_DEBUG=\"" + std::string(value) +
                  "\" is not a port (0 to 65535, 0 for any free one; or 127.0.0.1:PORT)";
        return -1;
    }
    return n;
}

} // namespace debug
