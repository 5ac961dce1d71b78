// The simulator's bias record and status block, written from the message tables,
// read back through the SDK's record layouts: a layout slip on either side shows.
#include <gtest/gtest.h>

#include <cstring>

#include "Camera.h"
#include "ServiceBlocks.h"
#include "ThaloxSDK.h"
#include "Transfer.h"

namespace {

TEST(ServiceBlocks, BiasRecordFieldsLandWhereTheRecordHasThem) {
    camsim::FpaJx r;
    // The values differ from field to field, except that itemCount shares 7 with checkTimeMin, so
    // two swapped neighbours would show up below.
    r.gsk = 1;
    r.gfid = 2;
    r.vsk = 3;
    r.vbus = 4;
    r.tint = 5;
    r.cint = 6;
    r.checkTimeMin = 7;
    r.checkVolMin = 8;
    r.checkTintMin = 9;
    // A negative value checks that the sign survives the trip through bytes.
    r.volOffset = -819;
    r.itemCount = 7;
    for (int i = 0; i < 7; ++i) {
        // Row 2, for example, holds -201, 12, 22 and 32. The extra -1 keeps row 0 from being zero,
        // which a row that was never written could match by chance.
        r.rows[i] = {static_cast<int16_t>(-100 * i - 1), static_cast<uint16_t>(10 + i), static_cast<uint16_t>(20 + i),
                     static_cast<uint16_t>(30 + i)};
    }
    const std::vector<uint8_t> bytes = camsim::FpaJxBytes(r);
    // The size must match before the copy: memcpy takes sizeof s bytes, so a shorter vector would
    // be read past its end.
    ASSERT_EQ(bytes.size(), sizeof(FPAInfoJXStruct));
    FPAInfoJXStruct s;
    memcpy(&s, bytes.data(), sizeof s);
    const int fields[][2] = {{s.gsk, 1},          {s.gfid, 2},           {s.vsk, 3},
                             {s.vbus, 4},         {s.tint, 5},           {s.cint, 6},
                             {s.check_time_min, 7}, {s.check_vol_min, 8}, {s.check_tint_min, 9},
                             {s.vol_offset, -819}, {s.item_count, 7}};
    for (size_t i = 0; i < std::size(fields); ++i) EXPECT_EQ(fields[i][0], fields[i][1]) << "field " << i;
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(s.rows[i].fpa, -100 * i - 1);
        EXPECT_EQ(s.rows[i].gsk, 10 + i);
        EXPECT_EQ(s.rows[i].tint, 20 + i);
        EXPECT_EQ(s.rows[i].gfid, 30 + i);
    }
}

TEST(ServiceBlocks, StatusBlockFieldsLandWhereTheRecordHasThem) {
    camsim::StatusBlock b;
    // Twelve modes go in but only the first ten are read back below. The block must keep its fixed
    // size all the same, and modeCount still says 12.
    for (uint16_t i = 0; i < 12; ++i) {
        b.modes.push_back({static_cast<uint16_t>(100 + i), static_cast<uint16_t>(200 + i), static_cast<uint16_t>(i),
                           static_cast<uint16_t>(i + 1), static_cast<uint16_t>(300 + i)});
    }
    b.modeCount = 12;
    b.fpaTemp = -25345;
    // 61000 is above the signed 16-bit maximum of 32767; read as such it would come back as -4536.
    b.shellTempHW = 61000;
    b.resIndex = 9;
    const std::vector<uint8_t> bytes = camsim::StatusBlockBytes(b);
    ASSERT_EQ(bytes.size(), sizeof(DMVStatusStruct));
    DMVStatusStruct s;
    memcpy(&s, bytes.data(), sizeof s);
    EXPECT_EQ(s.modeCount, 12u);
    EXPECT_EQ(s.fpaTemp, -25345);
    EXPECT_EQ(s.shellTempHW, 61000);
    EXPECT_EQ(s.resIndex, 9);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(s.modes[i].width, 100 + i);
        EXPECT_EQ(s.modes[i].height, 200 + i);
        EXPECT_EQ(s.modes[i].fpsNum, i);
        EXPECT_EQ(s.modes[i].fpsDen, i + 1);
        EXPECT_EQ(s.modes[i].tag, 300 + i);
    }
}

// Each fault: the bytes the camera holds and the transfer knobs.
TEST(ServiceBlocks, StatusBlockFaults) {
    // One camera and one transfer object serve all the cases, so each call must also replace what
    // the case before left behind: the -3 of NegativeStatus has to be 0 again for Oversized.
    camsim::Camera camera;
    camsim::Transfers transfers(camera);
    const struct {
        camsim::StatusBlockFault fault;
        size_t size;
        int32_t status;
        bool cutOff;
    } cases[] = {
        {camsim::StatusBlockFault::None, 2048, 0, false},   {camsim::StatusBlockFault::Short, 1000, 0, false},
        {camsim::StatusBlockFault::NegativeStatus, 2048, -3, false}, {camsim::StatusBlockFault::Oversized, 4096, 0, false},
        {camsim::StatusBlockFault::CutOff, 2048, 0, true},
    };
    for (const auto& c : cases) {
        camsim::ServeStatusBlock(transfers, camsim::SampleStatusBlock(), c.fault);
        EXPECT_EQ(transfers.Memory(8).size(), c.size);
        EXPECT_EQ(transfers.Knobs().status, c.status);
        EXPECT_EQ(transfers.Knobs().cutOff, c.cutOff);
    }
}

TEST(ServiceBlocks, SamplesFollowTheSoftwareId) {
    struct Case {
        const char* softwareId;
        bool bias, status;
    };
    // The last id contains Q512K but does not begin with it, and gets neither sample.
    const Case cases[] = {{"Q512K-HTB-1", true, false}, {"DMV640", false, true}, {"SIMSOFT-1.0", false, false},
                          {"XQ512K", false, false}};
    for (const Case& c : cases) {
        camsim::CameraConfig config;
        config.softwareId = c.softwareId;
        // A new camera for each id, so no sample loaded for an earlier case can satisfy a later
        // one.
        camsim::Camera camera(config);
        camsim::Transfers transfers(camera);
        camsim::LoadServiceSamples(camera, transfers);
        // Comparing the equality with the flag checks both directions: a sample loaded for the
        // wrong id fails as well as a missing one.
        EXPECT_EQ(camera.Record(120) == camsim::FpaJxBytes(camsim::SampleFpaJx()), c.bias) << c.softwareId;
        EXPECT_EQ(transfers.Memory(8) == camsim::StatusBlockBytes(camsim::SampleStatusBlock()), c.status)
            << c.softwareId;
    }
}

}  // namespace
