// The codec layer against FFmpeg's own tools: files that ffprobe reads with
// the right size and frame count, and decoded pictures close to their source.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "CodecUtil.h"
#include "TestUtil.h"
#include "ThaloxFfmpeg.h"

namespace {

// A smooth moving picture that H.264 codes well.
std::vector<uint8_t> MakePicture(int w, int h, int index) {
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
            // Dividing by w - 1 makes the last column exactly 255; the test for a width of 1
            // avoids a division by zero.
            p[0] = static_cast<uint8_t>((x * 255) / (w > 1 ? w - 1 : 1));
            p[1] = static_cast<uint8_t>((y * 255) / (h > 1 ? h - 1 : 1));
            // Red moves by 8 levels from one picture to the next and wraps at 256, so the pattern
            // repeats only after 32 pictures, more than a recording here has.
            p[2] = static_cast<uint8_t>(((x + y + 4 * index) * 2) & 0xFF);
            p[3] = 255;
        }
    }
    return bgra;
}

std::mutex g_logLock;
// Global because the log callback is a plain function without a context argument. Access goes
// through g_logLock, so lines may arrive from another thread.
std::string g_log;
void CaptureLog(const char* text) {
    std::lock_guard<std::mutex> hold(g_logLock);
    g_log += text;
    g_log += '\n';
}

// Brings the codec layer up and down around each test, with its log lines collected in g_log.
// Record is the common source of material: it encodes MakePicture's pictures into a file and also
// returns the packets, so a test can compare what it reads back with what went in.
class CodecTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            // The block ends before Codec_Init is called: CaptureLog takes the same mutex, which
            // is not recursive, so logging with the lock held would hang.
            std::lock_guard<std::mutex> hold(g_logLock);
            g_log.clear();
        }
        Codec_SetLog(CaptureLog);
        ASSERT_EQ(Codec_Init(), 0);
    }
    void TearDown() override {
        // The callback is removed only after this, so lines logged during the shutdown still reach
        // g_log.
        Codec_Uninit();
        Codec_SetLog(nullptr);
    }
    static std::string Log() {
        std::lock_guard<std::mutex> hold(g_logLock);
        return g_log;
    }
    // Encodes frames pictures into path; returns the packets handed out.
    std::vector<std::vector<uint8_t>> Record(const H264EncConfig& config, const std::string& path, int frames) {
        std::vector<std::vector<uint8_t>> packets;
        H264Enc* enc = H264Enc_Create();
        EXPECT_NE(enc, nullptr);
        if (!enc) return packets;
        EXPECT_EQ(H264Enc_SetConfig(enc, &config), 0);
        EXPECT_EQ(H264Enc_BeginSave(enc, path.c_str()), 0);
        for (int i = 0; i < frames; ++i) {
            std::vector<uint8_t> picture = MakePicture(config.width, config.height, i);
            uint8_t* packet = nullptr;
            int size = 0;
            const int rc = H264Enc_Encode(enc, picture.data(), &packet, &size);
            EXPECT_GE(rc, 0);
            // A positive code is accepted and means that this picture gave no packet, so the
            // result can be shorter than frames.
            if (rc == 0) {
                // Copied at once, because the next H264Enc_Encode sets the pointer again.
                packets.emplace_back(packet, packet + size);
                EXPECT_EQ(H264Enc_WritePacket(enc, packet, size), 0);
            }
        }
        EXPECT_EQ(H264Enc_EndSave(enc), 0);
        H264Enc_Free(&enc);
        EXPECT_EQ(enc, nullptr);
        return packets;
    }
    testutil::TempDir dir;
};

