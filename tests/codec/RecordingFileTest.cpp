// Recording files under faults: decode times that step back, a process killed
// while it records, and streams whose pictures are reordered (B-frames). Files
// are read back with libavformat and decoded with libavcodec.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CodecUtil.h"
#include "Recording.h"
#include "RtspPeerUtil.h"
#include "TestUtil.h"
#include "ThaloxFfmpeg.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {

struct CodedPacket {
    std::vector<uint8_t> data;
    int64_t pts = 0, dts = 0;  // in frames
    bool key = false;
};

// Encodes frames pictures of a moving ramp with libx264 (Annex B, parameter sets in band), with
// up to bFrames reordered pictures between references; a key frame every gop pictures.
std::vector<CodedPacket> EncodeRamp(int w, int h, int frames, int bFrames, int gop) {
    std::vector<CodedPacket> out;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!ctx) return out;
    ctx->width = w;
    ctx->height = h;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, 25};
    ctx->gop_size = gop;
    ctx->max_b_frames = bFrames;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    const std::string params = "bframes=" + std::to_string(bFrames) + ":b-adapt=0:scenecut=0:keyint-min=" +
                               std::to_string(gop);
    av_opt_set(ctx->priv_data, "x264-params", params.c_str(), 0);
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    if (avcodec_open2(ctx, codec, nullptr) == 0 && frame && pkt) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = w;
        frame->height = h;
        av_frame_get_buffer(frame, 0);
        for (int i = 0; i <= frames; ++i) {
            if (i < frames) {
                av_frame_make_writable(frame);
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) frame->data[0][y * frame->linesize[0] + x] = uint8_t(x + y + 3 * i);
                }
                for (int p = 1; p < 3; ++p) {
                    for (int y = 0; y < h / 2; ++y) memset(frame->data[p] + y * frame->linesize[p], 128, w / 2);
                }
                frame->pts = i;
                avcodec_send_frame(ctx, frame);
            } else {
                avcodec_send_frame(ctx, nullptr);
            }
            while (avcodec_receive_packet(ctx, pkt) == 0) {
                out.push_back({std::vector<uint8_t>(pkt->data, pkt->data + pkt->size), pkt->pts, pkt->dts,
                               (pkt->flags & AV_PKT_FLAG_KEY) != 0});
                av_packet_unref(pkt);
            }
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

// What a file holds, read back with libavformat and decoded with libavcodec.
struct FileRead {
    bool opened = false;
    int packets = 0;
    int pictures = 0;
    std::vector<int64_t> dts;           // of the packets, in file order
    std::vector<int64_t> picturePts;    // best-effort time of the pictures, in output order
};

FileRead ReadBack(const std::string& path) {
    FileRead r;
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, ("file:" + path).c_str(), nullptr, nullptr) < 0) return r;
    const AVCodec* codec = nullptr;
    const int index = avformat_find_stream_info(in, nullptr) >= 0
                          ? av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)
                          : -1;
    AVCodecContext* ctx = index >= 0 && codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (ctx && pkt && frame && avcodec_parameters_to_context(ctx, in->streams[index]->codecpar) >= 0 &&
        avcodec_open2(ctx, codec, nullptr) == 0) {
        r.opened = true;
        auto drain = [&]() {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                ++r.pictures;
                r.picturePts.push_back(frame->best_effort_timestamp);
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(in, pkt) >= 0) {
            if (pkt->stream_index == index) {
                ++r.packets;
                r.dts.push_back(pkt->dts);
                if (avcodec_send_packet(ctx, pkt) >= 0) drain();
            }
            av_packet_unref(pkt);
        }
        avcodec_send_packet(ctx, nullptr);
        drain();
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&in);
    return r;
}

bool StrictlyIncreasing(const std::vector<int64_t>& v) {
    for (size_t i = 1; i < v.size(); ++i) {
        if (v[i] == AV_NOPTS_VALUE || v[i] <= v[i - 1]) return false;
    }
    return !v.empty() && v[0] != AV_NOPTS_VALUE;
}

