// RTSP previews against a real RTSP server: GStreamer's, started per test
// from tools/rtsppeer on 127.0.0.1 at a free port.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../SdkSim.h"
#include "CodecUtil.h"
#include "Common/SdkState.h"
#include "Preview/FrameRing.h"
#include "Preview/RtspPreviewInput.h"
#include "RtspPeerUtil.h"
#include "TestUtil.h"
#include "ThaloxFfmpeg.h"
#include "ThaloxSDK.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

using Clock = std::chrono::steady_clock;

// One callback call, copied out while it runs, so tests can check it later without touching the
// frame again. When the call brings no frame, the sizes stay 0 and the packet stays empty.
struct Delivery {
    int status = 0;
    Clock::time_point at;
    uint16_t width = 0, height = 0;  // from the packet area
    int32_t packetSize = 0;          // int32 at 0
    std::vector<uint8_t> packet;     // packetSize bytes from 16,384
};

// Collects what the preview hands to its callback. The callback writes and the test reads,
// possibly on different threads, so lock_ guards both events_ and last_, and the readers return
// copies that later deliveries cannot change.
class Deliveries {
public:
    static int Callback(int status, FrameRecord* frame, void* user) {
        auto* self = static_cast<Deliveries*>(user);
        Delivery d;
        d.status = status;
        // Taken before the lock, so time spent waiting for a reader that is copying the events
        // does not distort the measured rate.
        d.at = Clock::now();
        std::lock_guard<std::mutex> hold(self->lock_);
        if (frame) {
            const auto* area = static_cast<const uint8_t*>(frame->result);
            memcpy(&d.width, area + 4, 2);
            memcpy(&d.height, area + 6, 2);
            memcpy(&d.packetSize, area, 4);
            // Only a size from 1 to width x height is copied, for 320 x 240 at most 76,800 bytes.
            // Any other size is still recorded in packetSize but leaves the packet empty, so a bad
            // size fails the test's checks instead of steering the copy.
            if (d.packetSize > 0 && d.packetSize <= int32_t(d.width) * d.height) {
                d.packet.assign(area + kRtspPacketOffset, area + kRtspPacketOffset + d.packetSize);
            }
            // Four bytes a pixel with no padding between rows. A call without a frame leaves the
            // previous picture in place.
            self->last_.assign(frame->bgra, frame->bgra + size_t(d.width) * d.height * 4);
        }
        self->events_.push_back(d);
        self->changed_.notify_all();
        return 0;
    }
    // The predicate runs with lock_ held and must use the vector it is given: calling Events() or
    // Last() from it would lock the same mutex twice. It is tested before the first wait, so
    // events that came earlier count. False means the time ran out.
    bool WaitFor(const std::function<bool(const std::vector<Delivery>&)>& pred, int ms) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return pred(events_); });
    }
    // n counts from the beginning of the test, not from this call. To wait for new pictures, add
    // the number already there, as in from + 30.
    bool WaitForPictures(size_t n, int ms) {
        return WaitFor([n](const std::vector<Delivery>& e) { return Count(e, 0) >= n; }, ms);
    }
    std::vector<Delivery> Events() {
        std::lock_guard<std::mutex> hold(lock_);
        return events_;
    }
    std::vector<uint8_t> Last() {
        std::lock_guard<std::mutex> hold(lock_);
        return last_;
    }
    // Static and without locking, so that predicates can call it while WaitFor holds the lock.
    static size_t Count(const std::vector<Delivery>& events, int status) {
        size_t n = 0;
        for (const Delivery& d : events) n += d.status == status;
        return n;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Delivery> events_;
    std::vector<uint8_t> last_;
};

class RtspPreviewTest : public sdktest::SdkTest {
protected:
    RtspPreviewTest() : SdkTest(false) {}
    void SetUp() override {
        SdkTest::SetUp();
        // A fatal failure inside InitSdk only leaves that function. This wrapper passes it on, so
        // the test body does not run without an SDK.
        ASSERT_NO_FATAL_FAILURE(InitSdk("{}"));
    }
    // The preview has to stop first: its callback holds a pointer to deliveries, and its source is
    // the peer. A negative handle means that nothing was started.
    void TearDown() override {
        if (handle >= 0) Thalox_StopPreview(handle);
        peer.End();
        SdkTest::TearDown();
    }
    // Returns the handle, or a negative code on failure. The caller owns p and can read in it what
    // the start wrote back, such as the mode and the output size. The callback gets this fixture's
    // deliveries as its user pointer.
    int Start(const std::string& url, uint8_t option, uint8_t fetchPackets, PreviewParam* p) {
        PreviewRtspInfo info;
        memset(&info, 0, sizeof info);
        // A URL longer than the field is cut, but it stays terminated.
        snprintf(info.url, sizeof info.url, "%s", url.c_str());
        info.option = option;
        info.fetchPackets = fetchPackets;
        memset(p, 0, sizeof *p);
        p->mode = PREVIEW_MODE_TEMP;  // the start sets it to 4
        p->callback = Deliveries::Callback;
        p->user = &deliveries;
        return Thalox_StartPreviewRtsp(&info, p);
    }

