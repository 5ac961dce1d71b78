// Snapshots fetched from the simulator's snapshot port, and their files read
// back with the file functions and playback.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstring>

#include "../SdkSim.h"
#include "HandFiles.h"
#include "Preview/Snapshot.h"
#include "SnapshotPort.h"
#include "shared/ResultCodes.h"

namespace {

constexpr uint16_t kW = 160;
constexpr uint16_t kH = 120;

// A time of 0 stands for a camera that sends none; the host then fills it in, so tests that use it
// cannot compare the time with what was sent.
camsim::SnapshotConfig SnapConfig(uint64_t time) {
    camsim::SnapshotConfig c;
    c.ip = 0x7F00003Cu;  // 127.0.0.60
    c.width = kW;
    c.height = kH;
    c.time = time;
    return c;
}

// Logs in to a simulated camera whose snapshots come from a separate port object.
class Snapshot : public sdktest::SdkTest {
protected:
    Snapshot() : sim("127.0.0.60"), snap(SnapConfig(0)) {}
    void SetUp() override {
        SdkTest::SetUp();
        ASSERT_TRUE(sim.started);
        ASSERT_TRUE(snap.Start());
        LoginInfoV2 info = sim.Login();
        // The SDK learns the snapshot port at login, so the port has to be started first, and a
        // test that switches to another one has to log in again.
        info.snapshotPort = snap.Port();
        CameraBasicInfoStruct basic;
        camera = Thalox_LoginV2(&info, &basic);
        ASSERT_GE(camera, 0);
    }
    // Some tests log out or stop the port themselves, so either call may come here a second time.
    void TearDown() override {
        Thalox_Logout(camera);
        snap.Stop();
        SdkTest::TearDown();
    }
    sdktest::Sim sim;
    camsim::SnapshotPort snap;
    int camera = -1;
};

// Length of the TEMP block: two bytes a sample plus 16,684 fixed bytes, here 38,400 + 16,684 =
// 55,084.
size_t TempLength() { return static_cast<size_t>(kW) * kH * 2 + 16684; }

}  // namespace

TEST_F(Snapshot, FileOpensInBothReadersAndItsJpegDecodes) {
    const std::string path = folder.file("snap.jpg");
    ASSERT_EQ(Thalox_SaveFrame(camera, path.c_str(), 1), THALOX_OK);
    const handfile::Bytes file = handfile::ReadFile(path);
    const handfile::Bytes sent = snap.Build();
    // What is sent is a 32-byte head, the TEMP block and then the JPEG. The file has no head and
    // puts the JPEG first, so the image is compared at different offsets on the two sides.
    const size_t jpegSize = sent.size() - 32 - TempLength();
    ASSERT_EQ(file.size(), jpegSize + TempLength());
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + jpegSize, sent.begin() + 32 + TempLength()));

    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    ASSERT_EQ(tjDecompressHeader3(tj, file.data(), jpegSize, &w, &h, &sub, &space), 0);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
    EXPECT_EQ(tjDecompress2(tj, file.data(), jpegSize, grey.data(), w, 0, h, TJPF_GRAY, 0), 0);
    tjDestroy(tj);

    // The samples the simulator puts into the block. Both readers have to return them byte for
    // byte.
    const auto want = camsim::SnapshotPort::Samples(kW, kH);
    TFObject* tf = TF_Create();
    ASSERT_EQ(TF_Open(tf, path.c_str(), 1), THALOX_OK);
    TFFrame f{};
    ASSERT_EQ(TF_ReadFrame(tf, 0, &f), THALOX_OK);
    EXPECT_EQ(std::memcmp(f.temps, want.data(), want.size() * 2), 0);
    TFRawData raw{};
    ASSERT_EQ(TF_ReadRaw(tf, &raw), THALOX_OK);
    EXPECT_EQ(raw.imageSize, static_cast<int32_t>(jpegSize));
    uint64_t time = 0;
    // The configuration sent a time of 0, so a value here can only come from the host.
    std::memcpy(&time, raw.temp + 32, 8);
    EXPECT_NE(time, 0u) << "the host fills a missing time";
    TF_Free(&tf);

    PlaybackObject* pb = ThaloxPlayback_Create();
    ASSERT_EQ(ThaloxPlayback_OpenFile(pb, path.c_str(), 1), THALOX_OK);
    FrameRecord r{};
    ASSERT_EQ(ThaloxPlayback_ReadFrame(pb, 0, &r), THALOX_OK);
    EXPECT_EQ(std::memcmp(r.temps, want.data(), want.size() * 2), 0);
    SaveFrameMemInfo cover{};
    ASSERT_EQ(ThaloxPlayback_ReadCover(pb, &cover), THALOX_OK);
    EXPECT_EQ(cover.imageSize, static_cast<int32_t>(jpegSize));
    ThaloxPlayback_Free(&pb);

    // With 0 as the last argument the TEMP block is left off, and the file is just the JPEG part
    // of the first one.
    ASSERT_EQ(Thalox_SaveFrame(camera, folder.file("bare.jpg").c_str(), 0), THALOX_OK);
    EXPECT_EQ(handfile::ReadFile(folder.file("bare.jpg")), handfile::Bytes(file.begin(), file.begin() + jpegSize));
}

