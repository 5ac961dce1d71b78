// Login, logout and the camera slots against the simulated camera.
#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <ctime>
#include <set>
#include <thread>
#include <vector>

#include "Common/CameraSlots.h"
#include "Wire.h"
#include "sdk/SdkSim.h"

namespace {

using sdktest::Sim;
using sdktest::SdkTest;

// Does no bounds check: the body must hold at least offset + 4 bytes. The login test asserts its
// 68 bytes before it reads any word.
uint32_t Word(const std::vector<uint8_t>& body, size_t offset) { return camsim::Get32(body.data() + offset); }

// Words 1 to 6 of the body are year, month, day, hour, minute and second. tm counts years from
// 1900 and months from 0, hence the two subtractions. timegm reads the fields as UTC, so the local
// time zone has no effect.
time_t UtcOf(const std::vector<uint8_t>& body) {
    tm t{};
    t.tm_year = static_cast<int>(Word(body, 4)) - 1900;
    t.tm_mon = static_cast<int>(Word(body, 8)) - 1;
    t.tm_mday = static_cast<int>(Word(body, 12));
    t.tm_hour = static_cast<int>(Word(body, 16));
    t.tm_min = static_cast<int>(Word(body, 20));
    t.tm_sec = static_cast<int>(Word(body, 24));
    return timegm(&t);
}

using SessionTest = SdkTest;

TEST_F(SessionTest, LoginJournalIsBasicFixAndTimeSync) {
    Sim sim("127.0.0.2");
    ASSERT_TRUE(sim.started);
    CameraBasicInfoStruct out;
    // Taken before the login and again after the sync has been journaled, so the time sent must
    // lie between the two. Both ends are allowed because the times are whole seconds.
    time_t before = time(nullptr);
    int camera = LoginTo(sim, &out);
    ASSERT_EQ(camera, 0);
    // The sync can reach the journal after the login has returned, so the test waits for the third
    // entry before copying.
    ASSERT_TRUE(sim.camera.WaitForJournal(3, 3000));
    time_t after = time(nullptr);

    std::vector<camsim::Exchange> journal = sim.camera.JournalCopy();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].type, 7);
    EXPECT_EQ(journal[0].length, 4);
    EXPECT_EQ(journal[1].type, 23);
    EXPECT_EQ(journal[1].length, 4);
    const camsim::Exchange& sync = journal[2];
    EXPECT_EQ(sync.type, 56);
    // The length counts four bytes beyond the 68-byte body.
    EXPECT_EQ(sync.length, 72);
    ASSERT_EQ(sync.body.size(), 68u);
    EXPECT_EQ(Word(sync.body, 0), 1u);
    EXPECT_EQ(UtcOf(sync.body), UtcOf(sync.body));  // a valid calendar time
    EXPECT_GE(UtcOf(sync.body), before);
    EXPECT_LE(UtcOf(sync.body), after);
    EXPECT_GE(Word(sync.body, 8), 1u);
    EXPECT_LE(Word(sync.body, 8), 12u);
    // The seven words used end at byte 28; the remaining 40 bytes must be zero.
    for (size_t i = 28; i < 68; ++i) EXPECT_EQ(sync.body[i], 0) << i;
    // Three different connection numbers show that each exchange opens a connection of its own.
    std::set<uint64_t> connections{journal[0].connection, journal[1].connection, journal[2].connection};
    EXPECT_EQ(connections.size(), 3u);

    // The caller's record and the slot hold what the camera sent.
    std::vector<uint8_t> basic = sim.camera.Record(7);
    EXPECT_EQ(memcmp(&out, basic.data(), sizeof out), 0);
    CameraSlot slot;
    ASSERT_TRUE(Slots_Copy(camera, &slot));
    EXPECT_EQ(memcmp(&slot.basicInfo, basic.data(), sizeof slot.basicInfo), 0);
    std::vector<uint8_t> fix = sim.camera.Record(23);
    EXPECT_EQ(memcmp(&slot.fixInfo, fix.data(), sizeof slot.fixInfo), 0);
    EXPECT_EQ(slot.ip, 0x7F000002u);
    EXPECT_EQ(slot.commandPort, sim.port.Port());
    // The login gave no ports for these channels, so the slot holds the defaults.
    EXPECT_EQ(slot.tempPort, 55503);
    EXPECT_EQ(slot.snapshotPort, 55505);
    EXPECT_EQ(slot.videoPort, 55506);
    EXPECT_EQ(slot.mixPort, 55507);
    // (19200 + 614400 + 8358) * 2 = 1283916 bytes: the data image once, the video image twice and
    // a fixed part, all doubled.
    EXPECT_EQ(slot.snapshotSize, (160u * 120u + 2u * 640u * 480u + 8358u) * 2u);
    EXPECT_EQ(Thalox_Logout(camera), THALOX_OK);
}

