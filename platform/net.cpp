#include "platform/net.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

bool SetNonBlocking(int fd, bool on) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
    return fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

long long MsUntil(Clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
}

// Waits up to `timeoutMs` through `waitOnce(ms)`, one wait of at most ms milliseconds that
// returns Ready, TimedOut (also when a signal cut it short) or Failed.  With an idle callback the
// wait goes in slices with the callback between them, and ends when it gives up.
template <typename WaitOnce>
NetWait WaitInSlices(int timeoutMs, const NetIdle& idle, WaitOnce waitOnce) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        const long long left = std::max(MsUntil(deadline), 0LL);
        const long long slice = idle ? std::min<long long>(left, kNetIdleSliceMs) : left;
        const NetWait result = waitOnce(static_cast<int>(slice));
        if (result != NetWait::TimedOut)
            return result;
        if (MsUntil(deadline) <= 0)
            return NetWait::TimedOut;
        if (idle && !idle())
            return NetWait::Cancelled;
    }
}

// poll() for one event on one descriptor.
NetWait PollOnce(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, timeoutMs);
    if (n > 0)
        return NetWait::Ready; // errors and hang-ups count: the next call reports them
    if (n == 0 || errno == EINTR)
        return NetWait::TimedOut;
    return NetWait::Failed;
}

// True for Ready; otherwise errno says why the wait ended.
bool Succeeded(NetWait wait) {
    if (wait == NetWait::TimedOut)
        errno = ETIMEDOUT;
    else if (wait == NetWait::Cancelled)
        errno = ECANCELED;
    return wait == NetWait::Ready;
}

std::optional<NetAddress> FirstOfFamily(const addrinfo* list, int family) {
    for (const addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family != family || a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        NetAddress out;
        std::memcpy(&out.storage, a->ai_addr, a->ai_addrlen);
        out.length = a->ai_addrlen;
        out.family = family;
        return out;
    }
    return std::nullopt;
}

// One lookup handed to the resolver's own threads.  They write into it until it is done, so it
// stays where it is until then, also when its caller has stopped waiting.
struct LookupRequest {
    std::string name;
    addrinfo hints{};
    gaicb request{};

    ~LookupRequest() {
        if (request.ar_result)
            freeaddrinfo(request.ar_result);
    }
    bool Done() { return gai_error(&request) != EAI_INPROGRESS; }
};

// Lookups that their callers gave up while the resolver still worked on them, freed once it has
// finished.  Never destroyed: a resolver thread may still write into one while the process ends.
std::vector<LookupRequest*>& AbandonedLookups() {
    static auto* lookups = new std::vector<LookupRequest*>;
    return *lookups;
}

void FreeFinishedLookups() {
    std::erase_if(AbandonedLookups(), [](LookupRequest* lookup) {
        if (!lookup->Done())
            return false;
        delete lookup;
        return true;
    });
}

void Abandon(std::unique_ptr<LookupRequest> lookup) {
    // Still queued: taken off the queue.  Already being looked up: left to finish.
    if (gai_cancel(&lookup->request) == EAI_NOTCANCELED && !lookup->Done())
        AbandonedLookups().push_back(lookup.release());
}

std::optional<NetAddress> PreferredAddress(const addrinfo* list) {
    auto found = FirstOfFamily(list, AF_INET);
    if (!found)
        found = FirstOfFamily(list, AF_INET6);
    return found;
}

// A numeric address, converted at once without asking the resolver.
std::optional<NetAddress> NumericAddress(const std::string& text) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* list = nullptr;
    if (getaddrinfo(text.c_str(), nullptr, &hints, &list) != 0 || !list)
        return std::nullopt;
    auto found = PreferredAddress(list);
    freeaddrinfo(list);
    return found;
}

} // namespace

void NetAddress::SetPort(int port) {
    const auto value = htons(static_cast<std::uint16_t>(port));
    if (family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&storage)->sin_port = value;
    else if (family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port = value;
}

std::string NetAddress::Text() const {
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw =
        family == AF_INET6
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr)
            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr);
    if (family != AF_INET && family != AF_INET6)
        return {};
    return inet_ntop(family, raw, text, sizeof text) ? text : "";
}

std::optional<NetAddress> ResolveHostName(const std::string& name, int timeoutMs,
                                          const NetIdle& idle) {
    FreeFinishedLookups();
    auto lookup = std::make_unique<LookupRequest>();
    lookup->name = name;
    if (lookup->name.empty()) {
        char own[HOST_NAME_MAX + 1] = {};
        if (gethostname(own, sizeof own - 1) != 0)
            return std::nullopt;
        lookup->name = own;
    }
    if (auto numeric = NumericAddress(lookup->name))
        return numeric;
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->request.ar_name = lookup->name.c_str();
    lookup->request.ar_request = &lookup->hints;
    gaicb* requests[] = {&lookup->request};
    sigevent noSignal{};
    noSignal.sigev_notify = SIGEV_NONE;
    if (getaddrinfo_a(GAI_NOWAIT, requests, 1, &noSignal) != 0)
        return std::nullopt;
    const NetWait wait = WaitInSlices(timeoutMs, idle, [&](int ms) {
        const gaicb* waiting[] = {&lookup->request};
        const timespec slice{ms / 1000, static_cast<long>(ms % 1000) * 1000000};
        gai_suspend(waiting, 1, &slice);
        return lookup->Done() ? NetWait::Ready : NetWait::TimedOut;
    });
    if (wait != NetWait::Ready) {
        Abandon(std::move(lookup));
        return std::nullopt;
    }
    if (gai_error(&lookup->request) != 0)
        return std::nullopt;
    return PreferredAddress(lookup->request.ar_result);
}

TcpSocket::~TcpSocket() {
    Close();
}

TcpSocket::TcpSocket(TcpSocket&& other) noexcept : fd_(other.fd_), idle_(std::move(other.idle_)) {
    other.fd_ = -1;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        idle_ = std::move(other.idle_);
        other.fd_ = -1;
    }
    return *this;
}

bool TcpSocket::Create(int family) {
    Close();
    fd_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd_ >= 0;
}

bool TcpSocket::Connect(const NetAddress& address, int timeoutMs) {
    if (fd_ < 0 || !SetNonBlocking(fd_, true))
        return false;
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
        if (errno != EINPROGRESS && errno != EINTR)
            return false;
        if (!Succeeded(WaitFor(POLLOUT, timeoutMs)))
            return false;
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            errno = error;
            return false;
        }
    }
    return SetNonBlocking(fd_, false);
}

long TcpSocket::Send(const void* data, std::size_t size, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    const char* bytes = static_cast<const char*>(data);
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = send(fd_, bytes + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return -1;
        const long long left = MsUntil(deadline);
        if (!Succeeded(left > 0 ? WaitFor(POLLOUT, static_cast<int>(left)) : NetWait::TimedOut))
            return -1;
    }
    return static_cast<long>(sent);
}

NetWait TcpSocket::WaitReadable(int timeoutMs) {
    if (fd_ < 0)
        return NetWait::Failed;
    return WaitFor(POLLIN, timeoutMs);
}

NetWait TcpSocket::WaitFor(short events, int timeoutMs) {
    return WaitInSlices(timeoutMs, idle_, [&](int ms) { return PollOnce(fd_, events, ms); });
}

long TcpSocket::Receive(void* data, std::size_t size) {
    for (;;) {
        const ssize_t n = recv(fd_, data, size, 0);
        if (n >= 0 || errno != EINTR)
            return static_cast<long>(n);
    }
}

void TcpSocket::Close() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

} // namespace platform
