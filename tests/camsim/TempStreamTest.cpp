// The simulated temperature stream port, read by a plain client that knows
// the stream's layout from its message table.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "CiSkip.h"
#include "TempStreamUtil.h"
#include "TestUtil.h"
#include "platform/Net.h"

namespace {

using namespace camsim;
using testutil::ExpectSimFrame;

// Limit in milliseconds for a connect and for each receive call, so a silent simulator fails a
// test instead of hanging it.
constexpr int kWaitMs = 3000;

// Little-endian: 15, 0, 0, 0 reads as 15. The top byte is widened to unsigned before its shift,
// because a byte of 128 or more shifted by 24 does not fit an int.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint64_t U64(const uint8_t* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }

// One frame as received: a head of 128 bytes and the body that followed it. The accessors decode
// fixed offsets of the head without checking its length, so they may be called only after the head
// has been read.
struct Frame {
    std::vector<uint8_t> head;
    std::vector<uint8_t> body;
    uint16_t width() const { return U16(&head[0]); }
    uint16_t height() const { return U16(&head[2]); }
    int32_t packedSize() const { return static_cast<int32_t>(U32(&head[4])); }
    uint32_t index() const { return U32(&head[64]); }
    uint32_t checksum() const { return U32(&head[68]); }
    uint64_t stamp() const { return U64(&head[32]); }
};

// A blocking reader that owns one socket and closes it when destroyed. Connect is meant to be
// called once per object, since it overwrites the socket it holds.
class Client {
public:
    bool Connect(uint32_t ip, uint16_t port) {
        fd_ = plat::TcpSocket();
        return plat::ConnectWithTimeout(fd_, plat::MakeAddress(ip, port), kWaitMs) == 0;
    }
    ~Client() { plat::CloseSocket(fd_); }
    // True only if all n bytes came within the wait. The vector is resized first, so after a
    // failure it still has n bytes, not all of them received.
    bool Read(std::vector<uint8_t>& out, size_t n) {
        out.resize(n);
        return plat::RecvExact(fd_, out.data(), n, kWaitMs) == n;
    }
    // Reads one frame; a body length it cannot know (negative packed size) is 0.
    bool ReadFrame(Frame& f, bool bodyless = false) {
        // The head has to come first, as it alone tells how long the body is.
        if (!Read(f.head, 128)) return false;
        const int32_t packed = f.packedSize();
        // A positive packed size is the body's length; zero means plain samples of two bytes, so
        // 40 x 30 gives 2400. The width is widened first because 65535 x 65535 x 2 does not fit an
        // int.
        size_t body = packed > 0 ? static_cast<size_t>(packed) : size_t{f.width()} * f.height() * 2;
        // With bodyless set, whatever follows the head stays on the socket for the caller's next
        // read.
        if (bodyless || packed < 0) body = 0;
        return Read(f.body, body);
    }
    // Bytes until the peer closes.
    size_t Drain() {
        size_t total = 0;
        uint8_t buf[4096];
        for (;;) {
            // RecvExact returns fewer bytes than asked when the stream ends or the wait runs out,
            // and either ends the loop. If the total is an exact multiple of 4096, one more round
            // reads 0 bytes and stops.
            size_t n = plat::RecvExact(fd_, buf, sizeof buf, kWaitMs);
            total += n;
            if (n < sizeof buf) return total;
        }
    }

private:
    plat::Socket fd_ = plat::kInvalidSocket;
};

// The format's plain reading: returns false for a block it refuses.
bool Unpack(const std::vector<uint8_t>& b, std::vector<uint16_t>& out, uint32_t* longestRun) {
    // The block opens with two 4-byte sizes, the decoded bytes and then the whole block including
    // these 8 bytes; anything shorter cannot even hold them.
    if (b.size() < 8) return false;
    // Read as signed, so that a negative size stays negative and fails the checks below instead of
    // turning into a huge one.
    const int64_t decoded = static_cast<int32_t>(U32(&b[0]));
    const int64_t blockBytes = static_cast<int32_t>(U32(&b[4]));
    // The block must be exactly as long as what was received, and may not be larger than the
    // samples it stands for.
    if (blockBytes != static_cast<int64_t>(b.size()) || decoded < blockBytes) return false;
    out.clear();
    *longestRun = 0;
    size_t pos = 8;
    while (pos < b.size()) {
        // A run starts with 6 bytes: its first sample in 2 and the number of deltas in 4.
        if (pos + 6 > b.size()) return false;
        uint16_t v = U16(&b[pos]);
        const int64_t count = static_cast<int32_t>(U32(&b[pos + 2]));
        pos += 6;
        // The negative test must come first: the sum after it is unsigned.
        if (count < 0 || pos + count > b.size()) return false;
        *longestRun = std::max<uint32_t>(*longestRun, static_cast<uint32_t>(count));
        out.push_back(v);
        // Each delta is a signed byte added to the sample before it, modulo 65536, so 0 followed
        // by 0xFF gives 65535. A run with n deltas yields n + 1 samples.
        for (int64_t k = 0; k < count; ++k) out.push_back(v = static_cast<uint16_t>(v + static_cast<int8_t>(b[pos + k])));
        pos += count;
    }
    // Runs that are each well formed can still yield too few or too many samples; only this total
    // catches that.
    return static_cast<int64_t>(out.size()) * 2 == decoded;
}

std::vector<uint16_t> Samples(const Frame& f) {
    std::vector<uint16_t> s(f.body.size() / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = U16(&f.body[2 * i]);
    return s;
}

// 40 x 30 flat out from 127.0.4.host.
TempStreamConfig Config(uint8_t host) { return testutil::LoopbackStream(0x7F000400u | host, 40, 30); }

// A started simulator with one client connected to it.
struct Served {
    // The simulator must start before Port() is asked for. If it does not start, no connect is
    // tried and ready stays false, which the tests assert on first.
    explicit Served(const TempStreamConfig& config) : sim(config) {
        ready = sim.Start() && client.Connect(config.ip, sim.Port());
    }
    // Declared before the client, so the client's socket is closed first and the simulator is
    // destroyed after it.
    TempStream sim;
    Client client;
    bool ready = false;
};

TEST(TempStream, PlainFramesCarryIndexChecksumAndStamp) {
    testutil::NothingLeftBehind nothingLeft;
    TempStreamConfig config = Config(10);
    Served served(config);
    ASSERT_TRUE(served.ready);
    ASSERT_NE(served.sim.Port(), 0);
    uint64_t firstStamp = 0;
    for (uint32_t i = 0; i < 12; ++i) {
        Frame f;
        ASSERT_TRUE(served.client.ReadFrame(f));
        EXPECT_EQ(f.width(), 40);
        EXPECT_EQ(f.height(), 30);
        EXPECT_EQ(f.packedSize(), 0);
        EXPECT_EQ(f.head[8], 2);
        EXPECT_EQ(f.index(), i);
        ExpectSimFrame(config, i, Samples(f), f.checksum());
        // Stamps are compared relative to frame 0, so the camera's starting time does not matter.
        // One frame at 25 a second is 40 ms or 400000 units, which puts frame 3 at 1200000.
        if (i == 0) firstStamp = f.stamp();
        // Flat out: the camera's nominal 25 frames a second in 100-ns units.
        EXPECT_EQ(f.stamp() - firstStamp, 400000u * i);
    }
    served.sim.Stop();
    EXPECT_EQ(served.sim.Connections(), 1);
    const std::vector<std::string> journal = served.sim.Journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front(), "accept");
}

// Every frame arrives whole and in order, delta-packed only where that is
// smaller, and a stall inside a frame only delays the rest of it.
TEST(TempStream, FramesArriveWholeAndPackOnlyWhenSmaller) {
    testutil::NothingLeftBehind nothingLeft;
    // The last field is the expected outcome, not a setting: packing may be asked for and the
    // frame still go out plain.
    struct Case {
        const char* what;
        TempPacking packing;
        TempContent content;
        int maxRun;
        TempFault fault;  // on frame 1, for 100 ms
        bool packed;
    };
    // A run of 15 deltas takes 6 + 15 = 21 bytes for 16 samples that need 32 plain, so packing
    // pays. A run of 1 takes 7 bytes for 2 samples that need 4, so that case must arrive plain
    // although packing is on, as must the noisy one.
    const Case cases[] = {
        {"smooth", TempPacking::Packed, TempContent::Smooth, 0, TempFault::None, true},
        {"smooth, runs of 15", TempPacking::Packed, TempContent::Smooth, 15, TempFault::None, true},
        {"wrap", TempPacking::Packed, TempContent::Wrap, 0, TempFault::None, true},
        {"spikes", TempPacking::Packed, TempContent::Spikes, 0, TempFault::None, true},
        {"noisy", TempPacking::Packed, TempContent::Noisy, 0, TempFault::None, false},
        {"smooth, runs of 1", TempPacking::Packed, TempContent::Smooth, 1, TempFault::None, false},
        {"plain, stall mid-body", TempPacking::Plain, TempContent::Smooth, 0, TempFault::StallMidBody, false},
    };
    uint8_t host = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempStreamConfig config = Config(host++);
        config.packing = c.packing;
        config.content = c.content;
        config.maxRun = c.maxRun;
        // The stall of 100 ms is far below kWaitMs, so the client's read waits it out and still
        // gets a whole frame.
        if (c.fault != TempFault::None) config.script = {{1, c.fault, 100}};
        Served served(config);
        ASSERT_TRUE(served.ready);
        for (uint32_t i = 0; i < 5; ++i) {
            Frame f;
            ASSERT_TRUE(served.client.ReadFrame(f));
            EXPECT_EQ(f.index(), i);
            EXPECT_EQ(f.packedSize() > 0, c.packed);
            std::vector<uint16_t> s;
            if (f.packedSize() > 0) {
                EXPECT_LT(f.body.size(), size_t{40} * 30 * 2);
                uint32_t longest = 0;
                ASSERT_TRUE(Unpack(f.body, s, &longest));
                // A maxRun of 0 sets no limit to check; otherwise it bounds the deltas of a run,
                // not its samples.
                if (c.maxRun > 0) {
                    EXPECT_LE(longest, static_cast<uint32_t>(c.maxRun));
                }
            } else {
                s = Samples(f);
            }
            ExpectSimFrame(config, i, s, f.checksum());
        }
    }
}