TEST_F(Snapshot, ToMemPointsIntoTheBufferAndKeepsTheCamerasTime) {
    // The fixture's port sends no time, so another with a fixed time takes its place, followed by
    // a new login to pass on its number.
    snap.Stop();
    camsim::SnapshotPort timed(SnapConfig(0x01DB123456789ABCull));
    ASSERT_TRUE(timed.Start());
    Thalox_Logout(camera);
    LoginInfoV2 info = sim.Login();
    info.snapshotPort = timed.Port();
    CameraBasicInfoStruct basic;
    camera = Thalox_LoginV2(&info, &basic);
    ASSERT_GE(camera, 0);
    SaveFrameMemInfo m{};
    ASSERT_EQ(Thalox_SaveFrameToMem(camera, &m), THALOX_OK);
    const handfile::Bytes sent = timed.Build();
    // A time sent by the camera is kept as it is; only a missing one is filled in.
    EXPECT_EQ(static_cast<const TempFileInfo*>(m.info)->time, 0x01DB123456789ABCull);
    EXPECT_EQ(m.head->width, kW);
    // The pointers are offsets into one block: the settings lie 128 bytes after info and the
    // temperatures 16,640 bytes after it.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(m.temps) - reinterpret_cast<uint8_t*>(m.info), 16640);
    EXPECT_EQ(static_cast<uint8_t*>(m.settings) - static_cast<uint8_t*>(m.info), 128);
    EXPECT_EQ(m.reserved32, nullptr);
    ASSERT_EQ(m.imageSize, static_cast<int32_t>(sent.size() - 32 - TempLength()));
    EXPECT_EQ(std::memcmp(m.image, sent.data() + 32 + TempLength(), m.imageSize), 0);
    // The port is local to this test, so the logout and the stop happen before it goes out of
    // scope. The -1 marks the login as gone for TearDown.
    Thalox_Logout(camera);
    timed.Stop();
    camera = -1;
}

