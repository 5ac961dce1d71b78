// TF_* writes that fail for want of room, under a file-size limit and on a full
// file system: every file stays byte for byte as it was and reads as before, and
// the same write succeeds once there is room again.
//
// Each case runs in a child process: the size limit is the process's own, and
// the full file system is a small tmpfs mounted in a mount namespace of the
// child's (a new child is single-threaded, as unshare needs).
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "CiSkip.h"
#include "HandFiles.h"
#include "TestUtil.h"
#include "ThaloxSDK.h"

using namespace handfile;

namespace {

enum class Room { SizeLimit, FullDisk };
const char* RoomName(Room r) { return r == Room::SizeLimit ? "file-size limit" : "full tmpfs"; }
constexpr char kSkip[] = "SKIP: ";

// Failed checks of a child, as text for the parent to report.
struct Checks {
    std::string failures;
    void Expect(bool ok, const std::string& what) {
        if (!ok) failures += what + "\n";
    }
    void ExpectEq(long long got, long long want, const std::string& what) {
        Expect(got == want, what + ": got " + std::to_string(got) + ", want " + std::to_string(want));
    }
};

// The folder a case works in and the limit it runs under. Tighten takes away the
// room to grow what is there (files may not pass `bytes`, or the file system is
// filled up); Relax gives it back.
class Folder {
public:
    Folder(Room room, const std::string& path) : room_(room), path_(path) {}
    // Empty, or why the case cannot run here ("SKIP: ..."), or what went wrong.
    std::string Prepare() {
        if (room_ == Room::SizeLimit) {
            signal(SIGXFSZ, SIG_IGN);
            return "";
        }
        if (unshare(CLONE_NEWNS) != 0) return std::string(kSkip) + "no mount namespace: " + std::strerror(errno);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=1m") != 0) {
            return std::string(kSkip) + "no tmpfs: " + std::strerror(errno);
        }
        return "";
    }
    void Tighten(int64_t bytes) {
        if (room_ == Room::SizeLimit) {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(bytes);
            setrlimit(RLIMIT_FSIZE, &limit);
            return;
        }
        FILE* f = std::fopen(File("filler").c_str(), "wb");
        if (f == nullptr) return;
        setvbuf(f, nullptr, _IONBF, 0);
        const Bytes page(4096, 0x5A);
        while (std::fwrite(page.data(), 1, page.size(), f) == page.size()) {
        }
        while (std::fwrite(page.data(), 1, 1, f) == 1) {
        }
        std::fclose(f);
    }
    void Relax() {
        if (room_ == Room::SizeLimit) {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_FSIZE, &limit);
            return;
        }
        std::remove(File("filler").c_str());
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names = testutil::FilesIn(path_);
        names.erase(std::remove(names.begin(), names.end(), "filler"), names.end());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    Room room_;
    std::string path_;
};

// Runs body(folder) in a child and returns its report: empty when every check held.
std::string InChild(Room room, const std::string& path, const std::function<void(Folder&, Checks&)>& body) {
    return testutil::RunInChild([&] {
        Folder folder(room, path);
        Checks checks;
        checks.failures = folder.Prepare();
        if (checks.failures.empty()) body(folder, checks);
        return checks.failures;
    });
}

void Report(Room room, const std::string& report) {
    if (report.rfind(kSkip, 0) == 0) {
        THALOX_SKIP_NEEDING(report.substr(sizeof kSkip - 1));
    }
    EXPECT_EQ(report, "") << RoomName(room);
}

constexpr uint16_t kWfW = 64;
constexpr uint16_t kWfH = 48;

// A stream file's frames, the bytes behind them and its CONF palette.
struct StreamCase {
    const char* name;
    uint32_t frames;
    int64_t partial;   // bytes of a cut frame behind the frames
    int64_t oldConf;   // payload of the CONF block at the end; 0: none
    int64_t newConf;   // payload of the rewrite
};