TEST(TempStream, WrapContentCrossesZero) {
    testutil::NothingLeftBehind nothingLeft;
    TempStreamConfig config = Config(30);
    config.content = TempContent::Wrap;
    const std::vector<uint16_t> s = TempStream::MakeSamples(config, 0);
    bool low = false, high = false;
    // Frame 0 must hold samples just above zero and just below 65536, otherwise the packed wrap
    // case would never step across the boundary.
    for (uint16_t v : s) {
        low |= v < 8;
        high |= v > 0xFFF0;
    }
    EXPECT_TRUE(low && high);
    // A run from 0 down by one wraps to 0xFFFF.
    const uint16_t two[] = {0, 0xFFFF};
    // The block is 8 bytes of sizes, 6 of run header and 1 delta, 15 in all, for 4 bytes of
    // samples. Pack thus builds a block even where it is larger than the plain samples; it does
    // not make that choice itself.
    const std::vector<uint8_t> block = TempStream::Pack(two, 2, 0);
    const std::vector<uint8_t> want = {4, 0, 0, 0, 15, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF};
    EXPECT_EQ(block, want);
}

TEST(TempStream, MalformedVariantsKeepTheAnnouncedLength) {
    testutil::NothingLeftBehind nothingLeft;
    // Each faulty frame is followed by exactly what its head announces, so a
    // reader that trusts the sizes finds the next head; the block's defect is
    // the one named.
    struct Case {
        TempFault fault;
        bool bodyless;
    };
    // The bodyless cases announce a length that cannot be read: negative, close to 2 GB, or 65535
    // x 65535 samples. For these the next head must follow directly.
    const Case cases[] = {
        {TempFault::WrongSize, false},
        {TempFault::WrongSizeHuge, true},
        {TempFault::PackedSizeNegative, true},
        {TempFault::PackedSizeHuge, true},
        {TempFault::PackedSizeOversized, false},
        {TempFault::PackedDecodedBelowBlock, false},
        {TempFault::PackedBlockTooSmall, false},
        {TempFault::PackedBlockBeyondReceived, false},
        {TempFault::PackedDecodedBeyondPlane, false},
        {TempFault::PackedRunsExceedDecoded, false},
        {TempFault::PackedRunHeaderCut, false},
        {TempFault::PackedDeltasPastBlock, false},
        {TempFault::PackedNegativeCount, false},
        {TempFault::PackedShortRuns, false},
        {TempFault::PackedNegativeDecoded, false},
        {TempFault::PackedNegativeBlock, false},
    };
    uint8_t host = 40;
    const int64_t plainBytes = 40 * 30 * 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(TempFaultName(c.fault));
        TempStreamConfig config = Config(host++);
        config.packing = TempPacking::Packed;
        // Short runs give the block many run headers, so faults in the first run and in the last
        // one touch different places.
        config.maxRun = 30;
        config.script = {{1, c.fault, 0}};
        Served served(config);
        ASSERT_TRUE(served.ready);
        Frame good, bad, next;
        // Frame 0 is sound, frame 1 carries the fault and frame 2 proves that the reader is still
        // aligned with the stream afterwards.
        ASSERT_TRUE(served.client.ReadFrame(good));
        ASSERT_TRUE(served.client.ReadFrame(bad, c.bodyless));
        ASSERT_TRUE(served.client.ReadFrame(next));
        EXPECT_EQ(bad.index(), 1u);
        EXPECT_EQ(next.index(), 2u);
        const std::vector<uint8_t>& b = bad.body;
        // Both sizes stay 0 when no body was read, so the index into an empty vector is never
        // taken.
        const int64_t decoded = b.size() >= 8 ? static_cast<int32_t>(U32(&b[0])) : 0;
        const int64_t blockBytes = b.size() >= 8 ? static_cast<int32_t>(U32(&b[4])) : 0;
        const int64_t sent = static_cast<int64_t>(b.size());
        std::vector<uint16_t> s;
        uint32_t longest = 0;
        switch (c.fault) {
        case TempFault::WrongSize:
            EXPECT_EQ(bad.width(), 20);
            EXPECT_EQ(bad.height(), 15);
            EXPECT_EQ(sent, 20 * 15 * 2);
            break;
        case TempFault::WrongSizeHuge:
            EXPECT_EQ(bad.width(), 65535);
            EXPECT_EQ(bad.height(), 65535);
            break;
        case TempFault::PackedSizeNegative: EXPECT_EQ(bad.packedSize(), -100); break;
        case TempFault::PackedSizeHuge: EXPECT_EQ(bad.packedSize(), 0x7FFFFFF0); break;
        // 2416 bytes are announced and really sent, 16 more than the plain frame takes.
        case TempFault::PackedSizeOversized: EXPECT_EQ(bad.packedSize(), plainBytes + 16); break;
        case TempFault::PackedDecodedBelowBlock: EXPECT_EQ(decoded, blockBytes - 1); break;
        // The smallest block with a run has 8 + 6 = 14 bytes, so 13 cannot hold a complete run
        // header.
        case TempFault::PackedBlockTooSmall: EXPECT_EQ(blockBytes, 13); EXPECT_EQ(sent, 13); break;
        case TempFault::PackedBlockBeyondReceived: EXPECT_EQ(blockBytes, sent + 10); break;
        // One sample more than the frame has: 2402 bytes instead of 2400.
        case TempFault::PackedDecodedBeyondPlane: EXPECT_EQ(decoded, plainBytes + 2); break;
        case TempFault::PackedRunsExceedDecoded:
            EXPECT_FALSE(Unpack(b, s, &longest));
            ASSERT_GE(b.size(), 14u);
            // The block ends in a run with a count of 0, which is only a start value: it adds a
            // single sample, one that the decoded size does not cover.
            EXPECT_EQ(U32(&b[b.size() - 4]), 0u);
            break;
        case TempFault::PackedRunHeaderCut: EXPECT_EQ(blockBytes, sent); EXPECT_FALSE(Unpack(b, s, &longest)); break;
        // The last run's count sits 14 bytes before the end and is 4 bytes long, so 10 bytes are
        // left for the 100 deltas it claims.
        case TempFault::PackedDeltasPastBlock: EXPECT_EQ(U32(&b[b.size() - 14]), 100u); break;
        // The first run's header starts at 8, so its count is at 10, behind the 2-byte start
        // value.
        case TempFault::PackedNegativeCount: EXPECT_EQ(static_cast<int32_t>(U32(&b[10])), -5); break;
        // Both sizes are right here, so a reader finds the defect only by adding up the samples
        // that the runs give.
        case TempFault::PackedShortRuns:
            EXPECT_EQ(decoded, plainBytes);
            EXPECT_FALSE(Unpack(b, s, &longest));
            EXPECT_EQ(blockBytes, sent);
            break;
        case TempFault::PackedNegativeDecoded: EXPECT_EQ(decoded, -2); break;
        case TempFault::PackedNegativeBlock: EXPECT_EQ(blockBytes, -8); break;
        default: break;
        }
        // This comparison depends on the order in which TempFault declares its values: the faults
        // from this one on damage the block and leave the head's packed size true. A new value has
        // to be placed on the proper side.
        if (c.fault >= TempFault::PackedDecodedBelowBlock) {
            EXPECT_EQ(bad.packedSize(), sent);
            EXPECT_LT(sent, plainBytes);  // it reaches the unpacker
        }
        EXPECT_NE(served.sim.Journal().size(), 0u);
    }
}

