#include "Common/Sock.h"

int Sock_ConnectTimeout(plat::Socket fd, const sockaddr_in& addr, int ms) {
    return plat::ConnectWithTimeout(fd, addr, ms) == 0 ? 0 : -1;
}

int Sock_SetTimeouts(plat::Socket fd, int sendMs, int receiveMs) {
    if (!plat::SetSendTimeout(fd, sendMs)) return -1;
    if (!plat::SetRecvTimeout(fd, receiveMs)) return -1;
    return 0;
}

void Sock_Drain(plat::Socket fd) {
    // Bounded, so that a peer sending without pause cannot hold the caller here.
    constexpr int kMaxDatagrams = 4096;
    char scratch[2048];
    for (int i = 0; i < kMaxDatagrams && plat::WaitReadable(fd, 0) > 0; ++i) {
        if (plat::RecvFrom(fd, scratch, sizeof scratch, nullptr) < 0) break;
    }
}