    testutil::TempDir files;
    testutil::RtspPeer peer{THALOX_RTSP_PEER};
    Deliveries deliveries;
    int handle = -1;
};

struct StreamCase {
    const char* name;
    uint8_t option;  // bit 0: UDP
    uint8_t fetchPackets;
};

class Streams : public RtspPreviewTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(Streams, PicturesSnapshotAndRecording) {
    const StreamCase& c = GetParam();
    ASSERT_TRUE(peer.Start(320, 240, 25));
    PreviewParam p;
    handle = Start(peer.Url(), c.option, c.fetchPackets, &p);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(p.mode, PREVIEW_MODE_RTSP);
    EXPECT_EQ(p.outWidth, 320);
    EXPECT_EQ(p.outHeight, 240);
    // The stream type is refused for what it is, at the beginning and at the end alike. H.264 is a
    // valid type, so ending it before any beginning is reported as a wrong state instead.
    EXPECT_EQ(Thalox_BeginSave(handle, files.file("x").c_str(), THALOX_SAVE_STREAM), THALOX_ERR_SAVE_TYPE);
    EXPECT_EQ(Thalox_EndSave(handle, THALOX_SAVE_STREAM), THALOX_ERR_SAVE_TYPE);
    EXPECT_EQ(Thalox_EndSave(handle, THALOX_SAVE_H264), THALOX_ERR_STATE);

    // Recording from the start: twice is refused, the end gives a playable file.
    const std::string video = files.file("stream.mkv");
    ASSERT_EQ(Thalox_BeginSave(handle, video.c_str(), THALOX_SAVE_H264), THALOX_OK);
    EXPECT_EQ(Thalox_BeginSave(handle, video.c_str(), THALOX_SAVE_H264), THALOX_ERR_GENERIC);
    // The 40 include pictures delivered before the recording began, and the file is only required
    // to hold 10 frames. At 25 a second this takes about 1.6 s.
    ASSERT_TRUE(deliveries.WaitForPictures(40, 10000));
    EXPECT_EQ(Thalox_EndSave(handle, THALOX_SAVE_H264), THALOX_OK);
    EXPECT_EQ(Thalox_EndSave(handle, THALOX_SAVE_H264), THALOX_ERR_STATE);
    const testutil::ProbeInfo probe = testutil::Probe(video);
    EXPECT_EQ(probe.width, 320);
    EXPECT_EQ(probe.height, 240);
    EXPECT_GE(probe.frames, 10);

    std::vector<Delivery> events = deliveries.Events();
    for (const Delivery& d : events) {
        EXPECT_EQ(d.status, 0);
        EXPECT_EQ(d.width, 320);
        EXPECT_EQ(d.height, 240);
        if (c.fetchPackets) {
            // The packet from 16,384, as the stream carries it: H.264 behind a start code.
            EXPECT_GT(d.packetSize, 4);
            EXPECT_LE(d.packetSize, 320 * 240);
            // Fatal, because the start code check below indexes the first four bytes.
            ASSERT_GE(d.packet.size(), 4u);
            // Both forms are accepted: 00 00 01 and 00 00 00 01.
            const bool startCode = d.packet[0] == 0 && d.packet[1] == 0 &&
                                   (d.packet[2] == 1 || (d.packet[2] == 0 && d.packet[3] == 1));
            EXPECT_TRUE(startCode);
        } else {
            EXPECT_EQ(d.packetSize, 0);  // the area holds only the size
        }
    }
    // The source's rate, 25 a second (what probing held back comes first, at once).
    const double seconds = std::chrono::duration<double>(events.back().at - events.front().at).count();
    // n pictures span n - 1 gaps: 40 pictures over 1.56 s are 39 / 1.56 = 25 a second. The limits
    // are wide, to allow for the early burst and a busy machine.
    const double rate = double(events.size() - 1) / seconds;
    EXPECT_GT(rate, 15.0);
    EXPECT_LT(rate, 40.0);

