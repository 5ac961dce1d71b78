// A stream's CONF rewrite under a kill at each of its file steps, over a stream
// that grew since it was opened, and frames read from a file rewritten in place
// under an open reader.
//
// The kill is real: the rewrite runs in a traced child, which the test kills with
// SIGKILL as it enters its k-th file-changing system call, for every k until the
// rewrite runs to its end. The file must then read whole as the old or the new one
// through TF_* and playback, and a later rewrite must leave exactly the new file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "../SdkSim.h"
#include "HandFiles.h"

using namespace handfile;

namespace {

constexpr uint16_t kRwW = 64;
constexpr uint16_t kRwH = 48;
constexpr size_t kRwStride = static_cast<size_t>(kRwW) * kRwH * 2 + 128;

enum class Traced { Killed, Finished, Failed, Unavailable };

// Runs body in a child killed as it enters its k-th write, pwrite or ftruncate;
// Finished when body ended before that (its exit status 0), Failed when it exited otherwise.
Traced RunKilledAtStep(int k, const std::function<void()>& body) {
#if defined(__x86_64__)
    const pid_t pid = fork();
    if (pid < 0) return Traced::Unavailable;
    if (pid == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(3);
        raise(SIGSTOP);
        body();
        _exit(0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return Traced::Unavailable;
    }
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    int steps = 0;
    bool entering = true;
    ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
    while (waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status)) {
            if (WEXITSTATUS(status) == 3) return Traced::Unavailable;
            return WEXITSTATUS(status) == 0 ? Traced::Finished : Traced::Failed;
        }
        if (WIFSIGNALED(status)) return Traced::Killed;
        int deliver = 0;
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            if (entering) {
                user_regs_struct regs{};
                ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
                const long nr = static_cast<long>(regs.orig_rax);
                if ((nr == SYS_write || nr == SYS_pwrite64 || nr == SYS_ftruncate || nr == SYS_writev ||
                     nr == SYS_pwritev || nr == SYS_fallocate) &&
                    ++steps == k) {
                    kill(pid, SIGKILL);
                    waitpid(pid, &status, 0);
                    return Traced::Killed;
                }
            }
            entering = !entering;
        } else {
            deliver = WSTOPSIG(status);
        }
        ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(deliver)));
    }
    return Traced::Unavailable;
#else
    (void)k;
    (void)body;
    return Traced::Unavailable;
#endif
}

struct RwCase {
    const char* name;
    uint32_t frames;
    size_t partial;  // bytes of a cut frame behind the frames
    uint32_t oldConf;  // payload of the CONF block at the end; 0: none
    uint32_t newConf;
};

const RwCase kRwCases[] = {
    {"same length", 6, 0, 8000, 8000},
    {"longer", 6, 0, 7164, 9000},
    {"much longer", 6, 0, 7120, 30000},
    {"shorter", 6, 0, 20000, 7120},
    {"no CONF yet", 6, 0, 0, 7164},
    {"a cut frame, no CONF", 6, 3000, 0, 7120},
    {"a cut frame and a CONF", 6, 3000, 7164, 12000},
};

Bytes RwStream(const RwCase& c, int palette) {
    Bytes file = Stream(kRwW, kRwH, c.frames);
    if (c.partial > 0) {
        const Bytes next = Frame(kRwW, kRwH, c.frames);
        file.insert(file.end(), next.begin(), next.begin() + static_cast<long>(c.partial));
    }
    if (c.oldConf > 0) Append(file, ConfBlock(ConfPayload(c.oldConf, palette)));
    return file;
}

// Rewrites the open stream's CONF with a payload of `size` bytes naming `palette`.
int RewriteConf(TFObject* tf, uint32_t size, int palette) {
    TFRawData raw{};
    TF_WriteRawBegin(tf, &raw);
    const Bytes payload = ConfPayload(size, palette, 1);
    std::memcpy(raw.conf, payload.data(), payload.size());
    raw.confSize = static_cast<int32_t>(size);
    return TF_WriteRawEnd(tf, &raw, nullptr);
}