TEST_F(CodecTest, EncodedFilesProbeWithSizeAndFrameCount) {
    struct Case {
        const char* name;
        uint16_t w, h, fps, divider;
        int frames;
        int probeW, probeH;  // odd sides are padded for the encoder
    };
    // The third case combines odd sides with a rate and divider of zero, which must be accepted
    // too. Each odd side grows by one: 63 x 47 becomes 64 x 48.
    const Case cases[] = {
        {"a.mp4", 640, 512, 25, 1, 30, 640, 512},
        {"b.h264", 512, 640, 50, 2, 12, 512, 640},
        {"c.mp4", 63, 47, 0, 0, 5, 64, 48},
        {"d.mkv", 160, 120, 9, 1, 9, 160, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        H264EncConfig config{0, c.w, c.h, c.fps, c.divider};
        const std::string path = dir.file(c.name);
        Record(config, path, c.frames);
        testutil::ProbeInfo info = testutil::Probe(path);
        EXPECT_EQ(info.width, c.probeW);
        EXPECT_EQ(info.height, c.probeH);
        EXPECT_EQ(info.frames, c.frames);
    }
}

TEST_F(CodecTest, DecodedFirstFrameIsCloseToTheSource) {
    const uint16_t w = 640, h = 512;
    H264EncConfig config{0, w, h, 25, 1};
    const std::string path = dir.file("first.mp4");
    // The MP4 is for the stream reader further down; its packets are not needed. Both recordings
    // start from the same pictures, so one source picture serves for both comparisons.
    Record(config, path, 10);
    // Packets of a raw stream carry their parameter sets in band.
    std::vector<std::vector<uint8_t>> packets = Record(config, dir.file("first.h264"), 10);
    ASSERT_FALSE(packets.empty());
    const std::vector<uint8_t> source = MakePicture(w, h, 0);

    // The packets as a receiver gets them, through the decoder.
    H264Dec* dec = H264Dec_Create();
    ASSERT_NE(dec, nullptr);
    H264DecConfig dc{};
    dc.outWidth = w;
    dc.outHeight = h;
    dc.streamWidth = w;
    dc.streamHeight = h;
    ASSERT_EQ(H264Dec_Open(dec, &dc), 0);
    std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 4);
    int rc = CODEC_NO_OUTPUT;
    // The decoder may take several packets before it gives a picture, so packets are fed until the
    // first success. Starting from CODEC_NO_OUTPUT makes the loop run and keeps a decoder that
    // gives nothing from passing.
    for (size_t i = 0; i < packets.size() && rc != 0; ++i) {
        rc = H264Dec_Decode(dec, packets[i].data(), static_cast<int>(packets[i].size()), picture.data());
    }
    ASSERT_EQ(rc, 0);
    // For 8-bit samples 30 dB means a mean squared error of about 65. The following picture would
    // not pass: its red differs by 8, and by 248 in the 1 of 32 pixels where it wraps, which
    // averages to about 20 dB over three channels.
    EXPECT_GT(testutil::PsnrBgr(picture.data(), source.data(), w, h), 30.0);

    // The packet file of a decoder holds every packet it was given.
    const std::string raw = dir.file("copy.h264");
    // No file has been begun yet, so the call must fail for its state, whatever the packet holds.
    EXPECT_EQ(H264Dec_WritePacket(dec, packets[0].data(), 1), CODEC_ERR_STATE);
    ASSERT_EQ(H264Dec_BeginSave(dec, raw.c_str()), 0);
    // Saving is separate from decoding: these packets are written without being decoded again. The
    // list starts with a key frame, so none is left out and the probe below can expect the full
    // count.
    for (const auto& p : packets) EXPECT_EQ(H264Dec_WritePacket(dec, p.data(), static_cast<int>(p.size())), 0);
    EXPECT_EQ(H264Dec_EndSave(dec), 0);
    EXPECT_EQ(H264Dec_EndSave(dec), CODEC_ERR_STATE);
    H264Dec_Free(&dec);
    EXPECT_EQ(dec, nullptr);
    EXPECT_EQ(testutil::Probe(raw).frames, static_cast<int>(packets.size()));

    // The file through the stream reader: same first picture.
    RtspOpenConfig oc{};
    // Takes a file path as well as a stream address, and fills oc with the picture size it found.
    RtspStream* stream = Rtsp_Open(path.c_str(), &oc);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(oc.width, w);
    EXPECT_EQ(oc.height, h);
    std::vector<uint8_t> fromFile(picture.size());
    // Without a packet area the size pointer may be null as well; only the picture is delivered.
    ASSERT_EQ(Rtsp_Read(stream, fromFile.data(), nullptr, 0, nullptr), 0);
    EXPECT_GT(testutil::PsnrBgr(fromFile.data(), source.data(), w, h), 30.0);
    const std::string remux = dir.file("remux.h264");
    ASSERT_EQ(Rtsp_BeginSave(stream, remux.c_str()), 0);
    EXPECT_EQ(Rtsp_BeginSave(stream, remux.c_str()), CODEC_ERR_STATE);
    int read = 0;
    while ((rc = Rtsp_Read(stream, fromFile.data(), nullptr, 0, nullptr)) == 0) ++read;
    // Ten pictures were recorded and one was read before the loop, which leaves nine.
    EXPECT_EQ(read, 9);
    EXPECT_EQ(rc, CODEC_ERR_END);
    // The end is lasting: a further read gives the same code again.
    EXPECT_EQ(Rtsp_Read(stream, fromFile.data(), nullptr, 0, nullptr), CODEC_ERR_END);
    EXPECT_EQ(Rtsp_EndSave(stream), 0);
    EXPECT_EQ(Rtsp_EndSave(stream), CODEC_ERR_STATE);
    Rtsp_Close(&stream);
    EXPECT_EQ(stream, nullptr);

    // Packets of the raw file come out as they went in: bytes in the area, the size beside it. A
    // packet larger than the caller's area is refused; an interrupt ends reading.
    stream = Rtsp_Open(dir.file("first.h264").c_str(), &oc);
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> area(static_cast<size_t>(w) * h);
    int32_t packetSize = -1;
    // Packet 0 is longer than 8 bytes, so this read is refused.
    EXPECT_EQ(Rtsp_Read(stream, fromFile.data(), area.data(), 8, &packetSize), CODEC_ERR_PACKET_SIZE);
    // An area without a place for the packet's size is refused, since the caller could not tell
    // how many bytes are valid.
    EXPECT_EQ(Rtsp_Read(stream, fromFile.data(), area.data(), 64, nullptr), CODEC_ERR_ARGUMENT);
    // Starts at 1 because the two refused reads above used up one packet between them: the
    // oversized packet 0 is skipped, not offered again.
    for (size_t k = 1; k < 4; ++k) {
        ASSERT_EQ(Rtsp_Read(stream, fromFile.data(), area.data(), static_cast<int64_t>(area.size()), &packetSize), 0);
        // Checked before the comparison, which reads as many bytes as the source packet has.
        ASSERT_EQ(packetSize, static_cast<int32_t>(packets[k].size()));
        EXPECT_EQ(memcmp(area.data(), packets[k].data(), packets[k].size()), 0) << "packet " << k;
    }
    // Four of the ten packets are used up, so the next read could still succeed. It must report
    // the interrupt and not the end of the file.
    Rtsp_Interrupt(stream);
    EXPECT_EQ(Rtsp_Read(stream, fromFile.data(), area.data(), static_cast<int64_t>(area.size()), &packetSize),
              CODEC_ERR_INTERRUPTED);
    Rtsp_Close(&stream);
}

