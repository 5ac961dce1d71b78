// The simulator's command port spoken to with plain sockets.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Camera.h"
#include "CommandPort.h"
#include "TestUtil.h"
#include "Wire.h"
#include "platform/Net.h"

namespace {

using camsim::Get16;

// The protocol's request table: request type, request length, reply length (0 = none).
struct Row {
    // Both lengths count the 4-byte head, so a request length of 4 means an empty body and a reply
    // length of 24 means 20 bytes of payload.
    uint16_t type, requestLength, replyLength;
};
// The row order matters: the first test sends the requests in this order and then compares the
// camera's journal with the table index by index.
const Row kTable[] = {
    {2, 4, 24},     {4, 4, 4},      {6, 14, 0},     {7, 4, 220},    {9, 220, 4},    {11, 4, 56},
    {13, 56, 4},    {15, 4, 20},    {17, 20, 4},    {19, 4, 16},    {21, 16, 4},    {23, 4, 76},
    {25, 76, 4},    {31, 4, 44},    {33, 44, 4},    {37, 4, 20},    {39, 20, 4},    {41, 36, 0},
    {42, 4, 20},    {44, 20, 4},    {46, 4, 8},     {48, 72, 72},   {52, 4, 132},   {54, 132, 4},
    {56, 72, 72},   {58, 4, 16},    {60, 16, 4},    {62, 4, 16},    {64, 16, 4},    {66, 4, 276},
    {68, 276, 4},   {70, 4, 52},    {72, 52, 4},    {74, 4, 132},   {76, 132, 4},   {84, 4, 92},
    {88, 4, 92},    {92, 4, 92},    {86, 92, 4},    {90, 92, 4},    {94, 92, 4},    {96, 4, 92},
    {100, 4, 92},   {104, 4, 92},   {98, 92, 4},    {102, 92, 4},   {106, 92, 4},   {108, 4, 92},
    {112, 4, 92},   {116, 4, 92},   {110, 92, 4},   {114, 92, 4},   {118, 92, 4},   {120, 4, 136},
    {122, 136, 4},  {124, 4, 36},   {126, 36, 4},   {128, 4, 68},   {130, 68, 4},   {1000, 4, 516},
    {1004, 4, 516}, {1008, 4, 516}, {1002, 516, 4}, {1006, 516, 4}, {1010, 516, 4},
};

// Gives each test a fresh camera behind a listening port on a loopback address, and a client that
// opens one connection per request.
class CommandPortTest : public testutil::NetworkTest {
protected:
    void SetUp() override {
        // The base fixture is set up before the port starts and torn down after the port has
        // stopped, so the port's whole life lies inside it.
        NetworkTest::SetUp();
        camsim::CommandPortOptions options;
        options.address = "127.0.0.40";
        // Port 0 leaves the choice to the system, which avoids clashes with ports in use. Clients
        // must therefore connect to port.Port(), not to the number in the options.
        options.port = 0;
        ASSERT_TRUE(port.Start(options));
        ASSERT_NE(port.Port(), 0);
    }
    void TearDown() override {
        port.Stop();
        NetworkTest::TearDown();
    }
    plat::Socket Connect() {
        plat::Socket fd = plat::TcpSocket();
        // An EXPECT is used because gtest's ASSERT macros return without a value and cannot stand
        // in a function that returns a socket. After a failed connect the test goes on and its
        // later checks fail too.
        EXPECT_EQ(plat::ConnectWithTimeout(fd, plat::MakeAddress(port.Address(), port.Port()), 2000), 0);
        return fd;
    }
    // Sends one request and reads up to want bytes of the reply (or until the port closes).
    std::vector<uint8_t> Exchange(uint16_t type, const std::vector<uint8_t>& body, size_t want = 4096) {
        // The head is the type and then the total length, 16 bits each with the low byte first.
        // Type 15 with no body goes out as 15, 0, 4, 0.
        std::vector<uint8_t> request(4 + body.size());
        camsim::Put16(request.data(), type);
        camsim::Put16(request.data() + 2, static_cast<uint16_t>(request.size()));
        std::copy(body.begin(), body.end(), request.begin() + 4);
        plat::Socket fd = Connect();
        EXPECT_TRUE(plat::SendAll(fd, request.data(), request.size()));
        // The default of 4096 is larger than the longest reply in the table, 516 bytes. The read
        // therefore goes on past the expected end, and surplus bytes would show up in the size the
        // tests check.
        std::vector<uint8_t> reply(want);
        reply.resize(plat::RecvExact(fd, reply.data(), reply.size(), 2000));
        plat::CloseSocket(fd);
        return reply;
    }
    // The port is built on a reference to the camera, so the camera must be declared first:
    // members are destroyed in reverse order, and the port goes before the camera it uses.
    camsim::Camera camera;
    camsim::CommandPort port{camera};
};

TEST_F(CommandPortTest, EveryRequestTypeGetsItsReply) {
    for (const Row& row : kTable) {
        SCOPED_TRACE(row.type);
        // The table's length includes the head, so 4 is taken off: type 13 with length 56 sends 52
        // zero bytes.
        std::vector<uint8_t> reply = Exchange(row.type, std::vector<uint8_t>(row.requestLength - 4, 0));
        // For types 6 and 41 the right outcome is a connection that yields no bytes at all.
        if (row.replyLength == 0) {
            EXPECT_TRUE(reply.empty());
            continue;
        }
        ASSERT_EQ(reply.size(), row.replyLength);
        EXPECT_EQ(Get16(reply.data()), row.type + 1);
        EXPECT_EQ(Get16(reply.data() + 2), row.replyLength);
    }
    std::vector<camsim::Exchange> journal = camera.JournalCopy();
    ASSERT_EQ(journal.size(), std::size(kTable));
    // Exchange opens a new connection each time, so the set of connection numbers must be as large
    // as the journal. A number used twice would make it smaller.
    std::set<uint64_t> connections;
    for (size_t i = 0; i < journal.size(); ++i) {
        EXPECT_EQ(journal[i].type, kTable[i].type);
        EXPECT_EQ(journal[i].length, kTable[i].requestLength);
        EXPECT_EQ(journal[i].body.size(), kTable[i].requestLength - 4u);
        connections.insert(journal[i].connection);
    }
    EXPECT_EQ(connections.size(), journal.size());
}

TEST_F(CommandPortTest, SetThenGetReturnsTheSetBytes) {
    for (const camsim::RecordKind& k : camsim::RecordKinds()) {
        // The plug-in record is written and read through one request type, with an op word in
        // front, so the set-then-get pair of this loop does not fit it. It is tested after the
        // loop.
        if (k.getType == camsim::kTypePlugin) continue;
        SCOPED_TRACE(k.getType);
        std::vector<uint8_t> record(k.size);
        // The set type is mixed in so that records of different kinds hold different bytes, and a
        // reply taken from the wrong record is noticed. With set type 9, byte 2 is 2 * 3 + 9 = 15.
        for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i * 3 + k.setType);
        std::vector<uint8_t> ack = Exchange(k.setType, record);
        ASSERT_EQ(ack.size(), 4u);
        std::vector<uint8_t> reply = Exchange(k.getType, {});
        ASSERT_EQ(reply.size(), 4u + k.size);
        EXPECT_TRUE(std::equal(record.begin(), record.end(), reply.begin() + 4));
    }
    // The plug-in record: op 2 stores, op 0 reads back.
    std::vector<uint8_t> body(68, 0);
    camsim::Put32(body.data(), 2);
    for (size_t i = 4; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> reply = Exchange(48, body);
    ASSERT_EQ(reply.size(), 72u);
    EXPECT_EQ(camsim::Get32(reply.data() + 4), 2u);
    reply = Exchange(48, std::vector<uint8_t>(68, 0));
    EXPECT_EQ(camsim::Get32(reply.data() + 4), 0u);
    // The op word fills the first 4 bytes of the body, so the stored 64 bytes start at 4 there and
    // at 8 in the reply, behind head and op.
    EXPECT_TRUE(std::equal(body.begin() + 4, body.end(), reply.begin() + 8));
}

TEST_F(CommandPortTest, BasicRecordCarriesConfigAndPattern) {
    camsim::CameraConfig config;
    config.cameraId = "CAM-42";
    config.softwareId = "T2048M-7";
    config.dataWidth = 256;
    config.dataHeight = 192;
    config.dataFps = 30;
    config.dataRatio = 2;
    config.sendRatio = 0;
    config.videoWidth = 0;
    config.videoHeight = 0;
    // The port is already running here, so the reply shows that a later Configure reaches the
    // record without a restart.
    camera.Configure(config);
    std::vector<uint8_t> reply = Exchange(7, {});
    ASSERT_EQ(reply.size(), 220u);
    // Skips the head, so the offsets below are those of the record itself.
    const uint8_t* r = reply.data() + 4;
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 0), "CAM-42");
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 144), "T2048M-7");
    EXPECT_EQ(Get16(r + 176), 256);
    EXPECT_EQ(Get16(r + 178), 192);
    EXPECT_EQ(Get16(r + 180), 30);
    EXPECT_EQ(Get16(r + 182), 2);
    EXPECT_EQ(Get16(r + 184), 0);
    EXPECT_EQ(Get16(r + 212), 0);
    EXPECT_EQ(Get16(r + 214), 0);
    // Bytes that no configured value covers must hold the pattern for request type 7 at their own
    // offset.
    for (size_t i : {187u, 188u, 189u}) EXPECT_EQ(r[i], camsim::PatternByte(7, i));
    for (size_t i = 192; i < 212; ++i) EXPECT_EQ(r[i], camsim::PatternByte(7, i));
}