// What a stream reads as through TF_* and playback; empty `fault` when it reads whole.
struct Reading {
    int frames = -1;
    int palette = -1;
    std::string fault;
};

Reading ReadStream(const std::string& path) {
    Reading r;
    TFObject* tf = TF_Create();
    int rc = TF_Open(tf, path.c_str(), 2);
    if (rc != THALOX_OK) {
        r.fault = "TF_Open " + std::to_string(rc);
        TF_Free(&tf);
        return r;
    }
    TFRawData raw{};
    TF_ReadRaw(tf, &raw);
    r.frames = *reinterpret_cast<const int32_t*>(raw.conf + 56);
    r.palette = *reinterpret_cast<const int32_t*>(raw.conf + 132);
    for (int n = 0; n < r.frames && r.fault.empty(); ++n) {
        TFFrame f{};
        rc = TF_ReadFrame(tf, n, &f);
        const auto want = Samples(kRwW, kRwH, static_cast<uint32_t>(n));
        if (rc != THALOX_OK) r.fault = "TF_ReadFrame " + std::to_string(n) + ": " + std::to_string(rc);
        else if (std::memcmp(f.temps, want.data(), want.size() * 2) != 0) r.fault = "frame " + std::to_string(n);
    }
    MeaObjectList list{};
    list.count = 1;
    list.objects[0].type = MeaType_Point;
    list.objects[0].pointCount = 1;
    list.objects[0].points[0] = {5, 7};
    MeaResultData* data = nullptr;
    rc = TF_CreateMeaResultData(tf, &list, &data);
    if (r.fault.empty() && rc != THALOX_OK) r.fault = "TF_CreateMeaResultData " + std::to_string(rc);
    if (r.fault.empty() && data->frameCount != r.frames) r.fault = "measured frames";
    free(data);
    TF_Free(&tf);

    PlaybackObject* pb = ThaloxPlayback_Create();
    FrameRecord rec{};
    rc = ThaloxPlayback_OpenFile(pb, path.c_str(), 2);
    if (r.fault.empty() && rc != THALOX_OK) r.fault = "playback open " + std::to_string(rc);
    if (r.fault.empty() && ThaloxPlayback_ReadFrame(pb, r.frames - 1, &rec) != THALOX_OK) r.fault = "playback last frame";
    if (r.fault.empty() && ThaloxPlayback_ReadFrame(pb, r.frames, &rec) != THALOX_ERR_ARGUMENT) {
        r.fault = "playback counts more frames";
    }
    ThaloxPlayback_Free(&pb);
    return r;
}

class TempStreamRewrite : public sdktest::SdkTest {};

TEST_F(TempStreamRewrite, KilledAtEachFileStepLeavesTheOldOrTheNewFile) {
    constexpr int kOld = 3;
    constexpr int kNew = 8;
    constexpr int kAgain = 9;
    int killed = 0;
    int damaged = 0;
    for (const RwCase& c : kRwCases) {
        SCOPED_TRACE(c.name);
        const int oldPalette = c.oldConf > 0 ? kOld : 5;
        const Bytes original = RwStream(c, kOld);
        const std::string path = folder.file("s.tmp");
        bool finished = false;
        for (int k = 1; k < 20 && !finished; ++k) {
            SCOPED_TRACE("killed at file step " + std::to_string(k));
            WriteFile(path, original);
            const Traced t = RunKilledAtStep(k, [&] {
                TFObject* tf = TF_Create();
                if (TF_Open(tf, path.c_str(), 2) != THALOX_OK || RewriteConf(tf, c.newConf, kNew) != THALOX_OK) _exit(4);
            });
            if (t == Traced::Unavailable) GTEST_SKIP() << "the child cannot be traced here (ptrace)";
            EXPECT_NE(t, Traced::Failed) << "the rewrite failed";
            finished = t != Traced::Killed;
            killed += finished ? 0 : 1;
            const Reading r = ReadStream(path);
            const bool whole = r.fault.empty() && r.frames == static_cast<int>(c.frames) &&
                               (r.palette == oldPalette || r.palette == kNew);
            damaged += whole ? 0 : 1;
            EXPECT_TRUE(whole) << r.fault << " frames " << r.frames << " palette " << r.palette;
            if (finished) {
                EXPECT_EQ(r.palette, kNew);
            }

            // A later rewrite leaves exactly the frames and the new block.
            TFObject* tf = TF_Create();
            EXPECT_EQ(TF_Open(tf, path.c_str(), 2), THALOX_OK);
            EXPECT_EQ(RewriteConf(tf, 7200, kAgain), THALOX_OK);
            TF_Free(&tf);
            const Bytes now = ReadFile(path);
            const size_t frames = StreamHead(kRwW, kRwH).size() + c.frames * kRwStride;
            EXPECT_EQ(now.size(), frames + 7200 + 44);
            EXPECT_TRUE(now.size() >= frames &&
                        std::equal(now.begin(), now.begin() + static_cast<long>(frames), original.begin()));
            const Reading again = ReadStream(path);
            EXPECT_EQ(again.fault, "");
            EXPECT_EQ(again.frames, static_cast<int>(c.frames));
            EXPECT_EQ(again.palette, kAgain);
        }
        EXPECT_TRUE(finished);
    }
    std::cout << "[   INFO   ] kills " << killed << ", damaged files " << damaged << "\n";
}