// Walks one encoder through its states in order: not configured, configured without a file, then
// recording. Each call made too early must fail with its own code and leave the encoder usable for
// the next step.
TEST_F(CodecTest, EncoderRefusesWorkOutsideAFile) {
    H264Enc* enc = H264Enc_Create();
    ASSERT_NE(enc, nullptr);
    std::vector<uint8_t> picture = MakePicture(64, 64, 0);
    uint8_t* packet = nullptr;
    int size = 0;
    EXPECT_EQ(H264Enc_BeginSave(enc, dir.file("x.mp4").c_str()), CODEC_ERR_STATE);  // not configured
    H264EncConfig zero{0, 0, 64, 25, 1};
    EXPECT_EQ(H264Enc_SetConfig(enc, &zero), CODEC_ERR_ARGUMENT);
    H264EncConfig config{0, 64, 64, 25, 1};
    EXPECT_EQ(H264Enc_SetConfig(enc, &config), 0);
    EXPECT_EQ(H264Enc_Encode(enc, picture.data(), &packet, &size), CODEC_ERR_STATE);
    EXPECT_EQ(H264Enc_EndSave(enc), CODEC_ERR_STATE);
    // The missing folder is not created. After this failure the same encoder must still be able to
    // begin a file, as the next call shows.
    EXPECT_EQ(H264Enc_BeginSave(enc, dir.file("missing/x.mp4").c_str()), CODEC_ERR_OPEN_FILE);
    // A file left open is finished by the free.
    ASSERT_EQ(H264Enc_BeginSave(enc, dir.file("open.mp4").c_str()), 0);
    for (int i = 0; i < 3; ++i) {
        if (H264Enc_Encode(enc, picture.data(), &packet, &size) == 0) H264Enc_WritePacket(enc, packet, size);
    }
    H264Enc_Free(&enc);
    EXPECT_EQ(testutil::Probe(dir.file("open.mp4")).frames, 3);
}

