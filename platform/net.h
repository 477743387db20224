#pragma once
// TCP over BSD sockets, as the HTTP client needs it: name lookup, a connection attempt bounded in
// time, and sends and waits that never outlast a given budget and can let a window run meanwhile.
// No call raises SIGPIPE.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <utility>

namespace platform {

// One address of a host, IPv4 or IPv6, with the port still to be set.
struct NetAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_UNSPEC;

    void SetPort(int port);
    std::string Text() const; // "127.0.0.1", "::1"
};

// Runs between the slices of a wait that may be long, so that the caller's window keeps
// handling its events; returns false to give the wait up (the window is being closed).
using NetIdle = std::function<bool()>;

// How long a wait with an idle callback goes without calling it.
inline constexpr int kNetIdleSliceMs = 20;

enum class NetWait { Ready, TimedOut, Failed, Cancelled };

// Looks a host up with getaddrinfo, within `timeoutMs`: a numeric address is taken as it stands;
// a name yields its first IPv4 address, or its first IPv6 address when it has none.  An empty
// name looks up the computer's own host name.  A name goes to the resolver in the background
// (getaddrinfo_a), so that `idle` runs while it waits; nothing when the time runs out or `idle`
// gives up first.
std::optional<NetAddress> ResolveHostName(const std::string& name, int timeoutMs,
                                          const NetIdle& idle = {});

// One stream socket.  Move-only; closes its descriptor when destroyed.
class TcpSocket {
public:
    TcpSocket() = default;
    explicit TcpSocket(int fd) : fd_(fd) {} // takes over a connected descriptor
    ~TcpSocket();
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // A new stream socket of this address family; false (with errno set) when none can be made.
    bool Create(int family);
    // Every later wait of this socket runs `idle` between its slices and ends (ECANCELED) when
    // it gives up.
    void SetIdle(NetIdle idle) { idle_ = std::move(idle); }
    // Starts a non-blocking connection and waits up to `timeoutMs` for it to complete; then
    // switches the socket back to blocking mode.  False when the wait ran out or the connection
    // reported an error.
    bool Connect(const NetAddress& address, int timeoutMs);
    // Sends all `size` bytes unless the peer stops taking them for `timeoutMs`.  Returns the
    // count sent, or -1 with errno set (ETIMEDOUT when the budget ran out first, ECANCELED when
    // the idle callback gave up).
    long Send(const void* data, std::size_t size, int timeoutMs);
    // Waits up to `timeoutMs` for input (or the peer's close) to be readable.
    NetWait WaitReadable(int timeoutMs);
    // Reads what is there, at most `size` bytes: the count, 0 at the peer's close, -1 on error.
    long Receive(void* data, std::size_t size);
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }

private:
    NetWait WaitFor(short events, int timeoutMs);

    int fd_ = -1;
    NetIdle idle_;
};

} // namespace platform
