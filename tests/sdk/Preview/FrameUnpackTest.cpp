/*
 * Checks FR_Unpack, which expands a delta-packed block into 16-bit samples, against hand-made
 * blocks and a plain second decoder. A block is an 8-byte header, decoded size then block size,
 * followed by runs; a run is a 16-bit first sample, a 32-bit delta count and that many signed
 * bytes. Block builds such bytes, and can also declare sizes and counts that contradict them.
 * ReferenceUnpack then gives the expected return code and samples, so the order of its checks
 * matters where a block breaks several rules.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Preview/FrameRecverTcp.h"

namespace {

// Block building, byte by byte, little-endian.
struct Block {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0);

    // Shifts the value as unsigned 64 bits, so negative numbers are stored in two's complement and
    // 0x80000000 can be given as a positive argument.
    void put32(size_t at, int64_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
    }
    Block& decoded(int64_t v) { put32(0, v); return *this; }
    Block& size(int64_t v) { put32(4, v); return *this; }
    // Measures the bytes present now, so call it after the last run; a run added later lies
    // outside the declared block until it is called again.
    Block& sizeToEnd() { return size(static_cast<int64_t>(bytes.size())); }
    // Takes 6 + deltas.size() bytes and stands for count + 1 samples. The count is written as
    // given, not taken from deltas, so a test can declare more or fewer deltas than follow.
    Block& run(int first, int64_t count, const std::vector<int>& deltas) {
        bytes.push_back(static_cast<uint8_t>(first));
        bytes.push_back(static_cast<uint8_t>(first >> 8));
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        put32(at, count);
        for (int d : deltas) bytes.push_back(static_cast<uint8_t>(d));
        return *this;
    }
};

// The obvious reading of the format, for comparison: returns the code and
// fills out on success only.
int ReferenceUnpack(const std::vector<uint8_t>& b, int64_t received, int64_t capacity, std::vector<uint16_t>* out) {
    auto i32 = [&](int64_t at) {
        uint32_t u = 0;
        for (int i = 3; i >= 0; --i) u = (u << 8) | b[at + i];
        return static_cast<int64_t>(static_cast<int32_t>(u));
    };
    // Tested before the header is read, since both sizes lie in these 8 bytes.
    if (received < 8) return -11;
    const int64_t decoded = i32(0), blockBytes = i32(4);
    // A header that contradicts itself gives -1, ahead of any comparison with the received length
    // or the capacity, which give -11. A block of 77 bytes that declares 76 decoded is therefore
    // -1.
    if (blockBytes <= 13 || decoded < blockBytes) return -1;
    if (blockBytes > received || decoded > capacity * 2) return -11;
    std::vector<uint16_t> samples;
    int64_t pos = 8;
    while (pos < blockBytes) {
        if (pos + 6 > blockBytes) return -11;
        uint16_t v = static_cast<uint16_t>(b[pos] | b[pos + 1] << 8);
        const int64_t count = i32(pos + 2);
        pos += 6;
        // The sum is 64 bits wide, so a count of 0x7FFFFFFF cannot wrap round to a small position
        // and pass.
        if (count < 0 || pos + count > blockBytes) return -11;
        // The run's first sample comes on top of its deltas, hence the + 1. Testing before the
        // samples are appended keeps a refused run from growing the output.
        if (static_cast<int64_t>(samples.size()) + count + 1 > decoded / 2) return -11;
        samples.push_back(v);
        for (int64_t k = 0; k < count; ++k) {
            // The delta byte is sign-extended and the sum cut to 16 bits: 0 plus 0xFF gives
            // 0xFFFF.
            v = static_cast<uint16_t>(v + static_cast<int8_t>(b[pos + k]));
            samples.push_back(v);
        }
        pos += count;
    }
    // Staying within bounds is not enough: 64 decoded bytes hold 32 samples and are refused for a
    // plane of 64.
    if (static_cast<int64_t>(samples.size()) != capacity) return -11;
    *out = samples;
    return 0;
}

// Copies the bits unchanged, so a sample of -1 compares equal to the reference's 0xFFFF.
std::vector<uint16_t> Unpacked(const std::vector<int16_t>& out) {
    std::vector<uint16_t> u(out.size());
    memcpy(u.data(), out.data(), out.size() * 2);
    return u;
}

TEST(FrameUnpack, RunOfSixteenFromTheFormatExample) {
    Block b;
    // 8 header bytes, 6 for the run's start and 15 deltas make 29, while 16 samples decode to 32
    // bytes.
    b.decoded(32).size(29).run(1000, 15, std::vector<int>(15, 1));
    ASSERT_EQ(b.bytes.size(), 29u);
    std::vector<int16_t> out(16, -1);
    ASSERT_EQ(FR_Unpack(b.bytes.data(), 29, out.data(), 16), THALOX_OK);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], 1000 + i);
}

TEST(FrameUnpack, DeltasWrapInSixteenBits) {
    // A run {0, 1, -1} gives 0 and 0xFFFF; a second run climbs back over the
    // wrap (long enough that the block is smaller than what it decodes to).
    std::vector<int> climb = {1, 1, 127, -128};
    climb.resize(40, -1);
    Block b;
    // The block is 8 + 7 + 46 = 61 bytes and decodes to 2 + 41 = 43 samples, or 86 bytes. With
    // fewer deltas it could be larger than its output and be refused with -1.
    b.run(0, 1, {-1}).run(0xFFFE, 40, climb).decoded(86).sizeToEnd();
    std::vector<int16_t> out(43, 7);
    ASSERT_EQ(FR_Unpack(b.bytes.data(), static_cast<int64_t>(b.bytes.size()), out.data(), 43), THALOX_OK);
    std::vector<uint16_t> want = {0, 0xFFFF, 0xFFFE, 0xFFFF, 0, 127, 0xFFFF};
    for (int i = 0; i < 36; ++i) want.push_back(static_cast<uint16_t>(want.back() - 1));
    EXPECT_EQ(Unpacked(out), want);
}

TEST(FrameUnpack, LongRunsMatchReference) {
    // Runs longer than the vector step, with every delta value and odd tails.
    std::mt19937 rng(5);
    for (int64_t count : {0, 1, 7, 8, 9, 15, 16, 17, 255, 256, 1023}) {
        SCOPED_TRACE(count);
        std::vector<int> deltas(count);
        for (auto& d : deltas) d = static_cast<int>(rng() % 256) - 128;
        Block b;
        // The second run has no deltas: it adds the single sample 0x8000 and shows that decoding
        // finds the next run header right behind a tail of any length.
        b.run(static_cast<int>(rng() & 0xFFFF), count, deltas).run(-32768, 0, {});
        b.decoded((count + 2) * 2 + 64).sizeToEnd();  // decoded above the block: allowed
        const int64_t capacity = count + 2;
        std::vector<uint16_t> expected;
        // decodedBytes / 2 exceeds the capacity: refused before any run.
        ASSERT_EQ(ReferenceUnpack(b.bytes, b.bytes.size(), capacity, &expected), -11);
        b.decoded(capacity * 2);
        // The block takes count + 20 bytes and decodes to 2 * count + 4, so 16 is the first count
        // to get past this line, with 36 bytes on both sides.
        if (capacity * 2 < static_cast<int64_t>(b.bytes.size())) continue;  // packing that would not pay
        ASSERT_EQ(ReferenceUnpack(b.bytes, b.bytes.size(), capacity, &expected), 0);
        std::vector<int16_t> out(capacity);
        ASSERT_EQ(FR_Unpack(b.bytes.data(), b.bytes.size(), out.data(), capacity), THALOX_OK);
        EXPECT_EQ(Unpacked(out), expected);
    }
}

TEST(FrameUnpack, MalformedBlocksAreRefused) {
    // An 8 x 8 frame: 64 samples, 128 decoded bytes; the good block has 77 bytes.
    struct Case {
        const char* what;
        Block block;
        int64_t received;  // -1: the block's length
        int code;
    };
    // The lambda's plain auto return type copies the block; returning the reference that the
    // builder calls hand back would leave it pointing at a destroyed temporary.
    auto good = [] { return Block().run(100, 63, std::vector<int>(63, 2)).decoded(128).sizeToEnd(); };
    auto zeros = [](int n) { return std::vector<int>(n, 0); };
    // Each entry breaks one rule at a known place. "Run header cut" declares 80 of 83 bytes, so
    // the second run's header would need 77 + 6 = 83. "Deltas past block" has 74 bytes, but 70
    // deltas from offset 14 would end at 84. "Runs exceed a smaller decoded" allows 126 / 2 = 63
    // samples and brings 64.
    const std::vector<Case> cases = {
        {"block of 13 bytes", Block().decoded(128).size(13).run(1, 0, {}), 13, -1},
        {"block of 14 bytes, one sample", Block().decoded(128).size(14).run(1, 0, {}), -1, -11},
        {"decoded below block", good().decoded(76), -1, -1},
        {"negative decoded", good().decoded(-2), -1, -1},
        {"negative block", good().size(-8), -1, -1},
        {"block beyond received", good().size(90), -1, -11},
        {"received shorter than a header", good(), 7, -11},
        {"decoded beyond the plane", good().decoded(130), -1, -11},
        {"runs exceed decoded", good().run(5, 0, {}).sizeToEnd(), -1, -11},
        {"runs exceed a smaller decoded", Block().run(1, 63, zeros(63)).decoded(126).sizeToEnd(), -1, -11},
        {"run header cut", good().run(5, 0, {}).size(80), -1, -11},
        {"deltas past block", Block().run(1, 70, zeros(60)).decoded(128).sizeToEnd(), -1, -11},
        {"negative count", Block().run(1, -5, zeros(63)).decoded(128).sizeToEnd(), -1, -11},
        {"huge count", Block().run(1, 0x7FFFFFFF, zeros(63)).decoded(128).sizeToEnd(), -1, -11},
        {"count wrapping to negative", Block().run(1, 0x80000000LL, zeros(63)).decoded(128).sizeToEnd(), -1, -11},
        {"one sample short", Block().run(1, 62, zeros(62)).decoded(128).sizeToEnd(), -1, -11},
        {"decoded half a frame", Block().run(1, 31, zeros(31)).decoded(64).sizeToEnd(), -1, -11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t received = c.received < 0 ? static_cast<int64_t>(c.block.bytes.size()) : c.received;
        std::vector<uint8_t> buffer = c.block.bytes;
        buffer.resize(buffer.size() + 64, 0xAB);  // readable slack: overreads would go unseen by ASan
        std::vector<uint16_t> expected;
        // The reference is held to the table as well, so that a mistake in it cannot go unnoticed
        // in the tests that rely on it alone.
        EXPECT_EQ(ReferenceUnpack(buffer, received, 64, &expected), c.code);
        std::vector<int16_t> out(64, 0);
        EXPECT_EQ(FR_Unpack(buffer.data(), received, out.data(), 64), c.code);
    }
    Block b = good();
    std::vector<int16_t> out(64);
    EXPECT_EQ(FR_Unpack(b.bytes.data(), b.bytes.size(), out.data(), 64), THALOX_OK);
    EXPECT_EQ(out[63], 100 + 2 * 63);
    // Null pointers and a zero capacity are argument errors, reported apart from anything wrong in
    // the block; the reference decoder does not cover them.
    EXPECT_EQ(FR_Unpack(nullptr, 77, out.data(), 64), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(FR_Unpack(b.bytes.data(), 77, nullptr, 64), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(FR_Unpack(b.bytes.data(), 77, out.data(), 0), THALOX_ERR_ARGUMENT);
}

TEST(FrameUnpack, ExactBoundsUnderSanitizer) {
    // The block sits at the very end of its allocation and the plane holds
    // exactly n samples: any read past blockBytes or write past the plane is
    // caught. One run of n samples takes n + 13 bytes, so packing pays from
    // n = 13; the run's deltas end on and off the eight-sample vector step.
    // A run too many behind a whole frame is refused, and the frame's run,
    // with block bytes left behind it, must still stop at the plane's end.
    struct Case {
        int64_t n;
        bool runTooMany;
    };
    // A second run adds 6 bytes, so those blocks take n + 19 and need n of at least 19 to pass the
    // size check. With 20 samples that is 39 bytes against 40.
    const Case cases[] = {{13, false}, {14, false}, {16, false}, {17, false}, {21, false}, {24, false},
                          {100, false}, {20, true}, {24, true}, {25, true}, {100, true}};
    for (const Case& c : cases) {
        const int64_t n = c.n;
        SCOPED_TRACE(testing::Message() << n << (c.runTooMany ? " and a run too many" : ""));
        Block b;
        b.run(9, n - 1, std::vector<int>(n - 1, -3));
        if (c.runTooMany) b.run(5, 0, {});
        b.decoded(n * 2).sizeToEnd();
        ASSERT_LE(static_cast<int64_t>(b.bytes.size()), n * 2);
        // Allocated to the exact length, because a vector may own spare capacity behind its last
        // element that would hide a short overread.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[b.bytes.size()]);
        memcpy(exact.get(), b.bytes.data(), b.bytes.size());
        std::unique_ptr<int16_t[]> out(new int16_t[n]);
        const int code = FR_Unpack(exact.get(), b.bytes.size(), out.get(), n);
        if (c.runTooMany) {
            EXPECT_EQ(code, THALOX_ERR_DATA);
            continue;
        }
        ASSERT_EQ(code, THALOX_OK);
        for (int64_t i = 0; i < n; ++i) ASSERT_EQ(out[i], static_cast<int16_t>(9 - 3 * i)) << i;
    }
}

TEST(FrameUnpack, RandomBlocksAgreeWithReference) {
    // Mostly well-formed blocks with one field disturbed now and then.
    std::mt19937 rng(1234);
    int accepted = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        const int64_t capacity = 1 + rng() % 300;
        Block b;
        int64_t left = capacity;
        while (left > 0) {
            // At most left - 1, because the first sample takes one place too; left thus reaches
            // exactly 0 and the runs fill the capacity.
            const int64_t count = std::min<int64_t>(left - 1, rng() % 40);
            std::vector<int> deltas(count);
            for (auto& d : deltas) d = static_cast<int>(rng() % 256) - 128;
            b.run(static_cast<int>(rng()), count, deltas);
            left -= count + 1;
        }
        b.decoded(capacity * 2).sizeToEnd();
        int64_t received = static_cast<int64_t>(b.bytes.size());
        // Values 4 to 7 leave the block as built, so about half the rounds stay undisturbed.
        switch (rng() % 8) {
        case 0: b.bytes[8 + rng() % (b.bytes.size() - 8)] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        // Cuts 1 to 6 bytes off the declared block. If the last run has no deltas, a cut of 6
        // removes it cleanly, and only the final sample count gives it away.
        case 1: b.size(static_cast<int64_t>(b.bytes.size()) - 1 - rng() % 6); break;
        case 2: received -= rng() % 4; break;
        // Shifts the decoded size by -2 to +2, odd values included. For 100 samples, 199 leaves
        // room for only 99 and 201 exceeds the plane, so both are refused.
        case 3: b.decoded(capacity * 2 + static_cast<int64_t>(rng() % 5) - 2); break;
        default: break;
        }
        if (received < 8) received = 8;
        std::vector<uint8_t> buffer = b.bytes;
        buffer.resize(buffer.size() + 16, 0);
        std::vector<uint16_t> expected;
        const int want = ReferenceUnpack(buffer, received, capacity, &expected);
        std::vector<int16_t> out(capacity, 0);
        // The codes have to agree on refused blocks too; samples are compared only on success,
        // since the reference fills expected only then.
        ASSERT_EQ(FR_Unpack(buffer.data(), received, out.data(), capacity), want) << iter;
        if (want == 0) {
            ++accepted;
            ASSERT_EQ(Unpacked(out), expected) << iter;
        }
    }
    // Guards the test itself: without enough accepted blocks, the rounds would compare little more
    // than error codes.
    EXPECT_GT(accepted, 300);
}

}  // namespace
