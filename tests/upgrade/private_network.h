#pragma once
// A network of the test's own for name lookups: namespaces in which loopback is the only
// interface and 127.0.0.1 the only name server, and a DNS server there that answers from a
// table.  The lookups of such a test reach that server and nothing else.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <vector>

namespace quillon::test {

// Moves this process (which must not have started a thread yet) into user, mount and network
// namespaces of its own, brings loopback up there and puts a resolv.conf naming 127.0.0.1 and an
// nsswitch.conf asking files, then DNS, in place of the system's.  False, with the reason in
// `why`, where the system allows no such namespaces.
bool EnterPrivateNetwork(std::string& why);

// A DNS server on 127.0.0.1:53 of the private network.  A name of the table is answered with its
// IPv4 addresses (A) or IPv6 addresses (AAAA), after its delay, or never when it is silent; any
// other name does not exist.
class FakeNameServer {
public:
    struct Entry {
        std::vector<std::string> addresses; // "127.0.0.1", "::1"
        int delayMs = 0;
        bool silent = false;
    };

    explicit FakeNameServer(std::map<std::string, Entry> names);
    ~FakeNameServer();
    FakeNameServer(const FakeNameServer&) = delete;
    FakeNameServer& operator=(const FakeNameServer&) = delete;

    // False (with the reason) when the server could not take its address.
    bool Running() const { return socket_ >= 0; }
    const std::string& Error() const { return error_; }
    // The names asked for so far, once per question (a lookup asks for A and AAAA).
    std::vector<std::string> Questions() const;

private:
    struct Pending {
        std::chrono::steady_clock::time_point due;
        std::string reply;
        sockaddr_in peer;
    };
    void Serve();
    // The reply to one query, or empty for none; `delayMs` is set to the name's delay.
    std::string Answer(const std::string& query, int& delayMs);

    std::map<std::string, Entry> names_;
    int socket_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::string error_;
    mutable std::mutex mutex_;
    std::vector<std::string> questions_;
    std::vector<Pending> pending_;
    std::thread thread_;
};

} // namespace quillon::test
