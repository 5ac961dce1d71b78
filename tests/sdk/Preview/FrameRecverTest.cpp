// The frame receiver against the simulated temperature stream port.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Preview/FrameRecverTcp.h"
#include "Preview/FrameRing.h"
#include "TempStreamUtil.h"
#include "TestUtil.h"
#include "shared/Log.h"

namespace {

using namespace camsim;
using testutil::LoopbackStream;

struct RecverRingDeleter {
    void operator()(FrameRing* ring) const { FrameRing_Free(ring); }
};
struct RecverDeleter {
    void operator()(FrameRecverTcp* r) const { FR_Free(&r); }
};

uint32_t HeadWord(const FrameHead* head, size_t offset) {
    uint32_t v;
    memcpy(&v, reinterpret_cast<const uint8_t*>(head) + offset, sizeof v);
    return v;
}

class FrameRecverTest : public testutil::NetworkTest {
protected:
    void TearDown() override {
        receiver_.reset();
        if (sim_) sim_->Stop();
        NetworkTest::TearDown();
    }

    // Starts the simulator on its own loopback address and connects to it.
    void Start(TempStreamConfig config, uint8_t host) {
        config.ip = 0x7F000300u | host;  // 127.0.3.host
        config.port = 0;
        config_ = config;
        sim_ = std::make_unique<TempStream>(config);
        ASSERT_TRUE(sim_->Start());
        ring_.reset(FrameRing_CreateTemp(config.width, config.height));
        ASSERT_NE(ring_, nullptr);
        receiver_.reset(FR_Create(config.width, config.height));
        ASSERT_NE(receiver_, nullptr);
        ASSERT_EQ(FR_Connect(receiver_.get(), config_.ip, sim_->Port()), THALOX_OK);
    }

    int Receive() {
        slot_ = FrameRing_WriteSlot(ring_.get());
        const int code = FR_Recv(receiver_.get(), slot_);
        if (code == THALOX_OK) FrameRing_Advance(ring_.get());
        return code;
    }

    // Checks the frame in the last slot against what the simulator made for
    // its index; returns the index.
    uint32_t CheckFrame() {
        const FrameHead* head = slot_->head;
        EXPECT_EQ(head->width, config_.width);
        EXPECT_EQ(head->height, config_.height);
        EXPECT_EQ(head->type, 2);
        const uint32_t index = HeadWord(head, temphead::kFrameIndex);
        const size_t count = size_t{config_.width} * config_.height;
        std::vector<uint16_t> got(count);
        memcpy(got.data(), slot_->temps, count * 2);
        testutil::ExpectSimFrame(config_, index, got, HeadWord(head, temphead::kChecksum));
        return index;
    }

    // Receives the next frame and checks that it is frame `index`, whole.
    void ExpectNextFrame(uint32_t index) {
        ASSERT_EQ(Receive(), THALOX_OK) << "awaiting frame " << index;
        EXPECT_EQ(CheckFrame(), index);
    }

