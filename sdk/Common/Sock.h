// The socket functions all network code of the SDK shares.
#pragma once

#include <netinet/in.h>

#include "platform/Net.h"

// 0 when connected within ms milliseconds, -1 otherwise.
int Sock_ConnectTimeout(plat::Socket fd, const sockaddr_in& addr, int ms);
// Sets the send, then the receive time-out; 0, or -1 when either is refused.
int Sock_SetTimeouts(plat::Socket fd, int sendMs, int receiveMs);
// Discards the datagrams already waiting on a UDP socket (at most 4096).
void Sock_Drain(plat::Socket fd);