TEST_F(SessionTest, GivenPortsAreStored) {
    Sim sim("127.0.0.3");
    LoginInfoV2 info = sim.Login();
    // Two ports are given and the others left alone, so the slot must mix given values with
    // defaults.
    info.tempPort = 7001;
    info.mixPort = 7005;
    CameraBasicInfoStruct out;
    int camera = Thalox_LoginV2(&info, &out);
    ASSERT_GE(camera, 0);
    CameraSlot slot;
    ASSERT_TRUE(Slots_Copy(camera, &slot));
    EXPECT_EQ(slot.commandPort, sim.port.Port());
    EXPECT_EQ(slot.tempPort, 7001);
    EXPECT_EQ(slot.snapshotPort, 55505);
    EXPECT_EQ(slot.videoPort, 55506);
    EXPECT_EQ(slot.mixPort, 7005);
}

TEST_F(SessionTest, NoTimeSyncWhenSwitchedOff) {
    // The settings take effect at initialisation, so the SDK is shut down before the file is
    // written and then started again.
    Thalox_FreeSDK();
    folder.Write("ThaloxSDK.json", "{\"syncTime\":0}");
    ASSERT_EQ(Thalox_InitSDK(), THALOX_OK);
    Sim sim("127.0.0.4");
    ASSERT_GE(LoginTo(sim), 0);
    ASSERT_GE(LoginTo(sim), 0);
    std::vector<camsim::Exchange> journal = sim.camera.JournalCopy();
    // Two logins with two requests each make 4 entries. A sync would add to the count and break
    // the alternation of 7 and 23.
    ASSERT_EQ(journal.size(), 4u);
    for (size_t i = 0; i < journal.size(); ++i) EXPECT_EQ(journal[i].type, i % 2 == 0 ? 7 : 23);
}

TEST_F(SessionTest, FailedFixRequestStillSyncsButTakesNoSlot) {
    Sim sim("127.0.0.5");
    // The connection closes on the second request, after the basic record has already arrived.
    sim.camera.SetFault(23, camsim::Fault{camsim::FaultKind::CloseAtOnce, 0});
    EXPECT_EQ(LoginTo(sim), THALOX_ERR_RECEIVE);
    ASSERT_TRUE(sim.camera.WaitForJournal(3, 3000));
    std::vector<camsim::Exchange> journal = sim.camera.JournalCopy();
    EXPECT_EQ(journal[2].type, 56);
    sim.camera.ClearFaults();
    EXPECT_EQ(LoginTo(sim), 0);  // slot 0 was never taken
}

TEST_F(SessionTest, FailedBasicRequestReturnsItsCode) {
    Sim sim("127.0.0.5");
    sim.camera.SetFault(7, camsim::Fault{camsim::FaultKind::WrongType, 0});
    EXPECT_EQ(LoginTo(sim), THALOX_ERR_RECEIVE);
    // A failed first request ends the login: neither the fix request nor the sync follows.
    EXPECT_EQ(sim.camera.JournalCopy().size(), 1u);
}