TEST_F(Snapshot, RefusedSnapshotsTable) {
    Thalox_SetTimeout(2000, 2000, 2000);  // the shortest the SDK takes
    const int64_t full = static_cast<int64_t>(snap.Build().size());
    struct Case {
        const char* name;
        camsim::SnapshotFaults faults;
        int code;
    };
    // Starts from faults that are all at their defaults and changes one field, so each case is
    // refused for a single reason.
    auto make = [](auto edit) {
        camsim::SnapshotFaults f;
        edit(f);
        return f;
    };
    // A total of 31 is one byte less than the head alone. 32 + 100 = 132 covers the head but not
    // the block, which needs 32 + 55,084 = 55,116.
    const Case cases[] = {
        {"total 31", make([](auto& f) { f.total = 31; }), THALOX_ERR_SIZE_MISMATCH},
        {"total above the buffer", make([](auto& f) { f.total = 0x7FFFFFFF; }), THALOX_ERR_SIZE_MISMATCH},
        {"total short of the TEMP block", make([](auto& f) { f.total = 32 + 100; }), THALOX_ERR_SIZE_MISMATCH},
        {"other frame size", make([](auto& f) { f.headWidth = 320; }), THALOX_ERR_SIZE_MISMATCH},
        {"tag not TEMP", make([](auto& f) { f.tag = 0x58585858; }), THALOX_ERR_SIZE_MISMATCH},
        {"inner size differs", make([](auto& f) { f.innerWidth = 80; }), THALOX_ERR_SIZE_MISMATCH},
        {"cut off", make([&](auto& f) { f.cutAfter = static_cast<size_t>(full / 2); }), THALOX_ERR_RECEIVE},
        {"cut in the head", make([](auto& f) { f.cutAfter = 10; }), THALOX_ERR_RECEIVE},
        {"trickling", make([](auto& f) { f.trickleMs = 20; }), THALOX_ERR_RECEIVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snap.SetFaults(c.faults);
        const std::string path = folder.file("refused.jpg");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Thalox_SaveFrame(camera, path.c_str(), 1), c.code);
        // The whole fetch is bounded: two receive time-outs and a little.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5500));
        // The path is the same for every case, so a file left behind by one would also fail those
        // after it.
        EXPECT_TRUE(handfile::ReadFile(path).empty()) << "a file was written";
        // The trickling case may take up to the bound above, so it goes through one of the two
        // calls only.
        if (c.faults.trickleMs == 0) {
            SaveFrameMemInfo m{};
            EXPECT_EQ(Thalox_SaveFrameToMem(camera, &m), c.code);
        }
    }
    // After all the refusals the same login must still deliver a snapshot once the faults are
    // cleared.
    snap.SetFaults(camsim::SnapshotFaults());
    EXPECT_EQ(Thalox_SaveFrame(camera, folder.file("ok.jpg").c_str(), 1), THALOX_OK);
}

TEST_F(Snapshot, SlotsAndPorts) {
    // A slot without a login gives the same code as the impossible numbers below, and no file is
    // created.
    EXPECT_EQ(Thalox_SaveFrame(camera + 1, folder.file("free.jpg").c_str(), 1), THALOX_ERR_INDEX);
    EXPECT_TRUE(handfile::ReadFile(folder.file("free.jpg")).empty());
    EXPECT_EQ(Thalox_SaveFrame(256, folder.file("x").c_str(), 1), THALOX_ERR_INDEX);
    EXPECT_EQ(Thalox_SaveFrame(-1, folder.file("x").c_str(), 1), THALOX_ERR_INDEX);
    // The login is still valid here, so the error comes from the connection and not from the slot.
    snap.Stop();
    EXPECT_EQ(Thalox_SaveFrame(camera, folder.file("x").c_str(), 1), THALOX_ERR_CONNECT);
}

// Without the fixture nothing initialises the SDK, and that is what both calls must report,
// although slot 0 has no login either.
TEST(SnapshotNoSdk, NeedsTheSdk) {
    EXPECT_EQ(Thalox_SaveFrame(0, "/tmp/never", 1), THALOX_ERR_NOT_INITIALISED);
    SaveFrameMemInfo m{};
    EXPECT_EQ(Thalox_SaveFrameToMem(0, &m), THALOX_ERR_NOT_INITIALISED);
}

