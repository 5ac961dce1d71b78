// H.264 video and mix previews end to end: the SDK logged in to a simulated
// camera whose video and mix ports send real H.264 of a known moving picture;
// each header carries the frame's index.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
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
#include "Preview/VideoPreviewInput.h"
#include "TestUtil.h"
#include "ThaloxSDK.h"
#include "VideoStream.h"
#include "platform/Net.h"

namespace {

using Clock = std::chrono::steady_clock;

// One call of the callback. A call without a frame leaves index, total and bgra at their defaults,
// so the tests tell events apart by status: 0 with a picture, -17 for a loss, -18 for a
// restoration.
struct Picture {
    int status = 0;
    uint32_t index = 0;
    int32_t total = 0;
    std::vector<uint8_t> bgra;  // kept for the first few pictures
};

// Records the callbacks of a preview for the test thread to wait on and inspect. lock_ guards
// events_ and kept_; keep and bytes are plain settings that the callback reads, so set them before
// the preview starts.
class Pictures {
public:
    // How many pictures have their pixels copied. At 320x240 one copy takes 307200 bytes, so the
    // default stays small and a test that compares later pictures raises it before Start.
    size_t keep = 4;

    // Runs on another thread than the test's, which meanwhile sleeps in WaitFor. The event is
    // built outside the lock as far as possible; counting, storing and notifying happen under it,
    // so a waiter sees a complete event.
    static int Callback(int status, FrameRecord* frame, void* user) {
        auto* self = static_cast<Pictures*>(user);
        Picture p;
        p.status = status;
        if (frame) {
            const auto* area = static_cast<const uint8_t*>(frame->result);
            // The frame's result area holds the camera's video header here. Its fields are read
            // with memcpy at byte offsets, which needs no alignment.
            memcpy(&p.total, area + camsim::videoheader::kTotal, 4);
            memcpy(&p.index, area + camsim::videoheader::kFrameIndex, 4);
        }
        std::lock_guard<std::mutex> hold(self->lock_);
        // Copying here frees the later comparisons from depending on the SDK's frame buffer.
        // Pictures past the limit are still recorded, with an empty bgra that ExpectPicturesMatch
        // skips.
        if (frame && self->kept_ < self->keep) {
            p.bgra.assign(frame->bgra, frame->bgra + self->bytes);
            ++self->kept_;
        }
        self->events_.push_back(std::move(p));
        self->changed_.notify_all();
        return 0;
    }
    // The predicate runs with lock_ held, so it must work on the vector it is given; calling
    // Events() from it would deadlock. On a time-out the result is the predicate's last answer, so
    // a condition met at the last moment still counts.
    bool WaitFor(const std::function<bool(const std::vector<Picture>&)>& pred, int ms) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return pred(events_); });
    }
    // Counts events of status 0 from the start of the test, not from the call. To wait for new
    // pictures, add the number already there to n.
    bool WaitForPictures(size_t n, int ms) {
        return WaitFor([n](const std::vector<Picture>& e) { return Count(e, 0) >= n; }, ms);
    }
    // Returns a copy, so a test can go through the events while further callbacks arrive.
    std::vector<Picture> Events() {
        std::lock_guard<std::mutex> hold(lock_);
        return events_;
    }
    static size_t Count(const std::vector<Picture>& events, int status) {
        size_t n = 0;
        for (const Picture& p : events) n += p.status == status;
        return n;
    }
    // Size of one BGRA picture, set by Bring as width * height * 4 from the announced size.
    // Callback copies this many bytes, so it must be right before the first picture comes.
    size_t bytes = 0;

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Picture> events_;
    size_t kept_ = 0;
};

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A file that cannot be opened gives an empty vector, the same as an empty file. This lets a test
// poll a recording that is still being written.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        fclose(f);
    }
    return bytes;
}

