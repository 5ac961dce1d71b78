/*
 * Carries out four command types on a simulated camera: file upload and download, and memory-block
 * upload and download. A command port calls Handle through the installed lambda; Handle answers
 * with the request's type plus one, moves the data on the same socket and then journals the
 * exchange on the camera. Uploaded files also become the download for their kind. The stores and
 * the knobs share one mutex, which is released before socket traffic, so a slow peer doesn't block
 * the accessors.
 */
#include "Transfer.h"

#include <algorithm>
#include <chrono>

#include "Wire.h"

namespace camsim {

namespace {

constexpr uint16_t kUploadFile = 35, kDownloadFile = 50, kDownloadMem = 78, kUploadMem = 80;
constexpr int32_t kMaxUpload = 64 << 20;
constexpr int kDataTimeoutMs = 5000;
constexpr size_t kSlowPiece = 32 * 1024;
constexpr int kSlowPauseMs = 2;
constexpr int kPacedStepMs = 10;

// Reads length bytes at bytesPerSecond, a step every kPacedStepMs; the bytes read.
size_t RecvPaced(plat::Socket fd, uint8_t* data, size_t length, int bytesPerSecond, const std::atomic<bool>& stopping) {
    const auto start = std::chrono::steady_clock::now();
    size_t got = 0;
    while (got < length && !stopping.load()) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // The amount due follows the total time elapsed, so a late step catches up instead of
        // lowering the average rate. At 100000 bytes per second, 1000 bytes are due at 0 ms, 2000
        // at 10 ms and 6000 if the loop next runs at 50 ms. The added step lets reading begin
        // without a first wait.
        const size_t due = std::min(length, static_cast<size_t>((ms.count() + kPacedStepMs) * bytesPerSecond / 1000));
        if (due > got) {
            const size_t want = due - got;
            const size_t n = RecvWithStop(fd, data + got, want, kDataTimeoutMs, stopping);
            got += n;
            // A short read means a timeout, a closed peer or a stop, so the bytes so far are the
            // result.
            if (n < want) break;
        }
        SleepWithStop(kPacedStepMs, stopping);
    }
    return got;
}

// Reads a 32-bit field of the request body. A body too short for it gives -1, which as an upload
// size is refused and as a key is looked up like another number.
int32_t Signed(const std::vector<uint8_t>& body, size_t offset) {
    return body.size() >= offset + 4 ? static_cast<int32_t>(Get32(body.data() + offset)) : -1;
}

// Builds an answer of 8 bytes (type, own length, status), or of 12 when a data size follows, as
// downloads need.
std::vector<uint8_t> Answer(uint16_t type, int32_t status, bool withSize, int32_t size) {
    std::vector<uint8_t> a(withSize ? 12 : 8, 0);
    Put16(a.data(), type);
    Put16(a.data() + 2, static_cast<uint16_t>(a.size()));
    Put32(a.data() + 4, static_cast<uint32_t>(status));
    if (withSize) Put32(a.data() + 8, static_cast<uint32_t>(size));
    return a;
}

}  // namespace

const std::vector<std::pair<int32_t, size_t>>& Transfers::MemoryBlocks() {
    static const std::vector<std::pair<int32_t, size_t>> blocks = {{2, 280}, {3, 656}, {4, 656},
                                                                   {5, 1088}, {7, 696}, {8, 2048}};
    return blocks;
}

Transfers::Transfers(Camera& camera) : camera_(camera) {
    for (const auto& block : MemoryBlocks()) {
        std::vector<uint8_t> bytes(block.second);
        // Each block starts with a pattern that depends on its type and the byte offset.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = PatternByte(static_cast<uint16_t>(block.first), i);
        memory_[block.first] = bytes;
    }
}

void Transfers::Attach(CommandPort& port) {
    // The lambda keeps a plain this pointer, so this object must outlive the port's use of the
    // handler.
    port.AddExtension([this](plat::Socket fd, uint64_t connection, uint16_t type, const std::vector<uint8_t>& body,
                             const std::atomic<bool>& stopping) {
        return Handle(fd, connection, type, body, stopping);
    });
}

void Transfers::SetKnobs(const TransferKnobs& knobs) {
    std::lock_guard<std::mutex> lock(mutex_);
    knobs_ = knobs;
}

TransferKnobs Transfers::Knobs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return knobs_;
}

// When it returns false, *bytes is left as it was. Files set through SetFile don't count as
// uploads.
bool Transfers::UploadedFile(int32_t kind, std::vector<uint8_t>* bytes) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = uploads_.find(kind);
    if (it == uploads_.end()) return false;
    *bytes = it->second;
    return true;
}

void Transfers::SetFile(int32_t kind, std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[kind] = std::move(bytes);
}

std::vector<uint8_t> Transfers::Memory(int32_t memType) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = memory_.find(memType);
    return it == memory_.end() ? std::vector<uint8_t>() : it->second;
}

void Transfers::SetMemory(int32_t memType, std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    memory_[memType] = std::move(bytes);
}