// A lying length: the head announces packed bytes, but the frame's plain
// samples follow and then the next frame's head.
TEST(TempStream, PackedSizeLieSendsThePlainBody) {
    testutil::NothingLeftBehind nothingLeft;
    TempStreamConfig config = Config(58);
    config.packing = TempPacking::Packed;
    config.script = {{1, TempFault::PackedSizeLie, 100000}};
    Served served(config);
    ASSERT_TRUE(served.ready);
    Frame good, bad, next;
    ASSERT_TRUE(served.client.ReadFrame(good));
    // Read without a body, because taking the announced 100000 bytes would swallow the frames that
    // follow.
    ASSERT_TRUE(served.client.ReadFrame(bad, true));
    EXPECT_EQ(bad.width(), 40);
    EXPECT_EQ(bad.packedSize(), 100000);
    // The real body is read by hand, 2400 bytes, and its checksum then shows that these are the
    // frame's own samples.
    ASSERT_TRUE(served.client.Read(bad.body, 40 * 30 * 2));
    std::vector<uint16_t> samples(40 * 30);
    memcpy(samples.data(), bad.body.data(), bad.body.size());
    EXPECT_EQ(TempStream::Checksum(samples.data(), samples.size()), bad.checksum());
    ASSERT_TRUE(served.client.ReadFrame(next));
    EXPECT_EQ(next.index(), 2u);
}