int32_t ConfPalette(const TFRawData& raw) { return *reinterpret_cast<const int32_t*>(raw.conf + 132); }
int32_t ConfFrames(const TFRawData& raw) { return *reinterpret_cast<const int32_t*>(raw.conf + 56); }

// Opens path as a stream and checks its frame count, its CONF palette and its last frame.
void ExpectStream(Checks& c, const std::string& path, uint32_t frames, int32_t palette, const std::string& when) {
    TFObject* tf = TF_Create();
    const int rc = TF_Open(tf, path.c_str(), 2);
    c.ExpectEq(rc, THALOX_OK, when + ": open");
    if (rc == THALOX_OK) {
        TFRawData raw{};
        TF_ReadRaw(tf, &raw);
        c.ExpectEq(ConfFrames(raw), frames, when + ": frame count");
        c.ExpectEq(ConfPalette(raw), palette, when + ": palette");
        TFFrame f{};
        c.ExpectEq(TF_ReadFrame(tf, static_cast<int>(frames - 1), &f), THALOX_OK, when + ": last frame");
        const auto want = Samples(kWfW, kWfH, frames - 1);
        c.Expect(f.temps != nullptr && std::memcmp(f.temps, want.data(), want.size() * 2) == 0,
                 when + ": last frame's samples");
    }
    TF_Free(&tf);
}

void RewriteStream(Folder& folder, Checks& c, const StreamCase& sc) {
    const std::string path = folder.File("s.tmp");
    Bytes file = Stream(kWfW, kWfH, sc.frames);
    if (sc.partial > 0) {
        const Bytes next = Frame(kWfW, kWfH, sc.frames);
        file.insert(file.end(), next.begin(), next.begin() + sc.partial);
    }
    const int32_t oldPalette = sc.oldConf > 0 ? 3 : 5;
    if (sc.oldConf > 0) Append(file, ConfBlock(ConfPayload(static_cast<uint32_t>(sc.oldConf), oldPalette)));
    WriteFile(path, file);
    const auto names = folder.Names();

    TFObject* tf = TF_Create();
    c.ExpectEq(TF_Open(tf, path.c_str(), 2), THALOX_OK, "open");
    TFRawData raw{};
    TF_WriteRawBegin(tf, &raw);
    const Bytes payload = ConfPayload(static_cast<uint32_t>(sc.newConf), 8, 1);
    std::memcpy(raw.conf, payload.data(), payload.size());
    raw.confSize = static_cast<int32_t>(sc.newConf);

    folder.Tighten(static_cast<int64_t>(file.size()));
    c.ExpectEq(TF_WriteRawEnd(tf, &raw, nullptr), THALOX_ERR_SHORT_WRITE, "rewrite without room");
    c.Expect(ReadFile(path) == file, "the file changed under a failed rewrite");
    c.Expect(folder.Names() == names, "files were left behind");
    ExpectStream(c, path, sc.frames, oldPalette, "after the failure");
    TFRawData loaded{};
    TF_ReadRaw(tf, &loaded);
    c.ExpectEq(ConfPalette(loaded), oldPalette, "the open object's CONF after the failure");

    folder.Relax();
    c.ExpectEq(TF_WriteRawEnd(tf, &raw, nullptr), THALOX_OK, "rewrite with room");
    TF_Free(&tf);
    const Bytes now = ReadFile(path);
    const size_t frames = StreamHead(kWfW, kWfH).size() + sc.frames * (kWfW * kWfH * 2 + 128);
    c.ExpectEq(static_cast<long long>(now.size()), static_cast<long long>(frames + sc.newConf + 44), "size after");
    c.Expect(now.size() >= frames && std::equal(now.begin(), now.begin() + frames, file.begin()), "frames touched");
    ExpectStream(c, path, sc.frames, 8, "after the rewrite");
}

