// Feeds arbitrary bytes as a camera's command replies: each reply is a 2-byte
// little-endian length and its bytes, served by a loopback listener to the
// SDK's requests in turn (a connection each; then the connection is closed).
// The SDK logs in with them (basic and fixed settings), reads settings records
// and a memory block, and logs out.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "FuzzUtil.h"
#include "ThaloxSDK.h"
#include "platform/Net.h"
#include "shared/Log.h"

namespace {

struct Camera {
    plat::Socket listener = plat::kInvalidSocket;
    uint16_t port = 0;
    std::mutex lock;
    std::deque<std::vector<uint8_t>> replies;

    // Serves connections for the life of the process.
    void Serve() {
        for (;;) {
            plat::Socket fd = plat::Accept(listener, 0, nullptr);
            if (fd == plat::kInvalidSocket) continue;
            uint8_t request[1024];
            plat::RecvExact(fd, request, 4, 1000);
            std::vector<uint8_t> reply;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (!replies.empty()) {
                    reply = std::move(replies.front());
                    replies.pop_front();
                }
            }
            if (!reply.empty()) plat::SendAll(fd, reply.data(), reply.size());
            shutdown(fd, SHUT_WR);
            plat::CloseSocket(fd);
        }
    }
};

Camera* StartCamera() {
    auto* c = new Camera();
    c->listener = plat::TcpSocket();
    plat::SetReuseAddress(c->listener);
    if (!plat::Bind(c->listener, plat::MakeAddress(0x7F000001u, 0)) || !plat::Listen(c->listener, 16)) abort();
    c->port = plat::LocalPort(c->listener);
    std::thread([c] { c->Serve(); }).detach();
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log_Default()->handler = fuzz::QuietLog;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = Thalox_InitSDK() == THALOX_OK;
    static Camera* camera = StartCamera();
    if (!initialised) return 0;
    {
        std::lock_guard<std::mutex> hold(camera->lock);
        camera->replies.clear();
        while (size >= 2 && camera->replies.size() < 32) {
            const size_t length = fuzz::SplitAt(data, size - 2);
            data += 2;
            size -= 2;
            camera->replies.emplace_back(data, data + length);
            data += length;
            size -= length;
        }
    }
    LoginInfoV2 info;
    memset(&info, 0, sizeof info);
    memcpy(info.info.ip, "127.0.0.1", 9);
    info.commandPort = camera->port;
    CameraBasicInfoStruct basic;
    const int handle = Thalox_LoginV2(&info, &basic);
    if (handle < 0) return 0;
    CameraNetworkInfoStruct network;
    Thalox_GetCameraNetworkInfo(handle, &network);
    CameraTimeInfoStruct time;
    Thalox_GetCameraTimeInfo(handle, &time);
    CameraOSDInfoStruct osd;
    Thalox_GetCameraOSDInfo(handle, &osd);
    uint8_t block[2048];
    int blockSize = sizeof block;
    const int code = Thalox_DownloadMem(handle, 8, block, &blockSize);
    fuzz::Check(code != THALOX_OK || (blockSize >= 0 && blockSize <= int(sizeof block)));
    fuzz::Check(Thalox_Logout(handle) == THALOX_OK);
    return 0;
}