// Answers a download and sends its data as the knobs say.
void Transfers::Serve(plat::Socket fd, uint16_t answerType, const std::vector<uint8_t>* data, Exchange* exchange,
                      const std::atomic<bool>& stopping) {
    const TransferKnobs knobs = Knobs();
    // Null data means nothing is stored under the requested key, and this refuses the download
    // whatever the knobs say. A refusal still has the 12-byte form, with size 0 and no data after
    // it.
    int32_t status = data ? knobs.status : -1;
    if (status < 0) {
        std::vector<uint8_t> a = Answer(answerType, status, true, 0);
        plat::SendAll(fd, a.data(), a.size());
        return;
    }
    size_t sendBytes = data->size();
    // The announced size and the bytes sent are varied separately. For a 656-byte block, cutOff
    // announces 656 and sends 328, while announceExtra = 10 announces 666 and sends 656.
    // negativeSize overrides announceExtra.
    int64_t announced = static_cast<int64_t>(data->size()) + knobs.announceExtra;
    if (knobs.negativeSize) announced = -1;
    if (knobs.cutOff) sendBytes /= 2;
    std::vector<uint8_t> a = Answer(answerType, status, true, static_cast<int32_t>(announced));
    if (!plat::SendAll(fd, a.data(), a.size()) || stopping.load()) return;
    std::vector<uint8_t> payload(data->begin(), data->begin() + static_cast<std::ptrdiff_t>(sendBytes));
    for (int32_t i = 0; i < knobs.trailingBytes; ++i) payload.push_back(0xEE);
    if (knobs.trickleMs > 0) {
        // Here dataBytes grows with each byte sent, so an interrupted trickle records its
        // progress; the single send below records its count only when all of it succeeded.
        for (uint8_t byte : payload) {
            SleepWithStop(knobs.trickleMs, stopping);
            if (stopping.load() || !plat::SendAll(fd, &byte, 1)) return;
            ++exchange->dataBytes;
        }
        return;
    }
    if (!payload.empty() && plat::SendAll(fd, payload.data(), payload.size())) exchange->dataBytes = payload.size();
}

bool Transfers::Handle(plat::Socket fd, uint64_t connection, uint16_t type, const std::vector<uint8_t>& body,
                       const std::atomic<bool>& stopping) {
    if (type != kUploadFile && type != kDownloadFile && type != kDownloadMem && type != kUploadMem) return false;
    Exchange exchange{connection, type, static_cast<uint16_t>(body.size() + kHeadSize), body, 0};
    const TransferKnobs knobs = Knobs();
    const int32_t which = Signed(body, 0);

    if (type == kUploadFile || type == kUploadMem) {
        const int32_t size = Signed(body, 4);
        int32_t status = knobs.status;
        if (size < 0 || size > kMaxUpload) status = -1;
        if (type == kUploadMem) {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = memory_.find(which);
            // A memory upload must match the size of the block now stored, which SetMemory may
            // have changed from the one in MemoryBlocks. An unknown type is refused too.
            if (it == memory_.end() || it->second.size() != static_cast<size_t>(size)) status = -1;
        }
        std::vector<uint8_t> a = Answer(static_cast<uint16_t>(type + 1), status, false, 0);
        // The answer goes out before any data is read, and a refused upload reads none.
        if (plat::SendAll(fd, a.data(), a.size()) && status >= 0) {
            std::vector<uint8_t> data(static_cast<size_t>(size));
            size_t got = 0;
            if (knobs.stallMs > 0) SleepWithStop(knobs.stallMs, stopping);
            if (knobs.readBytesPerSecond > 0) {
                got = RecvPaced(fd, data.data(), data.size(), knobs.readBytesPerSecond, stopping);
            } else if (knobs.slowReader) {
                while (got < data.size() && !stopping.load()) {
                    // For 100000 bytes this gives three pieces of 32768 and a last one of 1696.
                    size_t want = data.size() - got < kSlowPiece ? data.size() - got : kSlowPiece;
                    size_t n = RecvWithStop(fd, data.data() + got, want, kDataTimeoutMs, stopping);
                    got += n;
                    if (n < want) break;
                    SleepWithStop(kSlowPauseMs, stopping);
                }
            } else {
                got = data.empty() ? 0 : RecvWithStop(fd, data.data(), data.size(), kDataTimeoutMs, stopping);
            }
            exchange.dataBytes = got;
            // An incomplete upload leaves the stores untouched, but its byte count is still
            // journaled. The copy into files_ must come before the move, which empties data.
            if (got == data.size()) {
                std::lock_guard<std::mutex> lock(mutex_);
                // An uploaded file is what later downloads of its kind get.
                if (type == kUploadFile) files_[which] = data;
                (type == kUploadFile ? uploads_ : memory_)[which] = std::move(data);
            }
        }
    } else {
        std::vector<uint8_t> data;
        bool found = false;
        {
            // The lock ends with this block because Serve takes the same non-recursive mutex
            // through Knobs. Serve sends from a copy, so a concurrent SetFile or SetMemory can't
            // change the data midway.
            std::lock_guard<std::mutex> lock(mutex_);
            auto& store = type == kDownloadFile ? files_ : memory_;
            auto it = store.find(which);
            if (it != store.end()) {
                data = it->second;
                found = true;
            }
        }
        Serve(fd, static_cast<uint16_t>(type + 1), found ? &data : nullptr, &exchange, stopping);
    }
    camera_.Journal(std::move(exchange));
    return true;
}

}  // namespace camsim
