// Feeds arbitrary blocks to the delta decoder and checks every accepted
// frame against a plain reading of the format.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Preview/FrameRecverTcp.h"

namespace {

int64_t Int32At(const uint8_t* p) {
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Returns the code and the samples of an accepted block.
int Reference(const uint8_t* b, int64_t received, int64_t capacity, std::vector<uint16_t>& out) {
    if (received < 8) return THALOX_ERR_DATA;
    const int64_t decoded = Int32At(b), blockBytes = Int32At(b + 4);
    if (blockBytes <= 13 || decoded < blockBytes) return THALOX_ERR_GENERIC;
    if (blockBytes > received || decoded > 2 * capacity) return THALOX_ERR_DATA;
    int64_t pos = 8;
    while (pos < blockBytes) {
        if (pos + 6 > blockBytes) return THALOX_ERR_DATA;
        uint16_t v = static_cast<uint16_t>(b[pos] | b[pos + 1] << 8);
        const int64_t count = Int32At(b + pos + 2);
        pos += 6;
        if (count < 0 || pos + count > blockBytes) return THALOX_ERR_DATA;
        if (static_cast<int64_t>(out.size()) + count + 1 > decoded / 2) return THALOX_ERR_DATA;
        out.push_back(v);
        for (int64_t k = 0; k < count; ++k) out.push_back(v = static_cast<uint16_t>(v + static_cast<int8_t>(b[pos + k])));
        pos += count;
    }
    return static_cast<int64_t>(out.size()) == capacity ? THALOX_OK : THALOX_ERR_DATA;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the frame's sample count.
    const int64_t capacity = 1 + ((data[0] | data[1] << 8) % 4096);
    const size_t received = size - 2;
    // Exact-size copies so that any read or write out of bounds is caught.
    std::unique_ptr<uint8_t[]> block(new uint8_t[received ? received : 1]);
    if (received) memcpy(block.get(), data + 2, received);
    std::unique_ptr<int16_t[]> out(new int16_t[capacity]);
    const int code = FR_Unpack(block.get(), static_cast<int64_t>(received), out.get(), capacity);
    std::vector<uint16_t> expected;
    const int want = Reference(block.get(), static_cast<int64_t>(received), capacity, expected);
    if (code != want) abort();
    if (code == THALOX_OK && memcmp(expected.data(), out.get(), capacity * 2) != 0) abort();
    return 0;
}
