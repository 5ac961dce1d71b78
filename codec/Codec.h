// What the decoder, the encoder and the stream reader share: the layer's log,
// hardware devices and the conversion of decoded pictures to BGRA.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

struct SwsContext;

namespace codec {

// One line to the function given with Codec_SetLog.
void CodecLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// FFmpeg's short name of a hardware type.
const char* HwName(int hwType);
// A hardware device for types 2, 5 and 7 when the machine has one; null
// (software) otherwise, with one log line.
AVBufferRef* OpenHwDevice(int hwType);
// Writes a BGRA picture of any size into bgra (outW x outH) through a cached scaler.
int ScaleToBgra(SwsContext** sws, const AVFrame* frame, uint8_t* bgra, int outW, int outH);
// The decoded picture in system memory: frame itself, or its copy in swFrame when it
// lies in a hardware surface. Null when that copy fails; the picture is then dropped
// (frame unreferenced) and the caller reports an error.
AVFrame* SystemPicture(AVFrame* frame, AVFrame* swFrame);

}  // namespace codec