// A kill inside one write leaves part of it: the layouts a rewrite passes through,
// each write cut in the middle, read as the old or the new file.
TEST_F(TempStreamRewrite, PartlyWrittenStepsReadAsTheOldOrTheNewFile) {
    const Bytes frames = Stream(kRwW, kRwH, 6);
    const Bytes oldBlock = ConfBlock(ConfPayload(9000, 3));
    Bytes payload = ConfPayload(12000, 8);
    Put32(payload, 56, 6);  // the frame count a rewrite writes
    const Bytes newBlock = ConfBlock(payload);
    auto part = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); };
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) Append(out, p);
        return out;
    };
    const Bytes zeros(newBlock.size() - oldBlock.size(), 0);
    struct Case {
        const char* name;
        Bytes file;
        int palette;
    } cases[] = {
        {"the copy's zeros cut", cat({frames, oldBlock, part(zeros, 1000)}), 3},
        {"the copy cut", cat({frames, oldBlock, zeros, part(newBlock, 9000)}), 3},
        {"the copy cut before its tail", cat({frames, oldBlock, zeros, part(newBlock, newBlock.size() - 20)}), 3},
        {"behind the frames, cut",
         cat({frames, part(newBlock, 5000), Bytes(oldBlock.begin() + 5000, oldBlock.end()), zeros, newBlock}), 8},
        {"no old block, cut", cat({frames, part(newBlock, 9000)}), 5},
        {"no old block, a cut frame, cut", cat({frames, part(newBlock, 100), part(Frame(kRwW, kRwH, 6), 2000)}), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("p.tmp");
        WriteFile(path, c.file);
        const Reading r = ReadStream(path);
        EXPECT_EQ(r.fault, "");
        EXPECT_EQ(r.frames, 6);
        EXPECT_EQ(r.palette, c.palette);
    }
}

