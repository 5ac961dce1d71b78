// Temperature previews end to end: the SDK logged in to a simulated camera
// whose temperature stream carries each frame's index and checksum.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Camera.h"
#include "CodecUtil.h"
#include "CommandPort.h"
#include "../SdkSim.h"
#include "Common/SdkState.h"
#include "Preview/PRIPreview.h"
#include "Common/TempFileFormat.h"
#include "Preview/TempPreviewInput.h"
#include "TempStream.h"
#include "TestUtil.h"
#include "ThaloxFfmpeg.h"
#include "ThaloxSDK.h"
#include "platform/Net.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Byte offsets of the two 32-bit words that the simulator puts into a frame head: the frame's
// index and the checksum of its samples. They let a test tell which frame it got and whether the
// samples are still those that were sent.
constexpr size_t kIndexOffset = camsim::temphead::kFrameIndex;
constexpr size_t kChecksumOffset = camsim::temphead::kChecksum;

// Copies the word out with memcpy because the offset is counted in bytes and need not suit a
// uint32_t access. Nothing checks the range, so offset + 4 must stay within the head.
uint32_t HeadWord(const FrameHead* head, size_t offset) {
    uint32_t v;
    memcpy(&v, reinterpret_cast<const uint8_t*>(head) + offset, sizeof v);
    return v;
}

// 32-bit FNV-1a: xor in a byte, then multiply, with the product wrapping modulo 2^32. It stands in
// for a whole colour image, so that the cover of a recording can be compared with a delivered
// frame without keeping that frame's pixels. With n = 0 it returns the start value.
uint32_t Fnv(const uint8_t* p, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

// What one callback saw.
struct Event {
    // 0 marks a delivered frame; connection losses and restorations carry their own codes. An
    // event that came without a frame keeps the defaults below, so its checksumOk is false and its
    // index 0: loops over mixed events have to look at status first.
    int status = 0;
    uint32_t index = 0;
    bool checksumOk = false;
    // Starts true and is cleared when the comparison ran and failed. With checkBgra off it says
    // nothing about the image.
    bool bgraOk = true;
    uint16_t width = 0, height = 0;
    FrameResult result;
    uint32_t bgraHash = 0;
    Clock::time_point at;
    // Filled when keepTemps is set, and bgra likewise when keepBgra is set; otherwise they stay
    // empty, which keeps long runs small.
    std::vector<int16_t> temps;
    std::vector<uint8_t> bgra;
    StrCtl ctl{};  // the watched stretch's controls when the frame came
};

// Counts the names that do not begin with a dot, and gives 0 for a folder that cannot be opened.
// On /proc/self/task the result is the number of threads of this process.
int CountEntries(const char* dir) {
    int n = 0;
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// Collects callbacks; optionally checks each colour image against a stretch
// of its own run over the same frames in the same order.
class Collector {
public:
    // These switches and the hook are plain members read on the delivering thread. Set them before
    // the preview starts; changing them while frames arrive would be a data race. watchStretch is
    // atomic because its value exists only once the preview runs.
    bool keepTemps = false;
    bool keepBgra = false;
    bool checkBgra = false;
    // Read on the thread that delivers, the thread that applies new settings.
    std::atomic<StrObject*> watchStretch{nullptr};
    // Runs on the delivering thread after the event was filled in, but before it is stored and
    // with no lock held. A hook may therefore sleep to play a slow host, and Count() does not
    // include the event until its hook has returned.
    std::function<void(int, FrameRecord*)> hook;

    ~Collector() { strFree(ref_); }
    // Makes what checkBgra needs, the palettes and a reference stretch. Bring calls it for the
    // main collector once the SDK is initialised. otherCollector is not prepared, so checkBgra
    // must stay off there: Take would index a null palette table.
    void Prepare() {
        int count = 0;
        palettes_ = Thalox_AllocPaletteData(&count);
        ref_ = strCreate();
    }
    // Kept apart from the destructor so that TearDown can give the palettes back before the SDK
    // itself is torn down.
    void Release() { Thalox_FreePaletteData(&palettes_); }

    // The static bridge from the C callback to the object: user must be the Collector given in the
    // PreviewParam, and it has to outlive the preview.
    static int Callback(int status, FrameRecord* frame, void* user) {
        static_cast<Collector*>(user)->Take(status, frame);
        return 0;
    }

    // Counts status events as well as frames, from the start of the test on. Callers that want new
    // ones take the count first and wait for that number plus what they need.
    size_t Count() {
        std::lock_guard<std::mutex> hold(lock_);
        return events_.size();
    }
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> hold(lock_);
        return events_;
    }
    // Waits until pred holds over the events, at most ms.
    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& pred, int ms) {
        // pred runs with lock_ held and must not call Count() or Events(), which would lock the
        // same mutex again. It is tried at once, so events already stored count too; after a
        // timeout the result is what pred says then.
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return pred(events_); });
    }
    bool WaitForCount(size_t n, int ms) {
        return WaitFor([n](const std::vector<Event>& e) { return e.size() >= n; }, ms);
    }
    bool WaitForStatus(int status, int ms) {
        return WaitFor(
            [status](const std::vector<Event>& events) {
                for (const Event& e : events) {
                    if (e.status == status) return true;
                }
                return false;
            },
            ms);
    }

private:
    // Builds the event without the lock and takes it just for the append. Checksums, image copies
    // and a sleeping hook therefore do not block a test that is reading the events.
    void Take(int status, FrameRecord* frame) {
        Event e;
        e.status = status;
        e.at = Clock::now();
        if (frame) {
            const FrameHead* head = frame->head;
            e.width = head->width;
            e.height = head->height;
            const size_t n = static_cast<size_t>(head->width) * head->height;
            e.index = HeadWord(head, kIndexOffset);
            // Recomputes the checksum over the delivered samples and compares it with the word
            // sent in the head. Whatever alters samples on the way, such as a torn buffer, a mask
            // or a filter, shows up as false, and the mask test relies on that.
            e.checksumOk = camsim::TempStream::Checksum(reinterpret_cast<const uint16_t*>(frame->temps), n) ==
                           HeadWord(head, kChecksumOffset);
            memcpy(&e.result, frame->result, sizeof e.result);
            e.bgraHash = Fnv(frame->bgra, n * 4);
            if (keepTemps) e.temps.assign(frame->temps, frame->temps + n);
            if (keepBgra) e.bgra.assign(frame->bgra, frame->bgra + n * 4);
            if (StrObject* watched = watchStretch.load()) strGetCtl(watched, &e.ctl);
            // The reference stretch keeps state from frame to frame, so it has to see the same
            // frames in the same order as the preview's own. Palette 5 is the one a preview starts
            // with; after a change of palette or stretch settings this check no longer applies.
            if (checkBgra) {
                work_.resize(n);
                strTemp2Bgra(ref_, frame->temps, head, work_.data(),
                             reinterpret_cast<const uint32_t*>(palettes_[5].colors));
                e.bgraOk = memcmp(work_.data(), frame->bgra, n * 4) == 0;
            }
        }
        if (hook) hook(status, frame);
        {
            std::lock_guard<std::mutex> hold(lock_);
            events_.push_back(std::move(e));
        }
        // Notified after the lock is released, so that a woken waiter does not run straight into a
        // held mutex.
        changed_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    PaletteData* palettes_ = nullptr;
    StrObject* ref_ = nullptr;
    // Scratch image for checkBgra. Just the delivering thread touches it, so it needs no lock, and
    // it keeps its memory between frames.
    std::vector<uint32_t> work_;
};

// Whole-frame statistics computed plainly: first extremes in scan order, an
// interior extreme replaced by its 3 x 3 mean, the truncated mean.
struct Stats {
    float max, min, avg;
    uint16_t maxX, maxY, minX, minY;
};
// Samples are read as signed 16-bit values and turned into degrees last: with scale 10 and offset
// -273 a sample of 2981 becomes 298.1 - 273 = 25.1. The picture must hold at least one sample,
// since the search starts from (0, 0).
Stats PlainStats(const std::vector<uint16_t>& s, int w, int h, float scale, float offset) {
    auto at = [&](int x, int y) { return static_cast<int32_t>(static_cast<int16_t>(s[y * w + x])); };
    int32_t hi = at(0, 0), lo = at(0, 0);
    int hx = 0, hy = 0, lx = 0, ly = 0;
    int64_t sum = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int32_t v = at(x, y);
            sum += v;
            // The strict comparisons keep the first of several equal extremes in row order. With
            // >= the reported position would move to the last one and no longer agree with the
            // SDK's.
            if (v > hi) hi = v, hx = x, hy = y;
            if (v < lo) lo = v, lx = x, ly = y;
        }
    }
    auto smooth = [&](int x, int y) {
        // An extreme on the border has no full 3 x 3 neighbourhood and is returned as it is.
        if (x == 0 || y == 0 || x == w - 1 || y == h - 1) return at(x, y);
        int32_t t = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) t += at(x + dx, y + dy);
        // Integer division drops the fraction: nine samples adding up to 26831 give 2981, not
        // 2981.2. The mean of the whole frame below is cut the same way.
        return t / 9;
    };
    // The tests compare these floats for exact equality, so the order matters: divide by the
    // scale, then add the offset. A rearranged formula could differ in the last bit.
    auto deg = [&](int32_t v) { return static_cast<float>(v) / scale + offset; };
    Stats r;
    r.max = deg(smooth(hx, hy));
    r.min = deg(smooth(lx, ly));
    r.avg = deg(static_cast<int32_t>(sum / (static_cast<int64_t>(w) * h)));
    // The position stays that of the raw extreme, although the value reported for it may be the
    // smoothed one.
    r.maxX = static_cast<uint16_t>(hx);
    r.maxY = static_cast<uint16_t>(hy);
    r.minX = static_cast<uint16_t>(lx);
    r.minY = static_cast<uint16_t>(ly);
    return r;
}

// True when a socket of this process's network namespace is connecting
// (SYN sent, no answer yet) to ip:port.
bool ConnectPendingTo(uint32_t ip, uint16_t port) {
    // Looks the connection up in the kernel's IPv4 table, so it sees the sockets of the simulator
    // and of the test as well as the SDK's. If the table cannot be read the answer is false.
    FILE* f = fopen("/proc/net/tcp", "r");
    if (!f) return false;
    char line[512];
    char want[32];
    // The table shows the address as the 32-bit word in memory order.
    snprintf(want, sizeof want, "%08X:%04X", __builtin_bswap32(ip), port);
    bool found = false;
    while (fgets(line, sizeof line, f)) {
        // The 63-character limits leave room for the terminator. The table's heading line does not
        // begin with a number and a colon, so it yields fewer than three fields and is passed
        // over. State 2 is SYN_SENT.
        char local[64], remote[64];
        unsigned state = 0;
        if (sscanf(line, " %*d: %63s %63s %x", local, remote, &state) == 3 && state == 2 && strcmp(remote, want) == 0) {
            found = true;
        }
    }
    fclose(f);
    return found;
}

// Settings are linear over a manual range, free of history, so that each
// colour image depends on the frame and one call's settings alone.
StrCtl ManualRange(int16_t t0, int16_t t1) {
    // What is not set here stays zero from the memset. The plateau-smoothing flag is raised with
    // its value left at zero, so that smoothing is asked for as zero instead of staying at
    // whatever was in force.
    StrCtl ctl;
    memset(&ctl, 0, sizeof ctl);
    ctl.flags = STRCTL_FLAG_STRECH_TYPE | STRCTL_FLAG_MAN_ENABLE | STRCTL_FLAG_MAN_TEMP0 | STRCTL_FLAG_MAN_TEMP1 |
                STRCTL_FLAG_PLATEAU_SMOOTH;
    ctl.strechType = StrechType_LINEAR;
    ctl.man_enable = 1;
    ctl.man_temp0 = t0;
    ctl.man_temp1 = t1;
    return ctl;
}

