// Feeds arbitrary bytes as the datagrams a discovery and an IP change receive:
// each datagram is a 2-byte little-endian length and its bytes. The datagrams
// up to an empty one answer the first phase, the rest the second; the lists are
// merged as Thalox_DiscoverCameras merges them, and every datagram is also
// offered as the acknowledgement of a camera the first answer names.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Discover/ThaloxDiscover.h"
#include "FuzzUtil.h"
#include "shared/Log.h"

namespace {

struct Datagram {
    const uint8_t* data;
    size_t size;
};

// Queues the datagrams on a datagram socket pair; fds[0] to read from.
void Queue(const std::vector<Datagram>& datagrams, int fds[2]) {
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, fds) != 0) abort();
    int big = 1 << 20;
    setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    for (const Datagram& d : datagrams) {
        if (send(fds[1], d.data, d.size, MSG_DONTWAIT | MSG_NOSIGNAL) < 0) break;
    }
}

// Collects a phase's answers: everything queued is already readable, and the
// phase ends 1 ms after the last.
DiscoverCameraNode* Collect(const std::vector<Datagram>& datagrams) {
    int fds[2];
    Queue(datagrams, fds);
    DiscoverCameraNode* list = nullptr;
    const int taken = Discover_CollectAnswers(fds[0], 1, 256, &list);
    int counted = 0;
    for (DiscoverCameraNode* n = list; n; n = n->next) ++counted;
    fuzz::Check(counted == taken);
    close(fds[0]);
    close(fds[1]);
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log_Default()->handler = fuzz::QuietLog;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<Datagram> phases[2];
    int phase = 0;
    while (size >= 2 && phases[0].size() + phases[1].size() < 64) {
        const size_t length = fuzz::SplitAt(data, size - 2);
        data += 2;
        size -= 2;
        if (length == 0 && phase == 0) {
            phase = 1;
            continue;
        }
        phases[phase].push_back({data, length});
        data += length;
        size -= length;
    }
    DiscoverCameraNode* first = Collect(phases[0]);
    DiscoverCameraNode* second = Collect(phases[1]);
    char id[32] = {};
    if (first) memcpy(id, first->info.basicInfo.cameraId, sizeof id);
    DiscoverCameraNode* all = Discover_MergeLists(first, second);
    // No two nodes name the same camera once both phases answered.
    if (first && second) {
        for (DiscoverCameraNode* a = all; a; a = a->next) {
            for (DiscoverCameraNode* b = a->next; b; b = b->next) {
                fuzz::Check(strncmp(a->info.basicInfo.cameraId, b->info.basicInfo.cameraId, 32) != 0);
            }
        }
    }
    Thalox_DiscoverCamerasFree(&all);
    fuzz::Check(all == nullptr);
    for (int p = 0; p < 2; ++p) {
        for (const Datagram& d : phases[p]) {
            const bool ack = Discover_IsAcknowledgement(d.data, static_cast<ssize_t>(d.size), id);
            fuzz::Check(!ack || (d.size == kDiscoverAckSize && strncmp(reinterpret_cast<const char*>(d.data) + kDiscoverHeadSize, id, 32) == 0));
        }
    }
    return 0;
}