TEST_F(CodecTest, HardwareTypesFallBackToSoftwareWithOneLine) {
    for (int hwType : {2, 5, 7}) {
        SCOPED_TRACE(hwType);
        {
            // Cleared for each type, so that the count below covers this type's recording alone.
            std::lock_guard<std::mutex> hold(g_logLock);
            g_log.clear();
        }
        H264EncConfig config{hwType, 96, 64, 25, 1};
        const std::string path = dir.file("hw" + std::to_string(hwType) + ".mp4");
        Record(config, path, 4);
        // The recording must be complete whichever encoder did the work.
        EXPECT_EQ(testutil::Probe(path).frames, 4);
        const std::string log = Log();
        // Either the device exists, or exactly one line says software is used.
        size_t lines = 0;
        // Searching on from at + 1 finds each further occurrence. No line means that the device
        // was used, one that software stepped in; a second would mean that the notice is repeated,
        // for example for each picture.
        for (size_t at = log.find("software used"); at != std::string::npos; at = log.find("software used", at + 1)) {
            ++lines;
        }
        EXPECT_LE(lines, 1u) << log;
    }
}

// The forms a recording's name gives: the named containers in either case, raw H.264 for every
// other name, which never becomes a pattern or a hint for another muxer.
struct NameCase {
    const char* name;
    const char* format;  // libavformat's name, read from the content
};
// Some names mean more to libavformat than a file: "clip_%d.png" is a pattern for numbered images
// and "pipe:1" is standard output. Here both must become ordinary files of that name.
const NameCase kRecordingNames[] = {
    {"v.mp4", "mov,mp4,m4a,3gp,3g2,mj2"}, {"V.MKV", "matroska,webm"}, {"v.h264", "h264"}, {"v.jpg", "h264"},
    {"clip_%d.png", "h264"}, {"v.ts", "h264"}, {"pipe:1", "h264"},
};

// Decoder saves the packets a caller hands to it; StreamReader saves what it reads from its own
// source while reading.
enum class Recorder { Decoder, StreamReader };

// Prepares the same pictures twice: as packets in memory for the decoder and as source.mp4 for the
// stream reader. RecordWith then drives either one through the same steps, so each test can hold
// both to the same expectations.
class RecordingTest : public CodecTest {
protected:
    static constexpr uint16_t kW = 160, kH = 120;
    static constexpr int kFrames = 20;  // key frames at 0, 5, 10, 15
    void SetUp() override {
        // Comes first, because Record needs the codec layer to be initialised.
        CodecTest::SetUp();
        H264EncConfig config{0, kW, kH, 5, 1};
        packets = Record(config, dir.file("packets.h264"), kFrames);
        // The tests pick packets by picture number, which works only if each picture gave exactly
        // one packet.
        ASSERT_EQ(packets.size(), static_cast<size_t>(kFrames));
        Record(config, dir.file("source.mp4"), kFrames);
    }
    // Records with one recorder into path; returns the codes of the begin and the end. The
    // decoder is given the packets from the fourth on (the first key frame is then the sixth).
    std::pair<int, int> RecordWith(Recorder recorder, const std::string& path) {
        // Starts from 1, so that a recorder that never got as far as saving cannot look like a
        // success, which is 0.
        std::pair<int, int> codes{1, 1};
        std::vector<uint8_t> picture(size_t(kW) * kH * 4);
        if (recorder == Recorder::Decoder) {
            H264Dec* dec = H264Dec_Create();
            H264DecConfig dc{};
            dc.outWidth = dc.streamWidth = kW;
            dc.outHeight = dc.streamHeight = kH;
            EXPECT_EQ(H264Dec_Open(dec, &dc), 0);
            codes.first = H264Dec_BeginSave(dec, path.c_str());
            for (size_t i = 3; i < packets.size(); ++i) {
                const int size = static_cast<int>(packets[i].size());
                // Both results are ignored on purpose. Packets before the first key frame may not
                // decode, and a failed write has to show in the code of H264Dec_EndSave.
                H264Dec_Decode(dec, packets[i].data(), size, picture.data());
                H264Dec_WritePacket(dec, packets[i].data(), size);
            }
            codes.second = H264Dec_EndSave(dec);
            H264Dec_Free(&dec);
        } else {
            RtspOpenConfig oc{};
            RtspStream* stream = Rtsp_Open(dir.file("source.mp4").c_str(), &oc);
            EXPECT_NE(stream, nullptr);
            if (!stream) return codes;
            // Saving begins before the first read, so the recording includes picture 0.
            codes.first = Rtsp_BeginSave(stream, path.c_str());
            while (Rtsp_Read(stream, picture.data(), nullptr, 0, nullptr) == 0) {
            }
            codes.second = Rtsp_EndSave(stream);
            Rtsp_Close(&stream);
        }
        return codes;
    }
    std::vector<std::vector<uint8_t>> packets;
};

