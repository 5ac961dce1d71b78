// The demo cameras (the simulator's camera set) report what a real camera would:
// every settings group reads inside its option lists, the calibration tables and
// downloaded files pass the SDK's own checks, and a set is served back.
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CameraSet.h"
#include "sdk/SdkSim.h"

namespace {

using sdktest::SdkTest;

// A field passes if a terminator lies within its size and no byte before it is below 0x20. An
// empty string passes, and a field filled to its last byte without a terminator fails.
bool IsText(const char* field, size_t size) {
    // Searching with the field's size keeps the loop below inside the field even when the
    // terminator is absent.
    const void* end = memchr(field, 0, size);
    if (end == nullptr) return false;
    for (const char* p = field; p != end; ++p) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
        // text would be taken for control characters.
        if (static_cast<unsigned char>(*p) < 0x20) return false;
    }
    return true;
}

// Each test gets its own running simulated camera and a login to it. The tests talk to it through
// the SDK handle in camera and use basicInfo, filled at login, as the reference for sizes and the
// camera's id.
class DemoCameraTest : public SdkTest {
protected:
    // The address must be known before the setup is built, and the simulator must be running
    // before the login. A failed ASSERT here makes GoogleTest skip the test body but still run
    // TearDown.
    void SetUp() override {
        SdkTest::SetUp();
        // Each case on an address of its own (127.0.44.x): CTest runs them side by side on the default ports.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        address = 0x7F002C00u | (1u + static_cast<uint32_t>(std::hash<std::string>()(name) % 250u));
        camsim::SimCameraSetup setup = camsim::DefaultCameraSetups(1, address)[0];
        setup.discovery = false;
        sim = std::make_unique<camsim::SimCamera>(setup);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        LoginInfo info;
        memset(&info, 0, sizeof info);
        snprintf(info.ip, sizeof info.ip, "%s", setup.address.c_str());
        camera = Thalox_Login(&info, &basicInfo);
        ASSERT_GE(camera, 0);
    }
    // Logout comes first, while the simulator can still answer. If SetUp stopped before the login,
    // camera is still -1 and there is nothing to log out.
    void TearDown() override {
        if (camera >= 0) Thalox_Logout(camera);
        sim.reset();
        SdkTest::TearDown();
    }
    // The kind is part of the name, so one test can download several kinds without overwriting an
    // earlier one. EXPECT is used because ASSERT cannot return from a function with a result; the
    // path comes back even after a failure.
    std::string Download(int kind) {
        const std::string path = folder.path() + "/download-" + std::to_string(kind);
        EXPECT_EQ(Thalox_DownloadFile(camera, path.c_str(), kind), 0) << "file kind " << kind;
        return path;
    }
    // Fetches a memory block and stores it as a file, for checks that take a path. The camera must
    // deliver exactly size bytes; a shorter block is reported, not trimmed.
    std::string DownloadBlock(int block, size_t size) {
        std::vector<uint8_t> bytes(size);
        // Goes in as the buffer's capacity and comes back as the number of bytes delivered.
        int got = static_cast<int>(size);
        EXPECT_EQ(Thalox_DownloadMem(camera, block, bytes.data(), &got), 0) << "block " << block;
        EXPECT_EQ(got, static_cast<int>(size));
        const std::string path = folder.path() + "/block-" + std::to_string(block);
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        return path;
    }
    // A pointer, because the simulator can be built only once SetUp has worked out the address,
    // and must be gone before the base class tears down.
    std::unique_ptr<camsim::SimCamera> sim;
    CameraBasicInfoStruct basicInfo{};
    uint32_t address = 0;
    int camera = -1;
};

