// H.264 decoding of a video preview: the codec layer's decoder (packet to a
// BGRA picture of the video size) per frame, beside `ffmpeg -benchmark`
// decoding the same stream to BGRA in the same run (one thread each).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "ThaloxFfmpeg.h"
#include "VideoStream.h"

namespace {

// Both sides divide their times by this count, so it must match the number of packets a Stream
// holds. At 25 fps it makes two seconds of video.
constexpr int kFrames = 50;

// The simulator's moving picture encoded at 25 fps (an IDR frame a second),
// as packets and as a raw H.264 file.
struct Stream {
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> packets;
    std::string path;
};

// Encodes a size once and keeps the Stream for the rest of the run, since the benchmark library
// calls a function several times while it settles the iteration count. The list holds pointers, so
// a returned reference stays valid when another size is added.
Stream& StreamOf(int width, int height) {
    static std::vector<Stream*> made;
    for (Stream* s : made) {
        if (s->width == width && s->height == height) return *s;
    }
    auto* s = new Stream;
    s->width = width;
    s->height = height;
    s->path = "/tmp/thalox-decode-bench-" + std::to_string(width) + "x" + std::to_string(height) + ".h264";
    H264Enc* enc = H264Enc_Create();
    H264EncConfig c{0, uint16_t(width), uint16_t(height), 25, 1};
    if (!enc || H264Enc_SetConfig(enc, &c) != 0 || H264Enc_BeginSave(enc, s->path.c_str()) != 0) std::abort();
    for (int i = 0; i < kFrames; ++i) {
        const std::vector<uint8_t> picture = camsim::VideoStream::MakePicture(uint16_t(width), uint16_t(height), i);
        uint8_t* packet = nullptr;
        int size = 0;
        // CODEC_NO_OUTPUT aborts too: each picture must yield its packet at once, or packets would
        // hold fewer than kFrames entries.
        if (H264Enc_Encode(enc, picture.data(), &packet, &size) != 0) std::abort();
        // Copied, because the encoder reuses its packet on the next H264Enc_Encode.
        s->packets.emplace_back(packet, packet + size);
        H264Enc_WritePacket(enc, packet, size);
    }
    // The file must be finished before ffmpeg reads it by its path.
    H264Enc_EndSave(enc);
    H264Enc_Free(&enc);
    made.push_back(s);
    return *s;
}

void BM_H264DecodeToBgra(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    Stream& s = StreamOf(w, h);
    H264Dec* dec = H264Dec_Create();
    H264DecConfig c{};
    c.outWidth = uint16_t(w);
    c.outHeight = uint16_t(h);
    c.streamWidth = uint16_t(w);
    c.streamHeight = uint16_t(h);
    if (!dec || H264Dec_Open(dec, &c) != 0) std::abort();
    // Four bytes a pixel without row padding: 1280 x 1024 needs 5,242,880 bytes.
    std::vector<uint8_t> bgra(size_t(w) * h * 4);
    size_t k = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& p = s.packets[k];
        benchmark::DoNotOptimize(H264Dec_Decode(dec, p.data(), int(p.size()), bgra.data()));
        // After packet 49 comes packet 0 again, a key frame, so one open decoder can go round the
        // stream repeatedly.
        k = (k + 1) % s.packets.size();
    }
    H264Dec_Free(&dec);
}
BENCHMARK(BM_H264DecodeToBgra)->Args({640, 480})->Args({1280, 1024})->Unit(benchmark::kMillisecond);

// ffmpeg's own decode of the file to BGRA, one thread: user CPU seconds per frame.
double FfmpegSecondsPerFrame(const Stream& s) {
    const std::string command = "ffmpeg -nostdin -hide_banner -benchmark -threads 1 -f h264 -i '" + s.path +
                                "' -pix_fmt bgra -f null - 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char line[512];
    // Stays -1 when no line carries a time; the result is then -0.02, which callers read as a
    // failure by its sign.
    double utime = -1;
    while (fgets(line, sizeof line, pipe)) {
        double u = 0;
        // ffmpeg prints this line on stderr, hence the 2>&1 in the command. A utime of 0.5 s over
        // 50 frames gives 0.01 s a frame.
        if (sscanf(line, "bench: utime=%lfs", &u) == 1) utime = u;
    }
    pclose(pipe);
    return utime / kFrames;
}

void BM_FfmpegCliDecodeToBgra(benchmark::State& state) {
    Stream& s = StreamOf(int(state.range(0)), int(state.range(1)));
    double perFrame = 0;
    for (auto _ : state) {
        perFrame = FfmpegSecondsPerFrame(s);
        if (perFrame < 0) state.SkipWithError("ffmpeg did not report");
        // UseManualTime makes this the reported time, so the wall time spent on popen and the pipe
        // is not counted.
        state.SetIterationTime(perFrame);
    }
    state.counters["ms_per_frame"] = perFrame * 1e3;
}
BENCHMARK(BM_FfmpegCliDecodeToBgra)
    ->Args({640, 480})
    ->Args({1280, 1024})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Our decoder's CPU time per frame over one pass of the stream, divided by ffmpeg's (same stream, same run).
void Ratios() {
    for (const auto& size : {std::pair<int, int>{640, 480}, std::pair<int, int>{1280, 1024}}) {
        Stream& s = StreamOf(size.first, size.second);
        H264Dec* dec = H264Dec_Create();
        H264DecConfig c{};
        c.outWidth = c.streamWidth = uint16_t(s.width);
        c.outHeight = c.streamHeight = uint16_t(s.height);
        if (!dec || H264Dec_Open(dec, &c) != 0) std::abort();
        std::vector<uint8_t> bgra(size_t(s.width) * s.height * 4);
        // One call decodes the whole stream, so dividing by kFrames gives seconds per frame.
        const double ours = bench::CpuSecondsPerCall(
                                [&] {
                                    for (const auto& p : s.packets) H264Dec_Decode(dec, p.data(), int(p.size()), bgra.data());
                                },
                                3) /
                            kFrames;
        H264Dec_Free(&dec);
        // Keeps the fastest of three runs, the one least disturbed by other load; failed runs are
        // negative and do not count.
        double theirs = 1e30;
        for (int r = 0; r < 3; ++r) {
            const double t = FfmpegSecondsPerFrame(s);
            if (t > 0 && t < theirs) theirs = t;
        }
        std::printf("ratio decode %dx%d to BGRA, ours / ffmpeg -benchmark -threads 1: %.3f (%.3f ms vs %.3f ms per frame)\n",
                    s.width, s.height, ours / theirs, ours * 1e3, theirs * 1e3);
    }
    // Both sizes are cached by now, so StreamOf encodes nothing and just supplies the path: i = 0
    // is 640x480, i = 1 is 1280x1024.
    for (int i = 0; i < 2; ++i) {
        remove(StreamOf(i ? 1280 : 640, i ? 1024 : 480).path.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv, Ratios); }