    // Reconnects until a frame arrives (the simulator may still be between
    // connections); bounded in time.
    int ReconnectAndReceive() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
        while (std::chrono::steady_clock::now() < deadline) {
            if (FR_Connect(receiver_.get(), config_.ip, sim_->Port()) == THALOX_OK) {
                const int code = Receive();
                if (code == THALOX_OK) return code;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return THALOX_ERR_RECEIVE;
    }

    static bool Logged(const std::string& text) {
        return testutil::LogCapture::Contents().find(text) != std::string::npos;
    }

    testutil::LogCapture log_;  // declared first: outlives the receiver and the simulator
    TempStreamConfig config_;
    std::unique_ptr<TempStream> sim_;
    std::unique_ptr<FrameRing, RecverRingDeleter> ring_;
    std::unique_ptr<FrameRecverTcp, RecverDeleter> receiver_;
    FrameRecord* slot_ = nullptr;
};

TEST_F(FrameRecverTest, PlainAndPackedFramesArriveByteExact) {
    struct Case {
        const char* what;
        uint16_t w, h;
        TempPacking packing;
        TempContent content;
        int maxRun;
        bool expectPacked;
    };
    const Case cases[] = {
        {"plain", 64, 48, TempPacking::Plain, TempContent::Smooth, 0, false},
        {"packed, one run", 64, 48, TempPacking::Packed, TempContent::Smooth, 0, true},
        {"packed, runs of 15", 64, 48, TempPacking::Packed, TempContent::Smooth, 15, true},
        {"packed, wrapping deltas", 33, 7, TempPacking::Packed, TempContent::Wrap, 0, true},
        {"packed, lone spikes", 640, 4, TempPacking::Packed, TempContent::Spikes, 0, true},
        {"noisy, packing does not pay", 64, 48, TempPacking::Packed, TempContent::Noisy, 0, false},
        {"one pixel", 1, 1, TempPacking::Packed, TempContent::Smooth, 0, false},
        {"camera size", 640, 512, TempPacking::Packed, TempContent::Smooth, 200, true},
    };
    uint8_t host = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempStreamConfig config = LoopbackStream(0, c.w, c.h);
        config.packing = c.packing;
        config.content = c.content;
        config.maxRun = c.maxRun;
        Start(config, host++);
        uint64_t lastStamp = 0;
        for (uint32_t i = 0; i < 20; ++i) {
            ASSERT_NO_FATAL_FAILURE(ExpectNextFrame(i));
            EXPECT_EQ(slot_->head->packedSize != 0, c.expectPacked);
            if (i > 0) {
                EXPECT_GT(slot_->head->timestamp, lastStamp);
            }
            lastStamp = slot_->head->timestamp;
        }
        // Delivered frames went round the ring's slots in order.
        EXPECT_EQ(ring_->writeCount, 20u);
        EXPECT_EQ(slot_, &ring_->records[19 & 15]);
        receiver_.reset();
        sim_->Stop();
    }
}

TEST_F(FrameRecverTest, PacedStreamKeepsItsOrder) {
    TempStreamConfig config = LoopbackStream(0, 80, 60);
    config.fps = 200;
    config.packing = TempPacking::Packed;
    Start(config, 30);
    for (uint32_t i = 0; i < 10; ++i) ASSERT_NO_FATAL_FAILURE(ExpectNextFrame(i));
    // 100-ns units at 200 frames a second.
    EXPECT_EQ(ring_->records[9].head->timestamp - ring_->records[8].head->timestamp, 50000u);
}

TEST_F(FrameRecverTest, MalformedFrameIsRefusedAndNextFrameIsIntact) {
    struct Case {
        TempFault fault;
        int code;
        const char* logged;  // expected in the log, or null
        int param = 0;
    };
    const Case cases[] = {
        // A head of another size or a length that cannot be the body's: alignment is lost.
        {TempFault::WrongSize, THALOX_ERR_RECEIVE, "invalid header, width 32, height 24"},
        {TempFault::WrongSizeHuge, THALOX_ERR_RECEIVE, "invalid header, width 65535, height 65535"},
        {TempFault::WrongSize, THALOX_ERR_RECEIVE, "invalid header, width 64, height 24", (64 << 16) | 24},
        {TempFault::WrongSize, THALOX_ERR_RECEIVE, "invalid header, width 32, height 48", (32 << 16) | 48},
        {TempFault::PackedSizeNegative, THALOX_ERR_RECEIVE, "invalid packed size -100"},
        {TempFault::PackedSizeHuge, THALOX_ERR_RECEIVE, "invalid packed size 2147483632"},
        {TempFault::PackedSizeOversized, THALOX_ERR_RECEIVE, "invalid packed size 6160"},
        {TempFault::PackedSizeLie, THALOX_ERR_RECEIVE, "invalid packed size 33554432"},
        // Packing that saves nothing, exactly the plain size: never sent, so not a body's length.
        {TempFault::PackedSizeLie, THALOX_ERR_RECEIVE, "invalid packed size 6144", 64 * 48 * 2},
        {TempFault::PackedDecodedBelowBlock, THALOX_ERR_DATA, nullptr},
        {TempFault::PackedBlockTooSmall, THALOX_ERR_DATA, nullptr},
        {TempFault::PackedBlockBeyondReceived, THALOX_ERR_DATA, nullptr},
        {TempFault::PackedDecodedBeyondPlane, THALOX_ERR_DATA, nullptr},
        {TempFault::PackedRunsExceedDecoded, THALOX_ERR_DATA, nullptr},
        {TempFault::PackedRunHeaderCut, THALOX_ERR_DATA, nullptr},
        {TempFault::PackedDeltasPastBlock, THALOX_ERR_DATA, nullptr},
        {TempFault::PackedNegativeCount, THALOX_ERR_DATA, nullptr},
        {TempFault::PackedShortRuns, THALOX_ERR_DATA, nullptr},
        {TempFault::PackedNegativeDecoded, THALOX_ERR_DATA, nullptr},
        {TempFault::PackedNegativeBlock, THALOX_ERR_DATA, nullptr},
    };
    uint8_t host = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(TempFaultName(c.fault));
        TempStreamConfig config = LoopbackStream(0, 64, 48);
        config.packing = TempPacking::Packed;
        config.maxRun = 40;
        config.script = {{2, c.fault, c.param}, {5, c.fault, c.param}};
        Start(config, host++);
        ASSERT_NO_FATAL_FAILURE(ExpectNextFrame(0));
        ASSERT_NO_FATAL_FAILURE(ExpectNextFrame(1));
        EXPECT_EQ(Receive(), c.code);
        if (c.code == THALOX_ERR_DATA) {
            // Same connection: the very next frame, whole.
            ASSERT_NO_FATAL_FAILURE(ExpectNextFrame(3));
            ASSERT_NO_FATAL_FAILURE(ExpectNextFrame(4));
            EXPECT_EQ(Receive(), c.code);
            ASSERT_NO_FATAL_FAILURE(ExpectNextFrame(6));
        } else {
            // The stream could not stay aligned: the receiver gave the connection up.
            EXPECT_EQ(Receive(), THALOX_ERR_STATE);
            ASSERT_EQ(ReconnectAndReceive(), THALOX_OK);
            EXPECT_GT(CheckFrame(), 2u);
        }
        if (c.logged) {
            EXPECT_TRUE(Logged(c.logged));
            EXPECT_TRUE(Logged("Preview/FrameRecverTcp,"));
            EXPECT_TRUE(Logged(",FR_Recv:\n"));
        }
        receiver_.reset();
        sim_->Stop();
    }
}