// Pictures in a raw H.264 file, counted without a decoder: slices whose
// first_mb_in_slice is 0 (its exp-Golomb code is a single 1 bit).
int CountPictures(const std::vector<uint8_t>& bytes) {
    int n = 0;
    // The bound keeps the start code, the NAL header and the first byte of the slice inside the
    // buffer. A picture whose end is not yet written is counted as soon as these five bytes are
    // there.
    for (size_t i = 0; i + 4 < bytes.size(); ++i) {
        // A four-byte start code 00 00 00 01 is matched at its second zero, so both forms count
        // once.
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) continue;
        // The low five bits are the NAL unit type: 0x65 gives 5, an IDR slice, and 0x41 gives 1, a
        // slice of another picture.
        const int type = bytes[i + 3] & 0x1F;
        // Testing the first slice alone counts a picture cut into several slices once.
        if ((type == 1 || type == 5) && (bytes[i + 4] & 0x80)) ++n;
        // Together with the loop's own step this moves to the NAL header, past the start code.
        i += 2;
    }
    return n;
}

// A host window: counts presents and erases, keeps the last picture shown.
struct Window {
    // Start passes the address of this record as the preview's window. Its user pointer refers
    // back to the Window, which must therefore stay in place until the preview has stopped.
    ThaloxViewTarget record;
    std::mutex lock;
    int presents = 0;
    int erases = 0;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> shown;
    static int Present(void* user, const uint8_t* bgra, uint32_t w, uint32_t h, uint32_t stride) {
        auto* self = static_cast<Window*>(user);
        std::lock_guard<std::mutex> hold(self->lock);
        ++self->presents;
        self->width = w;
        self->height = h;
        // Copies whole rows, any padding included. The comparison with a delivered picture
        // therefore also requires a stride of exactly width * 4.
        self->shown.assign(bgra, bgra + size_t(stride) * h);
        return 0;
    }
    static void Erase(void* user) {
        auto* self = static_cast<Window*>(user);
        std::lock_guard<std::mutex> hold(self->lock);
        ++self->erases;
    }
    Window() {
        record.magic = THALOX_VIEW_TARGET_MAGIC;
        record.version = THALOX_VIEW_TARGET_VERSION;
        record.user = this;
        record.present = Present;
        record.erase = Erase;
    }
};

// Fixture for one camera, one stream and one preview. A test calls Bring, then Start, and reads
// the results from pictures, log and stream; TearDown ends whatever is still running.
class VideoPreviewTest : public sdktest::SdkTest {
protected:
    // The decoder setting differs between cases, so the SDK is not initialised at set-up; Bring
    // does it once the settings are known.
    VideoPreviewTest() : SdkTest(false) {}
    void TearDown() override {
        // The preview ends while its stream and camera still run, and before SdkTest::TearDown
        // frees the SDK. A test that stops the preview itself sets handle to -1 so that it is not
        // stopped twice.
        if (handle >= 0) Thalox_StopPreview(handle);
        if (stream) stream->Stop();
        if (port) port->Stop();
        SdkTest::TearDown();
        // The interval outlives the fixture, so a short one set by a test must not carry over to
        // the next.
        PRIPreviewVideo_SetReconnectMsForTests(0);
        log.reset();
    }