struct StreamFrame {
    uint32_t index;
    bool checksumOk;
};

// A stream file as read back: size, frames, cover image and information block.
struct StreamRead {
    uint16_t w = 0, h = 0;
    std::vector<StreamFrame> frames;
    std::vector<uint8_t> cover;
    TempFileInfo info;
};

// Reads a stream file back frame by frame through the file-format unit.
bool ReadStreamFile(const std::string& path, StreamRead* out) {
    // The out fields are filled as the parse goes on, so after a false return they may be partly
    // written. A file without a single frame still returns true with an empty list, and callers
    // have to check the number of frames.
    uint16_t* w = &out->w;
    uint16_t* h = &out->h;
    std::vector<StreamFrame>* frames = &out->frames;
    std::vector<uint8_t>* cover = &out->cover;
    TempFileInfo* info = &out->info;
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    // The length is tested first because the header parser gets no size and would otherwise be
    // handed fewer bytes than the 64-byte header.
    if (bytes.size() < 64 || TempStream_ParseBmpHeader(bytes.data(), w, h) != THALOX_OK) return false;
    const int64_t pixels = static_cast<int64_t>(*w) * *h;
    const int64_t first = TempStream_FirstFrameOffset(pixels);
    const int64_t stride = TempStream_FrameStride(pixels);
    // The rest behind the first-frame offset must be a whole number of strides. A frame cut off at
    // the end makes the read fail, so a recording that ended in mid-frame is not taken for a good
    // one.
    if (static_cast<int64_t>(bytes.size()) < first || (static_cast<int64_t>(bytes.size()) - first) % stride != 0) {
        return false;
    }
    // The cover is 32-bit colour right behind the 64-byte header: for 160 x 120 that is 19200
    // pixels, or 76800 bytes from offset 64.
    cover->assign(bytes.begin() + 64, bytes.begin() + 64 + pixels * 4);
    memcpy(info, bytes.data() + TempStream_InfoOffset(pixels), sizeof *info);
    for (int64_t at = first; at < static_cast<int64_t>(bytes.size()); at += stride) {
        const auto* head = reinterpret_cast<const FrameHead*>(bytes.data() + at);
        // A frame is its 128-byte head followed by the samples. The head is stored as the
        // simulator sent it, so index and checksum can be read from the file just as from a live
        // frame.
        const auto* samples = reinterpret_cast<const uint16_t*>(bytes.data() + at + 128);
        frames->push_back({HeadWord(head, kIndexOffset),
                           camsim::TempStream::Checksum(samples, static_cast<size_t>(pixels)) ==
                               HeadWord(head, kChecksumOffset)});
    }
    return true;
}

struct SimSetup {
    uint16_t width = 160, height = 120;
    // 0 goes to the stream as it stands, while the camera then reports 25 frames a second, because
    // Serve replaces a rate of 0 there. That is why the recordings with default settings expect a
    // dataFps of 25.
    int fps = 0;
    int thread2 = 0;
    camsim::TempContent content = camsim::TempContent::Smooth;
    std::vector<camsim::TempFaultStep> script;
    uint32_t frameLimit = 0;
    std::string softwareId = "SIMSOFT-1.0";
    int destripType = -1;
    int denoiseType = -1;
};

// The simulator paced at fps with its fault script, one or two receive threads.
SimSetup Threads(int thread2, int fps = 0, std::vector<camsim::TempFaultStep> script = {}) {
    SimSetup s;
    s.thread2 = thread2;
    s.fps = fps;
    s.script = std::move(script);
    return s;
}

class TempPreviewTest : public sdktest::SdkTest {
protected:
    TempPreviewTest() : SdkTest(false) {}
    void TearDown() override {
        // The order matters. The preview goes first, because its callbacks use the collector; then
        // the palettes, the simulator and the SDK. The receiver functions are put back last, when
        // no preview is left that could be calling them. A test that has stopped its preview
        // itself sets handle to -1, so that it is not stopped again here.
        if (handle >= 0) Thalox_StopPreview(handle);
        collector.Release();
        sim.Stop();
        SdkTest::TearDown();
        PRIPreviewTemp_SetReceiverOpsForTests(nullptr);
    }

    // A simulated camera with its command port and temperature stream.
    struct SimCamera {
        // The command port is built on a reference to the camera. Declared first, the camera is
        // destroyed last and outlives its port.
        std::unique_ptr<camsim::Camera> camera;
        std::unique_ptr<camsim::CommandPort> port;
        std::unique_ptr<camsim::TempStream> stream;
        camsim::TempStreamConfig config;
        std::string address;
        // The null checks let this run on a camera that was never served, or was served only in
        // part because an assertion in Serve failed. The objects stay, so their journals can still
        // be read.
        void Stop() {
            if (stream) stream->Stop();
            if (port) port->Stop();
        }
    };

    // Serves a camera on the next address 127.0.13.x.
    static void Serve(const SimSetup& s, SimCamera* sim) {
        static int next = 1;
        sim->address = "127.0.13." + std::to_string(next++ % 250 + 1);
        camsim::CameraConfig cc;
        cc.dataWidth = s.width;
        cc.dataHeight = s.height;
        cc.dataFps = static_cast<uint16_t>(s.fps > 0 ? s.fps : 25);
        cc.softwareId = s.softwareId;
        cc.destripType = s.destripType;
        cc.denoiseType = s.denoiseType;
        sim->camera = std::make_unique<camsim::Camera>(cc);
        sim->port = std::make_unique<camsim::CommandPort>(*sim->camera);
        camsim::CommandPortOptions options;
        options.address = sim->address;
        // Port 0 lets the system pick a free port, here and for the stream below. Login then asks
        // the running servers for the ports they got.
        options.port = 0;
        // A failed ASSERT leaves just this function, not the test, so callers wrap Serve in
        // ASSERT_NO_FATAL_FAILURE to stop there as well.
        ASSERT_TRUE(sim->port->Start(options));

        sim->config = camsim::TempStreamConfig();
        ASSERT_TRUE(plat::ParseIpv4(sim->address.c_str(), &sim->config.ip));
        sim->config.port = 0;
        sim->config.width = s.width;
        sim->config.height = s.height;
        sim->config.fps = s.fps;
        sim->config.content = s.content;
        sim->config.script = s.script;
        sim->config.frameLimit = s.frameLimit;
        sim->stream = std::make_unique<camsim::TempStream>(sim->config);
        ASSERT_TRUE(sim->stream->Start());
    }

    // Logs the SDK in to a served camera; the camera handle.
    static int Login(const SimCamera& sim) {
        // Takes both ports from the running servers, so the camera has to be served first. The
        // result is a camera handle, or a negative code that callers check.
        LoginInfoV2 info;
        memset(&info, 0, sizeof info);
        snprintf(info.info.ip, sizeof info.info.ip, "%s", sim.address.c_str());
        info.commandPort = sim.port->Port();
        info.tempPort = sim.stream->Port();
        CameraBasicInfoStruct basic;
        return Thalox_LoginV2(&info, &basic);
    }

    // The simulated camera and its stream on 127.0.13.x, the SDK logged in.
    void Bring(const SimSetup& s) {
        // The camera has to be listening before the login, and the SDK has to be initialised
        // before the collector allocates its palettes. The thread mode goes in through the
        // configuration text, so it must be settled here, ahead of the start of a preview.
        ASSERT_NO_FATAL_FAILURE(Serve(s, &sim));
        ASSERT_NO_FATAL_FAILURE(InitSdk("{\"previewEnableThread2\": " + std::to_string(s.thread2) + "}"));
        collector.Prepare();
        camId = Login(sim);
        ASSERT_GE(camId, 0);
    }

    // Reports to the main collector. A test with a second preview points user at otherCollector,
    // or the frames of both previews would be mixed in one list.
    PreviewParam Param() {
        PreviewParam p;
        memset(&p, 0, sizeof p);
        p.mode = PREVIEW_MODE_TEMP;
        p.callback = Collector::Callback;
        p.user = &collector;
        return p;
    }

    // The delivering thread may call back before handle is assigned here. A hook that needs the
    // handle has to receive it in a way that is safe between threads, as
    // StopFromItsOwnCallbackIsRefused does with an atomic.
    void Start() {
        PreviewParam p = Param();
        handle = Thalox_StartPreview(camId, &p);
        ASSERT_GE(handle, 0);
    }

    // Reaches into the SDK's own slot table, past the public interface. Use it while the preview
    // runs: handle must be a valid slot, and the object belongs to the SDK.
    TempInput* Input() { return static_cast<TempInput*>(g_previews[handle].input); }

    // The preview of the simulated camera running, three frames delivered.
    void Running(const SimSetup& s) {
        ASSERT_NO_FATAL_FAILURE(Bring(s));
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_TRUE(collector.WaitForCount(3, 5000));
    }

    // Records "s.stream" at interval while `frames` more frames arrive, and reads it back.
    void RecordStream(const SimSetup& s, int interval, size_t frames, StreamRead* out) {
        ASSERT_NO_FATAL_FAILURE(Bring(s));
        collector.hook = [](int, FrameRecord*) {};
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_TRUE(collector.WaitForCount(2, 5000));
        const std::string path = files.file("s.stream");
        ASSERT_EQ(Thalox_BeginSaveStream(handle, path.c_str(), interval), THALOX_OK);
        // Counted after the recording began, so the frames waited for arrive while the file is
        // open. Ending the save before reading the file back makes sure that it is complete.
        const size_t from = collector.Count();
        ASSERT_TRUE(collector.WaitForCount(from + frames, 20000));
        ASSERT_EQ(Thalox_EndSave(handle, THALOX_SAVE_STREAM), THALOX_OK);
        ASSERT_TRUE(ReadStreamFile(path, out));
    }

    int StopTimed(double* ms) { return sdktest::StopTimed(&handle, ms); }

    // A recording begun under a file-size limit of `bytes` runs for 20 frames: its
    // end reports the short write, and a second end finds nothing left to end.
    void ExpectShortWriteReported(rlim_t bytes, int type, const std::function<int()>& begin) {
        // The limit covers begin, the frames and the end, since the end may write too. The checks
        // stand behind the scope, so that the output of a failed one does not fall under the
        // file-size limit itself.
        int begun, ended;
        {
            testutil::FileSizeLimit limit(bytes);
            ASSERT_TRUE(limit.set());
            begun = begin();
            const size_t from = collector.Count();
            // The result is ignored on purpose: the wait just gives the recording time to run into
            // the limit, and the verdict comes from the codes that begin and end return.
            collector.WaitForCount(from + 20, 5000);
            ended = Thalox_EndSave(handle, type);
        }
        EXPECT_EQ(begun, THALOX_OK);
        EXPECT_EQ(ended, THALOX_ERR_SHORT_WRITE);
        EXPECT_EQ(Thalox_EndSave(handle, type), THALOX_OK);
    }

    // A stream of `frames` frames that stalls 300 ms before its first head: long
    // enough for a recording begun at once to open its encoder before the first frame.
    static SimSetup StallingStream(uint16_t width, uint16_t height, int fps, camsim::TempContent content,
                                   uint32_t frames) {
        SimSetup s;
        s.width = width;
        s.height = height;
        s.fps = fps;
        s.content = content;
        s.frameLimit = frames;
        s.script = {{0, camsim::TempFault::StallBeforeHead, 300}};
        return s;
    }