// The first connection ends after frame 0 with exactly the bytes the fault
// lets through; the next connection carries on with frame 2.
TEST(TempStream, LostConnectionIsCutAndTheNextConnectionGoesOn) {
    testutil::NothingLeftBehind nothingLeft;
    struct Case {
        TempFault fault;
        int param;
        uint32_t frameLimit;
        size_t bytesBeforeClose;
        bool listenerDown;  // refused for a while, then served again
    };
    // The byte counts are what arrives of frame 1 before the close: 60 of the head's 128 bytes, or
    // the whole head and half of the 2400-byte body, 1328 in all, or nothing.
    const Case cases[] = {
        {TempFault::CloseMidHead, 0, 3, 60, false},
        {TempFault::CloseMidBody, 0, 3, 128 + 40 * 30, false},
        {TempFault::ListenerDown, 200, 0, 0, true},
    };
    uint8_t host = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(TempFaultName(c.fault));
        TempStreamConfig config = Config(host++);
        config.script = {{1, c.fault, c.param}};
        config.frameLimit = c.frameLimit;
        TempStream sim(config);
        ASSERT_TRUE(sim.Start());
        {
            // The inner scope closes the first client before the next one connects.
            Client client;
            ASSERT_TRUE(client.Connect(config.ip, sim.Port()));
            Frame f;
            ASSERT_TRUE(client.ReadFrame(f));
            EXPECT_EQ(client.Drain(), c.bytesBeforeClose);
        }
        // Bounded retries while the listener is away.
        int attempts = 0;
        // Both a refused connect and a connection without a whole frame count as a failed attempt.
        // Each attempt uses a new client, and the 20 ms pause keeps the tries from running out at
        // once.
        bool served = false;
        while (attempts < 100 && !served) {
            ++attempts;
            Client client;
            Frame f;
            if (client.Connect(config.ip, sim.Port()) && client.ReadFrame(f)) {
                // Frame 1 went down with the first connection and is not sent again.
                EXPECT_EQ(f.index(), 2u);
                served = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        EXPECT_TRUE(served);
        sim.Stop();
        if (c.listenerDown) {
            const std::vector<std::string> j = sim.Journal();
            // A text that is missing gives the position j.size(). The first comparison would
            // therefore pass without any "listener up", which is why the second one checks that it
            // is there.
            auto at = [&](const char* text) { return std::find(j.begin(), j.end(), text) - j.begin(); };
            EXPECT_LT(at("listener down"), at("listener up"));
            EXPECT_LT(at("listener up"), static_cast<long>(j.size()));
        } else {
            // The listener stayed up: the first new connection was served.
            EXPECT_EQ(attempts, 1);
            EXPECT_EQ(sim.Connections(), 2);
        }
    }
}

TEST(TempStream, StopEndsAStreamNobodyReads) {
    testutil::NothingLeftBehind nothingLeft;
    TempStreamConfig config = Config(90);
    // A frame of 640 x 512 has 655360 bytes, and with nobody reading the bodies the socket buffers
    // soon fill up.
    config.width = 640;
    config.height = 512;
    Served served(config);
    ASSERT_TRUE(served.ready);
    std::vector<uint8_t> head;
    // Having the head shows that sending has begun before Stop is called.
    ASSERT_TRUE(served.client.Read(head, 128));
    // The simulator is now blocked sending into full buffers.
    served.sim.Stop();
    // A second Stop must return as well, although the stream has already ended.
    served.sim.Stop();
}

// A paced camera whose reader stalls drops the frames that came due too late
// instead of falling behind its clock: every index it skipped is one it counted.
TEST(TempStream, LateFramesAreDroppedAndCounted) {
    testutil::NothingLeftBehind nothingLeft;
    TempStreamConfig config = Config(91);
    config.width = 640;
    config.height = 512;
    // At 50 frames a second one is due every 20 ms, about 33 MB each second. The limit of 100
    // frames makes the run finite, so sent and dropped frames can be added up at the end.
    config.fps = 50;
    config.cycle = 4;
    config.frameLimit = 100;
    config.dropLatePeriods = 2;
    Served served(config);
    ASSERT_TRUE(served.ready);
    Frame f;
    ASSERT_TRUE(served.client.ReadFrame(f));
    EXPECT_EQ(f.index(), 0u);
    // A second of 50 frames is more than the socket buffers hold: the sender blocks.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Frame 0 was read above, so the count starts at 1 and the last index at 0.
    uint32_t received = 1, gaps = 0, last = 0;
    // After the last frame the stream holds: the read times out.
    while (last + 1 < config.frameLimit && served.client.ReadFrame(f)) {
        // The index must grow strictly; otherwise the unsigned subtraction below would wrap. Going
        // from 10 to 14 adds 3 to the gaps.
        ASSERT_GT(f.index(), last);
        gaps += f.index() - last - 1;
        last = f.index();
        ++received;
        ExpectSimFrame(config, f.index(), Samples(f), f.checksum());
    }
    served.sim.Stop();
    EXPECT_GT(served.sim.FramesDropped(), 0u);
    // Not an equality: frames dropped after the last one received leave no gap that the client
    // could see.
    EXPECT_LE(gaps, served.sim.FramesDropped());
    // Every one of the 100 frames is either received or counted as dropped, none is lost silently.
    EXPECT_EQ(received + served.sim.FramesDropped(), config.frameLimit);
    EXPECT_EQ(served.sim.FramesSent(), received);
}

// The fixed default port is bound in a network namespace of the case's own (a
// child process), so that test runs side by side never meet on it.
TEST(TempStream, DefaultPortOnItsOwnLoopbackAddress) {
    EXPECT_EQ(TempStreamConfig().port, 55503);
    // The child reports by text: an empty string is a pass, "skip: " in front means the case
    // cannot run here, and anything else is the failure shown below.
    const std::string report = testutil::RunInChild([]() -> std::string {
        // Creating a network namespace usually needs privileges, so a refusal skips the test
        // instead of failing it.
        if (unshare(CLONE_NEWNET) != 0) return std::string("skip: no private network namespace here (") + strerror(errno) + ")";
        if (system("ip link set lo up") != 0) return "cannot bring loopback up in the namespace";
        TempStreamConfig config;
        config.ip = 0x7F0004FAu;  // 127.0.4.250
        config.fps = 25;
        config.width = 8;
        config.height = 8;
        TempStream sim(config);
        if (!sim.Start()) return "the simulator does not start on 127.0.4.250:55503";
        if (sim.Port() != 55503) return "listening on " + std::to_string(sim.Port());
        Client client;
        Frame f;
        // The same frame object is filled twice, so the index checked next belongs to the second
        // frame.
        if (!client.Connect(config.ip, 55503) || !client.ReadFrame(f) || !client.ReadFrame(f)) return "no frames";
        if (f.index() != 1u) return "second frame has index " + std::to_string(f.index());
        return "";
    });
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the 6 characters of the prefix are then cut off.
    if (report.rfind("skip: ", 0) == 0) THALOX_SKIP_NEEDING(report.substr(6));
    EXPECT_EQ(report, "");
}

}  // namespace

