// File and memory-block transfer against the simulated camera.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "User/ConfigFile.h"
#include "Wire.h"
#include "sdk/SdkSim.h"

namespace {

using testutil::LogCapture;
using sdktest::Sim;
using sdktest::LoggedInTest;

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

class TransferTest : public LoggedInTest {
protected:
    TransferTest() : LoggedInTest("127.0.0.50", 777) {}
    std::string WriteLocal(const std::string& name, const std::vector<uint8_t>& bytes) {
        folder.Write(name, std::string(bytes.begin(), bytes.end()));
        return folder.file(name);
    }
    // Names in the folder that start with prefix.
    std::vector<std::string> Leftovers(const std::string& prefix) {
        std::vector<std::string> found;
        for (const std::string& n : testutil::FilesIn(folder.path())) {
            if (n.rfind(prefix, 0) == 0) found.push_back(n);
        }
        return found;
    }
};

TEST_F(TransferTest, UploadArrivesByteExact) {
    const std::vector<uint8_t> image = Noise(5 * (1 << 20) / 2);  // 2.5 MiB
    std::string path = WriteLocal("DEDUZ-fw.bin", image);
    // The second camera reads slowly through a small window: the SDK's sends
    // come back partial and must be finished.
    camsim::CommandPortOptions narrow;
    narrow.receiveBuffer = 32 * 1024;
    narrow.maxSegment = 1400;
    Sim slowSim("127.0.0.52", camsim::CameraConfig(), narrow);
    camsim::TransferKnobs slowKnobs;
    slowKnobs.slowReader = true;
    slowSim.transfers.SetKnobs(slowKnobs);
    int slowCamera = LoginTo(slowSim);
    ASSERT_GE(slowCamera, 0);
    ASSERT_TRUE(slowSim.camera.WaitForJournal(3, 3000));
    slowSim.camera.ClearJournal();

    struct Case {
        Sim* sim;
        int camera;
    };
    for (const Case& c : {Case{&sim, camera}, Case{&slowSim, slowCamera}}) {
        SCOPED_TRACE(c.sim->address);
        uint64_t partialBefore = Transfer_PartialSendCount();
        ASSERT_EQ(Thalox_UploadFile(c.camera, path.c_str(), 0), THALOX_OK);
        ASSERT_TRUE(c.sim->camera.WaitForJournal(1, 5000));
        std::vector<uint8_t> stored;
        ASSERT_TRUE(c.sim->transfers.UploadedFile(0, &stored));
        EXPECT_TRUE(stored == image);
        camsim::Exchange e = c.sim->camera.JournalCopy().back();
        EXPECT_EQ(e.type, 35);
        EXPECT_EQ(e.length, 12);
        EXPECT_EQ(camsim::Get32(e.body.data()), 0u);
        EXPECT_EQ(camsim::Get32(e.body.data() + 4), image.size());
        EXPECT_EQ(e.dataBytes, image.size());
        if (c.sim == &slowSim) {
            EXPECT_GT(Transfer_PartialSendCount(), partialBefore);
        }
    }
}

TEST_F(TransferTest, RefusedUploadSendsNoData) {
    std::string path = WriteLocal("x.bad", Noise(1000));
    camsim::TransferKnobs knobs;
    knobs.status = -1;
    sim.transfers.SetKnobs(knobs);
    EXPECT_EQ(Thalox_UploadFile(camera, path.c_str(), 6), THALOX_ERR_UNSUPPORTED);
    ASSERT_TRUE(sim.camera.WaitForJournal(1, 3000));
    EXPECT_EQ(sim.camera.JournalCopy()[0].dataBytes, 0u);
    std::vector<uint8_t> stored;
    EXPECT_FALSE(sim.transfers.UploadedFile(6, &stored));
    EXPECT_EQ(Thalox_UploadMem(camera, 2, Noise(280).data(), 280), THALOX_ERR_UNSUPPORTED);
}

TEST_F(TransferTest, LocalFileProblemsComeBeforeConnecting) {
    EXPECT_EQ(Thalox_UploadFile(camera, folder.file("missing.bin").c_str(), 0), THALOX_ERR_OPEN_FILE);
    // Past the protocol's 32-bit size: a sparse file costs no disk.
    std::string big = folder.file("big.bin");
    FILE* f = fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(1) << 31), 0);
    fclose(f);
    EXPECT_EQ(Thalox_UploadFile(camera, big.c_str(), 0), THALOX_ERR_FILE_FORMAT);
    EXPECT_TRUE(sim.camera.JournalCopy().empty());
    EXPECT_EQ(Thalox_UploadFile(camera + 1, big.c_str(), 0), THALOX_ERR_INDEX);
    EXPECT_EQ(Thalox_UploadFile(-1, big.c_str(), 0), THALOX_ERR_INDEX);
}

TEST_F(TransferTest, DownloadWritesTheWholeFile) {
    const std::vector<uint8_t> log = Noise(3 * (1 << 20) + 123);
    sim.transfers.SetFile(3, log);
    std::string target = folder.file("camera.log");
    ASSERT_EQ(Thalox_DownloadFile(camera, target.c_str(), 3), THALOX_OK);
    EXPECT_TRUE(ReadFile(target) == log);
    EXPECT_EQ(Leftovers("camera.log").size(), 1u);

    // Bytes beyond the announced size are never taken.
    camsim::TransferKnobs knobs;
    knobs.trailingBytes = 100;
    sim.transfers.SetKnobs(knobs);
    ASSERT_EQ(Thalox_DownloadFile(camera, target.c_str(), 3), THALOX_OK);
    EXPECT_EQ(ReadFile(target).size(), log.size());

    // A size of 0 or less gives an empty file.
    knobs = camsim::TransferKnobs();
    knobs.negativeSize = true;
    sim.transfers.SetKnobs(knobs);
    ASSERT_EQ(Thalox_DownloadFile(camera, target.c_str(), 3), THALOX_OK);
    EXPECT_TRUE(ReadFile(target).empty());
}