TEST_F(FrameRecverTest, HeadOfAnotherSizeIsLoggedWithItsSizeAndEndsTheConnection) {
    TempStreamConfig config = LoopbackStream(0, 640, 512);
    config.script = {{0, TempFault::WrongSize, (320 << 16) | 240}};
    Start(config, 60);
    EXPECT_EQ(Receive(), THALOX_ERR_RECEIVE);
    EXPECT_TRUE(Logged("invalid header, width 320, height 240\n\n"));
    EXPECT_EQ(Receive(), THALOX_ERR_STATE);
    ASSERT_EQ(ReconnectAndReceive(), THALOX_OK);
    EXPECT_GE(CheckFrame(), 1u);
}

// A connection lost after frame 0: the receive fails with its cause logged,
// a closed receiver refuses to receive, and a new connection goes on with
// the stream. Cases that wait out the 2 s receive time-out run as tests of
// their own.
struct LossCase {
    const char* name;
    TempFault fault;
    int param;            // milliseconds of the stall or the listener's pause
    uint8_t host;
    const char* logged;   // expected in the log, or null
    bool exact;           // the second connection starts with frame 2
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class ConnectionLoss : public FrameRecverTest, public testing::WithParamInterface<LossCase> {};

TEST_P(ConnectionLoss, IsReportedAndReconnectSucceeds) {
    const LossCase& c = GetParam();
    TempStreamConfig config = LoopbackStream(0, 64, 48);
    config.script = {{1, c.fault, c.param}};
    Start(config, c.host);
    ASSERT_NO_FATAL_FAILURE(ExpectNextFrame(0));
    EXPECT_EQ(Receive(), THALOX_ERR_RECEIVE);
    if (c.logged) {
        EXPECT_TRUE(Logged(c.logged));
    }
    FR_Close(receiver_.get());
    EXPECT_EQ(Receive(), THALOX_ERR_STATE);
    ASSERT_EQ(ReconnectAndReceive(), THALOX_OK);
    const uint32_t index = CheckFrame();
    if (c.exact) {
        EXPECT_EQ(index, 2u);
        EXPECT_EQ(sim_->Connections(), 2);
    } else {
        // The simulator may still be busy with the lost connection's frame.
        EXPECT_GE(index, 2u);
        EXPECT_GE(sim_->Connections(), 2);
    }
}

const LossCase kLossCases[] = {
    {"CloseMidHead", TempFault::CloseMidHead, 0, 70, "recv header error, 0", true},
    {"CloseMidBody", TempFault::CloseMidBody, 0, 71, "recv data error", true},
    // EAGAIN (11): the 2 s receive time-out.
    {"StallBeforeHead", TempFault::StallBeforeHead, 2400, 80, "recv header error, 11", false},
    {"StallMidBody", TempFault::StallMidBody, 2400, 81, "recv data error", false},
    {"ListenerDown", TempFault::ListenerDown, 300, 90, nullptr, false},
};
INSTANTIATE_TEST_SUITE_P(Faults, ConnectionLoss, testing::ValuesIn(kLossCases),
                         [](const testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

// A frame that trickles in (each byte well within the 2 s receive time-out) is
// bounded as a whole: after a grace of two receive time-outs it must keep up the
// minimum average rate, else the connection counts as lost, as for a lying head.
TEST_F(FrameRecverTest, TrickledFrameIsALostConnection) {
    struct Case {
        int bytesPerSecond;
        uint8_t host;
    };
    for (const Case& c : {Case{1, 110}, Case{4, 111}, Case{1000, 112}}) {
        SCOPED_TRACE(c.bytesPerSecond);
        TempStreamConfig config = LoopbackStream(0, 64, 48);
        config.script = {{1, TempFault::Trickle, c.bytesPerSecond}};
        Start(config, c.host);
        ASSERT_NO_FATAL_FAILURE(ExpectNextFrame(0));
        EXPECT_EQ(Receive(), THALOX_ERR_RECEIVE);
        // The SDK's own account of where it gave up.
        const std::string log = testutil::LogCapture::Contents();
        const size_t at = log.rfind("frame too slow, ");
        ASSERT_NE(at, std::string::npos);
        long long bytes = -1, ms = -1;
        ASSERT_EQ(sscanf(log.c_str() + at, "frame too slow, %lld bytes in %lld ms", &bytes, &ms), 2);
        EXPECT_GE(ms, 2 * kFrameRecvIoMs);
        EXPECT_LT(ms, 2 * kFrameRecvIoMs + 1000);
        EXPECT_LT(bytes, 128 + 64 * 48 * 2);
        // The receiver closed the connection; a new one brings the next frames.
        EXPECT_EQ(Receive(), THALOX_ERR_STATE);
        ASSERT_EQ(ReconnectAndReceive(), THALOX_OK);
        EXPECT_GE(CheckFrame(), 2u);
        receiver_.reset();
        sim_->Stop();
    }
}

TEST_F(FrameRecverTest, WakeInterruptsBlockedReceive) {
    TempStreamConfig config = LoopbackStream(0, 16, 16);
    config.frameLimit = 1;  // then silence on an open connection
    Start(config, 100);
    ASSERT_EQ(Receive(), THALOX_OK);
    int code = THALOX_OK;
    std::thread receiving([&] { code = Receive(); });
    FR_Wake(receiver_.get());
    receiving.join();
    EXPECT_EQ(code, THALOX_ERR_RECEIVE);
    // Woken by the shutdown (the peer-closed reading), not by the time-out.
    EXPECT_TRUE(Logged("recv header error, 0"));
    EXPECT_FALSE(Logged("recv header error, 11"));
    // A stopping receiver does not connect again.
    EXPECT_EQ(FR_Connect(receiver_.get(), config_.ip, sim_->Port()), THALOX_ERR_CONNECT);
}

TEST(FrameRecver, CreateConnectAndState) {
    testutil::NothingLeftBehind nothingLeft;
    EXPECT_EQ(FR_Create(0, 10), nullptr);
    EXPECT_EQ(FR_Create(10, 0), nullptr);
    EXPECT_EQ(FR_Create(4097, 4096), nullptr);
    FrameRecverTcp* largest = FR_Create(4096, 4096);  // exactly the most pixels a stream may have
    EXPECT_NE(largest, nullptr);
    FR_Free(&largest);
    FrameRecverTcp* r = FR_Create(640, 512);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 640);
    EXPECT_EQ(r->height, 512);
    EXPECT_EQ(r->plainBytes, 655360);
    EXPECT_EQ(r->sock.load(), plat::kInvalidSocket);
    std::unique_ptr<FrameRing, RecverRingDeleter> ring(FrameRing_CreateTemp(640, 512));
    EXPECT_EQ(FR_Recv(r, &ring->records[0]), THALOX_ERR_STATE);
    // Nothing listens on this loopback port: refused.
    plat::Socket probe = plat::TcpSocket();
    ASSERT_TRUE(plat::Bind(probe, plat::MakeAddress(0x7F000365u, 0)));
    const uint16_t port = plat::LocalPort(probe);
    plat::CloseSocket(probe);
    EXPECT_EQ(FR_Connect(r, 0x7F000365u, port), THALOX_ERR_CONNECT);
    EXPECT_EQ(FR_Recv(r, &ring->records[0]), THALOX_ERR_STATE);
    FR_Close(r);
    FR_Free(&r);
    EXPECT_EQ(r, nullptr);
    FR_Free(&r);
}

// What the previews reach the receiver through: each entry does its own step.
TEST_F(FrameRecverTest, OperationsTableServesAStream) {
    const FrameReceiverOps& ops = g_frameRecverTcpOps;
    TempStreamConfig config = LoopbackStream(0, 64, 48);
    config.fps = 100;
    Start(config, 70);
    receiver_.reset();
    FrameRecverTcp* r = ops.create(64, 48);
    ASSERT_NE(r, nullptr);
    receiver_.reset(r);
    EXPECT_EQ(ops.create(0, 48), nullptr);
    slot_ = FrameRing_WriteSlot(ring_.get());
    EXPECT_EQ(ops.recv(r, slot_), THALOX_ERR_STATE);
    ASSERT_EQ(ops.connect(r, config_.ip, sim_->Port()), THALOX_OK);
    ASSERT_EQ(ops.recv(r, slot_), THALOX_OK);
    CheckFrame();  // whole, as the simulator made it
    ops.close(r);
    EXPECT_EQ(ops.recv(r, slot_), THALOX_ERR_STATE);
    // Closed, not woken: it connects again; woken, it never does.
    ASSERT_TRUE(testutil::WaitUntil([&] { return ops.connect(r, config_.ip, sim_->Port()) == THALOX_OK; }, 5000));
    ops.wake(r);
    EXPECT_NE(ops.recv(r, slot_), THALOX_OK);
    EXPECT_EQ(ops.connect(r, config_.ip, sim_->Port()), THALOX_ERR_CONNECT);
    receiver_.release();
    ops.free(&r);
    EXPECT_EQ(r, nullptr);
}

}  // namespace