// Each record starts zeroed and its read is an ASSERT, so the range checks never judge a record
// that was not delivered.
TEST_F(DemoCameraTest, EverySettingsGroupReadsInsideItsLists) {
    CameraNetworkInfoStruct net{};
    ASSERT_EQ(Thalox_GetCameraNetworkInfo(camera, &net), 0);
    EXPECT_EQ(net.staticIp, address);
    EXPECT_EQ(net.mtu, 1500);
    EXPECT_NE(net.subnetMask, 0u);

    FixInfoStruct fix{};
    ASSERT_EQ(Thalox_GetFixInfo(camera, &fix), 0);
    // The strict lower bound also catches a record left at zero; humidity below may really be
    // zero.
    EXPECT_GT(fix.globalEmissivity, 0.0f);
    EXPECT_LE(fix.globalEmissivity, 1.0f);
    EXPECT_GE(fix.relativeHumidity, 0.0f);
    EXPECT_LE(fix.relativeHumidity, 100.0f);
    EXPECT_GT(fix.targetDistance, 0.0f);
    EXPECT_GT(fix.infraredWindowTrans, 0.0f);
    EXPECT_LE(fix.infraredWindowTrans, 1.0f);

    TvoutInfoStruct tv{};
    ASSERT_EQ(Thalox_GetTvoutInfo(camera, &tv), 0);
    EXPECT_LE(tv.paletteType, 10);
    EXPECT_TRUE(tv.zoom == 1 || tv.zoom == 2 || tv.zoom == 4 || tv.zoom == 8);
    EXPECT_TRUE(tv.strechType >= 1 && tv.strechType <= 3);
    EXPECT_LE(tv.ct_type, 4);
    EXPECT_LE(tv.temp2gray, 50);
    EXPECT_LT(tv.man_temp0, tv.man_temp1);
    // The finite check is needed for infinity, which would pass the comparison with zero.
    EXPECT_TRUE(std::isfinite(tv.gain) && tv.gain > 0.0f);
    EXPECT_GT(tv.h264_bitrate, 0);

    CameraTimeInfoStruct time{};
    ASSERT_EQ(Thalox_GetCameraTimeInfo(camera, &time), 0);
    EXPECT_TRUE(IsText(time.ntpServer, sizeof time.ntpServer));
    EXPECT_TRUE(IsText(time.ntpServer2, sizeof time.ntpServer2));
    EXPECT_STREQ(time.timeZone, "Asia/Shanghai");

    CameraOSDInfoStruct osd{};
    ASSERT_EQ(Thalox_GetCameraOSDInfo(camera, &osd), 0);
    EXPECT_TRUE(IsText(osd.loc_name, sizeof osd.loc_name));
    EXPECT_LE(osd.loc_enable, 1);
    EXPECT_LE(osd.time_enable, 1);

    SerialPortInfoStruct serial{};
    ASSERT_EQ(Thalox_GetSerialPortInfo(camera, &serial), 0);
    EXPECT_LE(serial.usage, 1);
    EXPECT_LE(serial.baudRate, 6);
    EXPECT_TRUE(serial.dataBits >= 5 && serial.dataBits <= 8);
    EXPECT_LE(serial.stopBits, 1);
    EXPECT_LE(serial.parity, 2);

    GpioInfoStruct gpio{};
    ASSERT_EQ(Thalox_GetGpioInfo(camera, &gpio), 0);
    EXPECT_LE(gpio.input0, 2);
    EXPECT_LE(gpio.input1, 2);
    EXPECT_LE(gpio.output0, 1);
    EXPECT_LE(gpio.output1, 1);

    CameraPluginInfoStruct plugin{};
    ASSERT_EQ(Thalox_GetCameraPluginInfo(camera, &plugin), 0);
    // The accepted values have a gap: 2 is refused, so a plain upper bound would not do.
    EXPECT_TRUE(plugin.modbus_enable == 0 || plugin.modbus_enable == 1 || plugin.modbus_enable == 3);
    EXPECT_LE(plugin.wqdatavm_enable, 1);
    EXPECT_TRUE(IsText(plugin.username, sizeof plugin.username));
    EXPECT_TRUE(IsText(plugin.password, sizeof plugin.password));

    FFCInfoStruct ffc{};
    ASSERT_EQ(Thalox_GetFFCInfo(camera, &ffc), 0);
    EXPECT_GT(ffc.time_interval_sec, 0);

    DestripInfoStruct destrip{};
    // These two records are judged by the SDK's own validity functions first, then tied to the
    // frame size reported at login.
    ASSERT_EQ(Thalox_GetInfo(camera, 11, &destrip, sizeof destrip), 0);
    EXPECT_EQ(IRDestrip_IsValid(&destrip), 1);
    EXPECT_EQ(destrip.width, basicInfo.dataWidth);
    DenoiseInfoStruct denoise{};
    ASSERT_EQ(Thalox_GetInfo(camera, 12, &denoise, sizeof denoise), 0);
    EXPECT_EQ(IRDenoise_IsValid(&denoise), 1);
    EXPECT_EQ(denoise.height, basicInfo.dataHeight);

    GB28181InfoStruct gb{};
    int size = sizeof gb;
    ASSERT_EQ(Thalox_DownloadMem(camera, 2, &gb, &size), 0);
    EXPECT_EQ(gb.headVersion, 20230222);
    // In this list the arrays decay to pointers, so sizeof would give a pointer's size; the length
    // is therefore written out.
    for (const char* text : {gb.serverId, gb.serverIp, gb.deviceId, gb.streamId, gb.username, gb.password})
        EXPECT_TRUE(IsText(text, 32));
    EXPECT_TRUE(gb.serverPort > 0 && gb.serverPort < 65536);
}

