// The demo cameras agree with themselves: the basic record and the status block
// report the size and rate the temperature stream carries, and the status block's
// temperatures are those the stream's heads report. Read through the SDK's
// record layouts and a plain stream client.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CameraSet.h"
#include "ThaloxSDK.h"
#include "Wire.h"
#include "platform/Net.h"

namespace {

int32_t HeadInt(const uint8_t* head, size_t offset) { return static_cast<int32_t>(camsim::Get32(head + offset)); }

TEST(DemoReadings, RecordsAgreeWithTheStream) {
    const struct {
        uint16_t width, height, fps;
    } streams[] = {{160, 120, 25}, {640, 512, 25}, {640, 512, 30}, {1280, 1024, 30}, {320, 256, 50}};
    uint32_t address = 0x7F004F0Bu;  // 127.0.79.11
    for (const auto& stream : streams) {
        // Camera 3 is the DMV model, the one with a status block.
        camsim::SimCameraSetup setup = camsim::DefaultCameraSetups(4, address++)[3];
        setup.discovery = false;
        setup.width = stream.width;
        setup.height = stream.height;
        setup.fps = stream.fps;
        SCOPED_TRACE(std::to_string(stream.width) + "x" + std::to_string(stream.height) + " at " +
                     std::to_string(stream.fps));
        camsim::SimCamera camera(setup);
        std::string error;
        ASSERT_TRUE(camera.Start(&error)) << error;

        plat::Socket fd = plat::TcpSocket();
        ASSERT_EQ(plat::ConnectWithTimeout(fd, plat::MakeAddress(camera.Address(), 55503), 5000), 0);
        uint8_t head[128];
        const size_t got = plat::RecvExact(fd, head, sizeof head, 10000);
        plat::CloseSocket(fd);
        ASSERT_EQ(got, sizeof head);
        namespace th = camsim::temphead;
        const int32_t fpa = HeadInt(head, th::kFpaTemp), shell = HeadInt(head, th::kShellTemp),
                      shellHW = HeadInt(head, th::kShellTempHW);

        CameraBasicInfoStruct basic;
        const std::vector<uint8_t> basicBytes = camera.Cam().Record(7);
        ASSERT_EQ(basicBytes.size(), sizeof basic);
        memcpy(&basic, basicBytes.data(), sizeof basic);
        EXPECT_EQ(basic.dataWidth, camsim::Get16(head + th::kWidth));
        EXPECT_EQ(basic.dataHeight, camsim::Get16(head + th::kHeight));
        EXPECT_EQ(basic.dataFps, stream.fps);

        DMVStatusStruct status;
        const std::vector<uint8_t> statusBytes = camera.Files().Memory(8);
        ASSERT_EQ(statusBytes.size(), sizeof status);
        memcpy(&status, statusBytes.data(), sizeof status);
        ASSERT_LT(status.resIndex, status.modeCount);
        ASSERT_LT(status.resIndex, 10);
        const CaliResItemStruct& mode = status.modes[status.resIndex];
        EXPECT_EQ(mode.width, stream.width);
        EXPECT_EQ(mode.height, stream.height);
        ASSERT_GT(mode.fpsDen, 0);
        EXPECT_EQ(mode.fpsNum, stream.fps * mode.fpsDen);
        for (uint32_t i = 0; i < status.modeCount && i < 10; ++i) {
            if (i == status.resIndex) continue;
            EXPECT_FALSE(status.modes[i].width == mode.width && status.modes[i].height == mode.height &&
                         status.modes[i].fpsNum * mode.fpsDen == mode.fpsNum * status.modes[i].fpsDen)
                << "mode " << i << " is the current one too";
        }
        // The sensors drift a little from frame to frame: within a degree.
        EXPECT_LE(std::abs(status.fpaTemp - fpa), 1000) << status.fpaTemp << " against " << fpa;
        EXPECT_LE(std::abs(status.shellTempHW - shellHW), 1000) << status.shellTempHW << " against " << shellHW;
        EXPECT_LE(std::abs(status.shellTempHW - shell), 1000) << status.shellTempHW << " against " << shell;
        camera.Stop();
    }
}

}  // namespace
