// The command request function: reply table, reply checks and time-outs.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "User/WQCMD.h"
#include "Wire.h"
#include "platform/Net.h"
#include "sdk/SdkSim.h"

namespace {

using testutil::LogCapture;
using sdktest::Sim;
using sdktest::SdkTest;

class WqcmdTest : public SdkTest {
protected:
    // Fills the request with 0x11, then writes the head over its start, so length must be at least
    // the head's 4 bytes. Without a reply vector the answer lands in a 1024-byte scratch buffer. A
    // caller that passes one must size it for the whole reply, head included, because only the
    // bare pointer is handed on.
    int Send(uint16_t type, uint16_t length, std::vector<uint8_t>* reply = nullptr) {
        std::vector<uint8_t> request(length, 0x11);
        Cmd_PutHead(request.data(), type, length);
        std::vector<uint8_t> scratch(1024, 0);
        return WQCMD_SendReqAndRecvResp(sim.port.Address(), sim.port.Port(), request.data(),
                                        reply ? reply->data() : scratch.data());
    }
    void SetUp() override {
        SdkTest::SetUp();
        ASSERT_TRUE(sim.started);
    }
    Sim sim{"127.0.0.30"};
};

// The request lengths of the table; get requests are the bare head.
uint16_t RequestLength(uint16_t type) {
    // A settable record travels behind the 4-byte head, hence 4 plus the record size. kTypePlugin
    // is exempt from this rule and falls through to the fixed lengths below.
    if (const camsim::RecordKind* k = camsim::FindRecordBySet(type)) {
        if (type != camsim::kTypePlugin) return static_cast<uint16_t>(4 + k->size);
    }
    if (type == 48 || type == 56) return 72;
    if (type == 6) return 14;
    if (type == 41) return 36;
    return 4;
}

TEST_F(WqcmdTest, EveryTableTypeGetsItsReply) {
    int count = 0;
    const WqcmdReply* table = WQCMD_ReplyTable(&count);
    ASSERT_EQ(count, 65);
    for (int i = 0; i < count; ++i) {
        const WqcmdReply& e = table[i];
        SCOPED_TRACE(e.requestType);
        std::vector<uint8_t> reply(1024, 0);
        // Ends the test at the first type that fails, since the checks below need a reply that
        // arrived.
        ASSERT_EQ(Send(e.requestType, RequestLength(e.requestType), &reply), THALOX_OK);
        if (e.replyType != 0) {
            // A reply type is its request type plus one, as 8 answers 7.
            EXPECT_EQ(e.replyType, e.requestType + 1);
            EXPECT_EQ(Cmd_Get16(reply.data()), e.replyType);
            EXPECT_EQ(camsim::Camera::ReplyLength(e.requestType), e.replyLength);
        } else {
            // A replyType of 0 marks a request that gets no answer; the simulator must agree by
            // giving it length 0.
            EXPECT_EQ(camsim::Camera::ReplyLength(e.requestType), 0u);
        }
    }
}

TEST_F(WqcmdTest, UnknownTypeIsSentThenRefused) {
    EXPECT_EQ(Send(200, 4), THALOX_ERR_UNSUPPORTED);
    // The error alone does not show that anything was sent, so the simulator's journal is awaited
    // for up to 3 s before entry 0 is read.
    ASSERT_TRUE(sim.camera.WaitForJournal(1, 3000));
    EXPECT_EQ(sim.camera.JournalCopy()[0].type, 200);
}

TEST_F(WqcmdTest, NoReplyTypesDoNotWait) {
    // A silent peer keeps the connection open: a reader would run into its time-out.
    sim.camera.SetFault(6, camsim::Fault{camsim::FaultKind::Silence, 0});
    sim.camera.SetFault(41, camsim::Fault{camsim::FaultKind::Silence, 0});
    EXPECT_EQ(Send(6, 14), THALOX_OK);
    EXPECT_EQ(Send(41, 36), THALOX_OK);
}

// A request that expects a reply and gets none ends at the receive time-out
// set, neither before nor long after it.
TEST_F(WqcmdTest, SilentReplyEndsAtTheReceiveTimeout) {
    Thalox_SetTimeout(2000, 2000, 3000);
    sim.camera.SetFault(7, camsim::Fault{camsim::FaultKind::Silence, 0});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Send(7, 4), THALOX_ERR_RECEIVE);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The accepted span is 2980 to 5500 ms. An earlier end would mean that one of the 2000 ms
    // values, not the third, had cut the wait.
    EXPECT_GE(ms, 3000.0 - 20.0);
    EXPECT_LT(ms, 3000.0 + 2500.0);
}