TEST_F(CommandPortTest, FaultKnobs) {
    // The count is the number of bytes held back: 56 - 1 = 55.
    camera.SetFault(11, camsim::Fault{camsim::FaultKind::ShortReply, 1});
    EXPECT_EQ(Exchange(11, {}).size(), 55u);
    camera.SetFault(11, camsim::Fault{camsim::FaultKind::WrongType, 0});
    std::vector<uint8_t> reply = Exchange(11, {});
    ASSERT_EQ(reply.size(), 56u);
    // An intact reply to type 11 would carry 12, one more than the request.
    EXPECT_EQ(Get16(reply.data()), 13);
    camera.SetFault(11, camsim::Fault{camsim::FaultKind::CloseAtOnce, 0});
    EXPECT_TRUE(Exchange(11, {}).empty());
    // Splitting or delaying changes only how the bytes arrive. The client collects the pieces
    // within its 2000 ms limit, so the full 56 bytes are still expected.
    camera.SetFault(11, camsim::Fault{camsim::FaultKind::Split, 3});
    EXPECT_EQ(Exchange(11, {}).size(), 56u);
    camera.SetFault(11, camsim::Fault{camsim::FaultKind::Delay, 100});
    EXPECT_EQ(Exchange(11, {}).size(), 56u);
    camera.ClearFaults();
    EXPECT_EQ(Exchange(11, {}).size(), 56u);

    // Silence: nothing arrives while the connection stays open.
    camera.SetFault(15, camsim::Fault{camsim::FaultKind::Silence, 0});
    plat::Socket fd = Connect();
    uint8_t request[4] = {15, 0, 4, 0};
    ASSERT_TRUE(plat::SendAll(fd, request, sizeof request));
    // A closed connection would also make the socket readable, so a result of 0 tells silence
    // apart from CloseAtOnce.
    EXPECT_EQ(plat::WaitReadable(fd, 300), 0);
    plat::CloseSocket(fd);
}