TEST_F(TransferTest, FailedDownloadLeavesNoFile) {
    sim.transfers.SetFile(11, Noise(200000));
    std::string target = folder.file("table.gaowen");
    struct Case {
        const char* name;
        camsim::TransferKnobs knobs;
        int expect;
    };
    camsim::TransferKnobs cut, more, refused;
    cut.cutOff = true;
    more.announceExtra = 5000;
    refused.status = -3;
    const Case cases[] = {{"cut off", cut, THALOX_ERR_RECEIVE},
                          {"announced more than sent", more, THALOX_ERR_RECEIVE},
                          {"refused", refused, THALOX_ERR_UNSUPPORTED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.transfers.SetKnobs(c.knobs);
        EXPECT_EQ(Thalox_DownloadFile(camera, target.c_str(), 11), c.expect);
        EXPECT_FALSE(Exists(target));
        EXPECT_TRUE(Leftovers("table.gaowen").empty());
    }
    sim.transfers.SetKnobs(camsim::TransferKnobs());
    EXPECT_EQ(Thalox_DownloadFile(camera, folder.file("no/such/folder/x").c_str(), 11), THALOX_ERR_OPEN_FILE);
    EXPECT_EQ(Thalox_DownloadFile(camera, target.c_str(), 99), THALOX_ERR_UNSUPPORTED);  // nothing of that kind
}

TEST_F(TransferTest, EveryMemoryBlockRoundTrips) {
    // The simulator journals an exchange once it is over, which may be after
    // the SDK returned: wait for counts, never clear.
    size_t exchanges = 0;
    for (const auto& block : camsim::Transfers::MemoryBlocks()) {
        SCOPED_TRACE(block.first);
        std::vector<uint8_t> initial = sim.transfers.Memory(block.first);
        std::vector<uint8_t> buffer(4096, 0xEE);
        int size = static_cast<int>(buffer.size());
        ASSERT_EQ(Thalox_DownloadMem(camera, block.first, buffer.data(), &size), THALOX_OK);
        ASSERT_EQ(size, static_cast<int>(block.second));
        EXPECT_TRUE(std::equal(initial.begin(), initial.end(), buffer.begin()));
        EXPECT_EQ(buffer[block.second], 0xEE);

        std::vector<uint8_t> written = Noise(block.second);
        ASSERT_EQ(Thalox_UploadMem(camera, block.first, written.data(), static_cast<int>(written.size())), THALOX_OK);
        exchanges += 2;
        ASSERT_TRUE(sim.camera.WaitForJournal(exchanges, 3000));
        EXPECT_EQ(sim.transfers.Memory(block.first), written);
        size = static_cast<int>(block.second);
        std::vector<uint8_t> back(block.second);
        ASSERT_EQ(Thalox_DownloadMem(camera, block.first, back.data(), &size), THALOX_OK);
        EXPECT_EQ(back, written);
        exchanges += 1;
    }
    GB28181InfoStruct gb;
    int size = sizeof gb;
    ASSERT_EQ(Thalox_DownloadMem(camera, 2, &gb, &size), THALOX_OK);
    EXPECT_EQ(size, 280);
}

TEST_F(TransferTest, MemoryDownloadRules) {
    std::vector<uint8_t> buffer(1024, 0xEE);
    int size = 1024;
    EXPECT_EQ(Thalox_DownloadMem(camera, 8, buffer.data(), &size), THALOX_ERR_NO_MEMORY);
    EXPECT_EQ(size, 1024);
    EXPECT_EQ(buffer, std::vector<uint8_t>(1024, 0xEE));

    camsim::TransferKnobs knobs;
    knobs.negativeSize = true;
    sim.transfers.SetKnobs(knobs);
    size = 1024;
    EXPECT_EQ(Thalox_DownloadMem(camera, 2, buffer.data(), &size), THALOX_ERR_RECEIVE);
    knobs = camsim::TransferKnobs();
    knobs.cutOff = true;
    sim.transfers.SetKnobs(knobs);
    EXPECT_EQ(Thalox_DownloadMem(camera, 2, buffer.data(), &size), THALOX_ERR_RECEIVE);
    knobs = camsim::TransferKnobs();
    knobs.status = -1;
    sim.transfers.SetKnobs(knobs);
    EXPECT_EQ(Thalox_DownloadMem(camera, 2, buffer.data(), &size), THALOX_ERR_UNSUPPORTED);
    EXPECT_EQ(Thalox_DownloadMem(camera, 2, buffer.data(), nullptr), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(Thalox_UploadMem(camera, 2, buffer.data(), -5), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(Thalox_DownloadMem(camera + 1, 2, buffer.data(), &size), THALOX_ERR_INDEX);
}

TEST_F(TransferTest, ConnectFailureIsLogged) {
    sim.port.Stop();
    LogCapture capture;
    std::vector<uint8_t> buffer(300);
    int size = 300;
    EXPECT_EQ(Thalox_DownloadMem(camera, 2, buffer.data(), &size), THALOX_ERR_CONNECT);
    EXPECT_NE(LogCapture::Contents().find("User/ConfigFile"), std::string::npos);
    EXPECT_NE(LogCapture::Contents().find("Thalox_DownloadMem:\nconnect to 127.0.0.50 error\n\n"), std::string::npos)
        << LogCapture::Contents();
}

}  // namespace
