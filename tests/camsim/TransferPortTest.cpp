// The simulator's transfer exchanges spoken to with plain sockets.
#include <gtest/gtest.h>

#include <vector>

#include "Camera.h"
#include "CommandPort.h"
#include "TestUtil.h"
#include "Transfer.h"
#include "Wire.h"
#include "platform/Net.h"

namespace {

// Runs a simulated camera's command port on a loopback address for each test. Exchange plays the
// client: it builds one raw request, sends it on a new connection and returns the bytes of the
// answer. The tests check those bytes, and look into transfers to see what was kept.
class TransferPortTest : public testutil::NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        transfers.Attach(port);
        camsim::CommandPortOptions options;
        options.address = "127.0.0.42";
        // Port 0 lets the system pick a free port; Exchange asks port.Port() for the real one.
        options.port = 0;
        ASSERT_TRUE(port.Start(options));
    }
    void TearDown() override {
        port.Stop();
        NetworkTest::TearDown();
    }
    // Sends a request of 32-bit fields (and data), returns everything sent back until close.
    std::vector<uint8_t> Exchange(uint16_t type, std::vector<int32_t> fields, const std::vector<uint8_t>& data = {}) {
        std::vector<uint8_t> request(4 + 4 * fields.size());
        camsim::Put16(request.data(), type);
        // The length counts the header and the fields but not the data after them: an upload of
        // {2, 280} announces 12 bytes and sends 292.
        camsim::Put16(request.data() + 2, static_cast<uint16_t>(request.size()));
        for (size_t i = 0; i < fields.size(); ++i) camsim::Put32(&request[4 + 4 * i], static_cast<uint32_t>(fields[i]));
        request.insert(request.end(), data.begin(), data.end());
        plat::Socket fd = plat::TcpSocket();
        EXPECT_EQ(plat::ConnectWithTimeout(fd, plat::MakeAddress(port.Address(), port.Port()), 2000), 0);
        EXPECT_TRUE(plat::SendAll(fd, request.data(), request.size()));
        std::vector<uint8_t> reply(1 << 16);
        // The buffer is far larger than the longest reply expected here (12 + 2048 bytes), so the
        // read comes back short and its count trims the buffer.
        reply.resize(plat::RecvExact(fd, reply.data(), reply.size(), 1000));
        plat::CloseSocket(fd);
        return reply;
    }
    // Declared first because port and transfers are built from it; members are destroyed in
    // reverse order, so it also outlives them.
    camsim::Camera camera;
    camsim::CommandPort port{camera};
    camsim::Transfers transfers{camera};
};

// Reads a signed field, so that error codes below zero can be tested. The reply must hold four
// bytes from offset on.
int32_t Field(const std::vector<uint8_t>& reply, size_t offset) {
    return static_cast<int32_t>(camsim::Get32(reply.data() + offset));
}

TEST_F(TransferPortTest, MemoryBlocksHaveTheirSizes) {
    const std::pair<int32_t, size_t> expected[] = {{2, 280}, {3, 656}, {4, 656}, {5, 1088}, {7, 696}, {8, 2048}};
    for (const auto& block : expected) {
        std::vector<uint8_t> reply = Exchange(78, {block.first});
        // 12 bytes come before the data: the 4-byte header, the status and the size. The loop
        // below indexes by this size, so a mismatch has to stop the test.
        ASSERT_EQ(reply.size(), 12 + block.second);
        EXPECT_EQ(camsim::Get16(reply.data()), 79);
        EXPECT_EQ(Field(reply, 4), 0);
        EXPECT_EQ(Field(reply, 8), static_cast<int32_t>(block.second));
        for (size_t i = 0; i < block.second; ++i) {
            ASSERT_EQ(reply[12 + i], camsim::PatternByte(static_cast<uint16_t>(block.first), i));
        }
    }
    std::vector<uint8_t> unknown = Exchange(78, {6});
    // A block number outside the table still gets a complete answer: a negative status and no
    // data.
    ASSERT_EQ(unknown.size(), 12u);
    EXPECT_LT(Field(unknown, 4), 0);
}

TEST_F(TransferPortTest, UploadsAreKeptAndCheckedAgainstTheBlockSize) {
    std::vector<uint8_t> data(280, 0x42);
    std::vector<uint8_t> reply = Exchange(80, {2, 280}, data);
    ASSERT_EQ(reply.size(), 8u);
    EXPECT_EQ(camsim::Get16(reply.data()), 81);
    EXPECT_EQ(Field(reply, 4), 0);
    EXPECT_EQ(transfers.Memory(2), data);
    // Here the announced count and the data agree with each other, but block 2 takes 280 bytes.
    // The refusal must leave the earlier contents in place.
    reply = Exchange(80, {2, 100}, std::vector<uint8_t>(100, 1));
    EXPECT_LT(Field(reply, 4), 0);
    EXPECT_EQ(transfers.Memory(2), data);

    std::vector<uint8_t> file(5000);
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i);
    reply = Exchange(35, {9, 5000}, file);
    ASSERT_EQ(reply.size(), 8u);
    EXPECT_EQ(camsim::Get16(reply.data()), 36);
    std::vector<uint8_t> stored;
    // Three exchanges have been made by now. The file is looked up once the journal has caught up
    // with them, not straight after the reply.
    ASSERT_TRUE(camera.WaitForJournal(3, 2000));
    ASSERT_TRUE(transfers.UploadedFile(9, &stored));
    EXPECT_EQ(stored, file);
}

TEST_F(TransferPortTest, DownloadKnobs) {
    transfers.SetFile(1, std::vector<uint8_t>(1000, 7));
    struct Case {
        camsim::TransferKnobs knobs;
        int32_t status, announced;
        size_t dataBytes;
    };
    camsim::TransferKnobs plain, cut, more, negative, trailing, refused;
    // Each set departs from plain in one knob, so a wrong reply points to that knob. With a file
    // of 1000 bytes, cut still announces 1000 but sends 500, more announces 1024, and trailing
    // sends 1003.
    cut.cutOff = true;
    more.announceExtra = 24;
    negative.negativeSize = true;
    trailing.trailingBytes = 3;
    refused.status = -1;
    const Case cases[] = {{plain, 0, 1000, 1000}, {cut, 0, 1000, 500},    {more, 0, 1024, 1000},
                          {negative, 0, -1, 1000}, {trailing, 0, 1000, 1003}, {refused, -1, 0, 0}};
    for (const Case& c : cases) {
        transfers.SetKnobs(c.knobs);
        std::vector<uint8_t> reply = Exchange(50, {1});
        // Guards the reads up to offset 8 and the subtraction below, which would wrap around for a
        // reply under 12 bytes.
        ASSERT_GE(reply.size(), 12u);
        EXPECT_EQ(camsim::Get16(reply.data()), 51);
        EXPECT_EQ(Field(reply, 4), c.status);
        EXPECT_EQ(Field(reply, 8), c.announced);
        EXPECT_EQ(reply.size() - 12, c.dataBytes);
    }
}

}  // namespace