// Frames appended after the open (a recorder still writing) are never cut: the
// rewrite is refused and the file left as it is; opened again, it takes them in.
TEST_F(TempStreamRewrite, AStreamThatGrewSinceTheOpenIsNotCut) {
    struct Case {
        const char* name;
        uint32_t oldConf;
        uint32_t appended;  // whole frames
        size_t partial;     // and bytes of one more
    } cases[] = {
        {"50 frames, no CONF", 0, 50, 0},
        {"a cut frame, no CONF", 0, 0, 3000},
        {"50 frames and a cut one", 0, 50, 1000},
        {"a CONF block and 50 frames behind the last", 7164, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("g.tmp");
        Bytes file = Stream(kRwW, kRwH, 6);
        if (c.oldConf > 0) Append(file, ConfBlock(ConfPayload(c.oldConf, 3)));
        WriteFile(path, file);
        TFObject* tf = TF_Create();
        ASSERT_EQ(TF_Open(tf, path.c_str(), 2), THALOX_OK);
        for (uint32_t i = 0; i < c.appended; ++i) Append(file, Frame(kRwW, kRwH, 6 + i));
        const Bytes next = Frame(kRwW, kRwH, 6 + c.appended);
        file.insert(file.end(), next.begin(), next.begin() + static_cast<long>(c.partial));
        WriteFile(path, file);
        EXPECT_EQ(RewriteConf(tf, 7200, 8), THALOX_ERR_SHORT_WRITE);
        EXPECT_TRUE(ReadFile(path) == file) << "the grown file changed";
        TF_Free(&tf);
    }
    // Opened again, the rewrite keeps every whole frame.
    const std::string path = folder.file("g.tmp");
    WriteFile(path, Stream(kRwW, kRwH, 56));
    TFObject* tf = TF_Create();
    ASSERT_EQ(TF_Open(tf, path.c_str(), 2), THALOX_OK);
    EXPECT_EQ(RewriteConf(tf, 7200, 8), THALOX_OK);
    TF_Free(&tf);
    const Reading r = ReadStream(path);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(r.frames, 56);
    EXPECT_EQ(r.palette, 8);
}

// A reader whose file is rewritten in place between two reads returns each frame
// as it now is, whole, never part old and part new.
TEST_F(TempStreamRewrite, FramesOfAFileRewrittenUnderAReaderAreWhole) {
    constexpr uint32_t kFrames = 8;
    constexpr uint32_t kShift = 100;  // the rewritten file's frame i carries index i + kShift
    const std::string path = folder.file("r.tmp");
    Bytes rewritten = StreamHead(kRwW, kRwH);
    for (uint32_t i = 0; i < kFrames; ++i) Append(rewritten, Frame(kRwW, kRwH, i + kShift));
    struct Reader {
        const char* name;
        std::function<bool(int n, std::vector<int16_t>* samples)> open, read;
    };
    TFObject* tf = TF_Create();
    PlaybackObject* pb = ThaloxPlayback_Create();
    auto copy = [](const int16_t* t, std::vector<int16_t>* out) {
        out->assign(t, t + static_cast<size_t>(kRwW) * kRwH);
        return true;
    };
    const Reader readers[] = {
        {"TF_ReadFrame", [&](int, std::vector<int16_t>*) { return TF_Open(tf, path.c_str(), 2) == THALOX_OK; },
         [&](int n, std::vector<int16_t>* out) {
             TFFrame f{};
             return TF_ReadFrame(tf, n, &f) == THALOX_OK && copy(f.temps, out);
         }},
        {"ThaloxPlayback_ReadFrame",
         [&](int, std::vector<int16_t>*) { return ThaloxPlayback_OpenFile(pb, path.c_str(), 2) == THALOX_OK; },
         [&](int n, std::vector<int16_t>* out) {
             FrameRecord r{};
             if (ThaloxPlayback_ReadFrame(pb, n, &r) != THALOX_OK) return false;
             // The reader's filters are off: the samples are the file's.
             return copy(r.temps, out);
         }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        WriteFile(path, Stream(kRwW, kRwH, kFrames));
        ASSERT_TRUE(reader.open(0, nullptr));
        std::vector<int16_t> got;
        ASSERT_TRUE(reader.read(0, &got));
        ASSERT_EQ(got, Samples(kRwW, kRwH, 0));
        // In place, as another process would: same name, same file, new bytes.
        FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(rewritten.data(), 1, rewritten.size(), f), rewritten.size());
        ASSERT_EQ(std::fclose(f), 0);
        for (uint32_t n = 1; n < kFrames; ++n) {
            ASSERT_TRUE(reader.read(static_cast<int>(n), &got)) << n;
            EXPECT_TRUE(got == Samples(kRwW, kRwH, n + kShift)) << "frame " << n << " is not the new one whole";
        }
    }
    ThaloxPlayback_Free(&pb);
    TF_Free(&tf);
}

}  // namespace
