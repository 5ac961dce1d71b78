/*
 * Wraps IPv4 sockets in calls that bound their waits and restart transfers interrupted by a
 * signal. Plain addresses and ports are in host byte order and are swapped here, while a
 * sockaddr_in holds network order. SendAll and RecvExact loop over SendSome and RecvSome until the
 * whole length is through, and timed waits go through poll. The started flag is the one piece of
 * shared state, and no socket function here consults it.
 */
#include "platform/Net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace plat {
namespace {

std::atomic<bool> g_started{false};

int64_t NowMs() {
    using namespace std::chrono;
    // A steady clock keeps deadlines in place when the wall clock is set.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool SetTimeout(Socket fd, int option, int ms) {
    timeval tv{};
    // Zero or less leaves the timeval at zero, which the socket options take as no time limit;
    // 1500 becomes 1 s and 500000 us.
    if (ms > 0) {
        tv.tv_sec = ms / 1000;
        tv.tv_usec = (ms % 1000) * 1000;
    }
    return setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

// Returns 1 on an event, 0 on time-out and -1 on error. An error or hang-up on the socket also
// gives 1, so the following call must still check its own result.
int PollOne(Socket fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return r;
        return 1;
    }
}

}  // namespace

int NetStartup() {
    g_started = true;
    return 0;
}
void NetCleanup() { g_started = false; }
bool NetStarted() { return g_started; }

Socket TcpSocket() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }
Socket UdpSocket() { return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP); }

// Takes the handle by reference and resets it, so a second call does nothing instead of closing a
// number the system may have given out again.
void CloseSocket(Socket& fd) {
    if (fd != kInvalidSocket) {
        close(fd);
        fd = kInvalidSocket;
    }
}

// Ends both directions, which wakes a thread blocked in recv, but keeps the descriptor open;
// CloseSocket must still follow.
void ShutdownSocket(Socket fd) {
    if (fd != kInvalidSocket) shutdown(fd, SHUT_RDWR);
}

bool SetSendTimeout(Socket fd, int ms) { return SetTimeout(fd, SO_SNDTIMEO, ms); }
bool SetRecvTimeout(Socket fd, int ms) { return SetTimeout(fd, SO_RCVTIMEO, ms); }

