// The debugger's socket: a listening TCP socket on the loopback address and
// the one editor connected to it, both non-blocking, used from the thread
// that runs the game (polled once a frame, and while the game is paused).
#pragma once

#include <string>
#include <string_view>

namespace debug {

// One socket descriptor, closed by the destructor
class Socket {
  public:
    Socket() = default;
    explicit Socket(int fd) : fd(fd) {}
    ~Socket();
    Socket(Socket&& other) noexcept : fd(other.fd) { other.fd = -1; }
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool Open() const { return fd >= 0; }
    int Fd() const { return fd; }
    void Close();

  private:
    int fd = -1;
};

// Listens on 127.0.0.1:port (port 0: one the system picks; -1: nowhere).
// Open() is false when it could not (`Problem` says why: the port taken, ...).
class Listener {
  public:
    explicit Listener(int port);
    bool Open() const { return socket.Open(); }
    // The port it listens on
    int Port() const { return port; }
    const std::string& Problem() const { return problem; }
    // A connection waiting to be accepted, or a closed Socket
    Socket Accept();
    // Waits up to `ms` milliseconds for a connection
    void Wait(int ms) const;

  private:
    Socket socket;
    std::string problem;
    int port = 0;
};

// The editor's connection: reads what came, writes what is queued
class Connection {
  public:
    // Beyond this much waiting to be written, output lines are dropped
    static constexpr std::size_t max_queued = 8 * 1024 * 1024;

    Connection() = default;
    explicit Connection(Socket socket) : socket(std::move(socket)) {}
    bool Open() const { return socket.Open(); }
    void Close();

    // Appends what arrived to `into`; false when the editor closed its end
    // or the connection failed (then it is closed)
    bool Read(std::string& into);
    // Queues bytes and writes what the socket takes now
    void Write(std::string_view bytes);
    // Writes what is queued, as far as the socket takes it
    void Flush();
    std::size_t Queued() const { return queued.size() - sent; }
    // Waits up to `ms` milliseconds for bytes to read (or for the queue to
    // drain), then returns
    void Wait(int ms) const;

  private:
    Socket socket;
    std::string queued;
    std::size_t sent = 0;
};

// The port named by a LUAHOST_DEBUG value: "PORT" or "127.0.0.1:PORT" (also
// "localhost:PORT"), 0 for one the system picks; -1 with `problem` set for
// anything else (another address is refused: the debugger listens on the
// loopback address only)
int parse_debug_address(std::string_view value, std::string& problem);

} // namespace debug
