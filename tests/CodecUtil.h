// Helpers of the tests that check H.264 output: ffprobe's view of a file and
// the PSNR between two BGRA images.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <unistd.h>

namespace testutil {

struct ProbeInfo {
    int width = 0;
    int height = 0;
    int frames = -1;    // pictures decoded
    int packets = -1;   // packets in the file
    std::string format; // libavformat's name of the file's form
    std::string errors; // what the decoding reported (empty when every packet decoded cleanly)
};

// Runs ffprobe on path: decodes its video stream, counting packets and pictures.
inline ProbeInfo Probe(const std::string& path) {
    ProbeInfo info;
    char errorsPath[] = "/tmp/thalox-probe-XXXXXX";
    const int errorsFd = mkstemp(errorsPath);
    if (errorsFd < 0) return info;
    close(errorsFd);
    const std::string command = "ffprobe -v error -count_frames -count_packets -select_streams v:0 "
                                "-show_entries stream=width,height,nb_read_frames,nb_read_packets:format=format_name "
                                "-of compact=p=1:nk=0 '" +
                                path + "' 2>" + errorsPath;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[1024];
        while (fgets(line, sizeof line, pipe)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            if (text.rfind("stream|", 0) == 0) {
                sscanf(text.c_str(), "stream|width=%d|height=%d|nb_read_frames=%d|nb_read_packets=%d", &info.width,
                       &info.height, &info.frames, &info.packets);
            } else if (text.rfind("format|format_name=", 0) == 0) {
                info.format = text.substr(19);
            }
        }
        pclose(pipe);
    }
    if (FILE* errors = fopen(errorsPath, "rb")) {
        char buffer[1024];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, errors)) > 0) info.errors.append(buffer, n);
        fclose(errors);
    }
    unlink(errorsPath);
    return info;
}

// Probes a file by its content alone, through a link whose name has no extension.
inline ProbeInfo ProbeContent(const std::string& path) {
    char folder[] = "/tmp/thalox-probe-XXXXXX";
    if (!mkdtemp(folder)) return ProbeInfo{};
    const std::string link = std::string(folder) + "/content";
    ProbeInfo info;
    if (symlink(path.c_str(), link.c_str()) == 0) {
        info = Probe(link);
        unlink(link.c_str());
    }
    rmdir(folder);
    return info;
}

// A recording of the given form and size holding at least minPackets packets, each of which
// decodes to a picture without complaint.
inline void ExpectEveryPacketDecodes(const ProbeInfo& probe, const std::string& format, int width, int height,
                                     int minPackets) {
    EXPECT_EQ(probe.format, format);
    EXPECT_EQ(probe.width, width);
    EXPECT_EQ(probe.height, height);
    EXPECT_GE(probe.packets, minPackets);
    EXPECT_EQ(probe.frames, probe.packets);
    EXPECT_EQ(probe.errors, "");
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
