// File and memory-block transfer against the simulated camera.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <chrono>
#include <climits>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Common/Progress.h"
#include "User/ConfigFile.h"
#include "Wire.h"
#include "platform/Clock.h"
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
        uint64_t partialBefore = Progress_PartialSendCount();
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
            EXPECT_GT(Progress_PartialSendCount(), partialBefore);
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

// A camera that trickles its data (each byte well within the receive time-out)
// cannot hold the download, whatever size it announces: after a grace of two
// receive time-outs the transfer must keep up the minimum average rate.
TEST_F(TransferTest, TricklingDownloadEndsAtItsDeadline) {
    struct Case {
        const char* name;
        size_t bytes;
        int trickleMs;
        int32_t announceExtra;
    };
    const Case cases[] = {
        {"announces what it sends", 40, 150, 0},                          // 6 s for the whole file
        {"announces 2 GiB", 10, 1500, INT32_MAX - 10},                    // 15 s for the bytes it sends
    };
    Thalox_SetTimeout(2000, 2000, 2000);
    const int64_t graceMs = 2 * 2000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        sim.camera.ClearJournal();
        const std::vector<uint8_t> data = Noise(c.bytes);
        sim.transfers.SetFile(3, data);
        camsim::TransferKnobs knobs;
        knobs.trickleMs = c.trickleMs;
        knobs.announceExtra = c.announceExtra;
        sim.transfers.SetKnobs(knobs);
        const std::string target = folder.file("camera.log");
        const int64_t start = plat::MonotonicMillis();
        EXPECT_EQ(Thalox_DownloadFile(camera, target.c_str(), 3), THALOX_ERR_RECEIVE);
        const int64_t took = plat::MonotonicMillis() - start;
        EXPECT_GE(took, graceMs - 100);
        EXPECT_LT(took, graceMs + 2500);
        EXPECT_FALSE(Exists(target));
        EXPECT_TRUE(Leftovers("camera.log").empty());
        // Where the SDK gave up, counted by the camera: the bytes of the grace and
        // the one sent into the closed connection.
        ASSERT_TRUE(sim.camera.WaitForJournal(1, 10000));
        EXPECT_LE(sim.camera.JournalCopy()[0].dataBytes, static_cast<uint64_t>(graceMs / c.trickleMs + 2));
        EXPECT_NE(LogCapture::Contents().find("download too slow"), std::string::npos);
    }
}

// A slow camera gets its upload: the send is bounded by what the camera
// acknowledges over time, not by how long the socket stays full (Linux reports
// a full socket writable only once about half its queue drained). This one
// reads nothing for 2.5 s (as while it erases its flash), then reads steadily.
TEST_F(TransferTest, SlowCameraUploadArrives) {
    // A camera with a small receive buffer: the SDK's socket holds the queue.
    camsim::CommandPortOptions narrow;
    narrow.receiveBuffer = 32 * 1024;
    Sim slow("127.0.0.54", camsim::CameraConfig(), narrow);
    const int slowCamera = LoginTo(slow);
    ASSERT_GE(slowCamera, 0);
    ASSERT_TRUE(slow.camera.WaitForJournal(3, 3000));
    slow.camera.ClearJournal();
    const std::vector<uint8_t> image = Noise(5 << 20);  // more than the socket's queue holds
    const std::string path = WriteLocal("slow-fw.bin", image);
    camsim::TransferKnobs knobs;
    knobs.stallMs = 2500;
    knobs.readBytesPerSecond = 2 << 20;
    slow.transfers.SetKnobs(knobs);
    Thalox_SetTimeout(2000, 2000, 2000);
    EXPECT_EQ(Thalox_UploadFile(slowCamera, path.c_str(), 0), THALOX_OK);
    ASSERT_TRUE(slow.camera.WaitForJournal(1, 20000));
    std::vector<uint8_t> stored;
    ASSERT_TRUE(slow.transfers.UploadedFile(0, &stored));
    EXPECT_TRUE(stored == image);
}