void StreamRewrites(Room room) {
    const StreamCase cases[] = {
        {"same length", 6, 0, 8000, 8000},
        {"longer", 6, 0, 7164, 9000},
        {"shorter", 6, 0, 20000, 7120},
        {"no CONF yet", 6, 0, 0, 7164},
        {"a cut frame, no CONF", 6, 3000, 0, 7120},
        {"a cut frame and a CONF", 6, 3000, 7164, 12000},
    };
    for (const StreamCase& sc : cases) {
        SCOPED_TRACE(sc.name);
        testutil::TempDir dir;
        Report(room, InChild(room, dir.path(), [&](Folder& f, Checks& c) { RewriteStream(f, c, sc); }));
    }
}

// A single-frame file rewritten in its own place, and a TEMP block saved over an old file.
void SingleFrameWrites(Room room) {
    struct Case {
        const char* name;
        bool saveTemp;
    };
    const Case cases[] = {{"TF_WriteRawEnd over the open file", false}, {"TF_SaveTemp over another file", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        testutil::TempDir dir;
        const std::string report = InChild(room, dir.path(), [&](Folder& folder, Checks& c) {
            const std::string path = folder.File("snap.jpg");
            Bytes file = Jpegish(6000);
            Append(file, ConfBlock(ConfPayload(7200, 3)));
            Append(file, TempBlock(kWfW, kWfH, 4));
            WriteFile(path, file);
            const std::string target = k.saveTemp ? folder.File("old.temp") : path;
            Bytes old = Jpegish(3000, 7);
            Append(old, TempBlock(kWfW, kWfH, 9));
            if (k.saveTemp) WriteFile(target, old);
            const Bytes before = ReadFile(target);
            const auto names = folder.Names();

            TFObject* tf = TF_Create();
            c.ExpectEq(TF_Open(tf, path.c_str(), 1), THALOX_OK, "open");
            TFRawData raw{};
            TF_WriteRawBegin(tf, &raw);
            const Bytes image = Jpegish(9000, 3);
            std::memcpy(raw.image, image.data(), image.size());
            raw.imageSize = static_cast<int32_t>(image.size());
            raw.confSize = 0;  // the loaded CONF block stays
            auto write = [&] {
                return k.saveTemp ? TF_SaveTemp(tf, target.c_str()) : TF_WriteRawEnd(tf, &raw, target.c_str());
            };
            folder.Tighten(4096);
            c.ExpectEq(write(), THALOX_ERR_SHORT_WRITE, "write without room");
            c.Expect(ReadFile(target) == before, "the old file changed under a failed write");
            c.Expect(folder.Names() == names, "files were left behind");
            TFObject* check = TF_Create();
            c.ExpectEq(TF_Open(check, target.c_str(), 1), THALOX_OK, "the old file opens");
            TF_Free(&check);

            folder.Relax();
            c.ExpectEq(write(), 1, "write with room");
            TF_Free(&tf);
            const Bytes now = ReadFile(target);
            const size_t temp = static_cast<size_t>(kWfW) * kWfH * 2 + 16684;
            c.Expect(now.size() >= temp && std::equal(now.end() - temp, now.end() - 36, file.end() - temp),
                     "the TEMP block was written");
            if (!k.saveTemp) {
                c.Expect(std::equal(image.begin(), image.end(), now.begin()), "the new image");
                c.ExpectEq(static_cast<long long>(now.size()), static_cast<long long>(file.size() + 3000), "size");
            }
        });
        Report(room, report);
    }
}

}  // namespace

TEST(TempFileWriteFailure, StreamConfRewriteUnderASizeLimit) { StreamRewrites(Room::SizeLimit); }

TEST(TempFileWriteFailure, StreamConfRewriteOnAFullDisk) {
    if (geteuid() != 0) THALOX_SKIP_NEEDING("mounting a tmpfs needs root (CI runs as root)");
    StreamRewrites(Room::FullDisk);
}

TEST(TempFileWriteFailure, SingleFrameWritesUnderASizeLimit) { SingleFrameWrites(Room::SizeLimit); }

TEST(TempFileWriteFailure, SingleFrameWritesOnAFullDisk) {
    if (geteuid() != 0) THALOX_SKIP_NEEDING("mounting a tmpfs needs root (CI runs as root)");
    SingleFrameWrites(Room::FullDisk);
}