    // Snapshot of the last picture while paused: the PNG holds exactly it.
    ASSERT_EQ(Thalox_PausePreview(handle, 1), THALOX_OK);
    // Gives a picture that was already under way when the pause was set time to arrive, so that
    // Last() is the picture the snapshot saves.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<uint8_t> last = deliveries.Last();
    const std::string png = files.file("last.png");
    ASSERT_EQ(Thalox_BeginSave(handle, png.c_str(), THALOX_SAVE_PNG), THALOX_OK);
    int w = 0, h = 0, channels = 0;
    // Asking for 4 channels gives RGBA whatever the PNG stores, so the index 4 * i holds in the
    // comparison.
    stbi_uc* rgba = stbi_load(png.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(rgba, nullptr);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    size_t differing = 0;
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        // The PNG is read as RGBA and the callback's picture is BGRA, so bytes 0 and 2 are
        // compared crosswise. Alpha is left out. PNG is lossless, so not a single pixel may
        // differ.
        differing += rgba[4 * i] != last[4 * i + 2] || rgba[4 * i + 1] != last[4 * i + 1] ||
                     rgba[4 * i + 2] != last[4 * i];
    }
    stbi_image_free(rgba);
    EXPECT_EQ(differing, 0u);
    ASSERT_EQ(Thalox_PausePreview(handle, 0), THALOX_OK);
    // The count starts after the resume, so the three further pictures show that delivery goes on
    // after the pause.
    const size_t before = deliveries.Events().size();
    ASSERT_TRUE(deliveries.WaitForPictures(before + 3, 5000));
}