namespace {

// Scripted sources and repeated frames: what is sent is what MakeSamples
// makes for the index, the checksum holds, and the send time only grows.
TEST(TempStreamSources, ContentsAndRepeatedFramesMatchTheirMaker) {
    struct Case {
        const char* name;
        uint32_t cycle;
        TempPacking packing;
    };
    // Ten frames are read per case, more than twice the cycles of 4 and 3, so frames that come
    // round again are checked as well.
    const Case cases[] = {{"flat", 0, TempPacking::Plain},     {"gradient", 0, TempPacking::Packed},
                          {"hotspot", 0, TempPacking::Plain},  {"noisy", 0, TempPacking::Packed},
                          {"hotspot", 4, TempPacking::Packed}, {"gradient", 3, TempPacking::Plain}};
    uint8_t host = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " cycle " + std::to_string(c.cycle));
        TempStreamConfig config = testutil::LoopbackStream(0x7F000E00u | host++, 64, 48);
        // Going through the parser ties each name to its content: a name mapped to the wrong one
        // would be compared against that content, but an unknown name fails here.
        ASSERT_TRUE(ParseTempContent(c.name, &config.content));
        config.cycle = c.cycle;
        config.packing = c.packing;
        TempStream sim(config);
        ASSERT_TRUE(sim.Start());
        Client client;
        ASSERT_TRUE(client.Connect(config.ip, sim.Port()));
        uint64_t lastSend = 0;
        for (uint32_t i = 0; i < 10; ++i) {
            Frame f;
            ASSERT_TRUE(client.ReadFrame(f));
            ASSERT_EQ(f.index(), i);
            std::vector<uint16_t> samples;
            // The head decides how to read the body, not the configuration, since a frame that
            // does not shrink is sent plain even with packing on.
            if (f.packedSize() > 0) {
                uint32_t longest = 0;
                ASSERT_TRUE(Unpack(f.body, samples, &longest));
            } else {
                samples.resize(f.body.size() / 2);
                memcpy(samples.data(), f.body.data(), f.body.size());
            }
            ExpectSimFrame(config, i, samples, f.checksum());
            const uint64_t sent = U64(&f.head[temphead::kSendTime]);
            // Equal times are allowed, as two frames may leave within one tick of the clock.
            EXPECT_GE(sent, lastSend);
            lastSend = sent;
        }
        sim.Stop();
    }
    TempContent unused;
    EXPECT_FALSE(ParseTempContent("lava", &unused));
}

}  // namespace