// Header parameters of H.264 packets of w x h whose parameter sets come in band.
AVCodecParameters* H264Parameters(int w, int h, const std::vector<uint8_t>& keyPacket) {
    AVCodecParameters* par = avcodec_parameters_alloc();
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_H264;
    par->width = w;
    par->height = h;
    const std::vector<uint8_t> sets = codec::H264_ParameterSets(keyPacket.data(), int(keyPacket.size()));
    par->extradata = static_cast<uint8_t*>(av_mallocz(sets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    memcpy(par->extradata, sets.data(), sets.size());
    par->extradata_size = int(sets.size());
    return par;
}

const char* const kForms[] = {"r.mp4", "r.mkv", "r.h264"};

// A decode time that steps back (once, for the rest of the stream, or for one packet) neither
// loses a packet nor ends the recording.
TEST(RecordingTimeTest, ADecodeTimeThatDoesNotIncreaseLosesNoPacket) {
    constexpr int kW = 160, kH = 120, kFrames = 30;
    const std::vector<CodedPacket> coded = EncodeRamp(kW, kH, kFrames, 0, 10);
    ASSERT_EQ(coded.size(), size_t(kFrames));
    struct Case {
        const char* name;
        int64_t (*dts)(int i);  // in 90 kHz ticks
        bool stepsBack;         // in any time base
    };
    const Case cases[] = {
        {"400 ms back from the 12th on", [](int i) -> int64_t { return i * 3600 - (i >= 12 ? 36000 : 0); }, true},
        {"the 12th repeats the 11th", [](int i) -> int64_t { return (i == 12 ? 11 : i) * 3600; }, true},
        {"the 12th lies 2 s back", [](int i) -> int64_t { return i == 12 ? i * 3600 - 180000 : i * 3600; }, true},
        {"closer than the file's time base", [](int i) -> int64_t { return 90000 + i * 10; }, false},
    };
    for (const Case& c : cases) {
        for (const char* form : kForms) {
            SCOPED_TRACE(std::string(c.name) + " " + form);
            testutil::TempDir dir;
            const std::string path = dir.file(form);
            codec::Recording rec;
            ASSERT_EQ(codec::Recording_Open(&rec, path.c_str(), AV_CODEC_ID_H264), 0);
            AVCodecParameters* par = H264Parameters(kW, kH, coded[0].data);
            ASSERT_EQ(codec::Recording_Start(&rec, par, AVRational{1, 90000}, AVRational{0, 1}), 0);
            avcodec_parameters_free(&par);
            AVPacket* pkt = av_packet_alloc();
            for (int i = 0; i < kFrames; ++i) {
                pkt->data = const_cast<uint8_t*>(coded[i].data.data());
                pkt->size = int(coded[i].data.size());
                pkt->flags = coded[i].key ? AV_PKT_FLAG_KEY : 0;
                pkt->pts = pkt->dts = c.dts(i);
                EXPECT_EQ(codec::Recording_Write(&rec, pkt), 0) << "packet " << i;
            }
            av_packet_free(&pkt);
            // Re-stamped, none refused.
            if (c.stepsBack) {
                EXPECT_GE(rec.restamped, 1);
            }
            EXPECT_EQ(rec.refused, 0);
            EXPECT_EQ(codec::Recording_Finish(&rec), 0);
            const FileRead read = ReadBack(path);
            EXPECT_EQ(read.packets, kFrames);
            EXPECT_EQ(read.pictures, kFrames);
            if (std::string(form) != "r.h264") {
                EXPECT_TRUE(StrictlyIncreasing(read.dts));
            }
        }
    }
}

// The RTSP peer's stream steps back 400 ms once while it is recorded: the recording keeps every
// picture read from its first key frame on.
TEST(RecordingTimeTest, AnRtspStreamThatStepsBackRecordsWhole) {
    for (const char* form : {"rtsp.mp4", "rtsp.mkv"}) {
        SCOPED_TRACE(form);
        testutil::RtspPeer peer(THALOX_RTSP_PEER);
        ASSERT_TRUE(peer.Start(160, 120, 25, {"--step-back", "40"}));
        RtspOpenConfig oc{};
        RtspStream* stream = Rtsp_Open(peer.Url().c_str(), &oc);
        ASSERT_NE(stream, nullptr);
        testutil::TempDir dir;
        const std::string path = dir.file(form);
        std::vector<uint8_t> picture(size_t(oc.width) * oc.height * 4);
        ASSERT_EQ(Rtsp_BeginSave(stream, path.c_str()), 0);
        // The step comes at the 40th coded picture; a few went to the opening.
        int read = 0;
        while (read < 70 && Rtsp_Read(stream, picture.data(), nullptr, 0, nullptr) == 0) ++read;
        EXPECT_EQ(read, 70);
        EXPECT_EQ(Rtsp_EndSave(stream), 0);
        Rtsp_Close(&stream);
        const FileRead file = ReadBack(path);
        // Pictures before the first key frame (one in ten) are not recorded.
        EXPECT_GE(file.pictures, read - 10);
        EXPECT_EQ(file.pictures, file.packets);
        EXPECT_TRUE(StrictlyIncreasing(file.dts));
    }
}

// A child process records 160 x 120 pictures for 1.5 s at 25 a second (its file buffer never
// fills), says so through a pipe and is killed with SIGKILL. Returns the child's exit status.
enum class KilledRecorder { Encoder, Decoder };

int RecordAndGetKilled(KilledRecorder recorder, const std::string& path) {
    constexpr int kW = 160, kH = 120;
    // Coded before the fork: the child only records.
    const std::vector<CodedPacket> coded = EncodeRamp(kW, kH, 100, 0, 25);
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        std::vector<uint8_t> bgra(size_t(kW) * kH * 4, 0x80);
        H264Enc* enc = nullptr;
        H264Dec* dec = nullptr;
        int rc;
        if (recorder == KilledRecorder::Encoder) {
            enc = H264Enc_Create();
            const H264EncConfig config{0, kW, kH, 25, 1};
            rc = enc && H264Enc_SetConfig(enc, &config) == 0 ? H264Enc_BeginSave(enc, path.c_str()) : -1;
        } else {
            dec = H264Dec_Create();
            H264DecConfig dc{};
            dc.outWidth = dc.streamWidth = kW;
            dc.outHeight = dc.streamHeight = kH;
            rc = dec && H264Dec_Open(dec, &dc) == 0 ? H264Dec_BeginSave(dec, path.c_str()) : -1;
        }
        if (rc != 0) _exit(3);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 30 || std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500); ++i) {
            if (enc) {
                for (size_t k = 0; k < bgra.size(); k += 4) bgra[k] = uint8_t(k / 4 + 5 * i);
                uint8_t* packet = nullptr;
                int size = 0;
                const bool coded = H264Enc_Encode(enc, bgra.data(), &packet, &size) == 0;
                if (coded && H264Enc_WritePacket(enc, packet, size) != 0) _exit(4);
            } else {
                const CodedPacket& p = coded[size_t(i) % coded.size()];
                if (H264Dec_WritePacket(dec, p.data.data(), int(p.data.size())) != 0) _exit(4);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        const char note = 'r';
        if (write(ready[1], &note, 1) != 1) _exit(5);
        for (;;) pause();
    }
    close(ready[1]);
    if (child < 0) {
        close(ready[0]);
        return -1;
    }
    pollfd p{ready[0], POLLIN, 0};
    char note = 0;
    if (poll(&p, 1, 60000) != 1 || read(ready[0], &note, 1) != 1) note = 0;
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return note == 'r' && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? 0 : status;
}

// A recording killed with its process opens and decodes up to its last flush, in every form.
TEST(RecordingKillTest, AKilledRecordingPlays) {
    struct Case {
        KilledRecorder recorder;
        const char* name;
    };
    const Case cases[] = {
        {KilledRecorder::Encoder, "k.mp4"}, {KilledRecorder::Encoder, "k.mkv"}, {KilledRecorder::Encoder, "k.h264"},
        {KilledRecorder::Decoder, "k.mp4"}, {KilledRecorder::Decoder, "k.mkv"}, {KilledRecorder::Decoder, "k.h264"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.recorder == KilledRecorder::Encoder ? "encoder " : "decoder ") + c.name);
        testutil::TempDir dir;
        const std::string path = dir.file(c.name);
        ASSERT_EQ(RecordAndGetKilled(c.recorder, path), 0);
        const FileRead read = ReadBack(path);
        EXPECT_TRUE(read.opened);
        // At least what came before the first flush (a second of 25 pictures a second).
        EXPECT_GE(read.pictures, 1);
    }
}