// The case name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Transports, Streams,
                         ::testing::Values(StreamCase{"TcpWithPackets", 0, 1}, StreamCase{"UdpWithoutPackets", 1, 0}),
                         [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST_F(RtspPreviewTest, StopReturnsPromptlyWhileAReadBlocks) {
    ASSERT_TRUE(peer.Start(320, 240, 25));
    PreviewParam p;
    handle = Start(peer.Url(), 0, 0, &p);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(deliveries.WaitForPictures(3, 10000));
    peer.Freeze();
    // Pictures are 40 ms apart, so 300 ms is over seven of them: enough for what was in transit to
    // be used up and for the reader to be waiting on a silent connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double ms = 0;
    EXPECT_EQ(sdktest::StopTimed(&handle, &ms), THALOX_OK);
    EXPECT_LT(ms, sdktest::kStopBoundMs);
}

TEST_F(RtspPreviewTest, SourcesThatCannotBeOpenedLeaveTheSlotFree) {
    // A port nobody listens on (the peer's, once it has ended) and a missing file.
    ASSERT_TRUE(peer.Start(160, 120, 5));
    const std::string url = peer.Url();
    peer.End();
    PreviewParam p;
    // The result is not kept in handle, so TearDown has nothing to stop. Both sources are checked
    // against slot 0: its used bit must be clear after each failure. The mode is set even when the
    // start fails.
    for (const std::string& source : {url, files.file("missing.mp4")}) {
        EXPECT_EQ(Start(source, 0, 0, &p), THALOX_ERR_NO_INPUT) << source;
        EXPECT_EQ(p.mode, PREVIEW_MODE_RTSP);
        EXPECT_EQ(g_previews[0].used & 1, 0);
    }
    EXPECT_EQ(Thalox_StartPreviewRtsp(nullptr, &p), THALOX_ERR_ARGUMENT);
}

// Writes count flat pictures of a changing grey to an H.264 file; returns the packets written.
std::vector<std::vector<uint8_t>> WriteVideoFile(const std::string& path, uint16_t w, uint16_t h, int count) {
    std::vector<std::vector<uint8_t>> packets;
    H264Enc* enc = H264Enc_Create();
    H264EncConfig ec{0, w, h, 25, 1};
    EXPECT_EQ(H264Enc_SetConfig(enc, &ec), 0);
    EXPECT_EQ(H264Enc_BeginSave(enc, path.c_str()), 0);
    for (int i = 0; i < count; ++i) {
        // All four bytes of a pixel get the same value: 90 for the first picture, 190 for the
        // sixth. From the tenth on the value would wrap, 270 becoming 14.
        std::vector<uint8_t> bgra(size_t(w) * h * 4, static_cast<uint8_t>(90 + 20 * i));
        uint8_t* packet = nullptr;
        int size = 0;
        if (H264Enc_Encode(enc, bgra.data(), &packet, &size) == 0) {
            packets.emplace_back(packet, packet + size);
            H264Enc_WritePacket(enc, packet, size);
        }
    }
    EXPECT_EQ(H264Enc_EndSave(enc), 0);
    H264Enc_Free(&enc);
    return packets;
}

TEST_F(RtspPreviewTest, EndOfStreamIsReportedWithGrowingPauses) {
    // A short file read through the same path: four pictures, then the end.
    const std::string path = files.file("short.mp4");
    ASSERT_EQ(WriteVideoFile(path, 64, 48, 4).size(), 4u);

    PreviewParam p;
    handle = Start(path, 0, 1, &p);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(deliveries.WaitFor([](const std::vector<Delivery>& e) { return Deliveries::Count(e, CODEC_ERR_END) >= 1; },
                                   5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const std::vector<Delivery> events = deliveries.Events();
    // Still exactly four after the end has been reported several times: reading on does not start
    // the file again.
    EXPECT_EQ(Deliveries::Count(events, 0), 4u);
    // After the first end: 100, 200, 400, 800 ms apart, so at most five in the second that followed.
    const size_t ends = Deliveries::Count(events, CODEC_ERR_END);
    // With those pauses the ends fall at 0, 100, 300 and 700 ms, and the next only at 1,500 ms.
    // Four are expected, and the limits allow one either way.
    EXPECT_GE(ends, 3u);
    EXPECT_LE(ends, 5u);
}

TEST_F(RtspPreviewTest, FetchedPacketsSitWhereTheHeaderSays) {
    // A raw H.264 file read through the same path gives back the encoder's packets, each one
    // with its picture.
    const std::string path = files.file("packets.h264");
    // The callback copies packets of at most 96 x 64 = 6,144 bytes, so the pictures must stay
    // simple enough to encode below that.
    const std::vector<std::vector<uint8_t>> packets = WriteVideoFile(path, 96, 64, 6);
    ASSERT_EQ(packets.size(), 6u);

    PreviewParam p;
    handle = Start(path, 0, 1, &p);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(deliveries.WaitForPictures(6, 5000));
    const std::vector<Delivery> events = deliveries.Events();
    size_t k = 0;
    for (const Delivery& d : events) {
        // The end of the file may already have been reported among the events. Only pictures
        // advance k, which keeps it in step with the encoder's packets.
        if (d.status != 0) continue;
        // Fatal, because a picture too many would index past the packets.
        ASSERT_LT(k, packets.size());
        EXPECT_EQ(d.width, 96);
        EXPECT_EQ(d.height, 64);
        EXPECT_EQ(d.packetSize, static_cast<int32_t>(packets[k].size())) << "packet " << k;
        EXPECT_TRUE(d.packet == packets[k]) << "packet " << k;
        ++k;
    }
    EXPECT_EQ(k, packets.size());
}

struct RecordingName {
    const char* file;
    const char* format;  // libavformat's name, read from the content
};

TEST_F(RtspPreviewTest, RecordingsAreTheNamedContainersOrRawH264) {
    ASSERT_TRUE(peer.Start(160, 120, 25));
    PreviewParam p;
    handle = Start(peer.Url(), 0, 0, &p);
    ASSERT_GE(handle, 0);
    // The mp4 and mkv extensions select a container; the others listed give raw H.264, even where
    // they name an image. The %d has to appear in the file name as it stands and not be taken as a
    // numbering pattern.
    const RecordingName names[] = {
        {"r.mp4", "mov,mp4,m4a,3gp,3g2,mj2"}, {"r.mkv", "matroska,webm"}, {"r.h264", "h264"},
        {"clip.jpg", "h264"}, {"clip_%d.png", "h264"}, {"r.gif", "h264"},
    };
    testutil::TempDir out;
    std::vector<std::string> made;
    for (const RecordingName& n : names) {
        SCOPED_TRACE(n.file);
        const std::string path = out.file(n.file);
        ASSERT_EQ(Thalox_BeginSave(handle, path.c_str(), THALOX_SAVE_H264), THALOX_OK);
        // Read after the recording has begun, so all 30 further pictures fall within it.
        const size_t from = Deliveries::Count(deliveries.Events(), 0);
        // Key frames come every 10 pictures: 30 give at least two of them.
        ASSERT_TRUE(deliveries.WaitForPictures(from + 30, 10000));
        EXPECT_EQ(Thalox_EndSave(handle, THALOX_SAVE_H264), THALOX_OK);
        made.push_back(n.file);
        // Each recording must add exactly one file under exactly its own name. Both lists are
        // sorted, so the order in which the directory is read does not matter.
        std::vector<std::string> present = testutil::FilesIn(out.path());
        std::sort(present.begin(), present.end());
        std::sort(made.begin(), made.end());
        EXPECT_EQ(present, made);
        testutil::ExpectEveryPacketDecodes(testutil::ProbeContent(path), n.format, 160, 120, 10);
    }
}

TEST_F(RtspPreviewTest, SnapshotBeforeTheFirstPictureIsRefused) {
    // At 5 pictures a second they are 200 ms apart, which leaves the pause a good chance of coming
    // before the first one.
    ASSERT_TRUE(peer.Start(160, 120, 5));
    PreviewParam p;
    handle = Start(peer.Url(), 0, 0, &p);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(Thalox_PausePreview(handle, 1), THALOX_OK);
    // Paused at once: unless a picture slipped through before, there is none to save.
    if (Deliveries::Count(deliveries.Events(), 0) == 0) {
        EXPECT_EQ(Thalox_BeginSave(handle, files.file("none.png").c_str(), THALOX_SAVE_PNG), THALOX_ERR_STATE);
    }
}

}  // namespace