bool SetReuseAddress(Socket fd) {
    int on = 1;
    return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

bool SetBroadcast(Socket fd) {
    int on = 1;
    return setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

sockaddr_in MakeAddress(uint32_t hostOrderIp, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(hostOrderIp);
    return a;
}

bool ParseIpv4(const char* text, uint32_t* hostOrderIp) {
    in_addr a{};
    if (text == nullptr || inet_pton(AF_INET, text, &a) != 1) return false;
    *hostOrderIp = ntohl(a.s_addr);
    return true;
}

std::string FormatIpv4(uint32_t hostOrderIp) {
    in_addr a{};
    a.s_addr = htonl(hostOrderIp);
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

int ConnectWithTimeout(Socket fd, const sockaddr_in& addr, int timeoutMs) {
    // Without a positive limit the connect blocks for as long as the system lets it.
    if (timeoutMs <= 0) {
        for (;;) {
            if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return 0;
            if (errno != EINTR) return -1;
        }
    }
    // The socket is non-blocking only during the connect, so that poll can bound the wait. The
    // saved flags go back on success and failure alike, or later sends and receives would stop
    // blocking.
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return -1;
    int result = -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        result = 0;
    } else if (errno == EINPROGRESS || errno == EINTR) {
        // A refused connect also polls writable on Linux: SO_ERROR tells.
        int64_t deadline = NowMs() + timeoutMs;
        for (;;) {
            // Recomputed each round so that signals don't stretch the limit: of 3000 ms, an
            // interruption after 1000 leaves 2000.
            int left = static_cast<int>(deadline - NowMs());
            if (left <= 0) break;
            pollfd p{fd, POLLOUT, 0};
            int r = poll(&p, 1, left);
            if (r < 0 && errno == EINTR) continue;
            if (r > 0) {
                int err = 0;
                socklen_t len = sizeof err;
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) result = 0;
            }
            break;
        }
    }
    fcntl(fd, F_SETFL, flags);
    return result;
}

// May take fewer bytes than asked. MSG_NOSIGNAL turns a connection closed by the peer into an
// error return instead of a SIGPIPE that would end the process.
ssize_t SendSome(Socket fd, const void* data, size_t length) {
    for (;;) {
        ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

ssize_t RecvSome(Socket fd, void* data, size_t length) {
    for (;;) {
        ssize_t n = recv(fd, data, length, 0);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

// False can follow a partial send, and the count isn't reported, so the caller can't resume the
// message on this stream.
bool SendAll(Socket fd, const void* data, size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = SendSome(fd, p, length);
        if (n <= 0) return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// A result below length means time-out, end of stream or error, without telling which. The
// deadline covers the whole transfer, not each piece: 1024 bytes arriving as 600 and 424 share one
// limit. Without a positive limit, only a receive timeout set on the socket bounds the wait.
size_t RecvExact(Socket fd, void* data, size_t length, int timeoutMs) {
    char* p = static_cast<char*>(data);
    size_t got = 0;
    int64_t deadline = timeoutMs > 0 ? NowMs() + timeoutMs : 0;
    while (got < length) {
        if (timeoutMs > 0) {
            int left = static_cast<int>(deadline - NowMs());
            if (left <= 0 || PollOne(fd, POLLIN, left) <= 0) break;
        }
        ssize_t n = RecvSome(fd, p + got, length - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

int WaitReadable(Socket fd, int timeoutMs) { return PollOne(fd, POLLIN, timeoutMs); }

int WaitWritable(Socket fd, int timeoutMs) { return PollOne(fd, POLLOUT, timeoutMs); }

// Here 0 means the send buffer is full and the caller may try later, while -1 is a real error.
// MSG_DONTWAIT affects this call alone, so the socket's mode stays unchanged.
ssize_t SendSomeNow(Socket fd, const void* data, size_t length) {
    for (;;) {
        ssize_t n = send(fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        return n;
    }
}

int64_t SendQueued(Socket fd) {
    int queued = 0;
    // On TCP this counts bytes the peer hasn't acknowledged yet, including those already on the
    // wire.
    if (ioctl(fd, SIOCOUTQ, &queued) != 0) return -1;
    return queued;
}

ssize_t SendTo(Socket fd, const void* data, size_t length, const sockaddr_in& to) {
    for (;;) {
        ssize_t n = sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

ssize_t RecvFrom(Socket fd, void* data, size_t length, sockaddr_in* from) {
    for (;;) {
        sockaddr_in tmp{};
        socklen_t len = sizeof tmp;
        ssize_t n = recvfrom(fd, data, length, 0, reinterpret_cast<sockaddr*>(&tmp), &len);
        if (n < 0 && errno == EINTR) continue;
        // Also written when the receive fails, so check the result before using the sender.
        if (from) *from = tmp;
        return n;
    }
}

bool Bind(Socket fd, const sockaddr_in& addr) {
    return bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

bool Listen(Socket fd, int backlog) { return listen(fd, backlog) == 0; }

Socket Accept(Socket fd, int timeoutMs, sockaddr_in* peer) {
    // A limit of zero or less skips the poll and goes straight to accept.
    if (timeoutMs > 0 && PollOne(fd, POLLIN, timeoutMs) <= 0) return kInvalidSocket;
    for (;;) {
        sockaddr_in tmp{};
        socklen_t len = sizeof tmp;
        Socket c = accept4(fd, reinterpret_cast<sockaddr*>(&tmp), &len, SOCK_CLOEXEC);
        if (c < 0 && errno == EINTR) continue;
        if (c >= 0 && peer) *peer = tmp;
        return c < 0 ? kInvalidSocket : c;
    }
}

// Tells which port the system picked after a bind to port 0; 0 means the query failed.
uint16_t LocalPort(Socket fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

std::vector<Ipv4Interface> BroadcastInterfaces() {
    std::vector<Ipv4Interface> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // The list has an entry per address, so an interface with two IPv4 addresses appears
        // twice; entries may also lack an address.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_BROADCAST) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        Ipv4Interface e;
        e.name = i->ifa_name ? i->ifa_name : "";
        e.address = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        e.netmask = i->ifa_netmask ? ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr) : 0;
        e.broadcast = (i->ifa_broadaddr != nullptr)
                          ? ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr)
                          : (e.address | ~e.netmask);
        out.push_back(e);
    }
    freeifaddrs(list);
    return out;
}

}  // namespace plat