// Only two fields of a record read from the camera are changed, to the highest values the range
// test allows. The comparison covers the whole record, so the untouched fields must survive as
// well.
TEST_F(DemoCameraTest, SetRecordsAreServedBack) {
    SerialPortInfoStruct serial{};
    ASSERT_EQ(Thalox_GetSerialPortInfo(camera, &serial), 0);
    serial.baudRate = 6;
    serial.parity = 2;
    ASSERT_EQ(Thalox_SetSerialPortInfo(camera, &serial), 0);
    SerialPortInfoStruct back{};
    ASSERT_EQ(Thalox_GetSerialPortInfo(camera, &back), 0);
    EXPECT_EQ(memcmp(&serial, &back, sizeof back), 0);
}

TEST_F(DemoCameraTest, DownloadedFilesAndTablesPassTheirChecks) {
    // The ".bad" list of the camera's own bad pixels fits the camera.
    BadFileCheck expect{};
    memcpy(expect.cameraId, basicInfo.cameraId, sizeof expect.cameraId);
    expect.width = basicInfo.dataWidth;
    expect.height = basicInfo.dataHeight;
    // The temporary path string lives until the end of the full expression, so its c_str() stays
    // valid during the check.
    EXPECT_EQ(Com_CheckFile(Download(6).c_str(), &expect), 0);
    EXPECT_EQ(GaoWen_CheckFile(Download(11).c_str(), basicInfo.cameraId), 0);

    const std::string log = Download(3);
    FILE* f = fopen(log.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char line[256] = {};
    // Only the first line is examined, up to 255 characters; the camera's id must appear in it.
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    fclose(f);
    EXPECT_NE(strstr(line, basicInfo.cameraId), nullptr) << line;

    FixDist* fixDist = FixDist_Create();
    ASSERT_NE(fixDist, nullptr);
    // An EXPECT, so that the object is freed even when the table is refused.
    EXPECT_EQ(FixDist_Init(fixDist, DownloadBlock(7, sizeof(FixDistFileStruct)).c_str(), 100, 0), 0);
    FixDist_Free(&fixDist);

    CustFileStruct cust{};
    int size = sizeof cust;
    ASSERT_EQ(Thalox_DownloadMem(camera, 3, &cust, &size), 0);
    // The count is checked before it bounds the indexing below. A table of one item is accepted
    // and skips the loop.
    ASSERT_TRUE(cust.itemCount >= 1 && cust.itemCount <= 16);
    for (int i = 1; i < cust.itemCount; ++i) {
        // Both columns must rise strictly; two equal neighbours fail.
        EXPECT_LT(cust.items[i - 1].blackbody, cust.items[i].blackbody);
        EXPECT_LT(cust.items[i - 1].temp, cust.items[i].temp);
    }
}

TEST_F(DemoCameraTest, UploadedFileIsDownloadedAgain) {
    const std::string bin = folder.path() + "/firmware.bin";
    FILE* f = fopen(bin.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("firmware image", f);
    fclose(f);
    ASSERT_EQ(Thalox_UploadFile(camera, bin.c_str(), 0), 0);
    // An upload has no closing answer: the camera stores it once its last byte is in.
    std::vector<uint8_t> stored;
    // Gives up after about five seconds of sleeping. If the file never arrives, stored stays empty
    // and the size check below fails.
    for (int waited = 0; waited < 5000 && !sim->Files().UploadedFile(0, &stored); waited += 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // fputs writes no terminator, so 14 bytes are expected. The content itself is compared after
    // the download.
    ASSERT_EQ(stored.size(), strlen("firmware image"));
    std::string back;
    f = fopen(Download(0).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char text[64] = {};
    back = fgets(text, sizeof text, f) ? text : "";
    fclose(f);
    EXPECT_EQ(back, "firmware image");
}

}  // namespace