// A camera that stops reading ends the upload at the grace plus what it took at
// the minimum rate (its small receive buffer); the memory block's send too.
TEST_F(TransferTest, StalledUploadEndsAtItsDeadline) {
    camsim::CommandPortOptions narrow;
    narrow.receiveBuffer = 32 * 1024;
    Sim stalled("127.0.0.53", camsim::CameraConfig(), narrow);
    const int stalledCamera = LoginTo(stalled);
    ASSERT_GE(stalledCamera, 0);
    ASSERT_TRUE(stalled.camera.WaitForJournal(3, 3000));
    stalled.camera.ClearJournal();
    camsim::TransferKnobs knobs;
    knobs.stallMs = 12000;
    stalled.transfers.SetKnobs(knobs);
    Thalox_SetTimeout(2000, 2000, 2000);
    const std::string path = WriteLocal("stalled-fw.bin", Noise(8 << 20));
    const int64_t start = plat::MonotonicMillis();
    EXPECT_EQ(Thalox_UploadFile(stalledCamera, path.c_str(), 0), THALOX_ERR_SEND);
    const int64_t took = plat::MonotonicMillis() - start;
    EXPECT_GE(took, 2 * 2000 - 100);
    EXPECT_LT(took, 2 * 2000 + 6000);
    // The camera then reads what reached it: less than the file.
    ASSERT_TRUE(stalled.camera.WaitForJournal(1, 20000));
    EXPECT_LT(stalled.camera.JournalCopy()[0].dataBytes, size_t{8} << 20);
}