// The hot spot is a smooth peak: the whole-frame maximum that a reader takes as the
// 3 x 3 mean around the first hottest pixel reads within 2 % of the spot's height,
// and that pixel lies in the spot's 8 x 8 square.
TEST(TempStreamSources, HotSpotReadsNearItsPeakWhenSmoothed) {
    const struct {
        uint16_t width, height;
    } sizes[] = {{160, 120}, {256, 192}, {640, 512}, {64, 48}};
    for (const auto& size : sizes) {
        // Nothing is started here: the address is only part of the configuration, and MakeSamples
        // needs no stream.
        TempStreamConfig config = testutil::LoopbackStream(0x7F000001u, size.width, size.height);
        config.content = TempContent::HotSpot;
        // The later indices take the spot past the right edge and round again: at width 64, frame
        // 333 gives 999 % 56 = 47.
        for (uint32_t index : {0u, 1u, 7u, 40u, 333u}) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " frame " +
                         std::to_string(index));
            const std::vector<uint16_t> s = TempStream::MakeSamples(config, index);
            const size_t w = size.width, h = size.height;
            // max_element returns the first of equal maxima, which is the "first hottest pixel" a
            // reader would pick; the flat index is then split into column and row.
            const size_t at = static_cast<size_t>(std::max_element(s.begin(), s.end()) - s.begin());
            const size_t x = at % w, y = at / w;
            // The spot moves 3 pixels to the right per frame. Wrapping at w - 8 keeps its whole
            // 8-pixel width inside the row, and its top edge stays at a third of the height.
            const size_t spotX = (index * 3) % (w - 8), spotY = h / 3;
            EXPECT_TRUE(x >= spotX && x < spotX + 8 && y >= spotY && y < spotY + 8) << x << "," << y;
            // Neighbours past the frame's edge repeat the edge.
            auto at2 = [&](long px, long py) {
                // Only coordinates one step outside occur here; without the clamp, column -1 would
                // read the end of the row above.
                px = std::clamp(px, 0L, static_cast<long>(w) - 1);
                py = std::clamp(py, 0L, static_cast<long>(h) - 1);
                return s[static_cast<size_t>(py) * w + static_cast<size_t>(px)];
            };
            int64_t sum = 0;
            for (long dy = -1; dy <= 1; ++dy)
                for (long dx = -1; dx <= 1; ++dx) sum += at2(static_cast<long>(x) + dx, static_cast<long>(y) + dy);
            const double smoothed = static_cast<double>(sum) / 9.0;
            // The background rises with the row, in whole steps because the division is done on
            // integers: row 40 of 120 gives 2900 + 33 = 2933.
            const double background = 2900.0 + static_cast<double>((y * 100) / h);
            const double peak = s[at] - background;
            EXPECT_GE(peak, 1000.0);
            // Both heights are taken above the background, so its 2900 cannot hide a sharp spot:
            // with a peak of 1000 the mean of the nine pixels must reach at least 980.
            EXPECT_GE(smoothed - background, 0.98 * peak) << "peak " << s[at] << ", smoothed " << smoothed;
        }
    }
}