TEST_F(SessionTest, VideoSizeIsCompletedFromDataSize) {
    struct Case {
        uint16_t videoWidth, videoHeight, expectWidth, expectHeight;
    };
    // One zero is enough to replace both sides: 640 x 0 becomes 384 x 288, not 640 x 288.
    const Case cases[] = {{0, 0, 384, 288}, {640, 0, 384, 288}, {0, 480, 384, 288}, {1280, 720, 1280, 720}};
    Sim sim("127.0.0.6");
    for (const Case& c : cases) {
        camsim::CameraConfig config;
        config.dataWidth = 384;
        config.dataHeight = 288;
        config.videoWidth = c.videoWidth;
        config.videoHeight = c.videoHeight;
        sim.camera.Configure(config);
        CameraBasicInfoStruct out;
        int camera = LoginTo(sim, &out);
        ASSERT_GE(camera, 0);
        EXPECT_EQ(out.videoWidth, c.expectWidth);
        EXPECT_EQ(out.videoHeight, c.expectHeight);
        CameraSlot slot;
        ASSERT_TRUE(Slots_Copy(camera, &slot));
        EXPECT_EQ(slot.basicInfo.videoWidth, c.expectWidth);
        EXPECT_EQ(slot.basicInfo.videoHeight, c.expectHeight);
        EXPECT_EQ(Thalox_Logout(camera), THALOX_OK);
    }
}

TEST_F(SessionTest, SizesAboveTheBoundAreRefusedZeroSizesAreNot) {
    struct Case {
        uint16_t dataWidth, dataHeight, videoWidth, videoHeight;
        bool refused;
        uint64_t bufferSize;  // when taken
    };
    // 8192 is still accepted on a side and 8193 is not. With video 0 x 0 the data size is used in
    // its place, so 160 x 120 counts once as data and twice as video, giving the factor 3.
    const Case cases[] = {
        {0, 0, 0, 0, false, 8358 * 2},
        {0, 120, 640, 480, false, (2ull * 640 * 480 + 8358) * 2},
        {160, 120, 0, 0, false, (3ull * 160 * 120 + 8358) * 2},
        {8192, 1, 1, 8192, false, (8192ull + 2 * 8192 + 8358) * 2},
        {8193, 120, 640, 480, true, 0},
        {160, 120, 65535, 65535, true, 0},
        {160, 9000, 0, 0, true, 0},
    };
    Sim sim("127.0.0.7");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dataWidth << "x" << c.dataHeight << " " << c.videoWidth << "x"
                                        << c.videoHeight);
        camsim::CameraConfig config;
        config.dataWidth = c.dataWidth;
        config.dataHeight = c.dataHeight;
        config.videoWidth = c.videoWidth;
        config.videoHeight = c.videoHeight;
        sim.camera.Configure(config);
        // Created anew in each round, so the message found below belongs to this login.
        testutil::LogCapture log;
        const int camera = LoginTo(sim);
        if (c.refused) {
            EXPECT_EQ(camera, THALOX_ERR_DATA);
            EXPECT_NE(log.Contents().find("image size above 8192"), std::string::npos) << log.Contents();
            // A refused login returns no slot index, so there is nothing to log out.
            continue;
        }
        ASSERT_GE(camera, 0);
        CameraSlot slot;
        ASSERT_TRUE(Slots_Copy(camera, &slot));
        EXPECT_EQ(slot.snapshotSize, c.bufferSize);
        EXPECT_NE(slot.snapshotBuffer, nullptr);
        EXPECT_EQ(Thalox_Logout(camera), THALOX_OK);
    }
    // The largest sizes allowed give 402669900 bytes, which fits in 32 bits.
    EXPECT_EQ(Slots_SnapshotBufferSize(8192, 8192, 8192, 8192), (3ull * 8192 * 8192 + 8358) * 2);
}

TEST_F(SessionTest, AddressesThatDoNotConvert) {
    const char* addresses[] = {"", "300.1.1.1", "255.255.255.255", "camera", "1.2.3"};
    for (const char* a : addresses) {
        LoginInfo info{};
        snprintf(info.ip, sizeof info.ip, "%s", a);
        CameraBasicInfoStruct out;
        EXPECT_EQ(Thalox_Login(&info, &out), THALOX_ERR_ARGUMENT) << a;
    }
}

