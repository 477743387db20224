#include "tests/upgrade/private_network.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillon::test {

namespace {

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out.flush());
}

std::string Reason(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Puts a file with `text` over `target`, seen only in this mount namespace.
bool Overlay(const std::string& target, const std::string& text, std::string& why) {
    char pattern[] = "/tmp/quillon-netns-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        why = Reason("scratch file");
        return false;
    }
    close(fd);
    const bool ok = mount(pattern, target.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (!ok)
        why = Reason("bind " + target);
    unlink(pattern); // the mount keeps the file
    return ok;
}

// A name of a DNS question starting at `pos`, lower case; advances `pos` past it.
std::string ReadName(const std::string& packet, std::size_t& pos) {
    std::string name;
    while (pos < packet.size()) {
        const auto length = static_cast<unsigned char>(packet[pos++]);
        if (length == 0)
            return name;
        if (length > 63 || pos + length > packet.size())
            break;
        if (!name.empty())
            name += '.';
        for (std::size_t i = 0; i < length; ++i)
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(packet[pos + i])));
        pos += length;
    }
    pos = std::string::npos;
    return {};
}

void PutU16(std::string& out, unsigned value) {
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

} // namespace

bool EnterPrivateNetwork(std::string& why) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) != 0) {
        why = Reason("unshare");
        return false;
    }
    if (!WriteText("/proc/self/setgroups", "deny") ||
        !WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        why = "cannot map the user into the namespace";
        return false;
    }
    // Nothing mounted here reaches the system's own mount table.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = Reason("private mounts");
        return false;
    }
    if (!Overlay("/etc/resolv.conf", "nameserver 127.0.0.1\n", why) ||
        !Overlay("/etc/nsswitch.conf", "hosts: files dns\n", why))
        return false;
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = probe >= 0 && ioctl(probe, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ioctl(probe, SIOCSIFFLAGS, &request) == 0);
    if (!up)
        why = Reason("loopback up");
    if (probe >= 0)
        close(probe);
    return up;
}

FakeNameServer::FakeNameServer(std::map<std::string, Entry> names) : names_(std::move(names)) {
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        pipe2(stopPipe_, O_CLOEXEC) != 0) {
        error_ = Reason("name server on 127.0.0.1:53");
        if (socket_ >= 0)
            close(socket_);
        socket_ = -1;
        return;
    }
    thread_ = std::thread([this] { Serve(); });
}

FakeNameServer::~FakeNameServer() {
    if (thread_.joinable()) {
        const char stop = 'x';
        (void)!write(stopPipe_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : {socket_, stopPipe_[0], stopPipe_[1]})
        if (fd >= 0)
            close(fd);
}

std::vector<std::string> FakeNameServer::Questions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return questions_;
}

std::string FakeNameServer::Answer(const std::string& query, int& delayMs) {
    delayMs = 0;
    if (query.size() < 12 || (query[2] & 0x80) != 0)
        return {};
    std::size_t pos = 12;
    const std::string name = ReadName(query, pos);
    if (pos == std::string::npos || pos + 4 > query.size())
        return {};
    const unsigned type =
        (static_cast<unsigned char>(query[pos]) << 8) | static_cast<unsigned char>(query[pos + 1]);
    const std::size_t questionEnd = pos + 4;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        questions_.push_back(name);
    }
    const auto entry = names_.find(name);
    if (entry != names_.end() && entry->second.silent)
        return {};
    std::vector<std::string> records;
    if (entry != names_.end()) {
        delayMs = entry->second.delayMs;
        for (const std::string& text : entry->second.addresses) {
            unsigned char raw[16];
            if (type == 1 && inet_pton(AF_INET, text.c_str(), raw) == 1)
                records.emplace_back(reinterpret_cast<char*>(raw), 4);
            else if (type == 28 && inet_pton(AF_INET6, text.c_str(), raw) == 1)
                records.emplace_back(reinterpret_cast<char*>(raw), 16);
        }
    }
    std::string reply = query.substr(0, 2);                 // the query's id
    PutU16(reply, entry == names_.end() ? 0x8183 : 0x8180); // an answer; 3: no such name
    PutU16(reply, 1);
    PutU16(reply, static_cast<unsigned>(records.size()));
    PutU16(reply, 0);
    PutU16(reply, 0);
    reply += query.substr(12, questionEnd - 12);
    for (const std::string& data : records) {
        PutU16(reply, 0xC00C); // the question's name
        PutU16(reply, type);
        PutU16(reply, 1); // class IN
        PutU16(reply, 0);
        PutU16(reply, 60); // time to live
        PutU16(reply, static_cast<unsigned>(data.size()));
        reply += data;
    }
    return reply;
}

void FakeNameServer::Serve() {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        int waitMs = -1;
        if (!pending_.empty()) {
            const auto next =
                std::min_element(pending_.begin(), pending_.end(),
                                 [](const Pending& a, const Pending& b) { return a.due < b.due; });
            waitMs = static_cast<int>(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(next->due - Clock::now())
                       .count()));
        }
        pollfd fds[2] = {{socket_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(fds, 2, waitMs) < 0 && errno != EINTR)
            return;
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents & POLLIN) {
            char packet[512];
            sockaddr_in peer{};
            socklen_t peerSize = sizeof peer;
            const ssize_t n = recvfrom(socket_, packet, sizeof packet, MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&peer), &peerSize);
            int delayMs = 0;
            const std::string reply =
                n > 0 ? Answer(std::string(packet, static_cast<std::size_t>(n)), delayMs) : "";
            if (!reply.empty())
                pending_.push_back(
                    {Clock::now() + std::chrono::milliseconds(delayMs), reply, peer});
        }
        const auto now = Clock::now();
        std::erase_if(pending_, [&](const Pending& p) {
            if (p.due > now)
                return false;
            sendto(socket_, p.reply.data(), p.reply.size(), 0,
                   reinterpret_cast<const sockaddr*>(&p.peer), sizeof p.peer);
            return true;
        });
    }
}

} // namespace quillon::test