TEST_F(RecordingTest, RecordingsAreWhatTheirNamesSayAndDecodeFromTheirFirstPicture) {
    for (Recorder recorder : {Recorder::Decoder, Recorder::StreamReader}) {
        const bool decoder = recorder == Recorder::Decoder;
        for (const NameCase& c : kRecordingNames) {
            SCOPED_TRACE(std::string(decoder ? "decoder " : "stream reader ") + c.name);
            // A new folder for each recording, so that the listing below shows only what this one
            // created.
            testutil::TempDir out;
            const std::string path = out.file(c.name);
            const std::pair<int, int> codes = RecordWith(recorder, path);
            EXPECT_EQ(codes.first, 0);
            EXPECT_EQ(codes.second, 0);
            // One file, under exactly the name given.
            EXPECT_EQ(testutil::FilesIn(out.path()), std::vector<std::string>{c.name});
            // From the first key frame on, every packet is a picture.
            const int expected = decoder ? kFrames - 5 : kFrames;
            const testutil::ProbeInfo probe = testutil::ProbeContent(path);
            // The decoder starts with packet 3, drops 3 and 4 and records from key frame 5 on: 20
            // - 5 = 15 pictures. The stream reader records 20.
            testutil::ExpectEveryPacketDecodes(probe, c.format, kW, kH, expected);
            EXPECT_EQ(probe.packets, expected);
        }
    }
}

TEST_F(RecordingTest, AFailedWriteIsReportedByTheEnd) {
    // Each file may grow to 3,000 bytes; the packets alone are several times that.
    size_t bytes = 0;
    for (const auto& p : packets) bytes += p.size();
    // Makes sure that the limit is really reached: the packets hold over three times the 3,000
    // bytes allowed.
    ASSERT_GT(bytes, 9000u);
    for (Recorder recorder : {Recorder::Decoder, Recorder::StreamReader}) {
        for (const char* name : {"f.mp4", "f.mkv", "f.h264"}) {
            SCOPED_TRACE(std::string(recorder == Recorder::Decoder ? "decoder " : "stream reader ") + name);
            std::pair<int, int> codes;
            {
                // Lives only in this block, so the limit covers the recording and not the checks
                // after it. The source files were written in SetUp and are only read here.
                testutil::FileSizeLimit limit(3000);
                ASSERT_TRUE(limit.set());
                // Both recorders use the same names in dir, so the second one also has to begin
                // over the file that the first left behind.
                codes = RecordWith(recorder, dir.file(name));
            }
            // The beginning still succeeds; the limit is met only later, while data is written.
            EXPECT_EQ(codes.first, 0);
            EXPECT_EQ(codes.second, CODEC_ERR_SHORT_WRITE);
        }
    }
}

TEST_F(RecordingTest, WithoutAKeyFrameTheFileStaysEmpty) {
    std::vector<uint8_t> picture(size_t(kW) * kH * 4);
    for (const char* name : {"e.mp4", "e.mkv", "e.h264"}) {
        SCOPED_TRACE(name);
        H264Dec* dec = H264Dec_Create();
        H264DecConfig dc{};
        dc.outWidth = dc.streamWidth = kW;
        dc.outHeight = dc.streamHeight = kH;
        ASSERT_EQ(H264Dec_Open(dec, &dc), 0);
        const std::string path = dir.file(name);
        ASSERT_EQ(H264Dec_BeginSave(dec, path.c_str()), 0);
        // Packets 1 to 4 lie between the key frames 0 and 5.
        for (size_t i = 1; i < 5; ++i) {
            // A packet that is left out while waiting for a key frame counts as accepted, not as
            // an error.
            EXPECT_EQ(H264Dec_WritePacket(dec, packets[i].data(), static_cast<int>(packets[i].size())), 0);
        }
        EXPECT_EQ(H264Dec_EndSave(dec), 0);
        H264Dec_Free(&dec);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // The file exists but has no bytes, not even a container header: nothing is written before
        // the first key frame, and ending such a recording is no error.
        EXPECT_EQ(st.st_size, 0);
    }
}

}  // namespace