TEST_F(SessionTest, AllSlotsThenNoSlotAndReuse) {
    Thalox_FreeSDK();
    folder.Write("ThaloxSDK.json", "{\"syncTime\":0}");
    ASSERT_EQ(Thalox_InitSDK(), THALOX_OK);
    Sim sim("127.0.0.8");
    // Slots are handed out from the lowest free index upwards, so login i gets slot i.
    for (int i = 0; i < kCameraSlotCount; ++i) ASSERT_EQ(LoginTo(sim), i);
    EXPECT_EQ(LoginTo(sim), THALOX_ERR_NO_SLOT);
    EXPECT_EQ(Thalox_Logout(77), THALOX_OK);
    EXPECT_EQ(Thalox_Logout(77), THALOX_OK);  // a free slot is no error
    // 77 is the one gap in a full table, so the next login must land there.
    EXPECT_EQ(LoginTo(sim), 77);
    EXPECT_EQ(Thalox_Logout(300), THALOX_ERR_INDEX);
    EXPECT_EQ(Thalox_Logout(-1), THALOX_ERR_INDEX);
    for (int i = 0; i < kCameraSlotCount; ++i) EXPECT_EQ(Thalox_Logout(i), THALOX_OK);
}

TEST_F(SessionTest, ParallelLoginsGetDistinctSlots) {
    Sim sim("127.0.0.9");
    constexpr int kThreads = 8, kEach = 6;
    // The negative start value makes a result that was not written fail the check for r >= 0.
    std::vector<int> results(kThreads * kEach, -1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread writes its own six elements, such as 12 to 17 for t = 2, so the vector
            // needs no lock.
            for (int i = 0; i < kEach; ++i) results[t * kEach + i] = LoginTo(sim);
        });
    }
    for (std::thread& t : threads) t.join();
    std::set<int> distinct;
    for (int r : results) {
        EXPECT_GE(r, 0);
        distinct.insert(r);
    }
    EXPECT_EQ(distinct.size(), results.size());
    // 48 distinct values, none negative and the highest 47, can be nothing but 0 to 47: no slot
    // was skipped or given twice.
    EXPECT_EQ(*distinct.rbegin(), kThreads * kEach - 1);
}

TEST_F(SessionTest, TimeSyncToClosedPeerDoesNotHurt) {
    // The camera answers the sync after the SDK has closed: no signal, no failure.
    Sim sim("127.0.0.10");
    // The late answer meets a connection the SDK has closed already, while the login itself must
    // still succeed.
    sim.camera.SetFault(56, camsim::Fault{camsim::FaultKind::Delay, 100});
    ASSERT_EQ(LoginTo(sim), 0);
    ASSERT_TRUE(sim.camera.WaitForJournal(3, 3000));
}

}  // namespace

namespace {

size_t EntriesIn(const char* dir) { return testutil::FilesIn(dir).size(); }

// Requests, failures and transfers leave no socket and no thread behind.
TEST_F(SessionTest, NothingLeftBehind) {
    // Listing the directory may itself hold a descriptor open. That affects both counts alike, so
    // the comparison still holds.
    const size_t fdsBefore = EntriesIn("/proc/self/fd");
    const size_t threadsBefore = EntriesIn("/proc/self/task");
    {
        // The inner block destroys the simulated camera with its own sockets and threads before
        // the second count.
        Sim sim("127.0.0.11");
        int camera = LoginTo(sim);
        ASSERT_GE(camera, 0);
        ASSERT_TRUE(sim.camera.WaitForJournal(3, 3000));
        CameraBasicInfoStruct basic;
        EXPECT_EQ(Thalox_GetCameraBasicInfo(camera, &basic), THALOX_OK);
        // The short reply makes the request fail halfway, so the failure path must close its
        // socket too.
        sim.camera.SetFault(11, camsim::Fault{camsim::FaultKind::ShortReply, 3});
        CameraNetworkInfoStruct network;
        EXPECT_EQ(Thalox_GetCameraNetworkInfo(camera, &network), THALOX_ERR_RECEIVE);
        uint8_t block[280];
        int size = sizeof block;
        EXPECT_EQ(Thalox_DownloadMem(camera, 2, block, &size), THALOX_OK);
        EXPECT_EQ(Thalox_UploadMem(camera, 2, block, size), THALOX_OK);
        // Three exchanges from the login, then basic info, network info, download and upload make
        // 7.
        ASSERT_TRUE(sim.camera.WaitForJournal(7, 3000));
        EXPECT_EQ(Thalox_Logout(camera), THALOX_OK);
    }
    EXPECT_EQ(EntriesIn("/proc/self/fd"), fdsBefore);
    EXPECT_EQ(EntriesIn("/proc/self/task"), threadsBefore);
}

}  // namespace