    // The simulated camera on 127.0.25.x, its video (or mix) port serving vc.
    void Bring(camsim::VideoStreamConfig vc, uint8_t mode, const std::string& decoder = "") {
        static int next = 1;
        // The counter is shared by all tests of the process, so consecutive tests use different
        // addresses. The last part starts at 2, runs up to 250 and then wraps round to 1.
        address = "127.0.25." + std::to_string(next++ % 250 + 1);
        camsim::CameraConfig cc;
        cc.videoWidth = vc.width;
        cc.videoHeight = vc.height;
        camera = std::make_unique<camsim::Camera>(cc);
        port = std::make_unique<camsim::CommandPort>(*camera);
        camsim::CommandPortOptions options;
        options.address = address;
        // Port 0 lets the system choose a free port for the commands and, below, for the stream.
        // The real numbers are read back with Port() after the start.
        options.port = 0;
        ASSERT_TRUE(port->Start(options));
        ASSERT_TRUE(plat::ParseIpv4(address.c_str(), &vc.ip));
        vc.port = 0;
        // Keeps the announced size for the later checks of outWidth, outHeight and picture
        // content.
        config = vc;
        stream = std::make_unique<camsim::VideoStream>(vc);
        ASSERT_TRUE(stream->Start());

        // Without a decoder name the settings are an empty JSON object; with "cuda" they read
        // {"decoder": "cuda"}.
        ASSERT_NO_FATAL_FAILURE(InitSdk(decoder.empty() ? "{}" : "{\"decoder\": \"" + decoder + "\"}"));
        // The SDK's set-up chooses the log's handler: capture from here on.
        log = std::make_unique<testutil::LogCapture>();
        LoginInfoV2 info;
        // Clearing the whole record leaves the port of the other mode at 0, so a preview that used
        // the wrong one could not reach the stream.
        memset(&info, 0, sizeof info);
        snprintf(info.info.ip, sizeof info.info.ip, "%s", address.c_str());
        info.commandPort = port->Port();
        if (mode == PREVIEW_MODE_MIX) {
            info.mixPort = stream->Port();
        } else {
            info.videoPort = stream->Port();
        }
        CameraBasicInfoStruct basic;
        camId = Thalox_LoginV2(&info, &basic);
        ASSERT_GE(camId, 0);
        pictures.bytes = size_t(vc.width) * vc.height * 4;
        this->mode = mode;
    }

    // Starts the preview in the mode given to Bring, which must have run before. A null window
    // leaves delivery to the callback alone.
    void Start(void* window = nullptr) {
        PreviewParam p;
        memset(&p, 0, sizeof p);
        p.mode = mode;
        p.window = window;
        p.callback = Pictures::Callback;
        p.user = &pictures;
        handle = Thalox_StartPreview(camId, &p);
        ASSERT_GE(handle, 0);
        // The SDK fills in the output size during the start; it must be the size the camera
        // announced.
        EXPECT_EQ(p.outWidth, config.width);
        EXPECT_EQ(p.outHeight, config.height);
    }

    // Every kept picture is close to the simulator's picture of its index.
    void ExpectPicturesMatch() {
        // Counting the comparisons keeps the check from passing when no pixels were kept.
        int checked = 0;
        for (const Picture& p : pictures.Events()) {
            if (p.bgra.empty()) continue;
            // The picture is generated anew from the index in the header, so a picture delivered
            // with another frame's header also fails.
            const std::vector<uint8_t> source = camsim::VideoStream::MakePicture(config.width, config.height, p.index);
            const double psnr = testutil::PsnrBgr(p.bgra.data(), source.data(), config.width, config.height);
            // H.264 is lossy, so equality cannot be asked. 30 dB means a mean squared error of 65
            // (255 * 255 / 1000), about 8 levels per channel.
            EXPECT_GT(psnr, 30.0) << "frame " << p.index;
            ++checked;
        }
        EXPECT_GE(checked, 3);
    }

    // Recordings go here and not into the settings folder of the base class, so a listing shows
    // nothing but what the preview wrote.
    testutil::TempDir files;
    std::string address;
    std::unique_ptr<camsim::Camera> camera;
    std::unique_ptr<camsim::CommandPort> port;
    std::unique_ptr<camsim::VideoStream> stream;
    camsim::VideoStreamConfig config;
    std::unique_ptr<testutil::LogCapture> log;
    Pictures pictures;
    uint8_t mode = PREVIEW_MODE_H264;
    int camId = -1;
    int handle = -1;
};

// One stream to decode. An empty decoder leaves the choice to the SDK's default; extradataSize is
// given as 0 where the real size is not overridden.
struct DecodeCase {
    const char* name;
    uint8_t mode;
    uint16_t width, height;
    bool overrideExtradata;
    int32_t extradataSize;
    const char* decoder;
};