TEST_F(CommandPortTest, ControlXCodes) {
    std::vector<uint8_t> body(68, 0);
    camsim::Put32(body.data(), 2);
    // The gear level comes back in the second word of the reply body. The first word repeats the
    // request's 2 until an answer code is set, and then carries that code instead.
    camera.SetGearLevel(5);
    std::vector<uint8_t> reply = Exchange(56, body);
    ASSERT_EQ(reply.size(), 72u);
    EXPECT_EQ(camsim::Get32(reply.data() + 4), 2u);
    EXPECT_EQ(camsim::Get32(reply.data() + 8), 5u);
    camera.SetControlXAnswerCode(7);
    reply = Exchange(56, body);
    EXPECT_EQ(camsim::Get32(reply.data() + 4), 7u);
}

// Stands outside the fixture because that one starts a port that does accept. The leftover check
// is declared first and so is destroyed last, after the port and the camera are gone.
TEST(CommandPortListener, NeverAcceptingListenerTimesConnectsOut) {
    testutil::NothingLeftBehind nothingLeft;
    camsim::Camera camera;
    camsim::CommandPort port(camera);
    camsim::CommandPortOptions options;
    options.address = "127.0.0.41";
    options.port = 0;
    options.neverAccept = true;
    ASSERT_TRUE(port.Start(options));
    plat::Socket fd = plat::TcpSocket();
    EXPECT_EQ(plat::ConnectWithTimeout(fd, plat::MakeAddress(port.Address(), port.Port()), 300), -1);
    plat::CloseSocket(fd);
    port.Stop();
    EXPECT_TRUE(camera.JournalCopy().empty());
}

}  // namespace
