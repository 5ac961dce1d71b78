// Snapshot port of the simulator. Offsets come from the snapshot and TEMP
// block tables, not from the SDK's headers.
#include "SnapshotPort.h"

#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/Net.h"

namespace camsim {
namespace {

// Bounds each accept wait, so Run looks at stop_ again even when no client connects.
constexpr int kAcceptPollMs = 50;

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

SnapshotPort::SnapshotPort(SnapshotConfig config) : config_(std::move(config)) {}

SnapshotPort::~SnapshotPort() { Stop(); }

// Each sample depends only on its position, so every call with the same size gives the same
// picture and a test can compare it with what a client received. At 160 x 120 the values run from
// 2500 at the top left to 2500 + 477 + 238 = 3215 at the bottom right.
std::vector<int16_t> SnapshotPort::Samples(uint16_t width, uint16_t height) {
    std::vector<int16_t> s(static_cast<size_t>(width) * height);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) s[y * width + x] = static_cast<int16_t>(2500 + x * 3 + y * 2);
    }
    return s;
}

std::vector<uint8_t> SnapshotPort::Jpeg(uint16_t width, uint16_t height) {
    // A grey picture of the temperatures at the frame's size.
    const std::vector<int16_t> s = Samples(width, height);
    std::vector<uint8_t> grey(s.size());
    // Only the low byte of the rise above 2500 is kept, so the grey wraps: the bottom right of a
    // 160 x 120 frame is 715 above and becomes 203.
    for (size_t i = 0; i < s.size(); ++i) grey[i] = static_cast<uint8_t>((s[i] - 2500) & 0xFF);
    std::vector<uint8_t> out;
    tjhandle tj = tjInitCompress();
    if (tj == nullptr) return out;
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // With jpeg null the library allocates the buffer, which is why it goes back through tjFree.
    // Pitch 0 means rows without padding. On failure out stays empty and Build appends nothing.
    if (tjCompress2(tj, grey.data(), width, 0, height, TJPF_GRAY, &jpeg, &size, TJSAMP_GRAY, 85, 0) == 0) {
        out.assign(jpeg, jpeg + size);
    }
    tjFree(jpeg);
    tjDestroy(tj);
    return out;
}

std::vector<uint8_t> SnapshotPort::Build() const {
    const uint16_t w = config_.width;
    const uint16_t h = config_.height;
    const size_t c = static_cast<size_t>(w) * h * 2;
    // Counts the bytes from info to tail: 16640 ahead of the samples, then two per sample. For 160
    // x 120 that is 38400 + 16640 = 55040, which puts the tail at 40 + 55040 = 55080.
    const size_t payload = c + 16640;
    std::vector<uint8_t> b(32 + payload + 44, 0);
    Put16(b, 4, w);
    Put16(b, 6, h);
    const size_t t = 32;  // TEMP block
    Put32(b, t, static_cast<uint32_t>(payload));
    Put32(b, t + 4, 0x504D4554);
    const size_t info = t + 8;
    // Copies at most 31 bytes, so the last of the 32 bytes before the time stays zero and a long
    // id is still terminated.
    std::memcpy(&b[info], config_.cameraId.data(), std::min<size_t>(config_.cameraId.size(), 31));
    Put32(b, info + 32, static_cast<uint32_t>(config_.time));
    Put32(b, info + 36, static_cast<uint32_t>(config_.time >> 32));
    Put16(b, info + 40, w);
    Put16(b, info + 42, h);
    const size_t head = info + 16512;
    Put16(b, head, w);
    Put16(b, head + 2, h);
    b[head + 8] = 2;
    Put16(b, head + 12, 100);
    const std::vector<int16_t> s = Samples(w, h);
    for (size_t i = 0; i < s.size(); ++i) Put16(b, info + 16640 + 2 * i, static_cast<uint16_t>(s[i]));
    const size_t tail = info + payload;
    Put16(b, tail, w);
    Put16(b, tail + 2, h);
    Put32(b, tail + 4, 20160901);
    Put32(b, tail + 8, static_cast<uint32_t>(payload));
    Put32(b, tail + 12, 0x504D4554);
    const std::vector<uint8_t> jpeg = Jpeg(w, h);
    b.insert(b.end(), jpeg.begin(), jpeg.end());
    // The total includes the JPEG, whose size is known only after the append, so this field is
    // written last.
    Put32(b, 0, static_cast<uint32_t>(b.size()));
    return b;
}

void SnapshotPort::SetFaults(const SnapshotFaults& faults) {
    std::lock_guard<std::mutex> g(mutex_);
    faults_ = faults;
}

bool SnapshotPort::Start() {
    plat::Socket fd = plat::TcpSocket();
    if (fd == plat::kInvalidSocket) return false;
    plat::SetReuseAddress(fd);
    if (!plat::Bind(fd, plat::MakeAddress(config_.ip, config_.port)) || !plat::Listen(fd, 4)) {
        plat::CloseSocket(fd);
        return false;
    }
    listener_ = fd;
    // Read back from the socket, because a configured port of 0 lets the system choose one.
    port_ = plat::LocalPort(fd);
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void SnapshotPort::Stop() {
    stop_ = true;
    // The join comes before the close because Run still passes listener_ to Accept until it ends.
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) {
        plat::Socket fd = listener_;
        plat::CloseSocket(fd);
        listener_ = -1;
    }
}

void SnapshotPort::Run() {
    while (!stop_) {
        plat::Socket fd = plat::Accept(listener_, kAcceptPollMs, nullptr);
        if (fd == plat::kInvalidSocket) continue;
        ++connections_;
        Serve(fd);
        plat::CloseSocket(fd);
    }
}

void SnapshotPort::Serve(int fd) {
    SnapshotFaults f;
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Works on a copy, so SetFaults during a slow transfer takes effect from the next
        // connection and the mutex is not held while sending.
        f = faults_;
    }
    std::vector<uint8_t> b = Build();
    // The faults overwrite fields of the finished snapshot at the offsets Build used: 36 is the
    // block's tag and 40 + 16512 its inner width. The other copies of the width keep their true
    // value.
    if (f.total >= 0) Put32(b, 0, static_cast<uint32_t>(f.total));
    if (f.headWidth >= 0) Put16(b, 4, static_cast<uint32_t>(f.headWidth));
    Put32(b, 36, f.tag);
    if (f.innerWidth >= 0) Put16(b, 40 + 16512, static_cast<uint32_t>(f.innerWidth));
    size_t length = b.size();
    if (f.cutAfter > 0 && f.cutAfter < length) length = f.cutAfter;
    if (f.trickleMs <= 0) {
        plat::SendAll(fd, b.data(), length);
        return;
    }
    plat::SendAll(fd, b.data(), 32);
    // A step of 0 would never advance the loop, so it becomes 1. With 1000 bytes a step and a
    // length of 2500, the sends start at 32, 1032 and 2032, the last one carrying 468 bytes.
    const size_t step = f.trickleBytes > 0 ? f.trickleBytes : 1;
    for (size_t i = 32; i < length && !stop_; i += step) {
        if (!plat::SendAll(fd, &b[i], std::min(step, length - i))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(f.trickleMs));
    }
}

}  // namespace camsim