    // A recording of the whole stream: the callbacks before and after its begin,
    // and whether the begin came before the stream's first frame.
    struct Recording {
        // The two counts bracket the begin. Opening the encoder takes time during which frames go
        // on arriving, so the first recorded frame can only be pinned down to lie between them.
        size_t beforeBegin = 0, afterBegin = 0;
        bool openBeforeFirstFrame = false;
    };

    // Records the running preview's stream of `frames` frames into an H.264 file,
    // ended `settle` after the last frame arrived.
    void RecordWholeStream(const std::string& path, Clock::time_point started, int frames, int waitMs,
                           std::chrono::milliseconds settle, Recording* r) {
        r->beforeBegin = collector.Count();
        ASSERT_EQ(Thalox_BeginSave(handle, path.c_str(), THALOX_SAVE_H264), THALOX_OK);
        r->afterBegin = collector.Count();
        // The stream stalls 300 ms before its first frame. A begin that is through within 200 ms
        // of the start is therefore taken to have come before the first frame, with 100 ms to
        // spare.
        r->openBeforeFirstFrame = Clock::now() - started < 200ms;
        ASSERT_TRUE(collector.WaitForCount(frames, waitMs));
        std::this_thread::sleep_for(settle);
        ASSERT_EQ(Thalox_EndSave(handle, THALOX_SAVE_H264), THALOX_OK);
    }

    // The recorded file's picture size and frame count. Frames delivered while a
    // slow machine still opens the encoder are not recorded, and the file starts later.
    static void ExpectWholeStreamFile(const std::string& path, const Recording& r, int frames, int width, int height,
                                      testutil::ProbeInfo* probe) {
        *probe = testutil::Probe(path);
        EXPECT_EQ(probe->width, width);
        EXPECT_EQ(probe->height, height);
        // The frames counted before the begin cannot be in the file, and those after its return
        // should be, give or take two. For 40 frames with 3 events before and 5 after the begin,
        // the file may hold from 40 - 5 - 2 = 33 to 40 - 3 = 37 frames.
        EXPECT_GE(probe->frames, frames - static_cast<int>(r.afterBegin) - 2);
        EXPECT_LE(probe->frames, frames - static_cast<int>(r.beforeBegin));
        if (r.openBeforeFirstFrame) {
            EXPECT_EQ(probe->frames, frames);
        }
    }

    testutil::TempDir files;
    SimCamera sim;
    // Short names for members of sim, which must be declared above them. The reference is bound to
    // the unique_ptr itself and not to its target, so it follows when Serve puts a new stream
    // there.
    std::unique_ptr<camsim::TempStream>& stream = sim.stream;
    camsim::TempStreamConfig& streamConfig = sim.config;
    Collector collector;
    Collector otherCollector;  // a second preview's
    int camId = -1;
    // -1 means that there is no preview for TearDown to stop.
    int handle = -1;
};

class BothModes : public TempPreviewTest, public ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Threads, BothModes, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "Two" : "One"; });

TEST_P(BothModes, FramesArriveInOrderMeasuredAndColoured) {
    SimSetup s;
    s.thread2 = GetParam();
    s.content = camsim::TempContent::HotSpot;
    Bring(s);
    collector.keepTemps = true;
    collector.checkBgra = true;
    Start();
    // The queue between receiving and processing exists in the two-thread mode alone, so this
    // shows that the setting really reached the preview.
    EXPECT_EQ(Input()->queue != nullptr, GetParam() == 1);
    ASSERT_TRUE(collector.WaitForCount(40, 10000));
    ASSERT_EQ(Thalox_StopPreview(handle), THALOX_OK);
    handle = -1;
    std::vector<Event> events = collector.Events();
    ASSERT_GE(events.size(), 40u);
    for (size_t k = 0; k < events.size(); ++k) {
        const Event& e = events[k];
        SCOPED_TRACE(k);
        ASSERT_EQ(e.status, 0);
        // Compared relative to the first event. Consecutive indices prove three things at once:
        // nothing lost, nothing repeated, nothing swapped.
        EXPECT_EQ(e.index, events[0].index + k) << "out of order or lost";
        EXPECT_TRUE(e.checksumOk);
        EXPECT_TRUE(e.bgraOk) << "colour image differs from the stretch of the same samples";
        std::vector<uint16_t> samples(e.temps.begin(), e.temps.end());
        const Stats r = PlainStats(samples, s.width, s.height, 10.0f, -273.0f);
        // The record is packed: compare copies, never references into it.
        const float maxTemp = e.result.maxTemp, minTemp = e.result.minTemp, avgTemp = e.result.avgTemp;
        const auto maxX = e.result.maxX, maxY = e.result.maxY, minX = e.result.minX, minY = e.result.minY;
        EXPECT_EQ(maxTemp, r.max);
        EXPECT_EQ(minTemp, r.min);
        EXPECT_EQ(avgTemp, r.avg);
        EXPECT_EQ(maxX, r.maxX);
        EXPECT_EQ(maxY, r.maxY);
        EXPECT_EQ(minX, r.minX);
        EXPECT_EQ(minY, r.minY);
    }
}

struct RestoreCase {
    const char* name;
    int thread2;
    camsim::TempFaultStep fault;
    int failedConnects;  // reconnect attempts the camera refuses before one holds
};

// The receiver's connects and closes, timed where the SDK makes them: the
// reconnect waits are measured there, not between two deliveries.
class TimedReceiver {
public:
    // For a connect, at is the moment just before the attempt and rc its result; for a close, at
    // is just before the socket is closed and rc stays 0.
    struct Call {
        bool connect;
        int rc;
        Clock::time_point at;
    };
    static const FrameReceiverOps* Ops() {
        // Connect and Close are wrapped, the other four functions are the SDK's own. The
        // initialiser goes by position and must follow the order of the members of
        // FrameReceiverOps. Being static, the table stays valid for as long as the SDK holds the
        // pointer.
        static const FrameReceiverOps ops = {g_frameRecverTcpOps.create, g_frameRecverTcpOps.free, &Connect, &Close,
                                             g_frameRecverTcpOps.recv, g_frameRecverTcpOps.wake};
        return &ops;
    }
    static std::vector<Call> Calls() {
        std::lock_guard<std::mutex> hold(Lock());
        return List();
    }
    // The list belongs to the process, because the plain function pointers carry no object.
    // Without clearing it a test would see the calls of the cases before it.
    static void Clear() {
        std::lock_guard<std::mutex> hold(Lock());
        List().clear();
    }

private:
    static int Connect(FrameRecverTcp* r, uint32_t ip, uint16_t port) {
        // The time is taken before the connect and the entry made after it, when rc is known. The
        // waits measured by the test therefore run from the start of one attempt to the start of
        // the next.
        const Clock::time_point at = Clock::now();
        const int rc = g_frameRecverTcpOps.connect(r, ip, port);
        Add({true, rc, at});
        return rc;
    }
    static void Close(FrameRecverTcp* r) {
        Add({false, 0, Clock::now()});
        g_frameRecverTcpOps.close(r);
    }
    static void Add(const Call& c) {
        std::lock_guard<std::mutex> hold(Lock());
        List().push_back(c);
    }
    static std::mutex& Lock() {
        // Static inside the functions, so the mutex and the list are made at first use and do not
        // depend on the order in which globals are initialised.
        static std::mutex m;
        return m;
    }
    static std::vector<Call>& List() {
        static std::vector<Call> calls;
        return calls;
    }
};

// GoogleTest finds this by name and prints the case's name in its messages instead of the raw
// bytes of the struct. The same is done for the other case types below.
void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

class LostAndRestored : public TempPreviewTest, public ::testing::WithParamInterface<RestoreCase> {};
INSTANTIATE_TEST_SUITE_P(
    Losses, LostAndRestored,
    ::testing::Values(
        // The listener comes back 3 s after the connection was dropped: the
        // attempts at 1 and 2 s are refused, at 3 s it may already be back.
        RestoreCase{"listenerDown", 0, {20, camsim::TempFault::ListenerDown, 3000}, 2},
        RestoreCase{"listenerDown2", 1, {20, camsim::TempFault::ListenerDown, 3000}, 2},
        // A head announcing 32 MiB of packed data over its plain samples: back
        // at the first attempt, not after the garbage "bodies" were skipped.
        RestoreCase{"lyingLength", 0, {20, camsim::TempFault::PackedSizeLie, 0}, 0},
        RestoreCase{"lyingLength2", 1, {20, camsim::TempFault::PackedSizeLie, 0}, 0},
        // A frame trickled at 4 bytes a second: lost once it falls behind the
        // minimum rate after its grace, then back at the first attempt.
        RestoreCase{"trickle", 0, {20, camsim::TempFault::Trickle, 4}, 0},
        RestoreCase{"trickle2", 1, {20, camsim::TempFault::Trickle, 4}, 0}),
    [](const ::testing::TestParamInfo<RestoreCase>& i) { return std::string(i.param.name); });

TEST_P(LostAndRestored, OnceEachAndFramesResume) {
    const RestoreCase& c = GetParam();
    TimedReceiver::Clear();
    // Installed before the preview starts, so that the very first connect is in the list: the test
    // expects it at position 0.
    PRIPreviewTemp_SetReceiverOpsForTests(TimedReceiver::Ops());
    Bring(Threads(c.thread2, 50, {c.fault}));
    Start();
    ASSERT_TRUE(collector.WaitForStatus(THALOX_STATUS_CONNECTION_RESTORED, 8000));
    const size_t afterRestore = collector.Count();
    ASSERT_TRUE(collector.WaitForCount(afterRestore + 10, 3000)) << "frames did not resume";
    std::vector<Event> events = collector.Events();
    int lost = 0, restored = 0;
    uint32_t lastIndex = 0;
    bool seenFrame = false;
    // Across the loss indices have to rise but may leap, since frames sent while the connection
    // was down are gone. A repeated or older index would mean that a stale buffer was delivered
    // after the reconnect.
    for (const Event& e : events) {
        if (e.status == THALOX_STATUS_CONNECTION_LOST) ++lost;
        if (e.status == THALOX_STATUS_CONNECTION_RESTORED) ++restored;
        if (e.status == 0) {
            EXPECT_TRUE(e.checksumOk);
            if (seenFrame) { EXPECT_GT(e.index, lastIndex); }
            lastIndex = e.index;
            seenFrame = true;
        }
    }
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(restored, 1);
    // The receiver: the first connect, the close on the loss, then an attempt
    // a second after the close and each refused attempt, until one holds.
    const std::vector<TimedReceiver::Call> calls = TimedReceiver::Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_TRUE(calls[0].connect);
    EXPECT_EQ(calls[0].rc, THALOX_OK);
    EXPECT_FALSE(calls[1].connect);
    int refused = 0;
    size_t k = 2;
    // Walks over the attempts until one succeeds or something other than a connect turns up. Each
    // attempt must start at least 1000 ms and at most 2100 ms after the entry before it. The first
    // of them is measured against the close at position 1.
    for (; k < calls.size() && calls[k].connect; ++k) {
        const double waited = std::chrono::duration<double, std::milli>(calls[k].at - calls[k - 1].at).count();
        EXPECT_GE(waited, 1000.0) << "attempt " << k - 1;
        EXPECT_LE(waited, 1000.0 + 1100.0) << "attempt " << k - 1;
        if (calls[k].rc == THALOX_OK) break;
        ++refused;
    }
    ASSERT_LT(k, calls.size()) << "no attempt held";
    EXPECT_EQ(calls[k].rc, THALOX_OK);
    EXPECT_GE(refused, c.failedConnects);
    // One refusal more than planned is allowed: an attempt at about 3 s may fall just before the
    // listener is back, and then the next one succeeds.
    EXPECT_LE(refused, c.failedConnects + 1);
    // -17 and -18 come on the thread that delivers frames, in order.
    bool sawLost = false;
    for (const Event& e : events) {
        if (e.status == THALOX_STATUS_CONNECTION_LOST) sawLost = true;
        if (e.status == THALOX_STATUS_CONNECTION_RESTORED) { EXPECT_TRUE(sawLost); }
    }
    // Recording cannot start while the connection is lost; after the restoration it can.
    EXPECT_EQ(Thalox_BeginSave(handle, files.file("x.stream").c_str(), THALOX_SAVE_STREAM), THALOX_OK);
    EXPECT_EQ(Thalox_EndSave(handle, THALOX_SAVE_STREAM), THALOX_OK);
}