// A stream with B-frames (up to three reordered pictures, in a pyramid): its recording shows every
// picture, and their times rise in the order they are shown.
TEST(RecordingTimeTest, ReorderedPicturesKeepTheirOrderInTime) {
    constexpr int kW = 160, kH = 120, kFrames = 60;
    const std::vector<CodedPacket> coded = EncodeRamp(kW, kH, kFrames, 3, 12);
    ASSERT_EQ(coded.size(), size_t(kFrames));
    ASSERT_TRUE(coded[0].key);
    // The encoder did reorder.
    bool reordered = false;
    for (const CodedPacket& p : coded) reordered = reordered || p.pts != p.dts;
    ASSERT_TRUE(reordered);
    // The same packets in a file of their own, for the stream reader.
    testutil::TempDir dir;
    const std::string source = dir.file("source.mkv");
    {
        codec::Recording rec;
        ASSERT_EQ(codec::Recording_Open(&rec, source.c_str(), AV_CODEC_ID_H264), 0);
        AVCodecParameters* par = H264Parameters(kW, kH, coded[0].data);
        ASSERT_EQ(codec::Recording_Start(&rec, par, AVRational{1, 25}, AVRational{25, 1}), 0);
        avcodec_parameters_free(&par);
        AVPacket* pkt = av_packet_alloc();
        for (const CodedPacket& p : coded) {
            pkt->data = const_cast<uint8_t*>(p.data.data());
            pkt->size = int(p.data.size());
            pkt->flags = p.key ? AV_PKT_FLAG_KEY : 0;
            pkt->pts = p.pts;
            pkt->dts = p.dts;
            ASSERT_EQ(codec::Recording_Write(&rec, pkt), 0);
        }
        av_packet_free(&pkt);
        ASSERT_EQ(codec::Recording_Finish(&rec), 0);
    }
    for (bool decoder : {true, false}) {
        for (const char* form : {"b.mp4", "b.mkv"}) {
            SCOPED_TRACE(std::string(decoder ? "decoder " : "stream reader ") + form);
            const std::string path = dir.file(std::string(decoder ? "dec-" : "rtsp-") + form);
            std::vector<uint8_t> picture(size_t(kW) * kH * 4);
            if (decoder) {
                H264Dec* dec = H264Dec_Create();
                H264DecConfig dc{};
                dc.outWidth = dc.streamWidth = kW;
                dc.outHeight = dc.streamHeight = kH;
                ASSERT_EQ(H264Dec_Open(dec, &dc), 0);
                ASSERT_EQ(H264Dec_BeginSave(dec, path.c_str()), 0);
                for (const CodedPacket& p : coded) {
                    H264Dec_Decode(dec, p.data.data(), int(p.data.size()), picture.data());
                    EXPECT_EQ(H264Dec_WritePacket(dec, p.data.data(), int(p.data.size())), 0);
                    // Packets come some milliseconds apart, as from a camera.
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                EXPECT_EQ(H264Dec_EndSave(dec), 0);
                H264Dec_Free(&dec);
            } else {
                RtspOpenConfig oc{};
                RtspStream* stream = Rtsp_Open(source.c_str(), &oc);
                ASSERT_NE(stream, nullptr);
                ASSERT_EQ(Rtsp_BeginSave(stream, path.c_str()), 0);
                while (Rtsp_Read(stream, picture.data(), nullptr, 0, nullptr) == 0) {
                }
                EXPECT_EQ(Rtsp_EndSave(stream), 0);
                Rtsp_Close(&stream);
            }
            const FileRead read = ReadBack(path);
            EXPECT_EQ(read.packets, kFrames);
            EXPECT_EQ(read.pictures, kFrames);
            EXPECT_TRUE(StrictlyIncreasing(read.picturePts));
        }
    }
}

}  // namespace