// Checks the head on its own, without a network, at the exact limits. The smallest total accepted
// is 55,116, which leaves no image; 55,115 is refused. The largest is the buffer size of
// 1,048,576, and one byte more is refused.
TEST(SnapshotCheck, HeadTable) {
    struct Case {
        const char* name;
        uint32_t total;
        uint16_t w, h;
        uint64_t buffer;
        int code;
    };
    const int64_t temp = 160 * 120 * 2 + 16684;
    const Case cases[] = {
        {"ok", static_cast<uint32_t>(32 + temp + 100), 160, 120, 1 << 20, THALOX_OK},
        {"no image is fine", static_cast<uint32_t>(32 + temp), 160, 120, 1 << 20, THALOX_OK},
        {"total 31", 31, 160, 120, 1 << 20, THALOX_ERR_SIZE_MISMATCH},
        {"one short of the block", static_cast<uint32_t>(32 + temp - 1), 160, 120, 1 << 20, THALOX_ERR_SIZE_MISMATCH},
        {"above the buffer", (1 << 20) + 1, 160, 120, 1 << 20, THALOX_ERR_SIZE_MISMATCH},
        {"width", static_cast<uint32_t>(32 + temp), 161, 120, 1 << 20, THALOX_ERR_SIZE_MISMATCH},
        {"height", static_cast<uint32_t>(32 + temp), 160, 0, 1 << 20, THALOX_ERR_SIZE_MISMATCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The total is at 0, the width at 4 and the height at 6; the other bytes stay zero.
        handfile::Bytes head(32, 0);
        handfile::Put32(head, 0, c.total);
        handfile::Put16(head, 4, c.w);
        handfile::Put16(head, 6, c.h);
        SnapshotLayout layout{};
        EXPECT_EQ(Snapshot_CheckHead(head.data(), c.buffer, 160, 120, &layout), c.code);
        // The layout is only checked for accepted heads. The image begins at 55,116, so a total of
        // 55,216 leaves 100 bytes for it.
        if (c.code == THALOX_OK) {
            EXPECT_EQ(layout.imageOffset, 32 + temp);
            EXPECT_EQ(layout.imageSize, static_cast<int64_t>(c.total) - 32 - temp);
        }
    }
}

using SnapshotSlowLink = sdktest::SdkTest;

// A 640 x 512 snapshot that takes about 6 s in steady chunks every 0.1 s, with
// receive time-outs of 2 s: it arrives whole.
TEST_F(SnapshotSlowLink, SteadySlowSnapshotArrives) {
    camsim::CameraConfig cc;
    // The camera must report the same size as the snapshot, because a frame of another size than
    // the login's is refused.
    cc.dataWidth = 640;
    cc.dataHeight = 512;
    sdktest::Sim sim("127.0.0.60", cc);
    ASSERT_TRUE(sim.started);
    camsim::SnapshotConfig sc = SnapConfig(0);
    sc.width = 640;
    sc.height = 512;
    camsim::SnapshotPort snap(sc);
    ASSERT_TRUE(snap.Start());
    LoginInfoV2 info = sim.Login();
    info.snapshotPort = snap.Port();
    CameraBasicInfoStruct basic;
    const int camera = Thalox_LoginV2(&info, &basic);
    ASSERT_GE(camera, 0);
    Thalox_SetTimeout(2000, 2000, 2000);
    const handfile::Bytes sent = snap.Build();
    camsim::SnapshotFaults slow;
    slow.trickleMs = 100;
    // Rounded up, so that the data takes at most 60 chunks, about 6 s at 100 ms each. Every pause
    // is far below the 2 s time-out, but the whole lasts longer than two of them, so a limit on
    // the total time alone would break this test.
    slow.trickleBytes = (sent.size() - 32) / 60 + 1;
    snap.SetFaults(slow);
    const std::string path = folder.file("slow.jpg");
    EXPECT_EQ(Thalox_SaveFrame(camera, path.c_str(), 1), THALOX_OK);
    const size_t temp = 640u * 512u * 2u + 16684u;
    const handfile::Bytes file = handfile::ReadFile(path);
    ASSERT_EQ(file.size(), sent.size() - 32);
    EXPECT_TRUE(std::equal(sent.begin() + 32 + temp, sent.end(), file.begin())) << "image";
    // The first 48 bytes of the block are skipped because the host writes the missing time there.
    // In the file the block comes last, so it is located from the end.
    EXPECT_TRUE(std::equal(sent.begin() + 32 + 8 + 40, sent.begin() + 32 + temp, file.begin() + (file.size() - temp) + 8 + 40))
        << "TEMP block past its time";
    // The camera and the port are local, so the fixture cannot clean them up; the logout comes
    // while the port still exists.
    Thalox_Logout(camera);
    snap.Stop();
}