class Decodes : public VideoPreviewTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(Decodes, PicturesMatchTheSourceAndHardwareFallsBackOnce) {
    const DecodeCase& c = GetParam();
    camsim::VideoStreamConfig vc;
    vc.width = c.width;
    vc.height = c.height;
    vc.overrideExtradataSize = c.overrideExtradata;
    vc.extradataSize = c.extradataSize;
    Bring(vc, c.mode, c.decoder);
    Start();
    // Six pictures are more than the four kept by default, so the comparison has its minimum of
    // three and the index check runs past the kept ones.
    ASSERT_TRUE(pictures.WaitForPictures(6, 5000));
    ExpectPicturesMatch();
    const std::vector<Picture> events = pictures.Events();
    for (size_t k = 0; k < events.size(); ++k) {
        EXPECT_EQ(events[k].status, 0);
        if (k > 0) {
            // Indexes rise by exactly one: no picture is dropped, repeated or delivered out of
            // order.
            EXPECT_EQ(events[k].index, events[k - 1].index + 1);
        }
        EXPECT_GT(events[k].total, 1024);
    }
    // The setting matters to the video mode alone: with "cuda" the fall-back is logged once for
    // the whole preview, not per picture. A mix preview with the same setting logs nothing of the
    // kind.
    const bool hardware = strcmp(c.decoder, "cuda") == 0 && c.mode == PREVIEW_MODE_H264;
    EXPECT_EQ(Occurrences(testutil::LogCapture::Contents(), "not available, software used"), hardware ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Decodes,
    ::testing::Values(DecodeCase{"Video640x480", PREVIEW_MODE_H264, 640, 480, false, 0, ""},
                      DecodeCase{"Mix320x240", PREVIEW_MODE_MIX, 320, 240, false, 0, ""},
                      DecodeCase{"VideoCuda", PREVIEW_MODE_H264, 320, 240, false, 0, "cuda"},
                      DecodeCase{"MixCuda", PREVIEW_MODE_MIX, 320, 240, false, 0, "cuda"},
                      DecodeCase{"NegativeExtradataSize", PREVIEW_MODE_H264, 320, 240, true, -5, ""},
                      DecodeCase{"OversizedExtradataSize", PREVIEW_MODE_MIX, 320, 240, true, 5000, ""}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// One fault put into the stream. The presence of logLine decides which branch of the test runs: a
// loss with recovery, or a packet that is passed over.
struct FaultCase {
    const char* name;
    uint8_t mode;
    camsim::VideoFault fault;
    const char* logLine;  // expected after the function's prefix; null: no loss
};

class Faults : public VideoPreviewTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, LossIsReportedLoggedAndRestored) {
    const FaultCase& c = GetParam();
    // A short interval keeps the wait for the reconnection small.
    PRIPreviewVideo_SetReconnectMsForTests(20);
    camsim::VideoStreamConfig vc;
    vc.width = 320;
    vc.height = 240;
    // The fault strikes at frame 4, so good pictures come before it and the later ones show the
    // recovery.
    vc.script = {{4, c.fault, 0}};
    Bring(vc, c.mode);
    // Raised from 4 so that pictures from after the fault are compared with their source as well.
    pictures.keep = 12;
    Start();
    if (c.logLine) {
        // Waiting for the restoration first makes sure the loss is already among the events.
        ASSERT_TRUE(pictures.WaitFor([](const std::vector<Picture>& e) { return Pictures::Count(e, -18) == 1; }, 8000));
        ASSERT_TRUE(pictures.WaitForPictures(8, 5000));
        const std::vector<Picture> events = pictures.Events();
        // Pictures, one loss, one restoration, pictures again.
        size_t lost = events.size(), restored = events.size();
        // Both positions start as the number of events, meaning not found. A missing loss then
        // fails the order check, and a missing restoration fails the check that something follows
        // it.
        for (size_t k = 0; k < events.size(); ++k) {
            if (events[k].status == -17) lost = k;
            if (events[k].status == -18) restored = k;
        }
        EXPECT_EQ(Pictures::Count(events, -17), 1u);
        EXPECT_LT(lost, restored);
        EXPECT_LT(restored + 1, events.size());
        EXPECT_NE(testutil::LogCapture::Contents().find(c.logLine), std::string::npos)
            << testutil::LogCapture::Contents();
        // The first connection and a single reconnection.
        EXPECT_EQ(stream->Connections(), 2);
    } else {
        // Skipped without a loss; frame 4 itself still arrives.
        ASSERT_TRUE(pictures.WaitForPictures(8, 5000));
        const std::vector<Picture> events = pictures.Events();
        EXPECT_EQ(Pictures::Count(events, -17), 0u);
        // A packet without a picture is not delivered: no slot's old content goes out in its place.
        for (size_t k = 1; k < events.size(); ++k) EXPECT_EQ(events[k].index, events[k - 1].index + 1);
        // The faulty packet must be passed over within the same connection; a quiet reconnect
        // would show here as 2.
        EXPECT_EQ(stream->Connections(), 1);
    }
    ExpectPicturesMatch();
}

INSTANTIATE_TEST_SUITE_P(
    Script, Faults,
    ::testing::Values(
        FaultCase{"Header1000", PREVIEW_MODE_H264, camsim::VideoFault::HeaderTotal1000,
                  ",_recvFrame:\ninvalid H264FrameHeader, Size 1000, Width 320, Height 240\n"},
        FaultCase{"CutPacket", PREVIEW_MODE_MIX, camsim::VideoFault::CutPacket, ",_recvFrame:\nrecv data error\n"},
        // Four bytes a second: lost once the frame falls behind the minimum rate after its grace.
        FaultCase{"TrickledPacket", PREVIEW_MODE_H264, camsim::VideoFault::TricklePacket,
                  ",_recvFrame:\nrecv data error\n"},
        FaultCase{"ClosedMix", PREVIEW_MODE_MIX, camsim::VideoFault::Close,
                  ",_recvFrame:\nrecv H264FrameHeader error\n"},
        FaultCase{"EmptyPacket", PREVIEW_MODE_H264, camsim::VideoFault::EmptyPacket, nullptr},
        FaultCase{"GarbagePacket", PREVIEW_MODE_MIX, camsim::VideoFault::GarbagePacket, nullptr}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// In video mode the message goes on after "error, ", whereas the closed mix stream in the script
// above ends its line right after "error".
TEST_F(VideoPreviewTest, ClosedVideoStreamLogsTheSocketCode) {
    PRIPreviewVideo_SetReconnectMsForTests(20);
    camsim::VideoStreamConfig vc;
    vc.width = 320;
    vc.height = 240;
    vc.script = {{3, camsim::VideoFault::Close, 0}};
    Bring(vc, PREVIEW_MODE_H264);
    Start();
    ASSERT_TRUE(pictures.WaitFor([](const std::vector<Picture>& e) { return Pictures::Count(e, -18) == 1; }, 8000));
    const std::string text = testutil::LogCapture::Contents();
    EXPECT_NE(text.find("Preview/VideoPreviewInput,"), std::string::npos);
    EXPECT_NE(text.find(",_recvFrame:\nrecv H264FrameHeader error, "), std::string::npos) << text;
}

TEST_F(VideoPreviewTest, RestartWithAnotherSizeNeverReconnects) {
    PRIPreviewVideo_SetReconnectMsForTests(5);
    camsim::VideoStreamConfig vc;
    vc.width = 320;
    vc.height = 240;
    // The new size is packed with the width in the upper 16 bits and the height in the lower: (160
    // << 16) | 120 is 10485880. It differs from the 320x240 the preview began with, so no attempt
    // can restore it.
    vc.script = {{3, camsim::VideoFault::Restart, (160 << 16) | 120}};
    Bring(vc, PREVIEW_MODE_H264);
    Start();
    ASSERT_TRUE(pictures.WaitFor([](const std::vector<Picture>& e) { return Pictures::Count(e, -17) == 1; }, 5000));
    // No recording while the connection is lost.
    EXPECT_EQ(Thalox_BeginSave(handle, files.file("lost.h264").c_str(), THALOX_SAVE_H264), THALOX_ERR_STATE);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Waits for two messages and not one: the second shows that the preview goes on trying after a
    // full round has failed. The deadline ends the loop if it does not.
    while (Occurrences(testutil::LogCapture::Contents(), ",_recover:\nrecover tryCount exceed\n") < 2 &&
           Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(Occurrences(testutil::LogCapture::Contents(), ",_recover:\nrecover tryCount exceed\n"), 2u);
    EXPECT_EQ(Pictures::Count(pictures.Events(), -18), 0u);
    // Every attempt was a connection of its own: two rounds of eleven.
    EXPECT_GE(stream->Connections(), 1 + 2 * 11);
}

TEST_F(VideoPreviewTest, PausedRecordingKeepsWritingPlayablePackets) {
    camsim::VideoStreamConfig vc;
    vc.width = 320;
    vc.height = 240;
    // At 50 frames a second the twenty frames awaited below take about 0.4 s.
    vc.fps = 50;
    vc.gop = 1;  // every packet starts with headers and an IDR frame: the file plays from its first byte
    Bring(vc, PREVIEW_MODE_H264);
    Start();
    ASSERT_TRUE(pictures.WaitForPictures(3, 5000));
    ASSERT_EQ(Thalox_PausePreview(handle, 1), THALOX_OK);
    // The picture in hand when pausing may still be delivered; none after it.
    const size_t delivered = pictures.Events().size() + 1;
    const std::string path = files.path() + "/packets.h264";
    // The refused form must leave nothing behind: the next call starts a recording under the same
    // path.
    EXPECT_EQ(Thalox_BeginSave(handle, path.c_str(), THALOX_SAVE_STREAM), THALOX_ERR_UNSUPPORTED);
    ASSERT_EQ(Thalox_BeginSave(handle, path.c_str(), THALOX_SAVE_H264), THALOX_OK);
    // Pictures are no longer delivered, so progress is measured by what the camera has sent.
    const uint32_t sentBefore = stream->FramesSent();
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (stream->FramesSent() < sentBefore + 20 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Frames sent are in flight a little longer before they are written.
    while (CountPictures(ReadBytes(path)) < 12 && Clock::now() < deadline + std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(Thalox_EndSave(handle, THALOX_SAVE_H264), THALOX_OK);
    // Recording must not bring delivery back while the preview is paused.
    EXPECT_LE(pictures.Events().size(), delivered);
    // Ending a recording that has already ended also succeeds.
    EXPECT_EQ(Thalox_EndSave(handle, THALOX_SAVE_H264), THALOX_OK);

    const std::vector<uint8_t> bytes = ReadBytes(path);
    const int inFile = CountPictures(bytes);
    EXPECT_GE(inFile, 10);
    const testutil::ProbeInfo probe = testutil::Probe(path);
    EXPECT_EQ(probe.width, 320);
    EXPECT_EQ(probe.height, 240);
    // The decoder-free count and the probe must agree, so each checks the other and every picture
    // in the file is readable.
    EXPECT_EQ(probe.frames, inFile);

    // Resumed, pictures come again.
    ASSERT_EQ(Thalox_PausePreview(handle, 0), THALOX_OK);
    // At most delivered events exist before the resume, so reaching two more requires at least two
    // new pictures.
    ASSERT_TRUE(pictures.WaitForPictures(delivered + 2, 5000));
}

// One file name and the form expected for it. The name's ending selects MP4 or Matroska; ".h264"
// and the unrelated ".jpg" both give raw H.264.
struct RecordCase {
    const char* name;
    uint8_t mode;
    const char* file;
    const char* format;  // libavformat's name, read from the content
};

class Recordings : public VideoPreviewTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(Recordings, FileIsTheNamedFormAndEveryPacketDecodes) {
    const RecordCase& c = GetParam();
    camsim::VideoStreamConfig vc;
    vc.width = 320;
    vc.height = 240;
    vc.fps = 50;
    // A key frame comes every ten frames. Even if the recording has to wait nearly a whole group
    // for one, about thirty of the forty frames sent below remain.
    vc.gop = 10;
    Bring(vc, c.mode);
    Start();
    ASSERT_TRUE(pictures.WaitForPictures(3, 5000));
    // Begun between key frames (most likely): the file still starts with one.
    const std::string path = files.file(c.file);
    ASSERT_EQ(Thalox_BeginSave(handle, path.c_str(), THALOX_SAVE_H264), THALOX_OK);
    const uint32_t sentBefore = stream->FramesSent();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (stream->FramesSent() < sentBefore + 40 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The file is examined after this call, because a container may be completed only when it is
    // closed.
    ASSERT_EQ(Thalox_EndSave(handle, THALOX_SAVE_H264), THALOX_OK);
    // Exactly one file under the literal name: "x_%d.jpg" must not be taken as a pattern for
    // numbered files.
    EXPECT_EQ(testutil::FilesIn(files.path()), std::vector<std::string>{c.file});
    testutil::ExpectEveryPacketDecodes(testutil::ProbeContent(path), c.format, 320, 240, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Recordings,
    ::testing::Values(RecordCase{"VideoMp4", PREVIEW_MODE_H264, "x.mp4", "mov,mp4,m4a,3gp,3g2,mj2"},
                      RecordCase{"MixMkv", PREVIEW_MODE_MIX, "x.mkv", "matroska,webm"},
                      RecordCase{"VideoRaw", PREVIEW_MODE_H264, "x.h264", "h264"},
                      RecordCase{"MixOtherName", PREVIEW_MODE_MIX, "x_%d.jpg", "h264"}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

TEST_F(VideoPreviewTest, WindowShowsTheDeliveredPictureAndIsErasedOnStop) {
    camsim::VideoStreamConfig vc;
    vc.width = 320;
    vc.height = 240;
    vc.fps = 50;
    Bring(vc, PREVIEW_MODE_H264);
    // The last picture is compared with the window, so its pixels must be kept however many arrive
    // before the pause.
    pictures.keep = 1000;
    // Local to the test, so the preview has to be stopped below, before the window goes out of
    // scope.
    Window window;
    Start(&window.record);
    ASSERT_TRUE(pictures.WaitForPictures(5, 5000));
    ASSERT_EQ(Thalox_PausePreview(handle, 1), THALOX_OK);
    // The frame in hand when pausing may still be drawn and delivered.
    std::vector<Picture> events;
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    // Drawing and delivery are two steps, so a frame may be counted in one place and not yet in
    // the other. Equal counts mean that the last picture drawn is also the last one recorded.
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        events = pictures.Events();
        std::lock_guard<std::mutex> hold(window.lock);
        if (window.presents == static_cast<int>(Pictures::Count(events, 0))) break;
    } while (Clock::now() < deadline);
    {
        std::lock_guard<std::mutex> hold(window.lock);
        EXPECT_EQ(window.presents, static_cast<int>(Pictures::Count(events, 0)));
        EXPECT_EQ(window.width, 320u);
        EXPECT_EQ(window.height, 240u);
        EXPECT_TRUE(window.shown == events.back().bgra);
    }
    ASSERT_EQ(Thalox_StopPreview(handle), THALOX_OK);
    // Keeps TearDown from stopping the same preview again.
    handle = -1;
    std::lock_guard<std::mutex> hold(window.lock);
    EXPECT_EQ(window.erases, 1);
}

TEST_F(VideoPreviewTest, StopReturnsPromptlyWhileAReceiveBlocks) {
    camsim::VideoStreamConfig vc;
    vc.width = 320;
    vc.height = 240;
    // One frame a second leaves the receiver waiting for most of each second, longer than the
    // usual 500 ms bound for the stop.
    vc.fps = 1;
    Bring(vc, PREVIEW_MODE_MIX);
    Start();
    ASSERT_TRUE(pictures.WaitForPictures(1, 5000));
    // Gives the receiver time to go back to waiting for the next frame, so that the stop really
    // meets a blocked receive.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    double ms = 0;
    EXPECT_EQ(sdktest::StopTimed(&handle, &ms), THALOX_OK);
    EXPECT_LT(ms, sdktest::kStopBoundMs);
}

// Streams that misuse what the camera announced; each case in both modes.
class HostileStreams : public VideoPreviewTest, public ::testing::WithParamInterface<uint8_t> {};

// Pictures larger than the camera's video size are refused before decoding,
// as any malformed stream: lost, reconnected, never delivered.
TEST_P(HostileStreams, PicturesLargerThanTheCameraAreRefused) {
    PRIPreviewVideo_SetReconnectMsForTests(20);
    camsim::VideoStreamConfig vc;
    vc.width = 320;
    vc.height = 240;
    // The camera still announces 320x240; the H.264 data alone carries the larger size.
    vc.encodeWidth = 640;
    vc.encodeHeight = 480;
    Bring(vc, GetParam());
    Start();
    // A restoration reports a new connection, not a picture, so it arrives although every picture
    // is refused. Loss and restoration may repeat, hence "at least one" here and below.
    EXPECT_TRUE(pictures.WaitFor([](const std::vector<Picture>& e) { return Pictures::Count(e, -18) >= 1; }, 8000));
    const std::vector<Picture> events = pictures.Events();
    EXPECT_GE(Pictures::Count(events, -17), 1u);
    EXPECT_EQ(Pictures::Count(events, 0), 0u);
    EXPECT_NE(testutil::LogCapture::Contents().find("H.264 picture 640x480 refused, larger than 320x240"),
              std::string::npos);
}

// A start record trickled a byte at a time cannot hold the start: the whole
// record must come within the stream's time-out.
TEST_P(HostileStreams, TrickledStartRecordFailsTheStart) {
    camsim::VideoStreamConfig vc;
    vc.width = 320;
    vc.height = 240;
    // At 100 ms a byte, 25.6 s corresponds to 256 bytes. Bytes keep arriving all the while, so a
    // time-out restarted by each byte would not end the start.
    vc.trickleStartMs = 100;  // 25.6 s for the record
    Bring(vc, GetParam());
    PreviewParam p;
    memset(&p, 0, sizeof p);
    p.mode = GetParam();
    EXPECT_EQ(Thalox_StartPreview(camId, &p), THALOX_ERR_NO_INPUT);
    // The lowest bit of used marks the slot as taken; a failed start has to give it back.
    EXPECT_EQ(g_previews[0].used & 1, 0);
    EXPECT_NE(testutil::LogCapture::Contents().find(",_recvFrameStart:\nrecv H264FrameStart error"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Modes, HostileStreams, ::testing::Values(PREVIEW_MODE_H264, PREVIEW_MODE_MIX),
                         [](const ::testing::TestParamInfo<uint8_t>& info) {
                             return std::string(info.param == PREVIEW_MODE_MIX ? "Mix" : "Video");
                         });

TEST_F(VideoPreviewTest, StartFailsWhenTheStreamIsUnreachableAndFreesTheSlot) {
    camsim::VideoStreamConfig vc;
    vc.width = 320;
    vc.height = 240;
    Bring(vc, PREVIEW_MODE_H264);
    // Stopped after the login, so the SDK holds a port number on which nothing listens any more.
    stream->Stop();
    PreviewParam p;
    memset(&p, 0, sizeof p);
    p.mode = PREVIEW_MODE_H264;
    EXPECT_EQ(Thalox_StartPreview(camId, &p), THALOX_ERR_NO_INPUT);
    EXPECT_EQ(g_previews[0].used & 1, 0);
}

}  // namespace
