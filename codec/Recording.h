// One recording file of coded video packets, shared by the encoder's, the
// decoder's and the stream reader's recordings. The name chooses the file's
// form: a fragmented MP4 container for ".mp4" (a fragment per key frame),
// Matroska for ".mkv" (either case), raw H.264 for any other name. The name is
// only ever a file name: never a pattern, a URL or a hint for another muxer.
// A recording is flushed to its file at least once a second while packets
// come, so a killed process leaves a file that plays up to its last flush.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace codec {

struct Recording {
    AVFormatContext* out = nullptr;  // set from Open to Finish
    AVStream* stream = nullptr;
    AVPacket* pkt = nullptr;         // the copy handed to the muxer
    AVRational sourceBase{1, 1};     // time base of the packets given to Write
    std::string path;
    bool started = false;            // header written
    bool keyed = false;              // the first key frame went in
    bool failed = false;             // a write failed: the file is incomplete
    int64_t firstDts = 0;
    int64_t lastDts = AV_NOPTS_VALUE;  // of the last packet written, in the file's time base
    int64_t lastDuration = 0;          // the step before it, the duration of a packet without one
    int64_t lastFlushUs = 0;           // av_gettime_relative() of the last flush
    int restamped = 0;                 // packets whose decode time had to be moved forward
    int refused = 0;                   // packets the muxer refused (left out)
};

// The longest time written packets stay in memory before they are flushed to the file.
constexpr int64_t kRecordingFlushUs = 1000000;

// The container for a file name.
const AVOutputFormat* Recording_FormatFor(const char* path);
// Creates the file for packets of codec; 0, -8 when the name's form cannot hold that codec
// (nothing created), -5, -200 when the file cannot be created.
int Recording_Open(Recording* r, const char* path, AVCodecID codec);
// Writes the header for packets described by par in timeBase (frameRate {0, 1} when not
// known); 0, -5 or -197. After a failure the recording stays open and failed.
int Recording_Start(Recording* r, const AVCodecParameters* par, AVRational timeBase, AVRational frameRate);
// Writes a packet from the first key frame on (earlier ones are skipped), time stamps counted
// from the first packet written. A decode time that does not increase is moved just past the
// previous one (and the presentation time with it when it would come first); a packet the muxer
// still refuses is left out and the recording goes on. 0 also for a packet left out; -197 once a
// write to the file failed (later packets are not written).
int Recording_Write(Recording* r, const AVPacket* packet);
// Finishes and closes the file; 0, or -197 when any write failed. A file that never got its
// header stays empty.
int Recording_Finish(Recording* r);
// Closes and removes the file of a recording that could not begin.
void Recording_Abort(Recording* r);
inline bool Recording_IsOpen(const Recording* r) { return r->out != nullptr; }

// True when an Annex B packet holds an IDR slice.
bool H264_HasIdr(const uint8_t* data, int size);
// The sequence and picture parameter sets of an Annex B packet, each behind a 4-byte start
// code; empty when it has none.
std::vector<uint8_t> H264_ParameterSets(const uint8_t* data, int size);

}  // namespace codec