// What the target is before a download, and what must hold after it.
TEST_F(TransferTest, DownloadTargetsOfEveryKind) {
    const std::vector<uint8_t> content = Noise(70000);
    sim.transfers.SetFile(3, content);
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    auto makeFile = [&](const std::string& path, mode_t mode) {
        folder.Write(path.substr(folder.path().size() + 1), "old");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    };
    auto modeOf = [](const std::string& path) {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
    };
    // A plain open for writing is the oracle of a read-only file (root may write it anyway).
    auto writable = [](const std::string& path) {
        const int fd = open(path.c_str(), O_WRONLY);
        if (fd >= 0) close(fd);
        return fd >= 0;
    };
    const mode_t created = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    // A name of 255 bytes fits; a longer temporary name would not.
    const std::string longName(255, 'n');
    // A path one short of the system's limit whose folder leaves no room for a temporary name.
    std::string deep = folder.path();
    while (deep.size() + 1 + 200 + 3 < PATH_MAX - 1) {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    deep += "/" + std::string(PATH_MAX - 2 - deep.size(), 'f');
    ASSERT_EQ(deep.size(), static_cast<size_t>(PATH_MAX - 1));

    struct Case {
        const char* name;
        std::function<void(const std::string&)> prepare;
        std::function<void(const std::string&, int)> check;
        std::string path = std::string();
    };
    const std::string real = folder.file("real.bin");
    const Case cases[] = {
        {"new file", [](const std::string&) {},
         [&](const std::string& p, int code) {
             EXPECT_EQ(code, THALOX_OK);
             EXPECT_EQ(modeOf(p), S_IFREG | created);
             EXPECT_TRUE(ReadFile(p) == content);
         }},
        {"private file keeps its mode", [&](const std::string& p) { makeFile(p, 0600); },
         [&](const std::string& p, int code) {
             EXPECT_EQ(code, THALOX_OK);
             EXPECT_EQ(modeOf(p), S_IFREG | 0600);
             EXPECT_TRUE(ReadFile(p) == content);
         }},
        {"read-only file as a plain open", [&](const std::string& p) { makeFile(p, 0444); },
         [&](const std::string& p, int code) {
             EXPECT_EQ(modeOf(p), S_IFREG | 0444);
             if (writable(p)) {
                 EXPECT_EQ(code, THALOX_OK);
                 EXPECT_TRUE(ReadFile(p) == content);
             } else {
                 EXPECT_EQ(code, THALOX_ERR_OPEN_FILE);
                 EXPECT_TRUE(ReadFile(p) == old);
             }
         }},
        {"link to a file updates the file", [&](const std::string& p) {
             makeFile(real, 0640);
             ASSERT_EQ(symlink("real.bin", p.c_str()), 0);
         },
         [&](const std::string& p, int code) {
             EXPECT_EQ(code, THALOX_OK);
             EXPECT_TRUE(S_ISLNK(modeOf(p)));
             EXPECT_EQ(modeOf(real), S_IFREG | 0640);
             EXPECT_TRUE(ReadFile(real) == content);
         }},
        {"dangling link makes its target", [&](const std::string& p) {
             ASSERT_EQ(symlink(real.c_str(), p.c_str()), 0);
         },
         [&](const std::string& p, int code) {
             EXPECT_EQ(code, THALOX_OK);
             EXPECT_TRUE(S_ISLNK(modeOf(p)));
             EXPECT_TRUE(ReadFile(real) == content);
         }},
        {"FIFO is written into", [&](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         [&](const std::string& p, int code) {
             EXPECT_EQ(code, THALOX_OK);
             EXPECT_TRUE(S_ISFIFO(modeOf(p)));
         }},
        {"device is written into", [](const std::string&) {},
         [&](const std::string& p, int code) {
             EXPECT_EQ(code, THALOX_OK);
             EXPECT_TRUE(S_ISCHR(modeOf(p)));
         },
         "/dev/null"},
        {"longest name", [](const std::string&) {},
         [&](const std::string& p, int code) {
             EXPECT_EQ(code, THALOX_OK);
             EXPECT_TRUE(ReadFile(p) == content);
         },
         folder.file(longName)},
        {"longest path", [](const std::string&) {},
         [&](const std::string& p, int code) {
             EXPECT_EQ(code, THALOX_OK);
             EXPECT_EQ(modeOf(p), S_IFREG | created);
             // Read back through its folder: the whole path is at the limit of std::ifstream too.
             EXPECT_EQ(chdir(deep.substr(0, deep.rfind('/')).c_str()), 0);
             EXPECT_TRUE(ReadFile(p.substr(p.rfind('/') + 1)) == content);
             EXPECT_EQ(chdir("/"), 0);
         },
         deep},
        {"folder", [&](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); },
         [&](const std::string& p, int code) {
             EXPECT_EQ(code, THALOX_ERR_OPEN_FILE);
             EXPECT_TRUE(S_ISDIR(modeOf(p)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.path.empty() ? folder.file("target.bin") : c.path;
        c.prepare(path);
        // A FIFO needs a reader, which must see every byte.
        std::vector<uint8_t> drained;
        std::thread reader;
        if (S_ISFIFO(modeOf(path))) {
            reader = std::thread([&] { drained = ReadFile(path); });
        }
        const int code = Thalox_DownloadFile(camera, path.c_str(), 3);
        if (reader.joinable()) {
            reader.join();
            EXPECT_TRUE(drained == content);
        }
        c.check(path, code);
        // Only what the case made is left: no temporary file beside it.
        for (const std::string& n : testutil::FilesIn(folder.path())) EXPECT_EQ(n.find(".thx-"), std::string::npos) << n;
        if (path.rfind(folder.path(), 0) == 0 && path.size() < 1000) {
            chmod(path.c_str(), 0600);
            unlink(path.c_str());
            rmdir(path.c_str());
        }
        unlink(real.c_str());
    }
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

// The length a camera announces for a memory block against the host's buffer:
// nothing is written past the buffer, whatever the camera sends.
TEST_F(TransferTest, AnnouncedMemoryLengthAgainstTheBuffer) {
    const size_t block = 280;  // memory block 2
    const size_t guard = 1024;
    struct Case {
        const char* what;
        int buffer;
        camsim::TransferKnobs knobs;
        int code;
        int sizeAfter;
    };
    camsim::TransferKnobs negative;
    negative.negativeSize = true;
    negative.trailingBytes = 600;
    const Case cases[] = {
        {"one byte more than the buffer", int(block) - 1, {}, THALOX_ERR_NO_MEMORY, int(block) - 1},
        {"exactly the buffer", int(block), {}, THALOX_OK, int(block)},
        {"-1 with bytes following", int(block) + 20, negative, THALOX_ERR_RECEIVE, int(block) + 20},
    };
    const std::vector<uint8_t> memory = sim.transfers.Memory(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.transfers.SetKnobs(c.knobs);
        std::vector<uint8_t> bytes(size_t(c.buffer) + guard, 0xA5);
        int size = c.buffer;
        EXPECT_EQ(Thalox_DownloadMem(camera, 2, bytes.data(), &size), c.code);
        EXPECT_EQ(size, c.sizeAfter);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + c.buffer, bytes.end()), std::vector<uint8_t>(guard, 0xA5))
            << "written beyond the buffer";
        if (c.code == THALOX_OK) {
            EXPECT_TRUE(std::equal(memory.begin(), memory.end(), bytes.begin()));
        }
    }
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