TEST_F(WqcmdTest, ShortReplyIsLoggedWithItsFigures) {
    sim.camera.SetFault(7, camsim::Fault{camsim::FaultKind::ShortReply, 1});
    LogCapture capture;
    EXPECT_EQ(Send(7, 4), THALOX_ERR_RECEIVE);
    std::string log = LogCapture::Contents();
    EXPECT_NE(log.find("User/WQCMD"), std::string::npos) << log;
    // The fault holds back 1 of the 220 bytes, hence 219. The text is matched to the letter,
    // spelling and both line ends included, so a change of the log format must be repeated here.
    EXPECT_NE(log.find("WQCMD_SendReqAndRecvResp:\nrespSize 220, respType 8; recved 219\n\n"), std::string::npos)
        << log;
}

TEST_F(WqcmdTest, ReplyFaults) {
    struct Case {
        camsim::FaultKind kind;
        int amount;
        int expect;
    };
    // Split and delayed replies still arrive whole, so receiving has to go on until all 220 bytes
    // are in; 200 ms is well within the 2 s receive time-out.
    const Case cases[] = {
        {camsim::FaultKind::WrongType, 0, THALOX_ERR_RECEIVE},
        {camsim::FaultKind::CloseAtOnce, 0, THALOX_ERR_RECEIVE},
        {camsim::FaultKind::ShortReply, 100, THALOX_ERR_RECEIVE},
        {camsim::FaultKind::Split, 4, THALOX_OK},
        {camsim::FaultKind::Split, 10, THALOX_OK},
        {camsim::FaultKind::Delay, 200, THALOX_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        sim.camera.SetFault(7, camsim::Fault{c.kind, c.amount});
        std::vector<uint8_t> reply(220, 0);
        EXPECT_EQ(Send(7, 4, &reply), c.expect);
        if (c.expect == THALOX_OK) {
            std::vector<uint8_t> record = sim.camera.Record(7);
            // The record follows the 4-byte head. This form of std::equal takes its length from
            // record, which must not exceed the 216 bytes left in reply.
            EXPECT_TRUE(std::equal(record.begin(), record.end(), reply.begin() + 4));
        }
    }
}

// The slow cases run side by side: each waits out one time-out.
TEST_F(WqcmdTest, TimeoutsConnectAndControlXWait) {
    // Declared before the port that uses it, so it is destroyed after it.
    camsim::Camera idle;
    camsim::CommandPort never(idle);
    camsim::CommandPortOptions options;
    options.address = "127.0.0.32";
    options.port = 0;
    options.neverAccept = true;
    ASSERT_TRUE(never.Start(options));

    // A port nobody listens on: bind, learn the port, close.
    plat::Socket probe = plat::TcpSocket();
    ASSERT_TRUE(plat::Bind(probe, plat::MakeAddress(0x7F000021, 0)));
    uint16_t refusedPort = plat::LocalPort(probe);
    plat::CloseSocket(probe);

    // 2500 ms exceeds the 2 s receive time-out, so type 56 succeeds only if it is given a longer
    // wait.
    sim.camera.SetFault(56, camsim::Fault{camsim::FaultKind::Delay, 2500});
    int controlX = 0, timedOut = 0, refused = 0;
    std::thread a([&] {
        std::vector<uint8_t> reply(72);
        controlX = Send(56, 72, &reply);
    });
    std::thread b([&] {
        uint8_t request[4], reply[220];
        Cmd_PutHead(request, 7, 4);
        timedOut = WQCMD_SendReqAndRecvResp(never.Address(), never.Port(), request, reply);
    });
    uint8_t request[4], reply[220];
    Cmd_PutHead(request, 7, 4);
    refused = WQCMD_SendReqAndRecvResp(0x7F000021, refusedPort, request, reply);
    // The threads write to locals of this function, so both must end before the results are read.
    a.join();
    b.join();
    EXPECT_EQ(controlX, THALOX_OK);  // waited past the 2 s receive time-out
    EXPECT_EQ(timedOut, THALOX_ERR_CONNECT);
    EXPECT_EQ(refused, THALOX_ERR_CONNECT);
    EXPECT_TRUE(idle.JournalCopy().empty());
}

}  // namespace