TEST_P(BothModes, RecordingRefusedWhileLost) {
    // The listener stays away for 3 s, which leaves time for both refused recordings and for a
    // stop that has to break into the wait before the next attempt.
    Bring(Threads(GetParam(), 50, {{5, camsim::TempFault::ListenerDown, 3000}}));
    Start();
    ASSERT_TRUE(collector.WaitForStatus(THALOX_STATUS_CONNECTION_LOST, 5000));
    EXPECT_EQ(Thalox_BeginSave(handle, files.file("a.stream").c_str(), THALOX_SAVE_STREAM), THALOX_ERR_STATE);
    EXPECT_EQ(Thalox_BeginSave(handle, files.file("a.mp4").c_str(), THALOX_SAVE_H264), THALOX_ERR_STATE);
    double ms = 0;
    EXPECT_EQ(StopTimed(&ms), THALOX_OK);
    EXPECT_LT(ms, 500.0) << "stop while reconnecting";
}

// Stopping a preview whose reconnect is connecting to a port that never
// answers (a listener whose backlog is full drops the SYN) neither waits out
// the connect nor holds other previews' calls meanwhile.
TEST_F(TempPreviewTest, StopCutsAPendingConnectAndOtherPreviewsGoOn) {
    SimSetup s;
    s.fps = 50;
    Bring(s);
    Start();
    // Copied because the stopping thread uses it while the test thread goes on and later resets
    // handle.
    const int first = handle;
    ASSERT_TRUE(collector.WaitForCount(3, 5000));

    // Another camera with a preview of its own.
    SimCamera other;
    ASSERT_NO_FATAL_FAILURE(Serve(s, &other));
    const int otherCam = Login(other);
    ASSERT_GE(otherCam, 0);
    PreviewParam p = Param();
    p.user = &otherCollector;
    const int second = Thalox_StartPreview(otherCam, &p);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(otherCollector.WaitForCount(3, 5000));

    // The first camera stays, its stream port stops accepting.
    const uint32_t ip = streamConfig.ip;
    const uint16_t streamPort = stream->Port();
    stream->Stop();
    // A listener that never accepts takes over the port. It has to be in place before the first
    // reconnect attempt, which comes about a second after the loss. The address is marked reusable
    // because connections of the old listener may still linger on the port.
    plat::Socket hole = plat::TcpSocket();
    ASSERT_TRUE(plat::SetReuseAddress(hole));
    ASSERT_TRUE(plat::Bind(hole, plat::MakeAddress(ip, streamPort)));
    ASSERT_TRUE(plat::Listen(hole, 0));
    plat::Socket filler = plat::TcpSocket();
    // With a backlog of 0 Linux still completes one connection. This one takes that place, so the
    // SYN of the SDK's reconnect is dropped and the attempt hangs instead of being refused.
    ASSERT_EQ(plat::ConnectWithTimeout(filler, plat::MakeAddress(ip, streamPort), 2000), 0);
    ASSERT_TRUE(collector.WaitForStatus(THALOX_STATUS_CONNECTION_LOST, 5000));
    bool pending = false;
    // Polls for up to 4 s. Without having seen the pending connect the test could stop the preview
    // in the wait between two attempts, which would prove nothing about cutting a connect short.
    for (int i = 0; i < 400 && !pending; ++i) {
        pending = ConnectPendingTo(ip, streamPort);
        if (!pending) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(pending) << "the reconnect never reached the silent port";

    double stopMs = 0;
    int stopRc = 1;
    // Stops on a thread of its own so that the test thread can call into the other preview at the
    // same time. stopRc and stopMs are read after the join, which makes the plain variables safe
    // to use.
    std::thread stopping([&] {
        const auto t0 = Clock::now();
        stopRc = Thalox_StopPreview(first);
        stopMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    });
    // Let the stop take the global lock first.
    std::this_thread::sleep_for(100ms);
    const auto t0 = Clock::now();
    EXPECT_EQ(Thalox_PausePreview(second, 1), THALOX_OK);
    const double pauseMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    stopping.join();
    handle = -1;
    EXPECT_EQ(stopRc, THALOX_OK);
    // A pending connect lasts up to 2 s; both calls end well before.
    EXPECT_LT(stopMs, 500.0);
    EXPECT_LT(pauseMs, 500.0) << "another preview's call waited on this preview's network";
    // The connecting socket must be gone when the stop has returned, not left to run into its
    // timeout in the background.
    EXPECT_FALSE(ConnectPendingTo(ip, streamPort));
    EXPECT_EQ(Thalox_StopPreview(second), THALOX_OK);
    plat::CloseSocket(filler);
    plat::CloseSocket(hole);
    other.Stop();
}

// A start whose model request waits on a slow camera holds no other
// preview's calls meanwhile.
TEST_F(TempPreviewTest, StartWaitingOnItsCameraHoldsNoOtherPreview) {
    SimSetup s;
    s.fps = 50;
    ASSERT_NO_FATAL_FAILURE(Running(s));

    SimSetup slow = s;
    // An identification beginning with T256M makes the start ask the camera for its denoise
    // settings, which is request 128; the Models cases below show the choice.
    slow.softwareId = "T256M-sim";
    slow.denoiseType = 1;
    SimCamera other;
    ASSERT_NO_FATAL_FAILURE(Serve(slow, &other));
    const int otherCam = Login(other);
    ASSERT_GE(otherCam, 0);
    // The delay is set and the journal cleared after the login, so the login runs at full speed
    // and a request 128 found in the journal can come from the preview's start alone.
    other.camera->SetFault(128, camsim::Fault{camsim::FaultKind::Delay, 1500});
    other.camera->ClearJournal();
    int second = -1;
    std::thread starting([&] {
        PreviewParam p = Param();
        p.user = &otherCollector;
        second = Thalox_StartPreview(otherCam, &p);
    });
    bool asked = false;
    // Waits up to 3 s for the request to reach the camera. From then on the start is known to be
    // hanging on the 1.5 s answer, and a call into the first preview is a fair test.
    for (int i = 0; i < 300 && !asked; ++i) {
        for (const camsim::Exchange& e : other.camera->JournalCopy()) asked = asked || e.type == 128;
        if (!asked) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(asked);
    const auto t0 = Clock::now();
    EXPECT_EQ(Thalox_PausePreview(handle, 1), THALOX_OK);
    const double pauseMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    starting.join();
    ASSERT_GE(second, 0);
    // The camera answers after 1.5 s.
    EXPECT_LT(pauseMs, 500.0) << "a call waited on another camera's request";
    // The start must really have waited for the delayed answer: the type set in the simulator has
    // arrived in the slot.
    EXPECT_EQ(g_previews[second].denoiseInfo.type, 1);
    EXPECT_EQ(Thalox_StopPreview(second), THALOX_OK);
    other.Stop();
}

struct StopCase {
    const char* name;
    SimSetup setup;
    int callbackSleepMs;
    int waitStatus;  // wait for this status first (1 = frames only)
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopPromptly : public TempPreviewTest, public ::testing::WithParamInterface<StopCase> {};
INSTANTIATE_TEST_SUITE_P(
    States, StopPromptly,
    ::testing::Values(StopCase{"receiving", Threads(0), 0, 1}, StopCase{"receiving2", Threads(1), 0, 1},
                      StopCase{"reconnecting", Threads(0, 50, {{3, camsim::TempFault::ListenerDown, 20000}}), 0,
                               THALOX_STATUS_CONNECTION_LOST},
                      StopCase{"reconnecting2", Threads(1, 50, {{3, camsim::TempFault::ListenerDown, 20000}}), 0,
                               THALOX_STATUS_CONNECTION_LOST},
                      StopCase{"stalledMidFrame", Threads(0, 50, {{4, camsim::TempFault::StallMidBody, 20000}}), 0, 1},
                      StopCase{"stalledMidFrame2", Threads(1, 50, {{4, camsim::TempFault::StallMidBody, 20000}}), 0, 1},
                      StopCase{"queueFull2", Threads(1), 40, 1}),
    [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });

TEST_P(StopPromptly, WithinHalfASecond) {
    const StopCase& c = GetParam();
    Bring(c.setup);
    if (c.callbackSleepMs) {
        collector.hook = [&c](int, FrameRecord*) { std::this_thread::sleep_for(std::chrono::milliseconds(c.callbackSleepMs)); };
    }
    Start();
    if (c.waitStatus == 1) {
        ASSERT_TRUE(collector.WaitForCount(3, 5000));
    } else {
        ASSERT_TRUE(collector.WaitForStatus(c.waitStatus, 5000));
    }
    // Give the state time to settle: mid-frame stall, full pipeline, reconnect sleep.
    std::this_thread::sleep_for(300ms);
    // The callback sleeps 40 ms per frame while the simulator is not paced, so the receive side
    // runs ahead until the limit holds it. Pushed minus done is the number of frames under way;
    // one below the limit is accepted because the reading can fall between a finished frame and
    // the next push.
    if (c.callbackSleepMs) {
        TempInput* in = Input();
        const uint32_t inFlight = in->framesPushed.load() - in->framesDone.load();
        EXPECT_GE(inFlight, kTempMaxInFlight - 1) << "pipeline not full";
        EXPECT_LE(inFlight, kTempMaxInFlight);
    }
    double ms = 0;
    EXPECT_EQ(StopTimed(&ms), THALOX_OK);
    // A stop has to let a callback in progress finish, so one sleep of the callback is added to
    // the half second.
    EXPECT_LT(ms, 500.0 + c.callbackSleepMs);
}

TEST_F(TempPreviewTest, TwoThreadPipelineNeverRefillsASlotInFlight) {
    SimSetup s;
    s.thread2 = 1;
    Bring(s);
    // A slow host: the receive side must wait, never tear a queued frame.
    collector.hook = [](int, FrameRecord*) { std::this_thread::sleep_for(2ms); };
    collector.keepTemps = true;
    Start();
    ASSERT_TRUE(collector.WaitForCount(60, 10000));
    std::vector<Event> events = collector.Events();
    for (size_t k = 0; k < events.size(); ++k) {
        EXPECT_TRUE(events[k].checksumOk) << k;
        EXPECT_EQ(events[k].index, events[0].index + k);
    }
}

TEST_F(TempPreviewTest, StopFromItsOwnCallbackIsRefused) {
    SimSetup s;
    Bring(s);
    // 1 stands for "not tried yet". It works as long as the stop does not itself return 1, and it
    // makes the hook try just once.
    std::atomic<int> rc{1};
    std::atomic<int> own{-1};
    collector.hook = [&rc, &own](int status, FrameRecord*) {
        if (status == 0 && own.load() >= 0 && rc.load() == 1) rc = Thalox_StopPreview(own.load());
    };
    Start();
    own = handle;
    // Frames may come before the handle is known: wait for one that saw it.
    ASSERT_TRUE(collector.WaitFor([&rc](const std::vector<Event>&) { return rc.load() != 1; }, 5000));
    EXPECT_EQ(rc.load(), THALOX_ERR_STATE);
}

TEST_F(TempPreviewTest, PauseStopsCallbacksButKeepsRecording) {
    SimSetup s;
    s.fps = 100;
    ASSERT_NO_FATAL_FAILURE(Running(s));
    ASSERT_EQ(Thalox_BeginSave(handle, files.file("p.stream").c_str(), THALOX_SAVE_STREAM), THALOX_OK);
    ASSERT_EQ(Thalox_PausePreview(handle, 1), THALOX_OK);
    // Lets a callback that was already under way come to its end, so that the count taken next is
    // the final one for the pause.
    std::this_thread::sleep_for(50ms);
    const size_t before = collector.Count();
    const uint32_t sentBefore = stream->FramesSent();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(collector.Count(), before) << "callbacks while paused";
    // At 100 frames a second about 30 frames are sent in these 300 ms. Asking for more than 10
    // shows that the camera kept sending, and that it is the SDK that holds the callbacks back.
    EXPECT_GT(stream->FramesSent(), sentBefore + 10);
    ASSERT_EQ(Thalox_PausePreview(handle, 0), THALOX_OK);
    ASSERT_TRUE(collector.WaitForCount(before + 5, 3000));
    ASSERT_EQ(Thalox_EndSave(handle, THALOX_SAVE_STREAM), THALOX_OK);
    StreamRead file;
    ASSERT_TRUE(ReadStreamFile(files.file("p.stream"), &file));
    const std::vector<StreamFrame>& frames = file.frames;
    EXPECT_GT(frames.size(), 30u) << "frames received while paused were recorded";
    // Consecutive indices from before, during and after the pause: a recording that left out the
    // paused frames would show a leap here.
    for (size_t k = 1; k < frames.size(); ++k) EXPECT_EQ(frames[k].index, frames[k - 1].index + 1);
}

TEST_F(TempPreviewTest, MaskSubtractsTheFirstFrameAfterEnabling) {
    SimSetup s;
    s.fps = 100;
    collector.keepTemps = true;
    ASSERT_NO_FATAL_FAILURE(Running(s));
    // The second round shows that switching the mask on again takes a new reference instead of
    // reusing the old one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const size_t from = collector.Count();
        ASSERT_EQ(Thalox_PreviewEnableMask(handle, 1), THALOX_OK);
        ASSERT_TRUE(collector.WaitForCount(from + 12, 5000));
        std::vector<Event> events = collector.Events();
        // Unmasked frames until the reference, then every frame minus it.
        size_t k = from;
        while (k < events.size() && events[k].checksumOk) ++k;
        // The samples of a masked frame no longer fit their checksum, so the loop above stops at
        // the first masked frame. The frame before it, still delivered plain, is the reference,
        // and there must be at least one.
        ASSERT_GT(k, from);
        ASSERT_LT(k + 5, events.size());
        const uint32_t refIndex = events[k - 1].index;
        const std::vector<uint16_t> ref = camsim::TempStream::MakeSamples(streamConfig, refIndex);
        for (; k < events.size(); ++k) {
            std::vector<uint16_t> expected = camsim::TempStream::MakeSamples(streamConfig, events[k].index);
            // Subtracts modulo 2^16, which gives the same bits as a signed difference: 100 - 103
            // is 65533, and read as int16_t that is -3.
            for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint16_t>(expected[i] - ref[i]);
            ASSERT_EQ(memcmp(events[k].temps.data(), expected.data(), expected.size() * 2), 0) << k;
        }
        ASSERT_EQ(Thalox_PreviewEnableMask(handle, 0), THALOX_OK);
        // Gives masked frames still on their way time to pass. Otherwise the next round could
        // begin with one of them, find no plain frame at its start and fail.
        std::this_thread::sleep_for(50ms);
    }
}

TEST_F(TempPreviewTest, DelayFourFromTheSixteenthCallback) {
    SimSetup s;
    s.fps = 200;
    // The stall before the first frame leaves 300 ms to set the delay, so the first callback is
    // sure to carry index 0 and the table below can use absolute numbers.
    s.script = {{0, camsim::TempFault::StallBeforeHead, 300}};
    Bring(s);
    Start();
    ASSERT_EQ(Thalox_PreviewSetDelay(handle, 16), THALOX_ERR_ARGUMENT);
    ASSERT_EQ(Thalox_PreviewSetDelay(handle, 4), THALOX_OK);
    ASSERT_TRUE(collector.WaitForCount(30, 5000));
    std::vector<Event> events = collector.Events();
    for (size_t k = 0; k < 30; ++k) {
        // Callbacks 1 to 15 deliver the frame just received. From the 16th on it is the one four
        // frames back: k = 15 gives index 11, so frames 11 to 14 are delivered a second time.
        EXPECT_EQ(events[k].index, k < 15 ? k : k - 4) << "callback " << k + 1;
        EXPECT_TRUE(events[k].checksumOk);
    }
}

// A host keeping its last five records: with the largest delay every kept
// record still holds the frame it was delivered with.
TEST_F(TempPreviewTest, DelayedRecordsOutliveFourFurtherFrames) {
    SimSetup s;
    s.fps = 200;
    s.script = {{0, camsim::TempFault::StallBeforeHead, 300}};
    Bring(s);
    struct Kept {
        FrameRecord* record;
        uint32_t index, checksum;
    };
    std::vector<Kept> kept;  // touched only on the delivering thread until the stop
    std::atomic<int> changed{0};
    const size_t n = size_t{s.width} * s.height;
    collector.hook = [&](int status, FrameRecord* frame) {
        if (status != 0) return;
        // Looks at the kept records before adding the new one. Index and checksum are compared
        // with the values noted at delivery and the samples are summed again, so both a replaced
        // head and overwritten samples are noticed.
        for (const Kept& k : kept) {
            const FrameHead* head = k.record->head;
            const bool same = HeadWord(head, kIndexOffset) == k.index && HeadWord(head, kChecksumOffset) == k.checksum &&
                              camsim::TempStream::Checksum(reinterpret_cast<const uint16_t*>(k.record->temps), n) ==
                                  k.checksum;
            if (!same) changed.fetch_add(1);
        }
        kept.push_back({frame, HeadWord(frame->head, kIndexOffset), HeadWord(frame->head, kChecksumOffset)});
        // Four older records remain, which with the frame of the next callback makes the five that
        // the host holds.
        if (kept.size() > 4) kept.erase(kept.begin());
    };
    Start();
    ASSERT_EQ(Thalox_PreviewSetDelay(handle, 15), THALOX_OK);
    ASSERT_TRUE(collector.WaitForCount(60, 5000));
    ASSERT_EQ(Thalox_StopPreview(handle), THALOX_OK);
    handle = -1;
    EXPECT_EQ(changed.load(), 0) << "a record changed while the host still held it";
    // The delay in effect is 11, the largest that keeps that promise.
    std::vector<Event> events = collector.Events();
    // The test asked for 15 and gets 11: callback 16 (k = 15) carries index 4.
    for (size_t k = 15; k < 60; ++k) EXPECT_EQ(events[k].index, k - 11) << "callback " << k + 1;
}

// Freeing the SDK stops what still runs; a new session starts cleanly.
TEST_F(TempPreviewTest, FreeSdkStopsRunningPreviews) {
    SimSetup s;
    s.fps = 100;
    ASSERT_NO_FATAL_FAILURE(Running(s));
    const int threadsWith = CountEntries("/proc/self/task");
    Thalox_FreeSDK();
    handle = -1;
    // Taken after Thalox_FreeSDK has returned; an event added later would mean that a delivering
    // thread is still alive. The drop in the number of threads shows the same from the other side.
    const size_t afterFree = collector.Count();
    EXPECT_LT(CountEntries("/proc/self/task"), threadsWith);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(collector.Count(), afterFree) << "callbacks after Thalox_FreeSDK returned";

    ASSERT_EQ(Thalox_InitSDK(), THALOX_OK);
    // The simulated camera has kept running, so the new session logs in to the same one. The
    // collector also goes on counting, hence the wait for afterFree + 3.
    camId = Login(sim);
    ASSERT_GE(camId, 0);
    Start();
    ASSERT_TRUE(collector.WaitForCount(afterFree + 3, 5000));
    for (const Event& e : collector.Events()) {
        if (e.status == 0) { EXPECT_TRUE(e.checksumOk); }
    }
}

TEST_F(TempPreviewTest, PaletteOutOfRangeChangesNothing) {
    SimSetup s;
    s.fps = 100;
    s.content = camsim::TempContent::Gradient;
    collector.checkBgra = true;
    ASSERT_NO_FATAL_FAILURE(Running(s));
    // An index outside the palettes is not an error: the call returns THALOX_OK and the palette
    // stays as it is. The collector's check against palette 5 would fail on the first frame
    // coloured otherwise.
    EXPECT_EQ(Thalox_PreviewSetImage(handle, nullptr, 12), THALOX_OK);
    EXPECT_EQ(Thalox_PreviewSetImage(handle, nullptr, -1), THALOX_OK);
    const size_t from = collector.Count();
    ASSERT_TRUE(collector.WaitForCount(from + 10, 5000));
    for (const Event& e : collector.Events()) EXPECT_TRUE(e.bgraOk);
    EXPECT_EQ(Input()->paletteIndex, 5);
}

TEST_F(TempPreviewTest, NewSettingsApplyWholeFromTheNextFrame) {
    SimSetup s;
    s.fps = 200;
    s.content = camsim::TempContent::Gradient;
    collector.keepBgra = true;
    collector.keepTemps = true;
    ASSERT_NO_FATAL_FAILURE(Running(s));
    StrCtl ctl = ManualRange(0, 400);
    const size_t from = collector.Count();
    ASSERT_EQ(Thalox_PreviewSetImage(handle, &ctl, 3), THALOX_OK);
    ASSERT_TRUE(collector.WaitForCount(from + 10, 5000));
    std::vector<Event> events = collector.Events();
    // Every frame is coloured wholly by the old or wholly by the new settings, old ones first.
    int count = 0;
    PaletteData* palettes = Thalox_AllocPaletteData(&count);
    // A stretch of the test's own, given the same settings. Because they are free of history it
    // can recompute a frame by itself, without having seen the ones before.
    StrObject* fresh = strCreate();
    strSetCtlX(fresh, &ctl);
    bool switched = false;
    for (size_t k = from; k < events.size(); ++k) {
        const Event& e = events[k];
        std::vector<uint32_t> expected(e.temps.size());
        // The event does not keep the head, so one is rebuilt with the size, scale and offset that
        // the simulated frames have.
        FrameHead head;
        memset(&head, 0, sizeof head);
        head.width = e.width;
        head.height = e.height;
        head.scale = 10;
        head.offset = -273;
        head.type = 2;
        strTemp2Bgra(fresh, e.temps.data(), &head, expected.data(), reinterpret_cast<const uint32_t*>(palettes[3].colors));
        const bool isNew = memcmp(expected.data(), e.bgra.data(), e.bgra.size()) == 0;
        // Frames before the switch still carry the old colours, because the count was taken before
        // the call. Once a frame matches the new settings, a later one that does not would mean a
        // step back or a mixture.
        if (switched) { EXPECT_TRUE(isNew) << k; }
        switched = switched || isNew;
    }
    EXPECT_TRUE(switched);
    strFree(fresh);
    Thalox_FreePaletteData(&palettes);
}

// A host changing settings flat out: every frame is coloured by one whole
// call, never one call's stretch with another call's palette.
TEST_F(TempPreviewTest, EachFrameSeesOneWholeCallsSettings) {
    SimSetup s;
    s.width = 640;
    s.height = 512;
    s.fps = 0;
    s.content = camsim::TempContent::Gradient;
    Bring(s);
    const StrCtl settings[2] = {ManualRange(0, 400), ManualRange(100, 300)};
    const int paletteOf[2] = {3, 7};
    int count = 0;
    PaletteData* palettes = Thalox_AllocPaletteData(&count);
    ASSERT_GT(count, 7);
    StrObject* refs[2] = {strCreate(), strCreate()};
    for (int k = 0; k < 2; ++k) strSetCtlX(refs[k], &settings[k]);
    // Allocated before the start and then used by the hook alone, so it needs no lock. The
    // reference stretches are likewise left to the delivering thread until the stop.
    std::vector<uint32_t> expected(size_t{s.width} * s.height);
    std::atomic<int> seen[3] = {{0}, {0}, {0}};  // frames of settings 0, of settings 1, torn
    collector.hook = [&](int status, FrameRecord* frame) {
        if (status != 0) return;
        const size_t bytes = expected.size() * 4;
        int kind = 2;
        // Recolours the frame with both pairs of stretch and palette. A frame that fits neither
        // stays at kind 2, which is what a stretch from one call and a palette from the other
        // would look like.
        for (int k = 0; k < 2 && kind == 2; ++k) {
            strTemp2Bgra(refs[k], frame->temps, frame->head, expected.data(),
                         reinterpret_cast<const uint32_t*>(palettes[paletteOf[k]].colors));
            if (memcmp(expected.data(), frame->bgra, bytes) == 0) kind = k;
        }
        seen[kind].fetch_add(1);
    };
    Start();
    ASSERT_EQ(Thalox_PreviewSetImage(handle, &settings[0], paletteOf[0]), THALOX_OK);
    for (int i = 0; i < 500 && seen[0].load() == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GT(seen[0].load(), 0);
    // Frames delivered before the first call had the default colours and were counted as torn.
    // Once a frame with settings 0 has been seen those are over, and the count can start afresh.
    seen[2] = 0;
    const int target = seen[0].load() + seen[1].load() + 100;
    const auto deadline = Clock::now() + 20s;
    // Calls without a pause, starting with settings[1] and then alternating by the parity of call.
    // It ends after 100 more frames or 20 s; torn frames count towards the 100, so a failing run
    // ends as well.
    for (int call = 1; seen[0].load() + seen[1].load() + seen[2].load() < target && Clock::now() < deadline; ++call) {
        ASSERT_EQ(Thalox_PreviewSetImage(handle, &settings[call & 1], paletteOf[call & 1]), THALOX_OK);
    }
    ASSERT_EQ(Thalox_StopPreview(handle), THALOX_OK);
    handle = -1;
    EXPECT_EQ(seen[2].load(), 0) << "frames with one call's stretch and another call's palette";
    EXPECT_GT(seen[0].load(), 1);
    EXPECT_GT(seen[1].load(), 0);
    for (StrObject* r : refs) strFree(r);
    Thalox_FreePaletteData(&palettes);
}

// Calls made between two frames take effect as if applied in turn: a value
// the stretch refuses does not undo an earlier accepted one.
TEST_F(TempPreviewTest, SettingsMergedBetweenFramesApplyInTurn) {
    struct Case {
        const char* what;
        uint32_t flag;
        float first, second, expected;
    };
    const Case cases[] = {
        {"detail 8 then 9 (refused)", STRCTL_FLAG_DDE_LEVEL, 8, 9, 8},
        {"detail 3 then 5", STRCTL_FLAG_DDE_LEVEL, 3, 5, 5},
        {"gain 4.5 then 20 (refused)", STRCTL_FLAG_GAIN, 4.5f, 20.0f, 4.5f},
        {"temp2gray 20 then 5 (refused)", STRCTL_FLAG_TEMP2GRAY, 20, 5, 20},
        {"temp2gray 30 then 40", STRCTL_FLAG_TEMP2GRAY, 30, 40, 40},
    };
    const uint32_t kEvery = 8;
    SimSetup s;
    s.fps = 50;
    // A pause before every eighth frame leaves time for the calls.
    for (uint32_t k = 1; k <= sizeof cases / sizeof cases[0]; ++k) {
        // Five cases give stalls of one second before frames 8, 16, 24, 32 and 40.
        s.script.push_back({k * kEvery, camsim::TempFault::StallBeforeHead, 1000});
    }
    Bring(s);
    Start();
    // The stretch exists once the preview has started, so it is handed over while frames may
    // already be arriving; that is why the member is atomic.
    collector.watchStretch = Input()->stretch;
    auto field = [](const StrCtl& c, uint32_t flag) -> float {
        if (flag == STRCTL_FLAG_DDE_LEVEL) return c.ddeLevel;
        if (flag == STRCTL_FLAG_GAIN) return c.gain;
        return c.temp2gray;
    };
    auto indexSeen = [](uint32_t index) {
        return [index](const std::vector<Event>& events) {
            for (const Event& e : events) {
                // Status must be looked at too: events without a frame have index 0 and are not
                // frames.
                if (e.status == 0 && e.index >= index) return true;
            }
            return false;
        };
    };
    uint32_t stall = kEvery;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Once frame stall - 1 has been seen, the simulator is in its pause of one second, and
        // both calls below land between two frames. For the first case that is between frames 7
        // and 8.
        ASSERT_TRUE(collector.WaitFor(indexSeen(stall - 1), 5000));
        StrCtl ctl;
        memset(&ctl, 0, sizeof ctl);
        ctl.flags = c.flag;
        for (float v : {c.first, c.second}) {
            if (c.flag == STRCTL_FLAG_GAIN) ctl.gain = v;
            if (c.flag == STRCTL_FLAG_DDE_LEVEL) ctl.ddeLevel = static_cast<uint8_t>(v);
            if (c.flag == STRCTL_FLAG_TEMP2GRAY) ctl.temp2gray = static_cast<uint8_t>(v);
            // The call returns THALOX_OK for the refused values as well; whether a value was taken
            // shows in the stretch's controls alone. The palette argument -1 leaves the palette
            // untouched.
            ASSERT_EQ(Thalox_PreviewSetImage(handle, &ctl, -1), THALOX_OK);
        }
        ASSERT_TRUE(collector.WaitFor(indexSeen(stall), 5000));
        for (const Event& e : collector.Events()) {
            // Reads the controls that the collector copied while this very frame was delivered.
            // For detail 8 and then 9 the 9 is turned down and 8 must stand, not the value from
            // before both calls.
            if (e.status == 0 && e.index == stall) { EXPECT_EQ(field(e.ctl, c.flag), c.expected); }
        }
        stall += kEvery;
    }
}

struct IntervalCase {
    int interval;
    // The distance between the indices of neighbouring frames in the file.
    uint32_t step;
};

void PrintTo(const IntervalCase& c, std::ostream* os) { *os << c.interval; }

class StreamIntervals : public TempPreviewTest, public ::testing::WithParamInterface<IntervalCase> {};
INSTANTIATE_TEST_SUITE_P(Intervals, StreamIntervals,
                         ::testing::Values(IntervalCase{0, 1}, IntervalCase{3, 3}, IntervalCase{-2, 51}),
                         [](const ::testing::TestParamInfo<IntervalCase>& i) {
                             // Test names may not contain a minus sign, so a negative interval is
                             // shown as 100 minus its value: -2 becomes "i102".
                             return "i" + std::to_string(i.param.interval < 0 ? 100 - i.param.interval : i.param.interval);
                         });

TEST_P(StreamIntervals, FileReadsBackFrameForFrame) {
    const IntervalCase& c = GetParam();
    const SimSetup s;
    StreamRead file;
    // 170 frames are enough for the widest case: with a step of 51 they still give the three
    // frames asked for below.
    ASSERT_NO_FATAL_FAILURE(RecordStream(s, c.interval, 170, &file));
    std::vector<Event> events = collector.Events();
    const uint16_t w = file.w, h = file.h;
    const std::vector<StreamFrame>& frames = file.frames;
    const std::vector<uint8_t>& cover = file.cover;
    const TempFileInfo& info = file.info;
    EXPECT_EQ(w, s.width);
    EXPECT_EQ(h, s.height);
    EXPECT_EQ(info.width, s.width);
    EXPECT_EQ(info.dataFps, 25);
    EXPECT_EQ(info.fpsDivider, 1);
    EXPECT_EQ(info.reserved124, 5);
    EXPECT_EQ(info.reserved126, 1);
    EXPECT_EQ(std::string(info.cameraId), "SIM0001");
    ASSERT_GE(frames.size(), 3u);
    for (size_t k = 0; k < frames.size(); ++k) {
        EXPECT_TRUE(frames[k].checksumOk) << k;
        if (k > 0) { EXPECT_EQ(frames[k].index, frames[k - 1].index + c.step) << k; }
    }
    // The cover is the colour image of the first frame written.
    bool found = false;
    // Looks for the callback that had the same index as the first frame in the file. The recording
    // begins at some frame in mid-stream, so its position is not known beforehand.
    for (const Event& e : events) {
        if (e.status == 0 && e.index == frames[0].index) {
            EXPECT_EQ(e.bgraHash, Fnv(cover.data(), cover.size()));
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

// A stream recorded by the preview reads back frame for frame through the
// file functions and through playback: same indices as the file's own frames,
// samples whose checksum the simulator put in each head.
TEST_F(TempPreviewTest, RecordedStreamReadsBackThroughFileFunctionsAndPlayback) {
    StreamRead file;
    ASSERT_NO_FATAL_FAILURE(RecordStream(SimSetup(), 0, 40, &file));
    const std::string path = files.file("s.stream");
    const uint16_t w = file.w, h = file.h;
    const std::vector<StreamFrame>& frames = file.frames;
    ASSERT_GE(frames.size(), 3u);
    const size_t pixels = static_cast<size_t>(w) * h;
    const int count = static_cast<int>(frames.size());
    auto sampleSumOk = [pixels](const FrameHead* head, const int16_t* temps) {
        return camsim::TempStream::Checksum(reinterpret_cast<const uint16_t*>(temps), pixels) ==
               HeadWord(head, kChecksumOffset);
    };

    TFObject* tf = TF_Create();
    ASSERT_NE(tf, nullptr);
    ASSERT_EQ(TF_Open(tf, path.c_str(), 2), THALOX_OK);
    PlaybackObject* pb = ThaloxPlayback_Create();
    ASSERT_NE(pb, nullptr);
    ASSERT_EQ(ThaloxPlayback_OpenFile(pb, path.c_str(), 2), THALOX_OK);
    // Both readers: frame n's head and samples, or the reader's code.
    struct Reader {
        const char* name;
        // One signature for both readers, so that the same checks run on each. The pointers are
        // the reader's own and are looked at before the next read.
        std::function<int(int n, const FrameHead** head, const int16_t** temps)> read;
    };
    const Reader readers[] = {
        {"file functions",
         [tf](int n, const FrameHead** head, const int16_t** temps) {
             TFFrame f{};
             const int rc = TF_ReadFrame(tf, n, &f);
             *head = f.head;
             *temps = f.temps;
             return rc;
         }},
        {"playback",
         [pb](int n, const FrameHead** head, const int16_t** temps) {
             FrameRecord r{};
             const int rc = ThaloxPlayback_ReadFrame(pb, n, &r);
             *head = r.head;
             *temps = r.temps;
             return rc;
         }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        for (int n = 0; n < count; ++n) {
            const FrameHead* head = nullptr;
            const int16_t* temps = nullptr;
            ASSERT_EQ(reader.read(n, &head, &temps), THALOX_OK) << n;
            EXPECT_EQ(head->width, w);
            EXPECT_EQ(head->height, h);
            EXPECT_EQ(HeadWord(head, kIndexOffset), frames[static_cast<size_t>(n)].index) << n;
            EXPECT_TRUE(sampleSumOk(head, temps)) << n;
        }
        const FrameHead* head = nullptr;
        const int16_t* temps = nullptr;
        // Valid numbers run from 0 to count - 1, so count is the first one that has to be refused.
        EXPECT_EQ(reader.read(count, &head, &temps), THALOX_ERR_ARGUMENT);
    }
    TF_Free(&tf);
    // The first-frame view of the same file is frame 0.
    ASSERT_EQ(ThaloxPlayback_OpenFile(pb, path.c_str(), 0), THALOX_OK);
    FrameRecord first{};
    ASSERT_EQ(ThaloxPlayback_ReadFrame(pb, 0, &first), THALOX_OK);
    EXPECT_EQ(HeadWord(first.head, kIndexOffset), frames[0].index);
    EXPECT_TRUE(sampleSumOk(first.head, first.temps));
    ThaloxPlayback_Free(&pb);
}

TEST_F(TempPreviewTest, H264FileHasSizeFrameCountAndCloseFirstFrame) {
    Bring(StallingStream(320, 240, 100, camsim::TempContent::Gradient, 40));
    collector.keepBgra = true;
    Start();
    const auto started = std::chrono::steady_clock::now();
    const std::string path = files.file("h.mp4");
    Recording recording;
    ASSERT_NO_FATAL_FAILURE(RecordWholeStream(path, started, 40, 10000, 100ms, &recording));
    testutil::ProbeInfo probe;
    ExpectWholeStreamFile(path, recording, 40, 320, 240, &probe);
    ASSERT_GT(probe.frames, 0);
    RtspOpenConfig oc{};
    RtspStream* file = Rtsp_Open(path.c_str(), &oc);
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> first(320 * 240 * 4);
    ASSERT_EQ(Rtsp_Read(file, first.data(), nullptr, 0, nullptr), 0);
    Rtsp_Close(&file);
    // The recording runs to the end of the stream, so missing frames are missing at its front:
    // with 38 of 40 in the file, the first one is event 2.
    const size_t firstRecorded = static_cast<size_t>(40 - probe.frames);
    // H.264 is lossy, so the pictures are compared by their signal-to-noise ratio instead of byte
    // by byte. Comparing with the wrong frame or a shifted picture is what the limit of 30 dB is
    // meant to catch.
    EXPECT_GT(testutil::PsnrBgr(first.data(), collector.Events()[firstRecorded].bgra.data(), 320, 240), 30.0);
}

TEST_F(TempPreviewTest, ShortStreamWriteIsReportedByTheEnd) {
    SimSetup s;
    Bring(s);
    Start();
    ASSERT_TRUE(collector.WaitForCount(2, 5000));
    // The file may grow to its head and two frames.
    const int64_t pixels = static_cast<int64_t>(s.width) * s.height;
    // The 100 bytes more let the third frame begin but not end, so the write that fails is one in
    // the middle of a frame.
    ExpectShortWriteReported(
        static_cast<rlim_t>(TempStream_FirstFrameOffset(pixels) + 2 * TempStream_FrameStride(pixels) + 100),
        THALOX_SAVE_STREAM, [&] { return Thalox_BeginSaveStream(handle, files.file("short.stream").c_str(), 0); });
}

TEST_F(TempPreviewTest, ShortH264WriteIsReportedByTheEnd) {
    SimSetup s;
    Bring(s);
    Start();
    ASSERT_TRUE(collector.WaitForCount(2, 5000));
    ExpectShortWriteReported(3000, THALOX_SAVE_H264, [&] {
        return Thalox_BeginSave(handle, files.file("short.mkv").c_str(), THALOX_SAVE_H264);
    });
}

TEST_F(TempPreviewTest, RecordingArgumentsAndFolders) {
    SimSetup s;
    Bring(s);
    Start();
    // The folder "none" does not exist, and the recording does not create it.
    EXPECT_EQ(Thalox_BeginSave(handle, files.file("none/x.stream").c_str(), THALOX_SAVE_STREAM), THALOX_ERR_OPEN_FILE);
    EXPECT_EQ(Thalox_BeginSave(handle, files.file("x").c_str(), 5), THALOX_ERR_UNSUPPORTED);
    EXPECT_EQ(Thalox_BeginSave(handle, files.file("x").c_str(), THALOX_SAVE_PNG), THALOX_ERR_UNSUPPORTED);
    EXPECT_EQ(Thalox_BeginSaveStream(handle, files.file("x").c_str(), 101), THALOX_ERR_ARGUMENT);
    EXPECT_EQ(Thalox_BeginSaveStream(handle, files.file("x").c_str(), -101), THALOX_ERR_ARGUMENT);
    // Ending a recording that was not begun counts as success, even for a type that the SDK does
    // not know. Callers may thus end without keeping track.
    EXPECT_EQ(Thalox_EndSave(handle, THALOX_SAVE_STREAM), THALOX_OK);
    EXPECT_EQ(Thalox_EndSave(handle, THALOX_SAVE_H264), THALOX_OK);
    EXPECT_EQ(Thalox_EndSave(handle, 7), THALOX_OK);
}

TEST_F(TempPreviewTest, StartArgumentsAndSlots) {
    SimSetup s;
    Bring(s);
    PreviewParam p = Param();
    // Transform starts: range, mode and window.
    for (int t : {-1, 6, 100}) EXPECT_EQ(Thalox_StartPreviewTempTransform(camId, &p, t), THALOX_ERR_UNSUPPORTED) << t;
    PreviewParam win = p;
    // A window that is not null is enough for the refusal here; what it points to does not matter.
    win.window = &win;
    EXPECT_EQ(Thalox_StartPreviewTempTransform(camId, &win, 1), THALOX_ERR_UNSUPPORTED);
    PreviewParam video = p;
    video.mode = PREVIEW_MODE_H264;
    EXPECT_EQ(Thalox_StartPreviewTempTransform(camId, &video, 1), THALOX_ERR_UNSUPPORTED);
    EXPECT_EQ(Thalox_StartPreview(-1, &p), THALOX_ERR_INDEX);
    EXPECT_EQ(Thalox_StartPreview(256, &p), THALOX_ERR_INDEX);
    EXPECT_EQ(Thalox_StartPreview(camId + 1, &p), THALOX_ERR_INDEX);
    PreviewParam other = p;
    other.mode = 9;
    EXPECT_EQ(Thalox_StartPreview(camId, &other), THALOX_ERR_GENERIC);
    PreviewRtspInfo rtsp;
    memset(&rtsp, 0, sizeof rtsp);
    PreviewParam rp = p;
    EXPECT_EQ(Thalox_StartPreviewRtsp(&rtsp, &rp), THALOX_ERR_NO_INPUT);
    // The mode is written into the caller's parameters although the start fails. rp is a copy, so
    // p stays as it is for the calls below.
    EXPECT_EQ(rp.mode, PREVIEW_MODE_RTSP);

    // Slots: lowest free first, reused after stop.
    PreviewParam a = p, b = p, c = p;
    const int ha = Thalox_StartPreview(camId, &a);
    const int hb = Thalox_StartPreview(camId, &b);
    EXPECT_EQ(ha, 0);
    EXPECT_EQ(hb, 1);
    EXPECT_EQ(a.outWidth, 0);
    EXPECT_EQ(a.outHeight, 0);
    EXPECT_EQ(Thalox_StopPreview(ha), THALOX_OK);
    // Stopping an already stopped slot is accepted, whereas the other calls below treat that slot
    // as a bad index. The slot number 256 is out of range and is refused by the stop too.
    EXPECT_EQ(Thalox_StopPreview(ha), THALOX_OK);
    EXPECT_EQ(Thalox_PreviewSetDelay(ha, 1), THALOX_ERR_INDEX);
    EXPECT_EQ(Thalox_PausePreview(ha, 1), THALOX_ERR_INDEX);
    EXPECT_EQ(Thalox_PreviewSetImage(ha, nullptr, 1), THALOX_ERR_INDEX);
    EXPECT_EQ(Thalox_PreviewEnableMask(ha, 1), THALOX_ERR_INDEX);
    EXPECT_EQ(Thalox_BeginSave(ha, "x", THALOX_SAVE_STREAM), THALOX_ERR_INDEX);
    EXPECT_EQ(Thalox_EndSave(ha, THALOX_SAVE_STREAM), THALOX_ERR_INDEX);
    const int hc = Thalox_StartPreview(camId, &c);
    EXPECT_EQ(hc, 0);
    EXPECT_EQ(Thalox_StopPreview(hb), THALOX_OK);
    EXPECT_EQ(Thalox_StopPreview(hc), THALOX_OK);
    for (int bad : {-1, 256}) {
        EXPECT_EQ(Thalox_StopPreview(bad), THALOX_ERR_INDEX);
        EXPECT_EQ(Thalox_PausePreview(bad, 0), THALOX_ERR_INDEX);
        EXPECT_EQ(Thalox_PreviewSetDelay(bad, 0), THALOX_ERR_INDEX);
        EXPECT_EQ(Thalox_BeginSave(bad, "x", 2), THALOX_ERR_INDEX);
    }
    // A window that is not a target record: the view is not created.
    PreviewParam w = p;
    // Points to an ordinary PreviewParam, which does not begin with the magic of a target record.
    // In contrast to the transform start above, the plain start gets as far as the view and
    // reports that one.
    w.window = &w;
    EXPECT_EQ(Thalox_StartPreview(camId, &w), THALOX_ERR_NO_VIEW);
}

// A host-owned target record: counts what the view presents and erases.
struct Target {
    ThaloxViewTarget record;
    // Atomic because the SDK draws on its own thread while the test reads the counts.
    std::atomic<int> presents{0};
    std::atomic<int> erases{0};
    std::atomic<uint32_t> width{0}, height{0};
    static int Present(void* user, const uint8_t*, uint32_t w, uint32_t h, uint32_t) {
        auto* t = static_cast<Target*>(user);
        t->width = w;
        t->height = h;
        ++t->presents;
        return 0;
    }
    static void Erase(void* user) { ++static_cast<Target*>(user)->erases; }
    Target() {
        record.magic = THALOX_VIEW_TARGET_MAGIC;
        record.version = THALOX_VIEW_TARGET_VERSION;
        // The record points back at this object, so a Target must not be copied or moved and has
        // to outlive the preview that draws on it.
        record.user = this;
        record.present = Present;
        record.erase = Erase;
    }
};

TEST_F(TempPreviewTest, WindowGetsEveryDeliveredFrameAndIsErasedOnStop) {
    SimSetup s;
    s.fps = 100;
    Bring(s);
    Target target;
    PreviewParam p = Param();
    p.window = &target.record;
    handle = Thalox_StartPreview(camId, &p);
    ASSERT_GE(handle, 0);
    // 160 x 120 frames are drawn at twice their size on a 400 x 240 surface.
    EXPECT_EQ(p.outWidth, 400);
    EXPECT_EQ(p.outHeight, 240);
    ASSERT_TRUE(collector.WaitForCount(10, 5000));
    EXPECT_EQ(Thalox_PreviewSetImage(handle, nullptr, 2), THALOX_OK);
    ASSERT_EQ(Thalox_PausePreview(handle, 1), THALOX_OK);
    std::this_thread::sleep_for(50ms);
    const int paused = target.presents.load();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(target.presents.load(), paused) << "drawn while paused";
    ASSERT_EQ(Thalox_StopPreview(handle), THALOX_OK);
    handle = -1;
    // Read after the stop, when no more drawing can follow. The erase must have happened exactly
    // once, at the stop and not already at the pause.
    EXPECT_GE(target.presents.load(), 10);
    EXPECT_EQ(target.width.load(), 400u);
    EXPECT_EQ(target.height.load(), 240u);
    EXPECT_EQ(target.erases.load(), 1);
}

// Runs without the fixture, so nothing has initialised the SDK. The handles and cameras used are
// in range, which shows that the missing initialisation is reported ahead of the checks for a free
// slot or an unknown camera.
TEST(TempPreviewUninitialised, EveryCallRefuses) {
    PreviewParam p;
    memset(&p, 0, sizeof p);
    PreviewRtspInfo rtsp;
    memset(&rtsp, 0, sizeof rtsp);
    EXPECT_EQ(Thalox_StartPreview(0, &p), THALOX_ERR_NOT_INITIALISED);
    EXPECT_EQ(Thalox_StartPreviewTempTransform(0, &p, 0), THALOX_ERR_NOT_INITIALISED);
    EXPECT_EQ(Thalox_StartPreviewRtsp(&rtsp, &p), THALOX_ERR_NOT_INITIALISED);
    EXPECT_EQ(Thalox_StopPreview(0), THALOX_ERR_NOT_INITIALISED);
    EXPECT_EQ(Thalox_PausePreview(0, 1), THALOX_ERR_NOT_INITIALISED);
    EXPECT_EQ(Thalox_PreviewSetImage(0, nullptr, 0), THALOX_ERR_NOT_INITIALISED);
    EXPECT_EQ(Thalox_PreviewEnableMask(0, 1), THALOX_ERR_NOT_INITIALISED);
    EXPECT_EQ(Thalox_PreviewSetDelay(0, 1), THALOX_ERR_NOT_INITIALISED);
    EXPECT_EQ(Thalox_BeginSave(0, "x", 2), THALOX_ERR_NOT_INITIALISED);
    EXPECT_EQ(Thalox_BeginSaveStream(0, "x", 0), THALOX_ERR_NOT_INITIALISED);
    EXPECT_EQ(Thalox_EndSave(0, 2), THALOX_ERR_NOT_INITIALISED);
}

struct ModelCase {
    const char* softwareId;
    int destripType, denoiseType;
    bool failRequest;
    uint16_t request;  // expected request at start, 0 = none
    bool twoThreads;
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.softwareId; }

class Models : public TempPreviewTest, public ::testing::WithParamInterface<ModelCase> {};
// How the rows read: DMV and T2048M lead to request 124 and two threads, even if the type is 0 or
// the request fails. T256M and T512M lead to request 128, and the second thread comes with a
// successful answer whose type is not 0. DM is too short a match and t256m has the wrong case, so
// both ask nothing and stay with one thread.
INSTANTIATE_TEST_SUITE_P(
    Ids, Models,
    ::testing::Values(ModelCase{"DMV-1.2", 1, -1, true, 124, true}, ModelCase{"DMV-1.2", 0, -1, false, 124, true},
                      ModelCase{"T2048M-7", 2, -1, false, 124, true}, ModelCase{"T256M-3", -1, 0, false, 128, false},
                      ModelCase{"T512M-3", -1, 1, false, 128, true}, ModelCase{"T256M-3", -1, 2, true, 128, false},
                      ModelCase{"DM", -1, -1, false, 0, false}, ModelCase{"t256m", -1, 1, false, 0, false}),
    [](const ::testing::TestParamInfo<ModelCase>& i) { return "case" + std::to_string(i.index); });

TEST_P(Models, ModelRequestsChooseTheThreads) {
    const ModelCase& c = GetParam();
    SimSetup s;
    s.softwareId = c.softwareId;
    s.destripType = c.destripType;
    s.denoiseType = c.denoiseType;
    Bring(s);
    // Set after the login, so that the fault hits the request made by the start and nothing before
    // it.
    if (c.failRequest && c.request) sim.camera->SetFault(c.request, camsim::Fault{camsim::FaultKind::CloseAtOnce, 0});
    sim.camera->ClearJournal();
    Start();
    TempInput* in = Input();
    EXPECT_EQ(in->queue != nullptr, c.twoThreads);
    bool requested = false;
    for (const camsim::Exchange& e : sim.camera->JournalCopy()) requested = requested || (e.type == c.request);
    EXPECT_EQ(requested, c.request != 0);
    if (c.request == 124 && !c.failRequest) { EXPECT_EQ(g_previews[handle].destripInfo.type, c.destripType); }
    if (c.request == 128 && !c.failRequest) {
        EXPECT_EQ(g_previews[handle].denoiseInfo.type, c.denoiseType);
    }
    // A failed request does not fail the start. The preview runs on with both types at 0, and
    // frames must still arrive at the end.
    if (c.failRequest) {
        EXPECT_EQ(g_previews[handle].destripInfo.type, 0);
        EXPECT_EQ(g_previews[handle].denoiseInfo.type, 0);
    }
    ASSERT_TRUE(collector.WaitForCount(5, 5000));
}

// The receive thread's filters: each delivered frame equals the filter run
// by the test over the simulator's frames in the same order.
class Filters : public TempPreviewTest, public ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Kinds, Filters, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "Denoise" : "Destrip"; });

TEST_P(Filters, DeliveredFramesAreFilteredInOrder) {
    const bool denoise = GetParam() == 1;
    SimSetup s;
    s.fps = 100;
    s.content = camsim::TempContent::HotSpot;
    s.softwareId = denoise ? "T512M-2" : "DMV-4";
    (denoise ? s.denoiseType : s.destripType) = 1;
    Bring(s);
    collector.keepTemps = true;
    Start();
    ASSERT_NE(Input()->queue, nullptr);
    ASSERT_NE(denoise ? Input()->denoise : Input()->destrip, nullptr);
    ASSERT_TRUE(collector.WaitForCount(12, 5000));
    ASSERT_EQ(Thalox_StopPreview(handle), THALOX_OK);
    handle = -1;
    // The stopped preview had the lowest slot, 0, and its settings can still be read there. The
    // test's filters are set up from them, so both sides work with the same data.
    const PreviewSlot& slot = g_previews[0];
    IRDestripObject* ds = IRDestrip_Create();
    IRDenoiseObject* dn = IRDenoise_Create();
    if (denoise) {
        ASSERT_EQ(IRDenoise_SetConfig(dn, &slot.denoiseInfo), THALOX_OK);
    } else {
        ASSERT_EQ(IRDestrip_SetConfig(ds, &slot.destripInfo), THALOX_OK);
    }
    std::vector<Event> events = collector.Events();
    size_t changed = 0;
    for (size_t k = 0; k < events.size(); ++k) {
        // A filter may carry state from one frame to the next, so the test's run is comparable
        // just as long as no frame is missing or out of place. Hence an assertion that ends the
        // test.
        ASSERT_EQ(events[k].index, events[0].index + k);
        std::vector<uint16_t> raw = camsim::TempStream::MakeSamples(streamConfig, events[k].index);
        std::vector<int16_t> expected(raw.begin(), raw.end());
        if (denoise) {
            IRDenoise_Execute(dn, expected.data(), s.width, s.height);
        } else {
            IRDestrip_Execute(ds, expected.data(), s.width, s.height, 1);
        }
        ASSERT_EQ(events[k].temps, expected) << k;
        // Counts the frames that the filter really altered. Without this a filter that does
        // nothing would pass, because both sides would show the raw samples.
        changed += memcmp(expected.data(), raw.data(), raw.size() * 2) != 0;
    }
    EXPECT_GT(changed, 0u) << "the filter changed nothing";
    IRDestrip_Free(&ds);
    IRDenoise_Free(&dn);
}

TEST_F(TempPreviewTest, TransformOneTurnsImagesAndTheH264File) {
    Bring(StallingStream(640, 512, 50, camsim::TempContent::HotSpot, 20));
    collector.keepTemps = true;
    collector.keepBgra = true;
    PreviewParam p = Param();
    handle = Thalox_StartPreviewTempTransform(camId, &p, 1);
    ASSERT_GE(handle, 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(p.outWidth, 0);
    EXPECT_EQ(p.outHeight, 0);
    // The encoder is set up for the turned picture, with the sides exchanged: 640 x 512 frames
    // become 512 x 640.
    EXPECT_EQ(Input()->encConfig.width, 512);
    EXPECT_EQ(Input()->encConfig.height, 640);
    Recording recording;
    ASSERT_NO_FATAL_FAILURE(RecordWholeStream(files.file("t.mp4"), started, 20, 60000, 0ms, &recording));
    std::vector<Event> events = collector.Events();
    std::vector<int16_t> scratch(640 * 512);
    for (size_t k = 0; k < events.size(); ++k) {
        ASSERT_EQ(events[k].width, 512);
        ASSERT_EQ(events[k].height, 640);
        ASSERT_EQ(events[k].bgra.size(), 512u * 640u * 4u);
        std::vector<uint16_t> raw = camsim::TempStream::MakeSamples(streamConfig, events[k].index);
        std::vector<int16_t> turned(raw.begin(), raw.end());
        // The head tells Alg_Transform the size before turning. The sides in the delivered events
        // are already those after it.
        FrameHead head;
        memset(&head, 0, sizeof head);
        head.width = 640;
        head.height = 512;
        Alg_Transform(&head, turned.data(), scratch.data(), 1);
        ASSERT_EQ(events[k].temps, turned) << k;
    }
    testutil::ProbeInfo probe;
    ExpectWholeStreamFile(files.file("t.mp4"), recording, 20, 512, 640, &probe);
}

TEST_F(TempPreviewTest, HundredStartStopCyclesLeaveNothingBehind) {
    SimSetup s;
    s.fps = 0;
    Bring(s);
    // Warm up once so that lazily made process objects exist.
    Start();
    ASSERT_TRUE(collector.WaitForCount(1, 5000));
    ASSERT_EQ(Thalox_StopPreview(handle), THALOX_OK);
    handle = -1;
    // The simulator serves one client at a time: the counts are taken once it
    // is back to listening, with no client of ours left.
    const auto served = [&] {
        const std::vector<std::string> journal = sim.stream->Journal();
        return !journal.empty() && journal.back() == "close";
    };
    ASSERT_TRUE(testutil::WaitUntil(served, 10000));
    const testutil::ProcessResources before = testutil::CurrentResources();
    for (int i = 0; i < 100; ++i) {
        // Written straight into the SDK's configuration to alternate between one and two threads,
        // so that both kinds of preview go through fifty starts and stops.
        g_sdk.config.previewEnableThread2 = i & 1;
        const size_t frames = collector.Count();
        // Read before the start. Read after it, the count could already include the new
        // connection, and the wait below would run out.
        const int connections = sim.stream->Connections();
        PreviewParam p = Param();
        const int h = Thalox_StartPreview(camId, &p);
        ASSERT_GE(h, 0) << i;
        // One cycle in ten waits for a frame. The others may stop before a frame has been
        // delivered, so that a stop during the start-up is covered as well.
        if (i % 10 == 0) { ASSERT_TRUE(collector.WaitForCount(frames + 1, 5000)); }
        // Paced by the simulator taking each connection, so that its listen
        // queue never overflows into the kernel's connect retries.
        ASSERT_TRUE(testutil::WaitUntil([&] { return sim.stream->Connections() > connections; }, 30000))
            << i << ", the simulator's journal ends with \"" << sim.stream->Journal().back() << "\"";
        ASSERT_EQ(Thalox_StopPreview(h), THALOX_OK);
    }
    // The simulator notices the last closed connection within its poll period.
    testutil::ExpectNothingLeftBehind(before);
}

}  // namespace
