// POSIX sockets behind the small interface the SDK and the simulator use.
// Every send passes MSG_NOSIGNAL, every call retries on EINTR, waits use poll.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace plat {

using Socket = int;
constexpr Socket kInvalidSocket = -1;

// The socket layer needs no start-up on Linux; these keep the state flag honest.
int NetStartup();
void NetCleanup();
bool NetStarted();

Socket TcpSocket();
Socket UdpSocket();
void CloseSocket(Socket& fd);  // closes and sets fd to kInvalidSocket
// Wakes any thread blocked on fd (the descriptor stays open).
void ShutdownSocket(Socket fd);

bool SetSendTimeout(Socket fd, int ms);
bool SetRecvTimeout(Socket fd, int ms);
bool SetReuseAddress(Socket fd);
bool SetBroadcast(Socket fd);

sockaddr_in MakeAddress(uint32_t hostOrderIp, uint16_t port);
// Parses dotted IPv4 text; false when it is not one.
bool ParseIpv4(const char* text, uint32_t* hostOrderIp);
std::string FormatIpv4(uint32_t hostOrderIp);

// Connects within timeoutMs (<= 0: blocking). 0 on success, -1 on refusal,
// time-out or error; the socket is left blocking.
int ConnectWithTimeout(Socket fd, const sockaddr_in& addr, int timeoutMs);

// One send/recv call; retries on EINTR. Returns bytes or -1.
ssize_t SendSome(Socket fd, const void* data, size_t length);
ssize_t RecvSome(Socket fd, void* data, size_t length);
// Sends all bytes (honours the socket's send time-out per call). true when all were sent.
bool SendAll(Socket fd, const void* data, size_t length);
// Receives until length bytes arrived, the peer closed, an error occurred or
// timeoutMs passed since the call (<= 0: wait without a deadline).
// Returns the bytes received.
size_t RecvExact(Socket fd, void* data, size_t length, int timeoutMs);
// 1 readable, 0 time-out, -1 error.
int WaitReadable(Socket fd, int timeoutMs);
// 1 writable, 0 time-out, -1 error.
int WaitWritable(Socket fd, int timeoutMs);
// One send that does not block: the bytes the socket took now (possibly fewer
// than asked), 0 when it took none (would block), -1 on error.
ssize_t SendSomeNow(Socket fd, const void* data, size_t length);
// Bytes sent on a TCP socket that the peer has not acknowledged yet; -1 on error.
int64_t SendQueued(Socket fd);

// UDP
ssize_t SendTo(Socket fd, const void* data, size_t length, const sockaddr_in& to);
ssize_t RecvFrom(Socket fd, void* data, size_t length, sockaddr_in* from);

bool Bind(Socket fd, const sockaddr_in& addr);
bool Listen(Socket fd, int backlog);
// Accepts within timeoutMs (<= 0: blocking); kInvalidSocket on time-out or error.
Socket Accept(Socket fd, int timeoutMs, sockaddr_in* peer);
// Local port of a bound socket (host order), 0 on error.
uint16_t LocalPort(Socket fd);

struct Ipv4Interface {
    std::string name;
    uint32_t address;    // host order
    uint32_t netmask;    // host order
    uint32_t broadcast;  // host order
};
// IPv4 interfaces that are up, broadcast-capable and not loopback.
std::vector<Ipv4Interface> BroadcastInterfaces();

}  // namespace plat
