// Helpers of the tests that check H.264 output: ffprobe's view of a file and
// the PSNR between two BGRA images.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace testutil {

struct ProbeInfo {
    int width = 0;
    int height = 0;
    int frames = -1;
};

// Runs ffprobe on path and counts the decoded frames of its video stream.
inline ProbeInfo Probe(const std::string& path) {
    ProbeInfo info;
    std::string command = "ffprobe -v error -count_frames -select_streams v:0 "
                          "-show_entries stream=width,height,nb_read_frames -of csv=p=0 '" +
                          path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return info;
    char line[256] = {};
    if (fgets(line, sizeof line, pipe)) sscanf(line, "%d,%d,%d", &info.width, &info.height, &info.frames);
    pclose(pipe);
    return info;
}

// PSNR over the B, G and R bytes of two width x height BGRA images.
inline double PsnrBgr(const uint8_t* a, const uint8_t* b, int width, int height) {
    double sum = 0;
    const size_t n = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            const double d = static_cast<double>(a[4 * i + c]) - b[4 * i + c];
            sum += d * d;
        }
    }
    const double mse = sum / (3.0 * n);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace testutil
